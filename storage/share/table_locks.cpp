// storage/share/table_locks.cpp: table locks (interfaces and letters in
// table_locks.h; the 12-byte entries are laid out atop lock_file.cpp).
#include "storage/share/table_locks.h"

#include <string>

#include "storage/directories.h"
#include "storage/share/directory_locks.h"
#include "storage/share/lock_area.h"
#include "storage/share/lock_file.h"
#include "storage/share/net_file.h"
#include "storage/share/share_internal.h"

namespace storage::share {

namespace {

// The position is the object index, and these texts are what goes into the entries, so the order
// and the spelling are both fixed. No name is longer than three characters, which leaves a zero in
// the four-byte field.
constexpr const char* kObjectNames[kObjectCount] = {
    "DIR", "DB",  "F",   "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12", "F13", "F14",
    "R",   "R1",  "R2",  "R3",  "R4",  "R5",  "R6",  "R7",  "R8",  "R9",  "R10", "R11", "R12", "R13", "R14", "G"};

// Which held letters of another user a request conflicts with, one row per
// request letter (firm and all-object requests alike).
struct RequestRow {
  uint8_t request;
  const char* conflicts;   // held letters refused; "\0" marks lock 0 and is always in
  bool all_objects;        // compared with the entries of every object
  bool refuses_records;    // also refused by other users' record locks
};
// Write locks of several users live together, and so do prevent-write locks; each kind refuses the
// other. Prevent-full is stopped by a full lock alone. Letters without a row, such as
// kLetterAllPreventWrite, can stand in an entry but cannot be requested: lock_compatible answers
// -1.
constexpr RequestRow kRequests[] = {
    {kLetterFull, "wgSCvfRB", false, false},
    {kLetterPreventFull, "", false, false},
    {kLetterWrite, "SRCB", false, true},
    {kLetterPreventWrite, "gfCB", false, false},
    {kLetterBoth, "gfSRCB", false, true},
    {kLetterAllPreventFull, "", true, false},
    {kLetterAllWrite, "BCRS", true, true},
};

// The full lock is byte 0, which a string_view made from a literal does not contain, so it needs
// its own test.
bool is_stored_letter(uint8_t l) {
  return l == kLetterFull || std::string_view("wgSCvfRB").find(static_cast<char>(l)) != std::string_view::npos;
}
bool is_all_object(uint8_t l) { return std::string_view("vfRB").find(static_cast<char>(l)) != std::string_view::npos; }

const RequestRow* request_row(uint8_t letter) {
  for (const RequestRow& r : kRequests)
    if (r.request == letter) return &r;
  return nullptr;
}

// Held letter 0 is tested first because the conflicts text ends at its terminator and can never
// list it; a full lock thus refuses every row.
bool refuses(const RequestRow& row, uint8_t held) {
  return held == kLetterFull || std::string_view(row.conflicts).find(static_cast<char>(held)) != std::string_view::npos;
}

// The fifth byte keeps the copy terminated even if all four name bytes are filled. The object must
// be a valid index, as it is not checked here.
bool object_is(const uint8_t* e, int object) {
  char name[5] = {};
  std::memcpy(name, e + 8, 4);
  return std::string_view(name) == kObjectNames[object];
}

bool own(const uint8_t* e) { return gets16(e + 3) == share_state().net_session; }

// The pointer goes into the area's own storage: growing the area or removing entries makes it
// stale, so use it before either.
uint8_t* own_entry(std::vector<uint8_t>& a, int object) {
  uint32_t start = area_table_start(a);
  for (uint32_t i = 0; i < area_table_count(a); ++i) {
    uint8_t* e = &a[start + i * kTableLockSize];
    if (own(e) && object_is(e, object)) return e;
  }
  return nullptr;
}

// Null for an index out of range and for a free slot, so callers can pass the -1 of a failed
// search straight in.
TableLockSlot* slot_ref(int slot) {
  ShareState& s = share_state();
  if (slot < 0 || slot >= static_cast<int>(s.slots.size()) || !s.slots[static_cast<size_t>(slot)].used) return nullptr;
  return &s.slots[static_cast<size_t>(slot)];
}

// False for a null slot, a directory that needs no locking or a single-user run. Most callers then
// answer 0, as if the lock had been granted or released.
bool slot_locks(const TableLockSlot* t) { return t && t->lock_file >= 0 && share_state().net_session >= 0; }

// Runs edit on the slot's area under its nested lock; the area is written
// back when edit sets changed. What edit answers, or -1.
template <class Edit>
int edit_slot_area(int slot, Edit edit) {
  // The buffer is read again after the lock is taken, so edit works on what other users wrote
  // last. A failed read skips edit and leaves changed false, so nothing is written.
  if (table_lock_nested(slot) != 0) return -1;
  int r = read_lock_control_pages(slot);
  bool changed = false;
  if (r == 0) r = edit(share_state().lock_buffer, &changed);
  // The write depends on changed, not on r: place_lock_entry may clear out a departed session and
  // still be refused by a live one, and that clearing must reach the file.
  if (changed && write_lock_control_page(slot) != 0) r = -1;
  (void)table_unlock_nested(slot);
  return r;
}

// Null for letters other than the four that can be taken by name; lock_place and lock_remove use
// that as their check of the letter.
uint8_t* session_flag(TableLockSlot& t, uint8_t letter) {
  switch (letter) {
    case kLetterFull: return &t.held_fl;
    case kLetterPreventFull: return &t.held_pfl;
    case kLetterWrite: return &t.held_wl;
    case kLetterPreventWrite: return &t.held_pwl;
    default: return nullptr;
  }
}

// Call it only when no full lock is held, since held_fl is not looked at. With no flag set the
// answer is prevent-full, the weakest letter, which suits locks counted for an open table.
uint8_t session_combination(const TableLockSlot& t) {
  if (t.held_wl && t.held_pwl) return kLetterBoth;
  if (t.held_wl) return kLetterWrite;
  if (t.held_pwl) return kLetterPreventWrite;
  return kLetterPreventFull;
}

// The "DB" letter after giving up one lock of kind released (the slot's
// flags and count already say what is still held). REQUIRES: count > 1.
uint8_t regraded(const TableLockSlot& t, uint8_t released, uint8_t own_letter) {
  // Giving up write on "C" leaves "S", and giving up prevent-write leaves "g". After a full lock
  // the old letter 0 tells nothing about the weaker locks, so the flags rebuild it. Releasing
  // prevent-full changes nothing, as every other letter includes it.
  switch (released) {
    case kLetterFull: return own_letter == kLetterFull ? session_combination(t) : own_letter;
    case kLetterPreventWrite:
      if (own_letter == kLetterPreventWrite) return kLetterPreventFull;
      return own_letter == kLetterBoth ? kLetterWrite : own_letter;
    case kLetterWrite:
      if (own_letter == kLetterWrite) return t.held_pwl ? kLetterPreventWrite : kLetterPreventFull;
      return own_letter == kLetterBoth ? kLetterPreventWrite : own_letter;
    default: return own_letter;
  }
}

// Gives up one counted lock of kind released on the slot's "DB" entry.
int release_counted(int slot, uint8_t released) {
  // The slot must be in use: the reference is taken without a test.
  TableLockSlot& t = *slot_ref(slot);
  // The count falls before the file is touched, and stays lowered if the file work then fails. The
  // last lock takes the whole entry with it; otherwise only the letter is weakened.
  if (t.lock_count > 0) --t.lock_count;
  if (!slot_locks(&t)) return 0;
  if (t.lock_count == 0) return remove_own_lock_entry(slot, kObjectTable);
  // A session lock of the same kind, or a session full lock, still covers it.
  if (t.held_fl && released != kLetterFull) return 0;
  // lock_remove clears its flag before coming here, so this stops only the release of a table's
  // lock while a session lock of that kind remains.
  if (uint8_t* f = session_flag(t, released); f && *f) return 0;
  uint8_t own_letter = 0;
  if (own_db_lock_letter(slot, &own_letter) != 0) return -1;
  uint8_t next = regraded(t, released, own_letter);
  return next == own_letter ? 0 : set_own_lock_letter(slot, kObjectTable, next);
}

}  // namespace

const char* lock_object_name(int object) {
  return object >= 0 && object < kObjectCount ? kObjectNames[object] : nullptr;
}

// Other users' entries are checked before our own is touched, so a refusal leaves the area
// unchanged. The first conflicting entry decides whose session is returned.
int lock_compatible(std::vector<uint8_t>& area, int object, uint8_t letter) {
  ShareState& s = share_state();
  const RequestRow* row = request_row(letter);
  if (!row || !lock_object_name(object)) return -1;
  uint32_t start = area_table_start(area);
  for (uint32_t i = 0; i < area_table_count(area); ++i) {
    const uint8_t* e = &area[start + i * kTableLockSize];
    if (!is_stored_letter(e[7])) return -1;
    // An entry counts if it names the same object, if the request covers all objects, or if the
    // held letter itself does: another user's "R" on any object refuses a "g" on "DB".
    if (own(e) || !(row->all_objects || object_is(e, object) || is_all_object(e[7]))) continue;
    if (refuses(*row, e[7])) return s.lock_owner = gets16(e + 3);
  }
  // A write request also fails on any record, key or master entry of another session, whatever
  // object was asked for.
  if (row->refuses_records)
    for (uint32_t at : area_record_offsets(area)) {
      const uint8_t* e = &area[at];
      bool record_lock = e[2] == kKindMaster || e[2] == kKindRecord || e[2] == kKindKey;
      if (record_lock && !own(e)) return s.lock_owner = gets16(e + 3);
    }
  uint8_t* mine = own_entry(area, object);
  if (!mine) return -3;
  // For example "g" (0x67) AND "S" (0x53) is 0x43, "C"; asking for "w" (0x77) when "g" is held
  // gives "g" again, so -2 and no write.
  uint8_t next = static_cast<uint8_t>(mine[7] & letter);  // "w" AND x is x: one rule for every case
  if (next == mine[7]) return -2;
  mine[7] = next;
  return -4;
}

// Answers 0 when the lock stands, -1 on a failure, or the holder's session once the retry period
// is over. Counts and session flags are left to the callers.
int place_lock_entry(int slot, int object, uint8_t letter) {
  ShareState& s = share_state();
  const uint64_t start = s.clock.now_ms();
  const uint64_t period_ms = static_cast<uint64_t>(s.lock_retry_period) * 1000u;
  for (;;) {
    int holder = 0;
    int r = edit_slot_area(slot, [&](std::vector<uint8_t>& a, bool* changed) {
      // Each pass that does not return drops the entries of one departed session and tests again,
      // so several such sessions are cleared under one area lock. The bound keeps a damaged area
      // from looping for ever.
      for (int pass = 0; pass < 65536; ++pass) {
        int c = lock_compatible(a, object, letter);
        if (c == -4) return *changed = true, 0;
        if (c == -2) return 0;
        if (c == -1) return -1;
        if (c == -3) {
          // Room is made before the append, and a failed growth leaves the entry out.
          if (area_table_lock_needs_growth(a) && grow_lock_area(slot, kTableLockSize) != 0) return -1;
          area_append_table_lock(a, letter, kObjectNames[object]);
          return *changed = true, 0;
        }
        if (net_member_present(static_cast<int16_t>(c)) == 1) return holder = c, 1;
        // The holder has gone without leaving: its entries go, and we look again.
        *changed = area_remove_session(a, static_cast<int16_t>(c)) || *changed;
      }
      return -1;
    });
    if (r != 1) return r;
    // The test follows the first try, so a period of 0 means one try and then the message. With 2
    // s, tries go on until 2000 ms have passed.
    if (s.clock.now_ms() - start >= period_ms) {
      s.lock_owner = static_cast<int16_t>(holder);
      std::string owner;
      (void)lock_owner_name(&owner);
      // The text's one insert names the holder: the user who must let go.
      share_message1(575, owner);
      return holder;
    }
    // The period is spent waiting, not spinning on the lock file.
    s.clock.sleep_ms(kRetrySleepMs);
  }
}

// Answers -1 when this session had no such entry, so a caller for whom that is normal ignores the
// result. Record entries are passed over by the table flag, and other users' entries by own.
int remove_own_lock_entry(int slot, int object) {
  if (!slot_locks(slot_ref(slot))) return 0;
  return edit_slot_area(slot, [&](std::vector<uint8_t>& a, bool* changed) {
    *changed = area_remove_if(a, [&](const uint8_t* e, bool table) { return table && own(e) && object_is(e, object); });
    return *changed ? 0 : -1;
  });
}

// The letter is overwritten, not combined by AND as in lock_compatible, because a release has to
// be able to weaken it. No conflict test is made, so pass only a letter that the locks already
// held cover.
int set_own_lock_letter(int slot, int object, uint8_t letter) {
  return edit_slot_area(slot, [&](std::vector<uint8_t>& a, bool* changed) {
    uint8_t* e = own_entry(a, object);
    if (!e) return -1;
    e[7] = letter;
    return *changed = true, 0;
  });
}

// changed is never set, so the area is only read; out is left alone on -1.
int own_db_lock_letter(int slot, uint8_t* out) {
  return edit_slot_area(slot, [&](std::vector<uint8_t>& a, bool*) {
    const uint8_t* e = own_entry(a, kObjectTable);
    if (!e) return -1;
    *out = e[7];
    return 0;
  });
}

int firm_up_own_db_letter(int slot) {
  const TableLockSlot* t = slot_ref(slot);
  if (!t) return -1;
  uint8_t l = 0;
  if (own_db_lock_letter(slot, &l) != 0) return -1;
  uint8_t firm;
  switch (l) {
    case kLetterAllBoth: firm = t->held_pwl && !t->held_wl ? kLetterPreventWrite : kLetterBoth; break;
    // The firm letter is the all-object one with its lowest bit set: "v" (0x76) becomes "w"
    // (0x77), "R" (0x52) becomes "S" (0x53).
    case kLetterAllPreventWrite: case kLetterAllPreventFull: firm = static_cast<uint8_t>(l | 1); break;
    case kLetterAllWrite: firm = t->held_wl ? kLetterWrite : kLetterPreventFull; break;
    case kLetterFull: return 0;
    default: return -1;
  }
  return set_own_lock_letter(slot, kObjectTable, firm);
}

int lock_place(std::string_view path, uint8_t letter) {
  int slot = -1;
  TableLockSlot probe;
  // The letter is tried on an empty slot first, so a bad one is refused before lockdir_attach
  // takes a real slot.
  if (!session_flag(probe, letter)) return -1;
  if ((slot = lockdir_attach(path)) < 0) return -1;
  TableLockSlot& t = *slot_ref(slot);
  if (*session_flag(t, letter)) return -2;
  if (slot_locks(&t)) {
    if (int r = place_lock_entry(slot, kObjectTable, letter); r != 0) {
      // The slot may have been attached just for this request, so it is offered back when the lock
      // is refused.
      free_idle_lock_slot(slot);
      return r;
    }
  }
  *session_flag(t, letter) = 1;
  // Flag and count rise together, even where no file locking is needed; release_all_table_locks
  // and release_table_lock_slot rely on each flag standing for one count.
  ++t.lock_count;
  return 0;
}

// The flag must be cleared before release_counted, which would otherwise take the lock as still
// covered and keep the letter. Answers -5 when that lock was not held.
int lock_remove(std::string_view path, uint8_t letter) {
  int slot = find_table_lock_slot(path);
  TableLockSlot* t = slot_ref(slot);
  uint8_t* flag = t ? session_flag(*t, letter) : nullptr;
  if (!flag || !*flag) return -5;
  *flag = 0;
  int r = release_counted(slot, letter);
  free_idle_lock_slot(slot);
  return r;
}

// Unlike lock_place this sets no session flag: the lock is only counted, and
// release_table_lock_by_name gives it back.
int place_table_lock_by_name(std::string_view path, uint8_t letter) {
  if (share_state().net_session < 0 || dir_is_shared(path) == 0) return 0;
  int slot = lockdir_attach(path);
  if (slot < 0) return -1;
  return place_table_lock(slot, letter);
}

int release_table_lock_by_name(std::string_view path, uint8_t letter) {
  if (share_state().net_session < 0) return 0;
  int slot = find_table_lock_slot(path);
  if (slot < 0) return 0;
  int r = release_table_lock(slot, letter);
  free_idle_lock_slot(slot);
  return r;
}

// A single name answers 0 or 1, "ANY" the number of session locks held, an unknown name -1. A
// table without a slot counts as holding none.
int lock_status_by_name(std::string_view path, std::string_view name) {
  const TableLockSlot* t = slot_ref(find_table_lock_slot(path));
  struct Row { std::string_view name; uint8_t TableLockSlot::*flag; };
  static constexpr Row kRows[] = {{"FL", &TableLockSlot::held_fl}, {"WL", &TableLockSlot::held_wl},
                                  {"PWL", &TableLockSlot::held_pwl}, {"PFL", &TableLockSlot::held_pfl}};
  int any = 0;
  for (const Row& row : kRows) {
    int held = t ? t->*row.flag : 0;
    if (name == row.name) return held;
    any += held;
  }
  return name == "ANY" ? any : -1;
}

int release_all_table_locks() {
  ShareState& s = share_state();
  int result = 0;
  for (size_t i = 0; i < s.slots.size(); ++i) {
    TableLockSlot& t = s.slots[i];
    if (!t.used || t.lock_file < 0 || t.lock_count < 1) continue;
    // What remains is the count of the open tables' own locks: 3 with write and prevent-write
    // flags set leaves 1.
    t.lock_count = static_cast<int16_t>(t.lock_count - (t.held_fl + t.held_pfl + t.held_wl + t.held_pwl));
    int slot = static_cast<int>(i);
    // The outer area lock spans removal and re-placing, so no other user can get a full lock in
    // between. Remaining table locks come back as prevent-full only.
    if (table_lock_nested(slot) != 0) {
      share_internal_error(7115);
      result = -1;
    } else {
      (void)remove_own_lock_entry(slot, kObjectTable);
      if (t.lock_count > 0 && place_lock_entry(slot, kObjectTable, kLetterPreventFull) != 0) {
        share_internal_error(7116);
        result = -1;
      }
      (void)table_unlock_nested(slot);
    }
    // The flags go even after a failure, in step with the count lowered above, and the loop
    // carries on with the other slots.
    t.held_fl = t.held_pfl = t.held_wl = t.held_pwl = 0;
  }
  return result;
}

// The count rises only when the entry was really placed; a conflict returns the holder's session
// and leaves it alone.
int place_table_lock(int slot, uint8_t letter) {
  TableLockSlot* t = slot_ref(slot);
  if (!slot_locks(t)) return 0;
  if (t->entry < 0) return -1;
  int r = place_lock_entry(slot, kObjectTable, letter);
  if (r == 0) ++t->lock_count;
  return r;
}

int release_table_lock(int slot, uint8_t letter) {
  if (!slot_ref(slot)) return 0;
  return release_counted(slot, letter);
}

// For a table being closed: its own locks go, session locks by name stay. The letter is rebuilt
// from the flags, except under a session full lock, where 0 is already right.
int release_table_lock_slot(int slot) {
  TableLockSlot* t = slot_ref(slot);
  if (!t) return 0;
  int held = t->held_fl + t->held_pfl + t->held_wl + t->held_pwl;
  int r = 0;
  if (slot_locks(t) && held == 0) {
    (void)remove_own_lock_entry(slot, kObjectTable);  // an uncounted entry goes too
  } else if (slot_locks(t) && !t->held_fl) {
    r = set_own_lock_letter(slot, kObjectTable, session_combination(*t));
  }
  // Each session flag stands for one count, so the flags alone give the new count.
  t->lock_count = static_cast<int16_t>(held);
  t->table = -1;
  free_idle_lock_slot(slot);
  return r;
}

int place_table_lock_kind1(int slot, uint8_t letter) {
  if (!slot_locks(slot_ref(slot))) return 0;
  return place_lock_entry(slot, kObjectTable, letter);
}

int release_table_slot_locks(int slot) {
  TableLockSlot* t = slot_ref(slot);
  if (!slot_locks(t)) return 0;
  if (!(t->held_fl || t->held_pfl || t->held_wl || t->held_pwl) && t->lock_count == 0)
    return remove_own_lock_entry(slot, kObjectTable);
  return firm_up_own_db_letter(slot);
}

int release_session_locks(int slot) {
  TableLockSlot* t = slot_ref(slot);
  if (!t) return -5;
  std::string path = t->path;  // the slot may be freed by the last release
  int released = 0;
  // The full lock goes first, so the letter is rebuilt from the flags still set and then weakened
  // step by step. The slot is looked up afresh each round; a failure stops here with the later
  // locks still held.
  for (uint8_t letter : {kLetterFull, kLetterWrite, kLetterPreventWrite, kLetterPreventFull}) {
    t = slot_ref(find_table_lock_slot(path));
    uint8_t* flag = t ? session_flag(*t, letter) : nullptr;
    if (!flag || !*flag) continue;
    if (lock_remove(path, letter) != 0) return -1;
    ++released;
  }
  return released ? 0 : -5;
}

int release_table_lock_slot_by_name(std::string_view path) {
  int slot = find_table_lock_slot(path);
  return slot < 0 ? 0 : release_table_lock_slot(slot);
}

int table_lock_by_index(int slot, int object, uint8_t letter) {
  if (!slot_locks(slot_ref(slot))) return 0;
  return place_lock_entry(slot, object, letter);
}

int remove_table_lock_entry(int slot, int object) { return remove_own_lock_entry(slot, object); }

// Capacities are summed, not sizes, as that is what is allocated; the slot array itself is not
// included.
uint32_t lock_memory_in_use() {
  const ShareState& s = share_state();
  size_t n = s.lock_buffer.capacity();
  for (const TableLockSlot& t : s.slots) n += t.used ? t.path.capacity() : 0;
  return static_cast<uint32_t>(n);
}

int table_slot_has_locks(int slot) {
  const TableLockSlot* t = slot_ref(slot);
  return t && (t->lock_count || t->held_fl || t->held_pfl || t->held_wl || t->held_pwl) ? 1 : 0;
}

int table_lock_count(int slot) {
  const TableLockSlot* t = slot_ref(slot);
  // The private directory is tested first, since such a table may also have no lock file and would
  // otherwise answer -6.
  if (t && is_private_directory(dir_of(t->path))) return -7;
  if (!slot_locks(t)) return -6;
  return edit_slot_area(slot, [](std::vector<uint8_t>& a, bool*) { return static_cast<int>(area_table_count(a)); });
}

int list_table_locks(int slot, uint8_t* buffer, uint32_t size) {
  if (!slot_locks(slot_ref(slot))) return -6;
  return edit_slot_area(slot, [&](std::vector<uint8_t>& a, bool*) {
    uint32_t start = area_table_start(a);
    uint32_t n = area_table_count(a);
    for (uint32_t i = 0; i < n; ++i) {
      // Checked before each record is written: 20 bytes take two records, and the third would need
      // 21, so -8 comes back with the first two already in the buffer.
      if ((i + 1) * 7 > size) return -8;
      const uint8_t* e = &a[start + i * kTableLockSize];
      uint8_t* out = buffer + i * 7;
      std::memcpy(out, e + 5, 2);
      out[2] = e[7];
      std::memcpy(out + 3, e + 8, 4);
      out[6] = 0;
    }
    return static_cast<int>(n);
  });
}

}  // namespace storage::share
