// tests/tools/shared_write_test.cpp: two users' processes appending to one
// shared table at once, each record through the shared-write bracket.
#include "tools/shared_write.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "storage/record.h"
#include "storage/table_check.h"
#include "storage/table_open.h"
#include "tests/support/desktop_harness.h"
#include "tests/views/shared_desk_support.h"

namespace {

class SharedWrite : public views_test::SharedDesk {
 protected:
  test_support::DesktopHarness h_{100000};  // the screen and windows the desk's start needs
};

// Neither user's appends land on the other's: every record is there once,
// the table passes the checker, and each user sees the other's records
// once it refreshes.
TEST_F(SharedWrite, TwoProcessesAppendingThroughTheBracketLoseNoRecord) {
  auto one = join();
  auto two = join();
  ASSERT_EQ(one->send("create " + table("LOG") + " 0"), 0);
  const int t1 = one->send("open " + table("LOG"));
  const int t2 = two->send("open " + table("LOG"));
  ASSERT_GE(t1, 0);
  ASSERT_GE(t2, 0);
  constexpr int kEach = 25;
  ASSERT_TRUE(one->send_only("bracketappend " + std::to_string(t1) + " " + std::to_string(kEach) + " A"));
  ASSERT_TRUE(two->send_only("bracketappend " + std::to_string(t2) + " " + std::to_string(kEach) + " B"));
  EXPECT_EQ(one->answer(), 0);
  EXPECT_EQ(two->answer(), 0);

  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(table("LOG"), &t), storage::kOpenOk);
  ASSERT_EQ(storage::table_record_count(t), uint32_t(2 * kEach));
  std::set<std::string> ids;
  for (int32_t n = 1; n <= 2 * kEach; ++n) {
    ASSERT_EQ(storage::goto_record_number(t, n), storage::kMoveDone);
    ids.insert(std::string(reinterpret_cast<const char*>(storage::refresh_record_pointer(t)), 4).c_str());
  }
  EXPECT_EQ(ids.size(), size_t(2 * kEach)) << "no record written over another";
  EXPECT_TRUE(ids.count("A0") && ids.count("A24") && ids.count("B0") && ids.count("B24"));
  storage::TableCheckReport report;
  const platform::Status s = storage::table_check(t, &report);
  EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
  EXPECT_EQ(storage::release_table(t), 0);

  EXPECT_EQ(one->send("refreshcount " + std::to_string(t1)), 2 * kEach);
  EXPECT_EQ(two->send("refreshcount " + std::to_string(t2)), 2 * kEach);
}

}  // namespace
