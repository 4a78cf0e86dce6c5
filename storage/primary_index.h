// storage/primary_index.h: a keyed table's records kept in key order with
// the .PX tree over its data blocks: descent to a key, insertion with block
// splits, deletion with merging and borrowing, the per-entry record counts.
// Entry layout and tree rules: storage/primary_index.cpp.
#pragma once
#include <cstdint>
#include <vector>
namespace storage {
constexpr int kPxFound = 0;
constexpr int kPxNotFound = 1;       // the cursor is where the key would go
constexpr int kPxEmpty = 88;         // the index has no entries
constexpr int kPxKeyExists = 2;      // an insert met a stored record with the same key: nothing changed
constexpr int kPxTableFull = 3;      // the blocks a split could need are not there: nothing changed
constexpr int kPxDamaged = -2;       // a damaged block or path (message or internal error shown)

// Compares keys of table t field by field over `length` bytes (0: the whole
// key): alpha fields through the sort order, other types byte by byte.
int px_compare_keys(int16_t t, const uint8_t* a, const uint8_t* b, int length);
int px_key_bytes(int16_t t);
// length 0 = the whole key; a prefix must end on a field boundary (else
// internal error 118). The cursor goes to the first record with the key,
// or where it would go; position = the records before it + 1.
int px_descend_to_key(int16_t ix, int16_t t, const uint8_t* key, int length);
// Inserts the record in key order.
int px_insert_record(int16_t ix, int16_t t, const uint8_t* record);
// Deletes the record the last descent found, with its index entry.
int px_delete_key(int16_t ix, int16_t t);
// Writes the record through the primary index: a new key is inserted (0);
// a taken key sends the record to keyviol when one is given (>= 0; the
// table is left as it was), else the stored record is appended to
// before_image (when >= 0) and replaced, noted as updated (kPxFound either
// way). -1 for no side table; -1 also when a side table cannot take the
// record. *replaced (when given) gets a replaced record's old bytes, else
// is left empty.
int px_write_record(int16_t ix, int16_t t, int16_t before_image, int16_t keyviol, const uint8_t* record,
                    std::vector<uint8_t>* replaced = nullptr);
// A keyed table: insert, or replace the stored record of the same key
// (kPxFound answered); an unkeyed table appends. The maintained secondary
// indexes follow (storage/secondary_index.h).
int keyed_write_record(int16_t t, const uint8_t* record);
// The same with its before-image and key-violation tables, as
// px_write_record takes them.
int keyed_write_record(int16_t t, const uint8_t* record, int16_t before_image, int16_t keyviol);
// Inserts a new record with its key into a keyed table and every maintained
// secondary index (kPxKeyExists when the key is taken); an unkeyed table appends.
int keyed_insert_record_indexed(int16_t t, const uint8_t* record);
// Record n by the primary index's counts after other users may have changed
// the table: a failed descent is tried once more from the root with both
// files' blocks read again (internal errors 900 an index without entries,
// 901 and 902 when the retry fails too, 903 and 904 for a table without
// index or not open).
int px_goto_by_counts_retry(int16_t t, int32_t n);
// The same without the retry, answering 1 instead of failing (internal
// error 912 for an index without entries).
int px_goto_by_counts_or_1(int16_t t, int32_t n);
// The record numbers of the first and last records whose key starts with the
// prefix (length bytes on a field boundary): kPxFound, or the descent's
// answer when none has it. The cursor is left on the first.
int key_range_records(int16_t t, const uint8_t* prefix, int length, int32_t* first, int32_t* last);
// Deletes the record equal to the buffer (by key in a keyed table): 0, or
// non-zero when there is none. The maintained secondary indexes follow, and
// the stored record's memo and BLOB values leave the memo file.
int delete_matching_record(int16_t t, const uint8_t* record);
// The same without freeing the record's memo and BLOB values (another
// record, a copy of this one, still refers to them).
int delete_matching_record_keep_blobs(int16_t t, const uint8_t* record);
}  // namespace storage
