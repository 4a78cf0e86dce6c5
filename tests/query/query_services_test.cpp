// tests/query/query_services_test.cpp: change counters and the running-query state.
#include <gtest/gtest.h>

#include <cstdint>

#include "query/query_services.h"
#include "storage/storage_state.h"

namespace {

struct CounterCase {
  const char* name;
  uint8_t before;
  uint8_t after_mod255;
  uint8_t count_before;
  uint8_t count_after;
};
// The stamps follow (before + 1) % 255, so 254 gives 0 and 255 gives 1; the count is a plain byte
// that goes from 255 to 0.
constexpr CounterCase kCounters[] = {
    {"from zero", 0, 1, 0, 1},
    {"253 to 254", 253, 254, 9, 10},
    {"254 wraps to 0", 254, 0, 254, 255},
    {"255 (never written by us) to 1", 255, 1, 255, 0},
};

TEST(ChangeCounters, AdvanceModulo255) {
  for (const auto& c : kCounters) {
    SCOPED_TRACE(c.name);
    uint8_t table[120] = {}, index[120] = {};
    // The table header keeps its stamp at 45 and 47, the index header at 44 and 45; both keep the
    // count at 73.
    table[45] = table[47] = c.before;
    index[44] = index[45] = c.before;
    table[73] = index[73] = c.count_before;
    table[46] = index[46] = 0x5A;  // neighbours stay as they are
    query::bump_change_counters(table, index);
    EXPECT_EQ(table[45], c.after_mod255);
    EXPECT_EQ(table[47], c.after_mod255);
    EXPECT_EQ(index[44], c.after_mod255);
    EXPECT_EQ(index[45], c.after_mod255);
    EXPECT_EQ(table[73], c.count_after);
    EXPECT_EQ(index[73], c.count_after);
    EXPECT_EQ(table[46], 0x5A);
    EXPECT_EQ(index[46], 0x5A);
  }
}

// With a null index header the table's own counters still advance.
TEST(ChangeCounters, IndexHeaderIsOptional) {
  uint8_t table[120] = {};
  query::bump_change_counters(table, nullptr);
  EXPECT_EQ(table[45], 1);
  EXPECT_EQ(table[73], 1);
}

TEST(QueryState, RunningIsStoragesFlagSetWithTheArena) {
  query::query_reset_for_tests();
  storage::TableStore& ts = storage::storage_state().tables;
  EXPECT_FALSE(query::query_running());
  ts.query_table_changed = 1;  // left over from a run before
  // A plain int serves as the arena, since here it only matters that the pointer is not null.
  int arena = 0;
  query::set_query_arena(&arena);
  EXPECT_TRUE(query::query_running());
  EXPECT_TRUE(ts.query_running);  // the block reader's own test sees the run
  // Starting a run clears the change mark, so one left by an earlier run is not taken for a change
  // during this one.
  EXPECT_EQ(ts.query_table_changed, 0);
  query::set_query_arena(nullptr);
  EXPECT_FALSE(ts.query_running);
  EXPECT_FALSE(query::query_running());
}

}  // namespace
