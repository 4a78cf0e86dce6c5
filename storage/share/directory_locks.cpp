// storage/share/directory_locks.cpp: claiming and leaving directories and
// the table lock slots. Lock-file layout: lock_file.cpp.
#include "storage/share/directory_locks.h"

#include "platform/files.h"
#include "platform/locks.h"
#include "platform/paths.h"
#include "platform/share_files.h"
#include "storage/share/lock_file.h"
#include "storage/share/net_file.h"
#include "storage/share/share_internal.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"

namespace storage::share {

namespace {

// Records in per-directory lock files that this session is using a directory, and ties each table
// path to a slot in share_state(). lockdir_attach gives a path its slot and, for a shared
// directory, finds or opens the lock file and adds our DIR entry. The same file handle may sit in
// several slots and in working_dir_lock, so a slot closes it through drop_slot, after a check that
// nothing else uses it. Byte 0 of a lock file guards its header and list, and each area has a lock
// byte of its own. Claim calls return 0, a negative code, or the positive session number of the
// user in the way.
constexpr char kDirObject[] = "DIR";
constexpr uint8_t kFullLetter = 0;
constexpr uint8_t kWriteLetter = 'w';


// In a table lock entry the session number starts at byte 3, the lock letter is byte 7 and the
// object name starts at byte 8.
bool is_own(const uint8_t* e) { return gets16(e + 3) == share_state().net_session; }
bool is_dir_object(const uint8_t* e) { return std::string_view(reinterpret_cast<const char*>(e + 8), 3) == kDirObject; }

// Opens a claim's lock file and checks both files: 0 with the handle, 1 when
// the directory is marked unshared (no handle), or a negative claim code.
int open_claim(std::string_view dir, int16_t* h) {
  // On every outcome but 0 after a successful open, the handle is closed again and set to -1, so a
  // caller has nothing to close when it gets 1.
  if (int r = lockfile_open(dir, h); r != 0) return r;
  LockHeader hd;
  int r = lockfile_read_header(*h, &hd);
  if (r == 0 && hd.unshared) r = 1;
  if (r == 0 && lockfile_check_copy(dir, *h) != 0) r = -1;
  if (r != 0) {
    lockfile_close(*h);
    *h = -1;
  }
  return r;
}

// An existing lock file opened for a look: 0 with the handle, 1 when there
// is none, -1 on a failure. Held in use so nobody deletes it meanwhile.
int open_existing(std::string_view dir, int* h) {
  std::string name = std::string(dir) + "ZOVODODE.LCK";
  for (int tries = 0; tries < kOpenTries; ++tries) {
    *h = platform::dos_open(name, platform::kOpenReadWrite, platform::kShareDenyNone, 0);
    if (*h == -platform::kDosFileNotFound) return 1;
    // Success hands the handle over with the in-use byte still locked. An open that gets no in-use
    // byte, or is denied access, is tried again up to kOpenTries times; other open errors fail at
    // once.
    if (*h >= 0 && platform::lock_in_use_byte(*h, kInUseByte) == 0) return 0;
    if (*h >= 0) {
      (void)platform::dos_close(*h);
    } else if (*h != -platform::kDosAccessDenied) {
      (void)report_link_refused(name);
      return -1;
    }
    pause_retry();
  }
  return -1;
}

// The header of an existing lock file, read under byte 0: 0, 1 when there
// is no lock file, -1 on a failure or a bad signature.
int peek_header(std::string_view dir, LockHeader* hd) {
  int h = -1;
  int r = open_existing(dir, &h);
  if (r != 0) return r;
  r = lockfile_read_header(static_cast<int16_t>(h), hd);
  (void)platform::dos_close(h);
  // Read errors are folded into -1 here, because 1 already tells the callers that there is no lock
  // file.
  return r == 0 ? 0 : -1;
}

// Runs edit on every area of the file, each under its own lock.
template <class Edit>
int for_each_area(int16_t handle, Edit edit) {
  // Byte 0 is held just while the list is read. Each area is then edited under byte kAreaLockBase
  // + i, i being its place in that list. A lock that can't be had gives -2, a failed load or store
  // -1; areas finished before that keep their edits.
  if (!lock_byte_retry(handle, 0)) return -2;
  ListView v;
  int r = lockfile_read_list(handle, &v);
  (void)unlock_byte(handle, 0);
  if (r != 0) return r;
  for (size_t i = 0; i < v.entries.size(); ++i) {
    uint32_t byte = kAreaLockBase + static_cast<uint32_t>(i);
    if (!lock_byte_retry(handle, byte)) return -2;
    AreaEdit e;
    e.handle = handle;
    e.index = static_cast<int>(i);
    e.block = v.entries[i].block;
    int lr = area_load(handle, &e.block, &e.a);
    if (lr == 0) edit(e, v.entries[i].name);
    // An edit must set e.changed, or what it did to the buffer is never written back.
    if (lr == 0 && e.changed) lr = area_store(handle, e.block, e.a);
    (void)unlock_byte(handle, byte);
    if (lr != 0) return -1;
  }
  return 0;
}

// The exempted slot is the one about to be given up; without the exemption it would find itself
// and its file would stay open.
bool handle_in_use_elsewhere(int16_t handle, int except_slot) {
  const ShareState& s = share_state();
  if (handle == s.working_dir_lock || handle == s.private_dir_lock) return true;
  for (size_t i = 0; i < s.slots.size(); ++i)
    if (static_cast<int>(i) != except_slot && s.slots[i].used && s.slots[i].lock_file == handle) return true;
  return false;
}

// A slot given up: its directory is left when nothing else uses the file.
void drop_slot(int slot) {
  ShareState& s = share_state();
  TableLockSlot& t = s.slots[static_cast<size_t>(slot)];
  if (t.lock_file >= 0 && !handle_in_use_elsewhere(t.lock_file, slot)) {
    // A copy of the handle is passed, since leave_directory closes it and sets it to -1. The path
    // is still needed for the directory name, so the slot is reset last.
    int16_t h = t.lock_file;
    (void)leave_directory(&h, dir_of(t.path));
  }
  t = TableLockSlot{};
}

// The opening half of a change of working directory.
int open_working(std::string_view dir, int16_t* handle) {
  *handle = -1;
  // Returning 0 with a handle of -1 means that no lock file is needed: no network session, a local
  // drive, or our own private directory. A directory marked unshared ends the same way below.
  if (share_state().net_session < 0 || drive_is_remote(dir) == 0 || is_private_directory(dir)) return 0;
  int r = open_claim(dir, handle);
  if (r == 1) return 0;
  if (r != 0) return r;
  // A positive result is the session holding the directory. The file is closed for that just as
  // for an error, so the caller gets either a complete claim or no handle.
  r = lockfile_add_entry(*handle, kDirEntryName, false);
  if (r != 0) {
    lockfile_close(*handle);
    *handle = -1;
  }
  return r;
}

}  // namespace

int find_table_lock_slot(std::string_view path) {
  // Extensions are dropped and case is ignored, so F:\DATA\ORDERS.DB and f:\data\orders find the
  // same slot.
  std::string p = without_extension(path);
  const ShareState& s = share_state();
  for (size_t i = 0; i < s.slots.size(); ++i)
    if (s.slots[i].used && same_text_nocase(s.slots[i].path, p)) return static_cast<int>(i);
  return -1;
}

void lock_slot_set_table(int slot, int16_t table) {
  ShareState& s = share_state();
  if (slot >= 0 && slot < static_cast<int>(s.slots.size())) s.slots[static_cast<size_t>(slot)].table = table;
}

void free_idle_lock_slot(int slot) {
  ShareState& s = share_state();
  if (slot < 0 || slot >= static_cast<int>(s.slots.size())) return;
  const TableLockSlot& t = s.slots[static_cast<size_t>(slot)];
  // A slot with a lock count, a held table lock or an open nested area lock stays, so calling this
  // on a busy slot is harmless.
  if (!t.used || t.lock_count != 0 || t.held_fl || t.held_pfl || t.held_wl || t.held_pwl || t.nest_depth) return;
  drop_slot(slot);
}

int lockfile_find_entry(int slot) {
  // The slot index isn't checked, and the slot must already have its lock file. Entry index and
  // area block are cached in the slot for later area access; when no entry is found they keep
  // their old values.
  TableLockSlot& t = share_state().slots[static_cast<size_t>(slot)];
  uint16_t block = 0;
  std::string name = platform::upper_case(platform::path_base_name(t.path));
  int index = lockfile_find_named_entry(t.lock_file, name, &block);
  if (index < 0) return -1;
  t.entry = static_cast<int16_t>(index);
  t.area_block = static_cast<int16_t>(block);
  t.area_size = 1;
  return index;
}

int lockfile_add_entry(int16_t handle, std::string_view name, bool probe) {
  ShareState& s = share_state();
  return with_named_area(handle, name, [&](AreaEdit& e) {
    // Departed users go first, so that a full lock left by a session that is gone can't refuse us.
    // This happens for a probe too.
    e.changed = area_purge_departed(e.a);
    uint32_t start = area_table_start(e.a);
    for (uint32_t i = 0; i < area_table_count(e.a); ++i) {
      const uint8_t* t = &e.a[start + i * kTableLockSize];
      // A full lock of our own session doesn't count as a conflict; another's does, and its
      // session number becomes both lock_owner and the result.
      if (t[7] == kFullLetter && !is_own(t)) {
        s.lock_owner = gets16(t + 3);
        return static_cast<int>(s.lock_owner);
      }
    }
    if (probe) return 0;
    // Room is made before the append. If the area can't grow, nothing is appended and the claim
    // fails with -1.
    if (area_table_lock_needs_growth(e.a) && !area_edit_grow(e, 1)) return -1;
    area_append_table_lock(e.a, kWriteLetter, kDirObject);
    e.changed = true;
    return 0;
  });
}

int lockdir_attach(std::string_view path) {
  ShareState& s = share_state();
  std::string p = without_extension(path);
  // Attaching the same table again returns its slot as it is, with no second claim on the
  // directory.
  if (int found = find_table_lock_slot(p); found >= 0) return found;
  int slot = -1;
  for (size_t i = 0; i < s.slots.size() && slot < 0; ++i)
    if (!s.slots[i].used) slot = static_cast<int>(i);
  if (slot < 0) return -1;
  TableLockSlot& t = s.slots[static_cast<size_t>(slot)];
  t = TableLockSlot{};
  t.used = true;
  t.path = p;
  std::string named = platform::path_extension(path).empty() ? p + ".DB" : std::string(path);
  t.table = s.find_open_table ? s.find_open_table(p) : find_open_table(named);
  std::string dir = dir_of(p);
  // A table that is already open gets a slot without a lock file. A directory that needs locking,
  // or can't be judged, is reported as an internal error here, but the slot is still returned.
  if (t.table >= 0) {
    if (dir_needs_locking(p) != 0) share_internal_error(10200);
  } else if (s.net_session >= 0 && dir_is_shared(p) != 0) {
    // A path without a directory makes dir_needs_locking return -1, which the test above takes as
    // shared, so it has to be turned away here.
    if (dir.empty()) {
      t = TableLockSlot{};
      return -1;
    }
    // Handles are reused per directory: first that of the working directory, then that of another
    // slot in the same directory. A new claim is opened when neither applies, and drop_slot relies
    // on this sharing.
    if (same_text_nocase(dir, s.working_dir)) {
      t.lock_file = s.working_dir_lock;
    } else if (!is_private_directory(dir)) {
      for (const TableLockSlot& other : s.slots)
        if (other.used && other.lock_file >= 0 && &other != &t && same_text_nocase(dir_of(other.path), dir))
          t.lock_file = other.lock_file;
      if (t.lock_file < 0) {
        int16_t h = -1;
        int r = open_claim(dir, &h);  // 1: marked unshared, no lock file
        if (r == 0) {
          r = lockfile_add_entry(h, kDirEntryName, false);
          if (r > 0) {
            std::string owner;
            (void)lock_owner_name(&owner);
            share_message2(347, dir, owner);
          }
        } else if (r == 1) {
          // A directory marked unshared is no failure: h is -1, and the slot goes on without a
          // lock file.
          r = 0;
        }
        if (r != 0) {
          lockfile_close(h);
          t = TableLockSlot{};
          return -1;
        }
        t.lock_file = h;
      }
    }
  }
  // drop_slot is used instead of a plain reset because the directory may have been claimed just
  // above; it gives that claim back unless someone else shares the handle.
  if (t.lock_file >= 0 && lockfile_find_entry(slot) < 0) {
    drop_slot(slot);
    return -1;
  }
  return slot;
}

int claim_working_directory(std::string_view dir) {
  ShareState& s = share_state();
  if (!s.working_dir.empty() && same_text_nocase(dir, s.working_dir)) return 0;
  int16_t h = -1;
  // The new directory is claimed before the old one is left, so a refusal leaves the present
  // working directory and its locks untouched.
  if (int r = open_working(dir, &h); r != 0) return r;
  set_working_directory_lock(h, dir);
  return 0;
}

// First half of a change of directory: the caller finishes it by passing the handle to
// set_working_directory_lock. For the current directory it gets the handle in use, which that
// method recognizes and doesn't close.
int lock_working_directory(std::string_view dir, int16_t* handle) {
  ShareState& s = share_state();
  if (!s.working_dir.empty() && same_text_nocase(dir, s.working_dir)) {
    *handle = s.working_dir_lock;
    return 0;
  }
  return open_working(dir, handle);
}

void set_working_directory_lock(int16_t handle, std::string_view dir) {
  ShareState& s = share_state();
  // Our entries in all areas must go while the file is still open, and leave_directory needs the
  // old directory name, so both calls come before the new handle and name are stored.
  if (s.working_dir_lock >= 0 && s.working_dir_lock != handle) {
    (void)release_working_dir_locks();
    int16_t old = s.working_dir_lock;
    s.working_dir_lock = -1;
    (void)leave_directory(&old, s.working_dir);
  }
  s.working_dir_lock = handle;
  s.working_dir = std::string(dir);
}

int lock_private_directory(std::string_view dir) {
  ShareState& s = share_state();
  if (s.net_session < 0 || (!s.private_dir.empty() && same_text_nocase(dir, s.private_dir))) return 0;
  int16_t h = -1;
  // On a drive not reported as remote no lock file is opened: h stays -1 and just the directory
  // name is recorded.
  if (drive_is_remote(dir) == 1) {
    int r = open_claim(dir, &h);
    if (r == 1) return -3;
    if (r != 0) return r;
    // Nobody else may be in the directory; what departed users left goes,
    // and our one entry becomes the full lock that keeps others out.
    r = with_named_area(h, kDirEntryName, [&](AreaEdit& e) {
      (void)area_purge_departed(e.a);
      uint32_t start = area_table_start(e.a);
      for (uint32_t i = 0; i < area_table_count(e.a); ++i)
        if (!is_own(&e.a[start + i * kTableLockSize])) return static_cast<int>(gets16(&e.a[start + i * kTableLockSize + 3]));
      (void)area_remove_if(e.a, [](const uint8_t* x, bool table) { return !table || !is_dir_object(x); });
      // After the removal above only our DIR entries are left. If there is none, a full one is
      // added; if there are several, the next step keeps the first, so three entries become one.
      if (area_table_count(e.a) == 0) {
        if (area_table_lock_needs_growth(e.a) && !area_edit_grow(e, 1)) return -1;
        area_append_table_lock(e.a, kFullLetter, kDirObject);
      }
      (void)area_remove_if(e.a, [first = true](const uint8_t*, bool) mutable {
        bool drop = !first;
        first = false;
        return drop;
      });
      // The entry that was kept may still carry the shared letter from an earlier claim, so the
      // full letter is set whichever way it got here.
      e.a[area_table_start(e.a) + 7] = kFullLetter;
      e.changed = true;
      return 0;
    });
    // With our full lock in place nobody else is in the directory, so whatever the other areas
    // still list is left over and is emptied. The DIR area is skipped to keep that lock.
    if (r == 0)
      r = for_each_area(h, [](AreaEdit& e, const std::string& name) {
        if (name == kDirEntryName) return;
        e.changed = area_remove_if(e.a, [](const uint8_t*, bool) { return true; });
      });
    if (r != 0) {
      if (r > 0) s.lock_owner = static_cast<int16_t>(r);
      lockfile_close(h);
      return r;
    }
  }
  // The former private directory is given up once the new one is secured; a failure above returns
  // with the old claim still in force.
  if (s.private_dir_lock >= 0) {
    (void)release_private_dir_lock();
    lockfile_close(s.private_dir_lock);
    (void)delete_directory_lock_files(s.private_dir);
  }
  s.private_dir_lock = h;
  s.private_dir = std::string(dir);
  return 0;
}

int release_private_dir_lock() {
  ShareState& s = share_state();
  if (s.private_dir_lock < 0) return 0;
  // The full lock is turned into the shared letter, not removed, so our session stays listed in
  // the directory. If no DIR entry of ours is found the result is -1.
  int r = with_named_area(s.private_dir_lock, kDirEntryName, [](AreaEdit& e) {
    uint32_t start = area_table_start(e.a);
    for (uint32_t i = 0; i < area_table_count(e.a); ++i) {
      uint8_t* t = &e.a[start + i * kTableLockSize];
      if (is_own(t) && is_dir_object(t)) {
        t[7] = kWriteLetter;
        e.changed = true;
        return 0;
      }
    }
    return -1;
  });
  return r < 0 ? r : 0;
}

int release_working_dir_locks() {
  ShareState& s = share_state();
  int16_t h = s.working_dir_lock;
  if (h < 0) return 0;
  LockHeader hd;
  if (int r = lockfile_read_header(h, &hd); r != 0) return r;
  if (hd.unshared) return 0;
  int r = for_each_area(h, [](AreaEdit& e, const std::string&) {
    e.changed = area_remove_session(e.a, share_state().net_session);
  });
  // Slots are reset directly, not through drop_slot: the handle still belongs to working_dir_lock,
  // and set_working_directory_lock closes it afterwards. Slots go even if clearing an area failed.
  for (size_t i = 0; i < s.slots.size(); ++i)
    if (s.slots[i].used && s.slots[i].lock_file == h) s.slots[i] = TableLockSlot{};
  return r;
}

int leave_directory(int16_t* handle, std::string_view dir) {
  if (*handle < 0) return 0;
  int remaining = with_named_area(*handle, kDirEntryName, [](AreaEdit& e) {
    e.changed = area_remove_if(e.a, [](const uint8_t* x, bool table) { return table && is_own(x); });
    // The purge has to stand left of the ||. With the operands swapped, removing our own entry
    // would skip it, and departed users would be counted as remaining.
    e.changed = area_purge_departed(e.a) || e.changed;
    return static_cast<int>(area_table_count(e.a));
  });
  lockfile_close(*handle);
  *handle = -1;
  // The handle is closed by now even if the area could not be edited; in that case the count is
  // unknown and the files are not deleted.
  if (remaining < 0) return -1;
  // Someone else may still have it open; the delete then leaves it to them.
  if (remaining == 0) (void)delete_directory_lock_files(dir);
  return 0;
}

int dir_needs_locking(std::string_view path) {
  std::string dir = dir_of(path);
  if (dir.empty()) return -1;
  std::string file = platform::path_extension(path).empty() ? std::string(path) + ".DB" : std::string(path);
  if (platform::path_exists(file)) {
    // This trial open serves the message alone; its outcome doesn't change the result.
    int h = platform::dos_open(file, platform::kOpenReadWrite, platform::kShareDenyNone, 0);
    if (h < 0) share_message1(592, dir);  // the table cannot be shared from here
    else (void)platform::dos_close(h);
  }
  if (drive_is_remote(dir) == 0 || is_private_directory(dir)) return 0;
  LockHeader hd;
  int r = peek_header(dir, &hd);
  // A remote directory without a lock file counts as needing locks (1); just an explicit unshared
  // mark turns that into 0. Other failures give -1, which callers testing for nonzero treat like
  // shared.
  if (r != 0) return r == 1 ? 1 : -1;
  return hd.unshared ? 0 : 1;
}

int dir_is_shared(std::string_view path) {
  int slot = find_table_lock_slot(path);
  // An attached slot with a lock file already proves the directory shared, which saves opening
  // files.
  if (slot >= 0 && share_state().slots[static_cast<size_t>(slot)].lock_file >= 0) return 1;
  return dir_needs_locking(path);
}

int directory_locked_by_other(std::string_view path) {
  ShareState& s = share_state();
  std::string dir = dir_of(path);
  if (s.net_session < 0 || drive_is_remote(dir) == 0) return 0;
  int h = -1;
  int r = open_existing(dir, &h);
  if (r != 0) return r == 1 ? 0 : -1;
  int result = 0;
  if (!lock_byte_retry(h, 0)) {
    result = -1;
  } else {
    ListView v;
    int16_t handle = static_cast<int16_t>(h);
    if (lockfile_read_list(handle, &v) != 0) result = -1;
    for (size_t i = 0; i < v.entries.size() && result == 0; ++i) {
      if (v.entries[i].name != kDirEntryName) continue;
      uint16_t block = v.entries[i].block;
      AreaBuf a;
      if (area_load(handle, &block, &a) != 0) {
        result = -1;
        break;
      }
      uint32_t start = area_table_start(a);
      for (uint32_t k = 0; k < area_table_count(a); ++k) {
        const uint8_t* t = &a[start + k * kTableLockSize];
        // Only a full lock of another session that is still on the network counts. Nothing is
        // purged or written here, so a departed user's entry is passed over and stays.
        if (t[7] == kFullLetter && !is_own(t) && net_member_present(gets16(t + 3)) == 1) {
          s.lock_owner = gets16(t + 3);
          result = 1;
          break;
        }
      }
    }
    (void)unlock_byte(h, 0);
  }
  (void)platform::dos_close(h);
  return result;
}

int mark_directory_unshared(std::string_view dir) {
  if (drive_is_remote(dir) == 0) return -2;
  int h = -1;
  int r = open_existing(dir, &h);
  if (r < 0) return -1;
  if (r == 1) {
    // Builds a new lock file with the unshared mark, byte 268, already set, so the file never
    // exists without it.
    uint8_t file[2 * kLockBlockSize] = {};
    file[0] = '#';
    file[3] = 2;
    file[268] = 1;
    int c = platform::dos_create_new_with(std::string(dir) + "ZOVODODE.LCK", file, sizeof file);
    if (c != 0 && c != -platform::kDosFileExists) return -1;
    // Someone created the file between our look and this call, so the method starts again and now
    // goes through the branch for an existing file.
    if (c == -platform::kDosFileExists) return mark_directory_unshared(dir);
    r = open_existing(dir, &h);
    if (r != 0) return -1;
    int copy = lockfile_check_copy(dir, static_cast<int16_t>(h));
    (void)platform::dos_close(h);
    return copy;
  }
  int result = -1;
  if (lock_byte_retry(h, 0)) {
    uint8_t header[kLockBlockSize] = {};
    LockHeader hd;
    // A header written by an unshared marking may be the only block.
    if (read_at(h, 0, header, kHeaderCopySize + 159) && lock_header_decode(header, kLockBlockSize, &hd)) {
      // An existing mark is success. A header that already has a list block gives -2, as the
      // directory is in shared use; otherwise the one mark byte is written and the rest of the
      // header is kept.
      if (hd.unshared) result = 0;
      else if (hd.list_block != 0) result = -2;
      else {
        uint8_t one = 1;
        result = write_at(h, 268, &one, 1) ? 0 : -1;
      }
    }
    (void)unlock_byte(h, 0);
  }
  (void)platform::dos_close(h);
  return result;
}

int unmark_directory(std::string_view dir) {
  if (drive_is_remote(dir) == 0 || same_text_nocase(dir, share_state().working_dir)) return -2;
  LockHeader hd;
  int r = peek_header(dir, &hd);
  if (r != 0) return r == 1 ? 0 : -1;
  // A file without a list block holds no claims and can be deleted. With a list block it is left
  // alone, and the result is still 0.
  if (hd.list_block == 0) (void)delete_directory_lock_files(dir);
  return 0;
}

int directory_unshared_mark(std::string_view dir) {
  if (drive_is_remote(dir) == 0) return 0;
  int h = platform::dos_open(std::string(dir) + "ZOVODODE.LCK", 0, platform::kShareDenyNone, 0);
  // This is a quick look without any byte lock or retry; a file that is missing or can't be read
  // counts as not marked.
  if (h < 0) return 0;
  uint8_t header[kLockBlockSize] = {};
  bool ok = read_at(h, 0, header, kHeaderCopySize + 159);
  (void)platform::dos_close(h);
  return ok ? header[268] : 0;
}

bool is_private_directory(std::string_view dir) {
  const ShareState& s = share_state();
  // Until a private directory has been claimed, the configured one is used. If both are empty, no
  // directory is private.
  const std::string& mine = s.private_dir.empty() ? storage_state().dirs.private_dir : s.private_dir;
  return !mine.empty() && same_text_nocase(dir, mine);
}

int same_directory(std::string_view a, std::string_view b) { return same_text_nocase(dir_of(a), dir_of(b)) ? 1 : 0; }

void release_all_slots_at_shutdown() {
  ShareState& s = share_state();
  s.lock_hold_active = false;
  for (size_t i = 0; i < s.slots.size(); ++i) {
    TableLockSlot& t = s.slots[i];
    if (!t.used) continue;
    // The area byte is unlocked once, whatever the nesting depth, and before drop_slot, which may
    // close the handle. A file that is also the working or private directory's stays open.
    if (t.nest_depth > 0 && t.lock_file >= 0 && t.entry >= 0)
      (void)unlock_byte(t.lock_file, kAreaLockBase + static_cast<uint32_t>(t.entry));
    t.nest_depth = 0;
    drop_slot(static_cast<int>(i));
  }
}

}  // namespace storage::share
