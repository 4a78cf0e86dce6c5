// storage/share/table_locks.h: table locks: the lock letters and their
// compatibility, placing an entry (with the retry period and the message
// naming the holder), re-grading on release, session locks taken by name,
// locks of open tables and the queries. Entry layout: lock_file.cpp.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace storage::share {

// Lock letters, stored in the entries: never renumber. Combining two locks
// of one user on one object is the AND of their letters.
constexpr uint8_t kLetterFull = 0x00;        // FL
constexpr uint8_t kLetterPreventFull = 'w';  // PFL
constexpr uint8_t kLetterWrite = 'g';        // WL
constexpr uint8_t kLetterPreventWrite = 'S'; // PWL
constexpr uint8_t kLetterBoth = 'C';         // WL and PWL
constexpr uint8_t kLetterAllPreventFull = 'v';  // the same four on every object at once
constexpr uint8_t kLetterAllWrite = 'f';
constexpr uint8_t kLetterAllPreventWrite = 'R';
constexpr uint8_t kLetterAllBoth = 'B';

// Object indexes: 0 "DIR", 1 "DB", 2 "F", 3-16 "F1".."F14", 17 "R",
// 18-31 "R1".."R14", 32 "G".
constexpr int kObjectDir = 0;
constexpr int kObjectTable = 1;
constexpr int kObjectCount = 33;
const char* lock_object_name(int object);  // null outside the table

// The test on an area (lock_buffer's layout): the session of a conflicting
// user (also in lock_owner); -2 nothing to do; -3 no own entry; -4 own entry
// re-graded in the area; -1 a bad letter.
int lock_compatible(std::vector<uint8_t>& area, int object, uint8_t letter);

int place_lock_entry(int slot, int object, uint8_t letter);
int remove_own_lock_entry(int slot, int object);
int set_own_lock_letter(int slot, int object, uint8_t letter);
int own_db_lock_letter(int slot, uint8_t* out);
int firm_up_own_db_letter(int slot);

// Session locks by name (letters 0, "S", "g", "w").
int lock_place(std::string_view path, uint8_t letter);
int lock_remove(std::string_view path, uint8_t letter);
int place_table_lock_by_name(std::string_view path, uint8_t letter);
int release_table_lock_by_name(std::string_view path, uint8_t letter);
int lock_status_by_name(std::string_view path, std::string_view name);
int release_all_table_locks();

// Locks that travel with an open table, by its lock slot.
int place_table_lock(int slot, uint8_t letter);
int release_table_lock(int slot, uint8_t letter);
int release_table_lock_slot(int slot);
int table_slot_has_locks(int slot);
int place_table_lock_kind1(int slot, uint8_t letter);   // not counted
// No session lock and no count: the "DB" entry goes; else it is made firm.
int release_table_slot_locks(int slot);
// Gives up each session lock held (full, write, prevent-write, prevent-full):
// 0, -5 when none was held, -1 on a failure.
int release_session_locks(int slot);
int release_table_lock_slot_by_name(std::string_view path);
// Object locks (forms, reports, "G") by object index.
int table_lock_by_index(int slot, int object, uint8_t letter);
int remove_table_lock_entry(int slot, int object);
// Memory held by the slots' paths and the lock buffer, for the memory report.
uint32_t lock_memory_in_use();

// Queries on a slot's area: the number of table-lock entries (-7 for a
// table in the private directory, -6 when its directory is not locked); 7-byte records {user slot (2), letter, object
// name[4]}: their number, -8 when the next would not fit, -1 on failure.
int table_lock_count(int slot);
int list_table_locks(int slot, uint8_t* buffer, uint32_t size);

}  // namespace storage::share
