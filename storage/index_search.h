// storage/index_search.h: finding records by value through a table's
// secondary indexes (the .Y tree descended to the first .X entry of a key),
// stepping over equal keys, and the locates of views and queries, which fall
// back to a scan of the table when no up-to-date index serves. Entry layout:
// storage/secondary_index_entry.cpp; index choice: storage/locate_index.h.
#pragma once
#include <cstdint>

namespace storage {

constexpr int kSearchExact = 0;
constexpr int kSearchNotExact = 1;  // also: nothing found

// index_scan modes (never renumber: callers pass them).
constexpr int kScanFirst = 1;           // first in table order
constexpr int kScanNext = 2;            // next in table order after the current record
constexpr int kScanIndexFirst = -1;     // first in index order (the table reads through the index)
constexpr int kScanIndexNext = -2;      // next in index order
constexpr int kScanIndexPrev = -3;      // previous in index order (any other negative mode)

// Positions the .X table on the first entry not below the key (a prefix of
// whole leading fields, `length` bytes): 0 when that entry starts with the
// key, else 1 (past the last entry when the key is above every one).
int index_btree_search(int16_t y, int16_t x, const uint8_t* key, int length);
// The search, then the base table on the entry's record: 0, or 1 when there
// is no exact match or the record cannot be reached.
int index_seek_record(int16_t y, int16_t x, const uint8_t* key, int length, int16_t t);
// The .X table to the next (previous) entry when it still starts with the
// key: 0 moved, 1 not (the cursor is put back), -1 no further entry.
int index_step_next_same(int16_t x, const uint8_t* key, int length);
int index_step_prev_same(int16_t x, const uint8_t* key, int length);
// The search step of the locates (modes above): 0 found, 1 not.
int index_scan(int16_t y, int16_t x, const uint8_t* key, int length, int16_t t, int mode);

// Locating one field's value (laid out at the field's width): through the
// best up-to-date index that starts with the field, else by walking the
// table. First and next follow the table's order, or its active index's
// order when it reads through one. 0 found (the cursor on it), 1 not.
int index_locate_first(int16_t t, uint8_t field, const uint8_t* value);
int index_locate_next(int16_t t, uint8_t field, const uint8_t* value);
// Several fields' values (laid out one after another at their widths):
// mode 1 first, 2 next. 0 found, 1 not.
int index_locate_value(int16_t t, const uint8_t* numbers, int count, const uint8_t* values, int mode);
// A keyed table on the first record whose first `count` fields equal the
// values: 0, or 1 when there is none.
int locate_by_key_prefix(int16_t t, const uint8_t* values, int count);

// Walks table t (an index table, as the zoom does) from its first record
// (mode 0), from after its scan position, the zoom position kept in its
// entry (mode 1), or backwards from before it (mode 2) until field 1 matches
// the pattern (laid out at field 1's width): 0 found, 1 not. Another mode is
// internal error 401.
int scan_table_for_pattern(int16_t t, const uint8_t* pattern, int mode);
// The first entry of the .X whose first field matches, then the base table
// on its record: 0, or 1.
int index_pattern_locate(int16_t x, const uint8_t* pattern, int16_t t);

}  // namespace storage
