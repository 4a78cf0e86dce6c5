// tests/app/long_step_terminal_test.cpp: a long step tells the user on a
// real terminal (a tmux pane) while it runs: Sort shows "Sorting..." and
// Index its own message while the form they ran from is still on the screen,
// on a table large enough that each takes a good part of a second.
// Skipped where tmux is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "storage/block_cache.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "tests/app/demo_terminal.h"

namespace {

namespace fs = std::filesystem;

// Records enough for the step to take a good part of a second: an index is
// built record by record, a sort in runs.
constexpr int kSortRecords = 400000, kIndexRecords = 200000;

// BIG.DB: an unkeyed table of `records` records, a name and a number each,
// in an order the sort has to change.
void write_big_table(const fs::path& dir, int records) {
  storage::storage_reset_for_tests();
  storage::logical_files_init(12);
  storage::open_tables_init(4);
  storage::block_cache_setup(1u << 22);
  fs::create_directories(dir / "priv");
  ASSERT_EQ(storage::set_up_directories(dir.string() + "/", (dir / "priv").string() + "/"), 0);
  const std::string path = (dir / "BIG.DB").string();
  storage::NewTable spec{{{1, 8, "Name"}, {3, 2, "Qty"}}, 0};
  ASSERT_TRUE(storage::table_create(path, spec).ok());
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(path, &t), storage::kOpenOk);
  uint8_t r[10];
  uint32_t seed = 12345;
  for (int i = 0; i < records; ++i) {
    std::memset(r, 0, sizeof r);
    for (int k = 0; k < 8; ++k) {
      seed = seed * 1103515245u + 12345u;
      r[k] = uint8_t('a' + (seed >> 16) % 26);
    }
    storage::store_short(int16_t(i % 1000), r + 8);
    ASSERT_EQ(storage::append_record(t, r), 0);
  }
  (void)storage::release_table(t);
  storage::storage_reset_for_tests();
  fs::remove_all(dir / "priv");
}

class LongStep : public ::testing::Test {
 protected:
  // The table written and the program started on the desktop of Main mode.
  void start(int records) {
    if (const std::string why = test_support::tmux_missing(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_NO_FATAL_FAILURE(write_big_table(dir_.path(), records));
    ASSERT_NO_FATAL_FAILURE(app_test::start_on_demo_tables(dir_, pane_));
    ASSERT_TRUE(pane_.wait_for("Desktop")) << pane_.text();
    send({"F10", "d"});
    ASSERT_TRUE(pane_.wait_for("View Ask Report")) << pane_.text();
  }
  // BIG.DB of `records` records named at the table prompt of the Modify
  // menu's item with the letter.
  void modify_big(const char* item, int records) {
    ASSERT_NO_FATAL_FAILURE(start(records));
    if (IsSkipped()) return;
    send({"F10", "m", item});
    ASSERT_TRUE(pane_.wait_for("Table:")) << pane_.text();
    pane_.send("-l big");
    send({"Enter"});
  }
  void send(std::initializer_list<const char*> keys) const {
    for (const char* k : keys) pane_.send(k);
  }
  // Polls, as fast as the pane is read, for at most 20 s for a screen that
  // shows both texts at once.
  bool seen_together(const std::string& a, const std::string& b) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      const std::string t = pane_.text();
      if (t.find(a) != std::string::npos && t.find(b) != std::string::npos) return true;
    }
    return false;
  }

  test_support::TempDir dir_;
  test_support::TmuxPane pane_;
};

TEST_F(LongStep, SortShowsSortingWhileItRuns) {
  ASSERT_NO_FATAL_FAILURE(modify_big("s", kSortRecords));
  if (IsSkipped()) return;
  ASSERT_TRUE(pane_.wait_for("Sort the table onto itself")) << pane_.text();  // Same or New
  send({"n"});
  ASSERT_TRUE(pane_.wait_for("Enter name for new sorted table.")) << pane_.text();
  pane_.send("-l sorted");
  send({"Enter"});
  ASSERT_TRUE(pane_.wait_for("Qty")) << pane_.text();  // the sort form
  send({"F2"});
  // The form's field names stay until the sort has written the new table.
  EXPECT_TRUE(seen_together("Sorting...", "Qty")) << pane_.text();
  EXPECT_TRUE(pane_.wait_for("Sorted", 20000)) << pane_.text();  // the new table's view
}

TEST_F(LongStep, IndexShowsItsMessageWhileItBuilds) {
  ASSERT_NO_FATAL_FAILURE(modify_big("i", kIndexRecords));
  if (IsSkipped()) return;
  ASSERT_TRUE(pane_.wait_for("Case-sensitive")) << pane_.text();  // the index form
  // A one-field index on Name, past the label and the two flags.
  pane_.send("-l ByName");
  send({"Enter", "Enter", "Enter", "1", "F2"});
  // The mode's status name stays until the index is built.
  EXPECT_TRUE(seen_together("Indexing...", "\xE2\x94\x82   Index   \xE2\x94\x82")) << pane_.text();
  EXPECT_TRUE(pane_.wait_for("\xE2\x94\x82   Main    \xE2\x94\x82", 20000)) << pane_.text();
}

}  // namespace
