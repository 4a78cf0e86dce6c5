// storage/share/lock_area.h: one table's lock area as this session works on
// it: the nested area lock, the single lock buffer and its generation, the
// hold, record locks by number and by key, the conflict tests, the memo
// file's byte locks and the memo block check words. Area layout and
// record-lock entries: lock_file.cpp and lock_area.cpp.
#pragma once
#include <cstdint>
#include <string_view>

namespace storage::share {

// Record-lock entry kinds (stored in the file: never renumber).
constexpr uint8_t kKindWindow = 1;
constexpr uint8_t kKindMaster = 3;
constexpr uint8_t kKindRecord = 0x83;
constexpr uint8_t kKindKey = 0x84;
constexpr uint32_t kWindowEntrySize = 232;
constexpr uint32_t kRecordEntrySize = 11;

int table_lock_nested(int slot);    // 0, or -1 when the lock cannot be taken
int table_unlock_nested(int slot);
int read_lock_control_pages(int slot);   // the buffer holds the slot's area: 0 or -1
int write_lock_control_page(int slot);   // nothing while a hold is active
int grow_lock_area(int slot, uint32_t bytes);
int begin_table_lock_hold(int slot, int16_t table);
int end_table_lock_hold();
int store_lock_area(int slot);

// Record locks of this session on a slot's table; each runs under the
// slot's nested lock (taken when the caller does not hold it already).
int add_record_lock(int slot, uint8_t kind, uint32_t record);  // kinds 3 and 0x83
int add_key_lock(int slot, std::string_view key);
int add_window_entry(int slot, uint16_t* image_number);
int remove_record_lock(int slot, uint8_t kind, uint32_t record);  // -1 when none matched
int remove_key_lock(int slot);
int remove_first_record_lock(int slot);   // our first kind 3 or 0x83: 0 or -1
int release_own_record_lock(int slot);    // our first kind 3, 0x83 or 0x84; always 0
int remove_window_entry(int slot, uint16_t image_number);
// The test before a record is locked or changed: 0, 1 another user's record
// or key lock (message 567 or 574), 2 a table lock forbidding writes
// (message 572). Departed holders' entries are removed on the way.
int check_lock_conflict(int slot, uint32_t record, std::string_view key);
// The same matching without removing departed holders or messages: 2, 1
// or 0 (lock_owner set on a match); -1 when the area cannot be read.
int records_locked_by_other(int slot, uint32_t first, uint32_t last, std::string_view key);
int record_locks_conflict(int slot, uint32_t record, std::string_view key);
// Our first master-record entry becomes a record lock: 0, -1 when there is
// none, or the session of another user holding a master record (message 676).
int upgrade_master_lock(int slot);
// Adds n to every record lock (any user's) at or after from.
int shift_record_locks(int slot, uint32_t from, int32_t n);
// 1 when the member of session is present, else its entries leave the area.
int remove_departed_session(int slot, int16_t session);

int lock_blob_file(int16_t mb_handle);
int unlock_blob_file(int16_t mb_handle);
int lock_blob_block(int16_t mb_handle, const uint8_t* reference);  // no lock for a run (first byte 255)
int unlock_blob_block(int16_t mb_handle, const uint8_t* reference);
void block_xor_checksum(uint8_t* block4096);

}  // namespace storage::share
