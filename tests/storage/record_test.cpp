// tests/storage/record_test.cpp: records of unkeyed tables in their data
// blocks: the fill rules of append and insert, delete, moves and positioning.
#include "storage/record.h"

#include <gtest/gtest.h>

#include "storage/block_cache.h"
#include "storage/storage_state.h"
#include "storage/table_header.h"
#include "tests/storage/record_support.h"

namespace storage_test {
namespace {

using namespace storage;

// 100-byte records: a 2 KB block holds 20 (6 + 20 x 100 = 2006).
NewTable wide_unkeyed() { return {{{1, 96, "Name"}, {2, 4, "Serial"}}, 0}; }

class RecordTest : public TableTest {
 protected:
  int16_t open_new(const NewTable& spec = wide_unkeyed()) {
    std::string p = make("R.DB", spec);
    int16_t t = -1;
    EXPECT_EQ(open_table_default(p, &t), 0);
    return t;
  }
  // The record's length comes from the open table, so t_ must be set before this is called.
  Record rec(int n) {
    Record r(table_record_size(t_), '\0');
    put_alpha(&r, 0, 96, "row " + std::to_string(n));
    put_long(&r, 96, n);
    return r;
  }
  uint16_t blocks_used() { return hdr_u16(open_table_entry(t_)->header.data(), kHdrBlocksUsed); }
  // Bytes 4 and 5 hold the offset of the block's last record, low byte first, and a negative value
  // means an empty block. With 100-byte records an offset of 1900 gives 1900 / 100 + 1 = 20.
  int block_count_of(uint16_t b) {
    BlockRef ref;
    uint8_t* p = cache_get_block(t_, b, &ref);
    int last = static_cast<int16_t>(p[4] | p[5] << 8);
    return last < 0 ? 0 : last / table_record_size(t_) + 1;
  }
  int16_t t_ = -1;
};

// A new table has no block at all and reports kMoveNoBlock. Once its only record is deleted a
// block remains but holds nothing, so the same move reports kMoveBeforeFirst, and a further delete
// returns 1.
TEST_F(RecordTest, MovesOnATableWithoutBlocksOrRecords) {
  t_ = open_new();
  EXPECT_EQ(first_record(t_), kMoveNoBlock);
  EXPECT_EQ(last_record(t_), kMoveNoBlock);
  EXPECT_EQ(storage_state().last_message, 383);
  ASSERT_EQ(append_record(t_, bytes(rec(1))), 0);
  OpenTableEntry* e = open_table_entry(t_);
  ASSERT_EQ(delete_record(t_), 0);
  EXPECT_EQ(first_record(t_), kMoveBeforeFirst);
  EXPECT_EQ(e->block, 0);
  EXPECT_EQ(delete_record(t_), 1);
  EXPECT_TRUE(table_ok(t_));
}

// 1,021-byte records: two of them end exactly at a 2 KB block's end.
NewTable exact_pair() { return {{{1, 255, "A"}, {1, 255, "B"}, {1, 255, "C"}, {1, 255, "D"}, {1, 1, "E"}}, 0}; }

// The two limits differ by one case: 6 + 2 * 1021 = 2048 is allowed for an append and already too
// full for an insert.
TEST_F(RecordTest, AppendFillsABlockExactlyWhileAnInsertSplits) {
  t_ = open_new(exact_pair());
  auto big = [&](int n) {
    Record r(table_record_size(t_), '\0');
    put_alpha(&r, 0, 255, "big " + std::to_string(n));
    return r;
  };
  ASSERT_EQ(append_record(t_, bytes(big(1))), 0);
  ASSERT_EQ(append_record(t_, bytes(big(2))), 0);
  EXPECT_EQ(blocks_used(), 1);  // the append of the second record fits exactly
  // Removes record 2, so the block again holds one record and has exactly the room that the append
  // has just used.
  ASSERT_EQ(delete_record(t_), 0);
  ASSERT_EQ(goto_record_number(t_, 1), 0);
  // The cursor is on record 1, so the new record goes in front of it and big(0) precedes big(1).
  EXPECT_EQ(add_record_at_cursor(t_, bytes(big(0))), kInsertSplit);  // the same fill by an insert splits
  EXPECT_EQ(storage_state().tables.last_open_result, kInsertSplit);
  EXPECT_EQ(blocks_used(), 2);
  uint16_t first = hdr_u16(open_table_entry(t_)->header.data(), kHdrFirstBlock);
  EXPECT_EQ(block_count_of(first), 1);
  std::vector<Record> want{big(0), big(1)};
  EXPECT_EQ(read_all(t_), want);
  EXPECT_TRUE(table_ok(t_));
  // Every block of one such record is full for an insert.
  ASSERT_EQ(goto_record_number(t_, 2), 0);
  // The cursor's block holds only big(1), yet one more record would again end at 2048, so a third
  // block is needed and big(5) lands between the two.
  EXPECT_EQ(add_record_at_cursor(t_, bytes(big(5))), kInsertSplit);
  EXPECT_EQ(blocks_used(), 3);
  want = {big(0), big(5), big(1)};
  EXPECT_EQ(read_all(t_), want);
  EXPECT_TRUE(table_ok(t_));
}

TEST_F(RecordTest, InsertMovesTheLastRecordIntoANextBlockWithRoom) {
  t_ = open_new();
  // 21 records fill the first block with 20 and leave one in the second, which therefore has room.
  for (int i = 1; i <= 21; ++i) ASSERT_EQ(append_record(t_, bytes(rec(i))), 0);
  ASSERT_EQ(blocks_used(), 2);
  ASSERT_EQ(goto_record_number(t_, 3), 0);
  // The result is kInsertSplit even though no block is added: record 20 moves from the full block
  // to the front of the next, where it becomes the 21st.
  EXPECT_EQ(add_record_at_cursor(t_, bytes(rec(50))), kInsertSplit);
  EXPECT_EQ(blocks_used(), 2);  // no new block: the next one took the record
  std::vector<Record> all = read_all(t_);
  ASSERT_EQ(all.size(), 22u);
  EXPECT_EQ(all[2], rec(50));
  EXPECT_EQ(all[20], rec(20));
  EXPECT_EQ(all[21], rec(21));
  EXPECT_TRUE(table_ok(t_));
}

// The emptied block stays in use, so the next append goes into the same block number and the count
// of used blocks remains 1.
TEST_F(RecordTest, DeletingTheOnlyRecordKeepsItsBlockForTheNextAppend) {
  t_ = open_new();
  ASSERT_EQ(append_record(t_, bytes(rec(1))), 0);
  uint16_t b = open_table_entry(t_)->block;
  ASSERT_EQ(delete_record(t_), 0);
  EXPECT_EQ(blocks_used(), 1);
  EXPECT_EQ(table_record_count(t_), 0u);
  ASSERT_EQ(append_record(t_, bytes(rec(2))), 0);
  EXPECT_EQ(open_table_entry(t_)->block, b);
  EXPECT_EQ(blocks_used(), 1);
  EXPECT_EQ(read_all(t_), std::vector<Record>{rec(2)});
}

// The 25 records lie as 20 and 5. Deleting number 5 leaves 19 in the first block, so position 19
// is then its last record, rec(20); deleting that puts the cursor on rec(21) in the next block. 23
// records remain for the last case, whose delete leaves 22.
TEST_F(RecordTest, DeleteMovesTheCursorAsTheBlocksDictate) {
  t_ = open_new();
  for (int i = 1; i <= 25; ++i) ASSERT_EQ(append_record(t_, bytes(rec(i))), 0);
  struct Case { const char* name; int32_t at; int32_t then_position; };
  const Case cases[] = {
      {"middle of a block: the next record slides under the cursor", 5, 5},
      {"a block's last record (20, now 19th): the next block's first", 19, 19},
      {"the table's last record: the new last", 23, 22},
  };
  // Each case works on the table the earlier cases left.
  std::vector<int> model;
  for (int i = 1; i <= 25; ++i) model.push_back(i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(goto_record_number(t_, c.at), 0);
    // The model drops the record first; afterwards its element then_position - 1 is the record
    // that the cursor must show.
    model.erase(model.begin() + (c.at - 1));
    ASSERT_EQ(delete_record(t_), 0);
    EXPECT_EQ(open_table_entry(t_)->position, c.then_position);
    EXPECT_EQ(record_under_cursor(t_), rec(model[static_cast<size_t>(c.then_position - 1)]));
    EXPECT_TRUE(table_ok(t_));
  }
  EXPECT_EQ(read_all(t_).size(), model.size());
}

// With 3 records the accepted positions are 1 to 4. A refusal at 0 or 5 must leave the record
// count unchanged.
TEST_F(RecordTest, InsertAtRefusesPositionsOutsideTheTable) {
  t_ = open_new();
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(append_record(t_, bytes(rec(i))), 0);
  EXPECT_EQ(insert_record_at(t_, bytes(rec(9)), 0), -1);
  EXPECT_EQ(insert_record_at(t_, bytes(rec(9)), 5), -1);
  EXPECT_EQ(table_record_count(t_), 3u);
  EXPECT_EQ(insert_record_at(t_, bytes(rec(4)), 4), 0);  // count + 1 appends
  EXPECT_EQ(insert_record_at(t_, bytes(rec(0)), 1), 0);
  std::vector<Record> want{rec(0), rec(1), rec(2), rec(3), rec(4)};
  EXPECT_EQ(read_all(t_), want);
}

// The 45 records span three blocks, so the backward walk crosses two block borders. A move past
// either end reports it and leaves the cursor on the record where it stood.
TEST_F(RecordTest, NextAndPreviousStopAtTheEnds) {
  t_ = open_new();
  for (int i = 1; i <= 45; ++i) ASSERT_EQ(append_record(t_, bytes(rec(i))), 0);
  ASSERT_EQ(last_record(t_), 0);
  EXPECT_EQ(next_record(t_), kMovePastEnd);
  EXPECT_EQ(record_under_cursor(t_), rec(45));
  for (int i = 44; i >= 1; --i) {
    ASSERT_EQ(prev_record(t_), 0);
    ASSERT_EQ(record_under_cursor(t_), rec(i));
  }
  EXPECT_EQ(prev_record(t_), kMoveBeforeFirst);
  EXPECT_EQ(open_table_entry(t_)->position, 1);
}

TEST_F(RecordTest, GotoEveryRecordFromEveryStart) {
  t_ = open_new();
  const int n = 67;
  for (int i = 1; i <= n; ++i) ASSERT_EQ(append_record(t_, bytes(rec(i))), 0);
  // The starts cover a cursor on no record (0), both sides of the first block border (20 and 21),
  // the end of the second block (40) and the table's last record (67).
  for (int start : {0, 1, 20, 21, 40, 67}) {
    for (int want = 1; want <= n; ++want) {
      if (start) ASSERT_EQ(goto_record_number(t_, start), 0);
      else open_table_entry(t_)->block = 0, open_table_entry(t_)->position = 0;
      ASSERT_EQ(goto_record_number(t_, want), 0) << start << " -> " << want;
      ASSERT_EQ(open_table_entry(t_)->position, want);
      ASSERT_EQ(record_under_cursor(t_), rec(want)) << start << " -> " << want;
    }
  }
  // Past either end lands on the last or the first record.
  ASSERT_EQ(goto_record_number(t_, n + 5), 0);
  EXPECT_EQ(record_under_cursor(t_), rec(n));
  ASSERT_EQ(goto_record_number(t_, -3), 0);
  EXPECT_EQ(record_under_cursor(t_), rec(1));
}

// 30 records take two blocks. From record 1 a move by 25 aims at record 26 in the second block,
// which can't be reached through the cleared link.
TEST_F(RecordTest, ABrokenChainIsReportedAndNothingChanges) {
  t_ = open_new();
  for (int i = 1; i <= 30; ++i) ASSERT_EQ(append_record(t_, bytes(rec(i))), 0);
  uint16_t first = hdr_u16(open_table_entry(t_)->header.data(), kHdrFirstBlock);
  BlockRef ref;
  uint8_t* b = cache_get_block(t_, first, &ref);
  b[0] = b[1] = 0;  // the first block no longer names the next
  ASSERT_EQ(first_record(t_), 0);
  EXPECT_EQ(move_records(t_, 25), kRecordDamaged);
  EXPECT_EQ(storage_state().last_message, 317);
  // The failed move must leave the cursor on the record where it started, not partway along the
  // chain.
  EXPECT_EQ(open_table_entry(t_)->position, 1);
  EXPECT_FALSE(table_ok(t_));
}

}  // namespace
}  // namespace storage_test
