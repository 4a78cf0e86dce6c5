// tests/storage/table_memo_test.cpp: a table's .MB opening and closing with
// the table, values kept across a reopen, and missing or damaged files.
#include "storage/table_memo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/flush_all.h"
#include "storage/logical_file.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"
#include "tests/storage/table_fixture.h"

namespace {

using namespace storage;
using storage_test::TableTest;
using storage_test::slurp;
using storage_test::spit;

// Every test starts with the memo hooks installed, so opening a table that has a memo field opens
// its .MB as well.
class TableMemoTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    table_memo_install_hooks();
  }
  // A keyed table with a memo field and its fresh .MB.
  std::string make_memo_table(const char* name) {
    std::string db = make(name, NewTable{{{1, 10, "Id"}, {12, 20, "Notes"}}, 1});
    int16_t t = -1;
    storage_state().tables.hooks.memo_open = nullptr;  // no .MB yet
    EXPECT_EQ(open_table_default(db, &t), kOpenOk);
    // The .MB is created through the slot of an open table, which is why the hook is off for this
    // one open: with it on, the absent .MB would make the open answer kOpenMemoFailed. The release
    // and the empty slot then make the caller's own open a fresh one.
    EXPECT_EQ(blob_file_create(t, db), 0);
    EXPECT_EQ(release_table(t), 0);
    EXPECT_EQ(open_table_entry(t), nullptr);
    table_memo_install_hooks();
    return db;
  }
  // Cuts the last two letters and puts MB there, so "M.DB" gives "M.MB"; the name has to end in a
  // two-letter extension.
  std::string mb(const std::string& db) { return db.substr(0, db.size() - 2) + "MB"; }
};

TEST_F(TableMemoTest, ValueSurvivesCloseAndReopen) {
  std::string db = make_memo_table("M.DB");
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  MemoFile* f = table_memo_file(t);
  ASSERT_NE(f, nullptr);
  EXPECT_GE(open_table_entry(t)->memo_file, 0);
  std::vector<std::vector<uint8_t>> values = {std::vector<uint8_t>(300, 'a'), std::vector<uint8_t>(9000, 'b')};
  std::vector<BlobRef> refs(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    values[i][0] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(memo_store(f, values[i].data(), static_cast<uint32_t>(values[i].size()), &refs[i]).ok());
  }
  // The references are kept from before the close. Reading through them after the reopen shows
  // that the values and their places in the .MB both survived.
  release_table(t);
  EXPECT_EQ(find_open_table(db), -1);
  EXPECT_EQ(table_memo_file(t), nullptr);
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  f = table_memo_file(t);
  ASSERT_NE(f, nullptr);
  EXPECT_GE(open_table_entry(t)->memo_last_block, 3);  // block 0, a shared block, a run of 3
  for (size_t i = 0; i < values.size(); ++i) {
    std::vector<uint8_t> back;
    ASSERT_TRUE(memo_read(f, refs[i], &back).ok());
    EXPECT_EQ(back, values[i]) << i;
  }
  release_table(t);
}

TEST_F(TableMemoTest, CachedMemoBlocksReachTheDiskOnEveryFlushAndOnClose) {
  struct Case { const char* how; int (*flush)(int16_t t); };
  const Case kCases[] = {
      {"flush of every open file", [](int16_t) { return flush_all_open_files(); }},
      {"flush of the table's memo buffers", [](int16_t t) {
         // The memo buffers go first and the memo's logical file after them, because the file can
         // pass on only what the buffers have handed it.
         int r = flush_blob_buffers(t);
         file_flush(open_table_entry(t)->memo_file);
         return r;
       }},
      {"closing the table", [](int16_t t) { return release_table(t); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.how);
    // Each round needs a new .MB under the same name; bytes written by an earlier round would
    // otherwise be found before this round's flush.
    std::string db = make_memo_table("C.DB");
    int16_t t = -1;
    ASSERT_EQ(open_table_default(db, &t), kOpenOk);
    std::vector<uint8_t> v(300, 'q');
    v[0] = 'Z';
    BlobRef r;
    ASSERT_TRUE(memo_store(table_memo_file(t), v.data(), 300, &r).ok());
    const std::string want(v.begin(), v.end());
    EXPECT_EQ(slurp(mb(db)).find(want), std::string::npos);   // held in the block cache
    EXPECT_EQ(c.flush(t), 0);
    EXPECT_NE(slurp(mb(db)).find(want), std::string::npos);
    // Closing the table has already emptied the slot, so the release here is for the two flush
    // cases.
    if (open_table_entry(t)) release_table(t);
  }
}

TEST_F(TableMemoTest, TableWithoutMemoFieldsOpensNoMemoFile) {
  std::string db = make("P.DB");
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  EXPECT_EQ(open_table_entry(t)->memo_file, -1);
  EXPECT_EQ(table_memo_file(t), nullptr);
  EXPECT_FALSE(std::filesystem::exists(mb(db)));
  release_table(t);
}

TEST_F(TableMemoTest, MissingOrDamagedMemoFileLeavesTableClosed) {
  struct Case {
    const char* what;
    int damage;  // 0 remove the file, 1 cut it short, 2 wrong block type, 3 wrong capacity
  };
  const Case cases[] = {{"missing", 0}, {"short", 1}, {"wrong block type", 2}, {"wrong capacity", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string db = make_memo_table("D.DB");
    std::string m = mb(db);
    if (c.damage == 0) std::remove(m.c_str());
    if (c.damage == 1) spit(m, slurp(m).substr(0, 100));
    if (c.damage == 2) patch(m, 0, {7});
    if (c.damage == 3) patch(m, 41, {0x10, 0x00});
    // Cleared so that 548 has to come from this round's open and not from the one before.
    storage_state().last_message = 0;
    int16_t t = -1;
    EXPECT_EQ(open_table_default(db, &t), kOpenMemoFailed);
    EXPECT_EQ(storage_state().last_message, 548);
    EXPECT_EQ(find_open_table(db), -1);
    EXPECT_EQ(open_slots_in_use(), 0);
  }
}

TEST_F(TableMemoTest, TemporaryNamesTakeLastWordTwo) {
  struct Case {
    const char* name;
    int want;
  };
  // The mark counts only as the first character after the directory: "dir/!T.DB" gives 2, while
  // "dir/A!B.DB" has it further in and gives 0.
  const Case cases[] = {{"!TEMP.DB", 2}, {"dir/!T.DB", 2}, {"PLAIN.DB", 0}, {"dir/A!B.DB", 0}};
  for (const Case& c : cases) EXPECT_EQ(blob_open_last_word(c.name), c.want) << c.name;
}

}  // namespace
