// storage/keyed_add.h: adding records to a keyed table as Add and inserting
// queries do: a record whose key is taken replaces the stored one unless
// another user holds it locked, and the records involved go to the changed
// or key-violation tables the caller asks for, made on first use with the
// table's structure. The maintained secondary indexes follow
// (storage/secondary_index.h).
#pragma once
#include <cstdint>

namespace storage {

// What another layer knows about a table's records; null members: no other
// user, nothing to free, memo values not copied.
struct KeyedAddHooks {
  bool (*locked_by_other)(int16_t t, int32_t record);      // another user holds a lock on the record
  void (*shift_locks)(int16_t t, int32_t from);            // other users' locks at or after `from` move up one
  void (*free_memo_values)(int16_t t, const uint8_t* record);  // the replaced record's memo values go
  // Appends the record to dest with its memo values copied from source: 0 or -1.
  int (*append_copy_blobs)(int16_t dest, const uint8_t* record, int16_t source);
};

// Table arguments (in/out): an open table, kNoSideTable for none, or
// kMakeSideTable and below for one to create on first use (-2 the fixed
// temporary table, -n - 2 its numbered form n); the open table is written back.
constexpr int16_t kNoSideTable = -1;
constexpr int16_t kMakeSideTable = -2;

enum class AddKey : uint8_t { New, Exists, ExistsLocked };

// The cursor is on the stored record of the key (or where a new key goes).
// 0, or the insert's non-zero answer, or -1 when a side table could not be
// made or written.
int keyed_insert_with_keyviol(int16_t px, int16_t t, int16_t* keyviol, int16_t* changed, const uint8_t* record,
                              int16_t source, AddKey key);
// The whole add: an unkeyed table appends; a keyed one looks the key up,
// moves other users' locks behind a new key, frees a replaced record's memo
// values, writes through keyed_insert_with_keyviol and keeps the maintained
// secondary indexes in step.
int keyed_add_record(int16_t t, const uint8_t* record, int16_t* keyviol, int16_t* changed, int16_t source);

}  // namespace storage
