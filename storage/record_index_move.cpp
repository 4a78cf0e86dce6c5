// storage/record_index_move.cpp: the cursor's moves in the order of a
// table's active secondary index, and the no_refresh stack that switches
// them off. The .X table is moved as a table of its own (its .Y is its
// index, storage/secondary_index_entry.cpp) and the data table follows its
// entry.
#include "storage/record.h"
#include "storage/record_internal.h"
#include "storage/secondary_index.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"

namespace storage {
namespace {

TableStore& ts() { return storage_state().tables; }

// The .X to move through, or -1 when the moves stay on the blocks.
int16_t active_x(int16_t t) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!e || e->active_index < 0 || ts().no_refresh != 0) return -1;
  return open_table_entry(e->active_index) ? e->active_index : -1;
}

// After the .X moved (result r): the data table goes to its entry.
int follow(int16_t t, int16_t x, int r) {
  if (r != 0 || goto_record_from_index_entry(x, t) != 0) return kMoveIndexFailed;
  if (OpenTableEntry* e = open_table_entry(t)) e->record_number = open_table_entry(x)->position;
  return 0;
}

// One move of the .X table, then the data table follows.
int index_step(int16_t t, int (*move)(int16_t)) {
  int16_t x = active_x(t);
  return x < 0 ? 1 : follow(t, x, move(x));
}

}  // namespace

bool push_no_refresh() {
  if (ts().no_refresh_depth >= static_cast<int>(sizeof ts().no_refresh_stack)) {
    storage_state().last_failure = platform::fail(platform::Code::Invalid, "no_refresh pushed more than 20 deep");
    return false;
  }
  ts().no_refresh_stack[ts().no_refresh_depth++] = ts().no_refresh;
  ts().no_refresh = 1;
  return true;
}

bool push_no_refresh_cleared() {
  if (!push_no_refresh()) return false;
  ts().no_refresh = 0;
  return true;
}

void pop_no_refresh() {
  if (ts().no_refresh_depth == 0) {
    storage_internal_error(455);
    return;
  }
  ts().no_refresh = ts().no_refresh_stack[--ts().no_refresh_depth];
}

int index_first_record(int16_t t) { return index_step(t, first_record); }
int index_last_record(int16_t t) { return index_step(t, last_record); }
int index_next_record(int16_t t) { return index_step(t, next_record); }
int index_prev_record(int16_t t) { return index_step(t, prev_record); }

int index_move_records(int16_t t, int32_t n) {
  int16_t x = active_x(t);
  if (x < 0) return 1;
  if (n == 0) return 0;
  for (int32_t i = 0; i < (n < 0 ? -n : n); ++i) {
    int r = n > 0 ? next_record(x) : prev_record(x);
    if (r != 0) return kMoveIndexFailed;
  }
  return follow(t, x, 0);
}

int index_goto_record(int16_t t, int32_t n) {
  int16_t x = active_x(t);
  return x < 0 ? 1 : follow(t, x, goto_record_number(x, n));
}

int goto_record_unindexed(int16_t t, int32_t n) {
  if (!push_no_refresh()) return -1;
  int r = goto_record_number(t, n);
  pop_no_refresh();
  return r;
}

}  // namespace storage
