// storage/record.h: records of an open table in its data blocks: the
// cursor's moves, record-number positioning, and the writes of unkeyed
// tables (append, insert before the cursor, delete, update in place). The
// block layout is written atop storage/data_block.cpp; keyed writes go
// through storage/primary_index.h.
#pragma once
#include <cstdint>
#include "storage/table_state.h"
namespace storage {
// Move results (never renumber: callers test them).
constexpr int kMoveDone = 0;
constexpr int kMovePastEnd = 'F';      // 70
constexpr int kMoveBeforeFirst = 'G';  // 71: also a table without records
constexpr int kMoveNoBlock = 'H';      // 72: the table has no data block
constexpr int kMoveIndexFailed = 11;   // the active index could not position the table
constexpr int kInsertSplit = 1001;     // add_record_at_cursor moved a record out of a full block
// A damaged chain or block met on the way (message 317 or 385 shown, or the
// block could not be read): nothing was changed.
constexpr int kRecordDamaged = -2;

int first_record(int16_t t);
int last_record(int16_t t);
int next_record(int16_t t);
int prev_record(int16_t t);
// n records forward or back; the caller keeps the target inside the table.
int move_records(int16_t t, int32_t n);
// Record n of the physical order: by the primary index's counts when the
// table has one and header byte 79 is not 1, else the shortest walk. n past
// the count lands on the last record and n below 1 on the first: callers check.
int goto_record_number(int16_t t, int32_t n);
// The record under the cursor in the cached block, or nullptr when none.
uint8_t* refresh_record_pointer(int16_t t);

int append_record(int16_t t, const uint8_t* record);
// Inserts before record n; n = count + 1 appends; any other n gives -1.
int insert_record_at(int16_t t, const uint8_t* record, int32_t n);
int add_record_at_cursor(int16_t t, const uint8_t* record);
// 0, or 1 when the table is empty.
int delete_record(int16_t t);
// After the caller overwrote the record under the cursor.
int note_record_update(int16_t t);
// A keyed table's primary index takes the table's stamp again (the sort
// order's stamp of its change counter, header byte 44), as Edit leaves it;
// nothing else of the index header changes. Nothing for an unkeyed table.
void stamp_primary_index(int16_t t);

// While no_refresh is 1 the moves ignore the active secondary index. Push
// saves it and sets 1 (or 0 with _cleared); a push past 20 saved values is
// refused (false, StorageState.last_failure set) and changes nothing.
// Popping an empty stack is internal error 455 and leaves the value.
bool push_no_refresh();
bool push_no_refresh_cleared();
void pop_no_refresh();
// goto_record_number in physical order, the active index switched off for the call.
int goto_record_unindexed(int16_t t, int32_t n);
// The moves in the order of the active secondary index (the .X named by the
// table's active_index): 0 done, 1 when there is no active index or
// no_refresh is set (nothing done), kMoveIndexFailed when the .X move or the
// positioning failed. The record number becomes the position in index order.
int index_first_record(int16_t t);
int index_last_record(int16_t t);
int index_next_record(int16_t t);
int index_prev_record(int16_t t);
int index_move_records(int16_t t, int32_t n);
int index_goto_record(int16_t t, int32_t n);

// Header words every record routine reads.
uint16_t table_record_size(int16_t t);
uint32_t table_record_count(int16_t t);
}  // namespace storage
