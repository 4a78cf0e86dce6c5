// storage/share/lock_area.cpp: the nested area lock, the lock buffer, the
// hold and the record locks (interfaces in lock_area.h). Record-lock
// entries lie from offset 24 of an area, packed:
//   offset size meaning
//   0      2    size of the entry
//   2      1    kind: 1 window (232 bytes), 3 master record and 0x83 record
//                (11 bytes), 0x84 key (11 + key length)
//   3      2    session of the holder
//   5      2    user slot of the holder
//   7      4    kinds 3, 0x83: record number; kind 0x84: 0 (2), key length (2)
//   11     n    kind 0x84: the key bytes
// Window entry (kind 1): 7 image number (2), 9 first record (4), 14 change
// mark (4), 18 header value (2), 22 48 shifts (4 each), 214 changed mask
// (6), 220 deleted mask (6), 226 held record (4), 230 changed, 231 deleted.
#include "storage/share/lock_area.h"

#include "platform/locks.h"
#include "storage/share/lock_file.h"
#include "storage/share/net_file.h"
#include "storage/share/share_internal.h"

namespace storage::share {

namespace {

// Locks the byte of a table's area in the lock file, loads the area into a buffer, changes its
// entries there and stores it back. Calls that add, upgrade or shift locks run through
// under_area_lock, so the load, the change and the store happen under one nested lock. A single
// buffer serves the slots in turn; its slot and a generation number, raised when the byte is
// locked or unlocked, tell whether it is still current. During a hold the buffer is the working
// copy and its way to the file waits for store_lock_area. Blob files are locked by bytes of their
// own, outside this scheme.
constexpr uint32_t kBlobFileByte = 0xFFFFFFFE;
// Block bytes count down from here, just below the whole-file byte, so the two never meet: a
// reference value of 4096 is block 4 and locks 0xFFFFFFF9. The largest 32-bit value still gives
// 0xFFBFFFFE, so the subtraction cannot wrap.
constexpr uint32_t kBlobBlockBase = 0xFFFFFFFD;
constexpr uint8_t kLetterFilter = 'f';
constexpr uint8_t kLetterWrite = 'g';

// Null for a number out of range or a slot not in use, so callers can pass -1 for a table that is
// not shared.
TableLockSlot* slot_of(int slot) {
  ShareState& s = share_state();
  if (slot < 0 || slot >= static_cast<int>(s.slots.size()) || !s.slots[static_cast<size_t>(slot)].used) return nullptr;
  return &s.slots[static_cast<size_t>(slot)];
}

// Without a lock file, an area entry or a session there is nothing to lock against: the add and
// remove calls then answer 0 and do nothing.
bool is_locked_slot(const TableLockSlot* t) {
  return t && t->lock_file >= 0 && t->entry >= 0 && share_state().net_session >= 0;
}

// Each area entry has its own byte, so work on one table's area does not hold up users of another.
uint32_t area_byte(const TableLockSlot& t) { return kAreaLockBase + static_cast<uint32_t>(t.entry); }

int append_locked(int slot, const uint8_t* entry, uint32_t n);

// Runs body under the slot's nested area lock: taken here when the caller
// does not hold it yet, so the area is always read afresh under the lock.
template <class Body>
int under_area_lock(int slot, Body body) {
  if (table_lock_nested(slot) != 0) return -1;
  int r = body();
  // A failed unlock turns only a 0 into -1. A positive result, such as the holder's session from
  // upgrade_locked, is passed on as it is.
  if (table_unlock_nested(slot) != 0 && r == 0) r = -1;
  return r;
}

// Appends a record-lock entry, growing the area first when it must.
int append_record_entry(int slot, const uint8_t* entry, uint32_t n) {
  return under_area_lock(slot, [&] { return append_locked(slot, entry, n); });
}

// REQUIRES: the caller holds the slot's nested area lock, as under_area_lock provides.
int append_locked(int slot, const uint8_t* entry, uint32_t n) {
  if (read_lock_control_pages(slot) != 0) return -1;
  AreaBuf& a = share_state().lock_buffer;
  if (!area_make_record_room(a, n)) {
    // Growth may reallocate the buffer's bytes; a refers to the buffer object itself, so it still
    // holds, but pointers to entries taken before this do not.
    if (grow_lock_area(slot, n) != 0 || !area_make_record_room(a, n)) return -1;
  }
  area_append_record(a, entry, n);
  return write_lock_control_page(slot);
}

void fill_common(uint8_t* e, uint32_t size, uint8_t kind) {
  const ShareState& s = share_state();
  // Fields that a caller does not set afterwards, such as a window entry's shifts and masks, start
  // as 0.
  std::memset(e, 0, size);
  put16(e, size);
  e[2] = kind;
  put16(e + 3, static_cast<uint16_t>(s.net_session));
  put16(e + 5, static_cast<uint16_t>(s.user_slot));
}

// Ownership goes by session alone; the user slot at offset 5 is not compared.
bool own(const uint8_t* e) { return gets16(e + 3) == share_state().net_session; }

// Removes this session's first record entry that matches: 0, or -1.
template <class Match>
int remove_first_own(int slot, Match match) {
  return under_area_lock(slot, [&] {
    if (read_lock_control_pages(slot) != 0) return -1;
    bool done = false;
    bool removed = area_remove_if(share_state().lock_buffer, [&](const uint8_t* e, bool table) {
      // Once one entry has matched, done makes the rest fail the test, so duplicates go one per
      // call. Table locks are passed over too: their layout differs from that of record entries.
      if (done || table || !own(e) || !match(e)) return false;
      return done = true;
    });
    // No match is a failure for the caller, and the unchanged area is not written.
    if (!removed) return -1;
    return write_lock_control_page(slot);
  });
}

bool key_matches(const uint8_t* e, std::string_view key) {
  uint32_t len = get16(e + 9);
  // Compares over the entry's own key length: an entry for AB matches the key ABC, while one for
  // ABC does not match AB. The size test keeps the compare inside the entry.
  return len <= key.size() && get16(e) >= kRecordEntrySize + len && std::memcmp(e + 11, key.data(), len) == 0;
}

// Another user's entry in the way of changing records first..last (or a
// record with the given key): found 2 for a table lock forbidding writes, 1
// for a record or key lock, 0 for none.
struct Conflict {
  // Besides the result, the holder names the user in the message and kind chooses between the
  // record and the key text.
  int found = 0;
  int16_t holder = 0;
  uint8_t kind = 0;
};
// Table locks are looked at first, so a 2 wins over a record lock that is also in the way. This
// session's own entries never count.
Conflict scan_conflict(const AreaBuf& a, uint32_t first, uint32_t last, std::string_view key) {
  Conflict c;
  uint32_t start = area_table_start(a);
  for (uint32_t i = 0; i < area_table_count(a); ++i) {
    const uint8_t* e = &a[start + i * kTableLockSize];
    bool db = std::memcmp(e + 8, "DB\0", 3) == 0;
    // The filter letter blocks writes on whatever object it stands; the write letter only when the
    // entry's name field holds DB and a zero byte.
    if (!own(e) && (e[7] == kLetterFilter || (e[7] == kLetterWrite && db))) return Conflict{2, gets16(e + 3), kTableLockKind};
  }
  for (uint32_t at : area_record_offsets(a)) {
    const uint8_t* e = &a[at];
    // These four bytes are a record number only in master and record entries, so r is used only
    // after the kind test below. An empty key leaves key locks out of the search.
    uint32_t r = get32(e + 7);
    bool same = ((e[2] == kKindMaster || e[2] == kKindRecord) && r >= first && r <= last) ||
                (e[2] == kKindKey && !key.empty() && key_matches(e, key));
    if (!own(e) && same) return Conflict{1, gets16(e + 3), e[2]};
  }
  return c;
}

int blob_block_byte(const uint8_t* reference, uint32_t* byte) {
  if (reference[0] == 0xFF) return 0;  // a run within a block takes no lock
  *byte = kBlobBlockBase - get32(reference) / 1024;
  return 1;
}

}  // namespace

// These three bodies REQUIRE the nested area lock; their public callers take it through
// under_area_lock.
int upgrade_locked(int slot);
int shift_locked(int slot, uint32_t from, int32_t n);
int window_locked(int slot, uint16_t* image_number);

int table_lock_nested(int slot) {
  ShareState& s = share_state();
  TableLockSlot* t = slot_of(slot);
  if (!t || s.net_session < 0) return 0;
  // Only the outermost call locks the byte. Inner calls just count, and each needs its own
  // table_unlock_nested.
  if (t->nest_depth > 0) {
    ++t->nest_depth;
    return 0;
  }
  if (s.lock_hold_active && s.lock_hold_slot != slot) (void)end_table_lock_hold();
  if (s.lock_hold_active) {  // a hold on this very slot counts as the lock
    t->nest_depth = 1;
    return 0;
  }
  // Success without a count: the matching unlock finds depth 0 and does nothing either.
  if (!is_locked_slot(t)) return 0;
  // Other users may have written the area since it was last read, so the new generation makes
  // read_lock_control_pages load it again.
  ++s.lock_generation;
  if (!lock_byte_retry(t->lock_file, area_byte(*t))) return -1;
  // Counted only once the byte is ours, so after a refusal the caller must not unlock.
  t->nest_depth = 1;
  return 0;
}

int table_unlock_nested(int slot) {
  ShareState& s = share_state();
  TableLockSlot* t = slot_of(slot);
  if (!t || t->nest_depth == 0) return 0;
  if (--t->nest_depth > 0) return 0;
  // During a hold the byte stays locked even when the count reaches 0, because the buffer has
  // changes the file does not show yet.
  if (s.lock_hold_active && s.lock_hold_slot == slot) return 0;
  if (!is_locked_slot(t)) return 0;
  // Raised before the byte is given up, so the copy read under this lock is not reused after it.
  ++s.lock_generation;
  return unlock_byte(t->lock_file, area_byte(*t)) ? 0 : -1;
}

int read_lock_control_pages(int slot) {
  ShareState& s = share_state();
  TableLockSlot* t = slot_of(slot);
  if (!is_locked_slot(t)) return -1;
  // The buffer may carry changes not yet stored; loading the file here would lose them.
  if (s.lock_hold_active && s.lock_hold_slot == slot) return 0;
  // All three must agree: a good load, the same slot, and no locking or unlocking of an area byte
  // since.
  if (s.lock_buffer_valid && s.lock_buffer_slot == slot && s.lock_buffer_generation == s.lock_generation) return 0;
  uint16_t block = static_cast<uint16_t>(t->area_block);
  if (area_load(t->lock_file, &block, &s.lock_buffer) != 0) {
    s.lock_buffer_valid = false;
    return -1;
  }
  // The load receives the block number by address and may change it, so the slot takes the value
  // back.
  t->area_block = static_cast<int16_t>(block);
  t->area_size = static_cast<int16_t>(area_blocks(s.lock_buffer));
  s.lock_buffer_slot = static_cast<int16_t>(slot);
  s.lock_buffer_generation = s.lock_generation;
  s.lock_buffer_valid = true;
  return 0;
}

int write_lock_control_page(int slot) {
  ShareState& s = share_state();
  TableLockSlot* t = slot_of(slot);
  // The buffer must be this slot's; storing another table's entries here would overwrite its
  // locks.
  if (!is_locked_slot(t) || s.lock_buffer_slot != slot) return -1;
  // Reported as done, though the change reaches the file only through store_lock_area.
  if (s.lock_hold_active && s.lock_hold_slot == slot) return 0;
  return area_store(t->lock_file, static_cast<uint16_t>(t->area_block), s.lock_buffer);
}

int grow_lock_area(int slot, uint32_t bytes) {
  ShareState& s = share_state();
  TableLockSlot* t = slot_of(slot);
  if (!is_locked_slot(t) || read_lock_control_pages(slot) != 0) return -1;
  // At least one block is added: an entry smaller than a block adds one, one of exactly a block
  // adds two.
  uint32_t blocks = area_blocks(s.lock_buffer) + bytes / kLockBlockSize + 1;
  // Block counts are kept in 16-bit signed fields.
  if (blocks > 0x7FFF) return -1;
  // In a hold only the buffer grows. The new count in lock_hold_blocks later tells store_lock_area
  // that the area has to move in the file.
  if (s.lock_hold_active && s.lock_hold_slot == slot) {
    s.lock_buffer.resize(blocks * kLockBlockSize, 0);
    put16(&s.lock_buffer[kAreaSizeAt], blocks);
    s.lock_hold_blocks = static_cast<int16_t>(blocks);
    return 0;
  }
  uint16_t block = static_cast<uint16_t>(t->area_block);
  if (area_move(t->lock_file, t->entry, &block, static_cast<uint16_t>(blocks), &s.lock_buffer) != 0) return -1;
  t->area_block = static_cast<int16_t>(block);
  t->area_size = static_cast<int16_t>(blocks);
  return 0;
}

int begin_table_lock_hold(int slot, int16_t table) {
  ShareState& s = share_state();
  if (s.lock_hold_active) return -1;
  // Noted even when the slot has no lock area; the call then succeeds without an active hold, and
  // ending it does nothing.
  s.lock_hold_table = table;
  TableLockSlot* t = slot_of(slot);
  if (!is_locked_slot(t)) return 0;
  if (table_lock_nested(slot) != 0) return -1;
  s.lock_buffer_valid = false;  // the whole area, read afresh under the lock
  if (read_lock_control_pages(slot) != 0) {
    (void)table_unlock_nested(slot);
    return -1;
  }
  // Set only after the load: with the hold active, read_lock_control_pages would return at once
  // and leave an old buffer in place.
  s.lock_hold_active = true;
  s.lock_hold_slot = static_cast<int16_t>(slot);
  s.lock_hold_blocks = s.lock_hold_start_blocks = static_cast<int16_t>(area_blocks(s.lock_buffer));
  return 0;
}

int store_lock_area(int slot) {
  ShareState& s = share_state();
  TableLockSlot* t = slot_of(slot);
  if (!is_locked_slot(t)) return -1;
  // An area of unchanged size is written back in place; one that grew is moved, and the slot takes
  // its new block and size.
  if (s.lock_hold_blocks == s.lock_hold_start_blocks)
    return area_store(t->lock_file, static_cast<uint16_t>(t->area_block), s.lock_buffer);
  uint16_t block = static_cast<uint16_t>(t->area_block);
  if (area_move(t->lock_file, t->entry, &block, static_cast<uint16_t>(s.lock_hold_blocks), &s.lock_buffer) != 0)
    return -1;
  t->area_block = static_cast<int16_t>(block);
  t->area_size = s.lock_hold_blocks;
  return 0;
}

int end_table_lock_hold() {
  ShareState& s = share_state();
  if (!s.lock_hold_active) return 0;
  int slot = s.lock_hold_slot;
  // When the store fails the hold stays active, so the changes in the buffer are kept and the call
  // can be repeated.
  if (store_lock_area(slot) != 0) return -1;
  // Cleared before the unlock, which leaves the byte locked as long as a hold covers the slot.
  s.lock_hold_active = false;
  TableLockSlot* t = slot_of(slot);
  if (t && t->nest_depth > 0) {
    // Nested counts left over are dropped, so the single unlock below reaches 0 and frees the
    // byte.
    t->nest_depth = 1;
    if (table_unlock_nested(slot) != 0) {
      s.lock_hold_active = true;  // the drop failed: the hold stays on
      return -1;
    }
  }
  s.lock_hold_slot = -1;
  return 0;
}

// Looks for neither conflicts nor duplicates; whether another user is in the way is a question for
// check_lock_conflict or records_locked_by_other.
int add_record_lock(int slot, uint8_t kind, uint32_t record) {
  if (!is_locked_slot(slot_of(slot))) return 0;
  if (kind != kKindRecord && kind != kKindMaster) return -1;
  uint8_t e[kRecordEntrySize];
  fill_common(e, kRecordEntrySize, kind);
  put32(e + 7, record);
  return append_record_entry(slot, e, kRecordEntrySize);
}

int add_key_lock(int slot, std::string_view key) {
  if (!is_locked_slot(slot_of(slot))) return 0;
  if (key.size() > kLockBlockSize) return -1;
  std::vector<uint8_t> e(kRecordEntrySize + key.size());
  fill_common(e.data(), static_cast<uint32_t>(e.size()), kKindKey);
  put16(&e[9], static_cast<uint32_t>(key.size()));
  std::memcpy(&e[11], key.data(), key.size());
  return append_record_entry(slot, e.data(), static_cast<uint32_t>(e.size()));
}

int add_window_entry(int slot, uint16_t* image_number) {
  if (!is_locked_slot(slot_of(slot))) return 0;
  return under_area_lock(slot, [&] { return window_locked(slot, image_number); });
}

int window_locked(int slot, uint16_t* image_number) {
  if (read_lock_control_pages(slot) != 0) return -1;
  AreaBuf& a = share_state().lock_buffer;
  uint16_t n = static_cast<uint16_t>(get16(&a[kAreaImageAt]) + 1);
  // Changed in the buffer only. append_locked runs under the same lock, finds the buffer current
  // and stores the new counter together with the entry.
  put16(&a[kAreaImageAt], n);
  uint8_t e[kWindowEntrySize];
  fill_common(e, kWindowEntrySize, kKindWindow);
  put16(e + 7, n);
  put32(e + 9, 1);
  put32(e + 14, 1);
  put16(e + 18, 1);
  *image_number = n;
  return append_locked(slot, e, kWindowEntrySize);
}

int remove_record_lock(int slot, uint8_t kind, uint32_t record) {
  if (!is_locked_slot(slot_of(slot))) return 0;
  return remove_first_own(slot, [&](const uint8_t* e) { return e[2] == kind && get32(e + 7) == record; });
}

// The key is not compared: the session's first key entry in the area goes.
int remove_key_lock(int slot) {
  if (!is_locked_slot(slot_of(slot))) return 0;
  return remove_first_own(slot, [](const uint8_t* e) { return e[2] == kKindKey; });
}

int remove_window_entry(int slot, uint16_t image_number) {
  if (!is_locked_slot(slot_of(slot))) return 0;
  return remove_first_own(slot, [&](const uint8_t* e) { return e[2] == kKindWindow && get16(e + 7) == image_number; });
}

int remove_first_record_lock(int slot) {
  if (!is_locked_slot(slot_of(slot))) return 0;
  return remove_first_own(slot, [](const uint8_t* e) { return e[2] == kKindMaster || e[2] == kKindRecord; });
}

// Drops the first record, master or key lock found. Having none is no error here, unlike in
// remove_first_record_lock.
int release_own_record_lock(int slot) {
  if (!is_locked_slot(slot_of(slot))) return 0;
  (void)remove_first_own(slot, [](const uint8_t* e) {
    return e[2] == kKindMaster || e[2] == kKindRecord || e[2] == kKindKey;
  });
  return 0;
}

// Returns 1 while the session is present, else 0 after its entries are taken out. REQUIRES the
// area lock and a buffer loaded for this slot.
int remove_departed_session(int slot, int16_t session) {
  if (net_member_present(session) == 1) return 1;
  if (area_remove_session(share_state().lock_buffer, session)) (void)write_lock_control_page(slot);
  return 0;
}

int check_lock_conflict(int slot, uint32_t record, std::string_view key) {
  ShareState& s = share_state();
  if (!is_locked_slot(slot_of(slot))) return 0;
  // Read under the area lock: a copy made earlier misses other users' changes.
  if (table_lock_nested(slot) != 0) return -1;
  int result = 0;
  // Each further pass follows the removal of a departed session; the limit ends the search even if
  // such an entry kept turning up.
  for (int pass = 0; pass < 65536; ++pass) {
    if (read_lock_control_pages(slot) != 0) {
      result = -1;
      break;
    }
    Conflict c = scan_conflict(s.lock_buffer, record, record, key);
    if (!c.found) break;
    // The removal moved entries in the buffer, so offsets from the last scan are void and another
    // holder may still be in the way.
    if (remove_departed_session(slot, c.holder) == 0) continue;  // gone: look again from the start
    s.lock_owner = c.holder;
    std::string owner, table = platform_name_of_slot(slot);
    (void)lock_owner_name(&owner);
    if (c.found == 2) share_message1(572, owner);  // the text's one insert is the holder
    else if (c.kind == kKindKey) share_message2(574, table, owner);
    else share_message1(567, owner);
    result = c.found;
    break;
  }
  (void)table_unlock_nested(slot);
  return result;
}

// The silent counterpart of check_lock_conflict: no message, and a departed session's entry still
// counts. The holder is left in lock_owner.
int records_locked_by_other(int slot, uint32_t first, uint32_t last, std::string_view key) {
  if (!is_locked_slot(slot_of(slot))) return 0;
  if (table_lock_nested(slot) != 0) return -1;
  // Stays -1 when the area cannot be read, so a caller testing for nonzero treats the records as
  // held.
  int result = -1;
  if (read_lock_control_pages(slot) == 0) {
    Conflict c = scan_conflict(share_state().lock_buffer, first, last, key);
    if (c.found) share_state().lock_owner = c.holder;
    result = c.found;
  }
  (void)table_unlock_nested(slot);
  return result;
}

int record_locks_conflict(int slot, uint32_t record, std::string_view key) {
  return records_locked_by_other(slot, record, record, key);
}

int upgrade_master_lock(int slot) {
  if (!is_locked_slot(slot_of(slot))) return 0;
  return under_area_lock(slot, [&] { return upgrade_locked(slot); });
}

// Results: 0 when this session has a record lock at the end, the other holder's session when
// someone else has a master entry, -1 when there is no lock to upgrade or the area fails.
int upgrade_locked(int slot) {
  ShareState& s = share_state();
  if (read_lock_control_pages(slot) != 0) return -1;
  uint8_t* first_master = nullptr;
  bool holds_record = false;
  for (uint32_t at : area_record_offsets(s.lock_buffer)) {
    uint8_t* e = &s.lock_buffer[at];
    // Another session's master entry refuses the upgrade whatever its record number. Nothing has
    // been changed by then, as the kind is switched only after the whole scan.
    if (e[2] == kKindMaster && !own(e)) {
      s.lock_owner = gets16(e + 3);
      std::string owner;
      (void)lock_owner_name(&owner);
      share_message1(676, owner);
      return s.lock_owner;
    }
    if (own(e) && e[2] == kKindRecord) holds_record = true;
    if (own(e) && e[2] == kKindMaster && !first_master) first_master = e;
  }
  if (holds_record) return 0;
  if (!first_master) return -1;
  // Both kinds have the same 11-byte layout, so the entry is converted where it lies and keeps its
  // record number.
  first_master[2] = kKindRecord;
  return write_lock_control_page(slot);
}

int shift_record_locks(int slot, uint32_t from, int32_t n) {
  if (!is_locked_slot(slot_of(slot))) return 0;
  return under_area_lock(slot, [&] { return shift_locked(slot, from, n); });
}

int shift_locked(int slot, uint32_t from, int32_t n) {
  if (read_lock_control_pages(slot) != 0) return -1;
  AreaBuf& a = share_state().lock_buffer;
  bool changed = false;
  for (uint32_t at : area_record_offsets(a)) {
    uint8_t* e = &a[at];
    // Moves every session's record locks, not just our own; master, key and window entries stay.
    // With from 5 and n 1, locks on 4, 5 and 9 become 4, 6 and 10.
    if (e[2] != kKindRecord || get32(e + 7) < from) continue;
    // Widened to 64 bits so that a negative n subtracts properly from the unsigned number.
    put32(e + 7, static_cast<uint32_t>(static_cast<int64_t>(get32(e + 7)) + n));
    changed = true;
  }
  return changed ? write_lock_control_page(slot) : 0;
}

int lock_blob_file(int16_t mb_handle) { return lock_byte_retry(mb_handle, kBlobFileByte) ? 0 : -1; }
int unlock_blob_file(int16_t mb_handle) { return unlock_byte(mb_handle, kBlobFileByte) ? 0 : -1; }

int lock_blob_block(int16_t mb_handle, const uint8_t* reference) {
  uint32_t byte = 0;
  // A reference that needs no lock counts as success; unlock_blob_block makes the same test, so
  // the pair stays balanced when given the same reference.
  if (blob_block_byte(reference, &byte) == 0) return 0;
  return lock_byte_retry(mb_handle, byte) ? 0 : -1;
}

int unlock_blob_block(int16_t mb_handle, const uint8_t* reference) {
  uint32_t byte = 0;
  if (blob_block_byte(reference, &byte) == 0) return 0;
  return unlock_byte(mb_handle, byte) ? 0 : -1;
}

// Works on 4096 bytes, 512 groups of 8: the first halves are XORed into one sum, the second halves
// into the other. The sums lie inside the block at 3 and 7, so they are zeroed first; otherwise an
// earlier checksum would enter the new one.
void block_xor_checksum(uint8_t* block) {
  put32(block + 3, 0);
  put32(block + 7, 0);
  uint32_t first = 0, second = 0;
  for (uint32_t i = 0; i < 512; ++i) {
    first ^= get32(block + 8 * i);
    second ^= get32(block + 8 * i + 4);
  }
  put32(block + 3, first);
  put32(block + 7, second);
}

}  // namespace storage::share
