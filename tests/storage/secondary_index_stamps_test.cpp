// tests/storage/secondary_index_stamps_test.cpp: an index is current after
// its stamps are finished, stale after the table changes, and foreign when
// its .Y comes from another index; the counter wraps 255 to 0.
#include "storage/secondary_index_stamps.h"

#include <gtest/gtest.h>

#include "storage/collation.h"
#include "storage/table_header.h"
#include "storage/table_index_create.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"
#include "tests/storage/table_fixture.h"

namespace storage_test {
namespace {

using namespace storage;

class IndexStampTest : public TableTest {
 protected:
  void open_new(const NewTable& spec) {
    ASSERT_EQ(open_table_default(make("S.DB", spec), &t_), 0);
  }
  // Creates the pair of files without finishing their stamps. The tests call finish_index_stamps
  // themselves, so they can set counters beforehand.
  void make_index(uint8_t field, int16_t* x, int16_t* y) {
    NewIndex ix;
    ix.fields = {field};
    ix.label = "ix";
    ASSERT_EQ(create_secondary_index(t_, "ascii", ix, x, y), 0) << storage_state().last_failure.what;
  }
  // Returns a reference into the header of the open table, so a test can read a stamp and also set
  // one as a change would.
  uint8_t& byte(int16_t t, int off) { return open_table_entry(t)->header[off]; }
  int16_t t_ = -1;
};

TEST_F(IndexStampTest, CurrentStaleAndForeignOnAnUnkeyedTable) {
  open_new({{{1, 10, "Name"}, {3, 2, "Qty"}}, 0});
  int16_t x = -1, y = -1, x2 = -1, y2 = -1;
  make_index(2, &x, &y);
  make_index(1, &x2, &y2);
  ASSERT_EQ(finish_index_stamps(t_, x, y), 0);
  EXPECT_EQ(byte(x, kHdrXCounter), table_index_stamp(t_));
  EXPECT_EQ(index_stamp_state(t_, x, y), kIndexCurrent);
  // Moves the second index's counter away from the first one's, so that the two trees do not carry
  // the same stamp by coincidence.
  byte(x2, kHdrChangeCounter) = static_cast<uint8_t>(byte(x, kHdrChangeCounter) + 1);
  ASSERT_EQ(finish_index_stamps(t_, x2, y2), 0);
  EXPECT_EQ(index_stamp_state(t_, x, y2), kIndexForeign);  // a .Y of another index
  byte(t_, kHdrChangeCounter) = static_cast<uint8_t>(byte(t_, kHdrChangeCounter) + 1);  // an unkeyed change
  EXPECT_EQ(index_stamp_state(t_, x, y), kIndexStale);
  ASSERT_EQ(finish_index_stamps(t_, x, y), 0);
  EXPECT_EQ(index_stamp_state(t_, x, y), kIndexCurrent);
  // A missing .Y is judged foreign, while finishing stamps without an .X fails with -1.
  EXPECT_EQ(index_stamp_state(t_, x, -1), kIndexForeign);
  EXPECT_EQ(finish_index_stamps(t_, -1, y), -1);
}

TEST_F(IndexStampTest, CounterOf255TurnsIntoZeroAndHeadersAreMarked) {
  open_new({{{1, 10, "Name"}, {3, 2, "Qty"}}, 0});
  int16_t x = -1, y = -1;
  make_index(2, &x, &y);
  // Both marks are cleared first, so a 1 found afterwards must come from finish_index_stamps.
  open_table_entry(x)->header_changed = 0;
  open_table_entry(y)->header_changed = 0;
  byte(x, kHdrChangeCounter) = 255;
  ASSERT_EQ(finish_index_stamps(t_, x, y), 0);
  EXPECT_EQ(byte(x, kHdrChangeCounter), 0);
  // The .Y's stamp is derived from the .X's counter, which is 0 after the wrap.
  EXPECT_EQ(byte(y, kHdrIndexStamp), sort_order_stamp_in_force(0));
  EXPECT_EQ(open_table_entry(x)->header_changed, 1);
  open_table_entry(x)->header_changed = 0;
  open_table_entry(y)->header_changed = 0;
  ASSERT_EQ(finish_index_stamps(t_, x, y), 0);  // nothing moved: nothing to write
  EXPECT_EQ(open_table_entry(x)->header_changed, 0);
  EXPECT_EQ(open_table_entry(y)->header_changed, 0);
}

// The .X takes its counter from the primary index's stamp instead of the table's own change
// counter. Finished at 17, the index is current; when the primary index goes on to 18, the stored
// 17 no longer agrees and it is stale.
TEST_F(IndexStampTest, AKeyedTableIsJudgedByItsPrimaryIndexStamp) {
  open_new({{{1, 10, "Id"}, {3, 2, "Qty"}}, 1});
  const int16_t px = open_table_entry(t_)->primary_index;
  ASSERT_GE(px, 0);
  int16_t x = -1, y = -1;
  make_index(2, &x, &y);
  byte(px, kHdrIndexStamp) = 17;
  ASSERT_EQ(finish_index_stamps(t_, x, y), 0);
  EXPECT_EQ(byte(x, kHdrXCounter), 17);
  EXPECT_EQ(index_stamp_state(t_, x, y), kIndexCurrent);
  byte(px, kHdrIndexStamp) = 18;
  EXPECT_EQ(index_stamp_state(t_, x, y), kIndexStale);
}

}  // namespace
}  // namespace storage_test
