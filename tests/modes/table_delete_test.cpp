// tests/modes/table_delete_test.cpp: a table deleted with exactly its own
// family, in whatever case the files have on disk, beside tables whose
// names share its prefix; a non-table file alone (a query table with its
// memo file); an open table closed and its images removed first; the
// temporary work tables of sorts and queries cleaned up; and the tables
// closed and flushed at exit whichever slots they stand in.
#include "modes/table_delete.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "modes/housekeeping.h"
#include "modes/modes_state.h"
#include "storage/record.h"
#include "storage/table_check.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "tests/modes/main_mode_support.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) out.insert(e.path().filename().string());
  return out;
}

void touch(const fs::path& p) { std::ofstream(p, std::ios::binary) << "x"; }

const storage::NewTable kPlain{{{uint8_t(storage::FieldTypeCode::Alpha), 8, "Name"}}, 0};

class TableDelete : public modes_test::MainModeDesk {
 protected:
  fs::path at(const std::string& name) const { return dir_.path() / name; }
  std::string path(const std::string& name) const { return at(name).string(); }
};

// ORDERS.DB and its .PX come from the demo; the rest of its family is laid
// beside it in mixed case, with files that only look alike and a second
// table whose name begins with the first's.
TEST_F(TableDelete, TheWholeFamilyGoesInAnyCaseAndNothingOfATableSharingItsPrefix) {
  const std::vector<std::string> family = {"orders.MB", "Orders.Set", "ORDERS.val", "orders.X01", "ORDERS.y01",
                                           "ORDERS.xg0", "Orders.F",  "orders.f3",  "ORDERS.F14", "ORDERS.R",
                                           "orders.r2",  "ORDERS.px"};
  const std::vector<std::string> kept = {
      "ORDERS.TXT",  // not a family extension
      "ORDERS.F15",  // forms stop at 14
      "ORDERS.F03",  // no leading zero
      "ORDERS.X1",   // one character after the X
      "ORDERS.XYZ",  // nor a hex digit after it
      "ORDERS2.DB", "ORDERS2.PX", "ORDERS2.X01", "ORDERS2.SET", "ORDERSX.F",  // another table with the prefix
      "ORD.DB", "ord.px", "ORD.X01",                                           // and one that is a prefix
  };
  for (const std::string& f : family) touch(at(f));
  for (const std::string& f : kept) touch(at(f));
  struct Case {
    const char* what;
    bool shown;  // the table is open with an image
  };
  for (const Case c : {Case{"closed", false}, Case{"open with an image", true}}) {
    SCOPED_TRACE(c.what);
    if (!fs::exists(at("ORDERS.DB"))) {
      // The second round needs the table again: the demo's copy.
      std::ofstream(at("ORDERS.DB"), std::ios::binary) << before_.at("ORDERS.DB");
      std::ofstream(at("ORDERS.PX"), std::ios::binary) << before_.at("ORDERS.PX");
      for (const std::string& f : family)
        if (f != "ORDERS.px") touch(at(f));
    }
    if (c.shown) {
      ASSERT_EQ(views::add_table_image(path("ORDERS.DB")), views::kAddDone);
      ASSERT_EQ(views::views_state().image_count, 1);
    }
    EXPECT_EQ(modes::delete_table_by_name(path("orders.db")), 0);
    const std::set<std::string> left = names_in(dir_.path());
    EXPECT_EQ(left.count("ORDERS.DB"), 0u);
    EXPECT_EQ(left.count("ORDERS.PX"), 0u);
    for (const std::string& f : family) EXPECT_EQ(left.count(f), 0u) << f;
    for (const std::string& f : kept) EXPECT_EQ(left.count(f), 1u) << f;
    EXPECT_EQ(left.count("CUSTOMER.DB"), 1u);
    EXPECT_EQ(views::views_state().image_count, 0);
    EXPECT_LT(storage::find_open_table(path("ORDERS.DB")), 0);
  }
}

TEST_F(TableDelete, AFileThatIsNoTableGoesAloneAndAQueryTableTakesItsMemoFile) {
  touch(at("ORDERS.TXT"));
  touch(at("ANSWER.@01"));
  touch(at("answer.mb"));
  touch(at("ANSWER.PX"));
  EXPECT_EQ(modes::delete_table_by_name(path("ORDERS.TXT")), 0);
  EXPECT_EQ(modes::delete_table_by_name(path("ANSWER.@01")), 0);
  const std::set<std::string> left = names_in(dir_.path());
  EXPECT_EQ(left.count("ORDERS.TXT"), 0u);
  EXPECT_EQ(left.count("ORDERS.DB"), 1u);
  EXPECT_EQ(left.count("ORDERS.PX"), 1u);
  EXPECT_EQ(left.count("ANSWER.@01"), 0u);
  EXPECT_EQ(left.count("answer.mb"), 0u);
  EXPECT_EQ(left.count("ANSWER.PX"), 1u);
  // A name with no file does nothing at all.
  EXPECT_EQ(modes::delete_table_by_name(path("NOSUCH.DB")), 0);
  EXPECT_EQ(names_in(dir_.path()), left);
}

// An open table changed but not yet written: its files go, and no dirty
// block or header of it comes back under its name at a later close.
TEST_F(TableDelete, AnOpenTableIsClosedWithoutWritingAndItsSlotFreed) {
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(path("NOTES.DB"), &t), storage::kOpenOk);
  std::vector<uint8_t> r(storage::table_record_size(t), 'z');
  ASSERT_GE(storage::append_record(t, r.data()), 0);
  EXPECT_EQ(modes::delete_open_table(t), 0);
  EXPECT_EQ(storage::open_table_entry(t), nullptr);
  const std::set<std::string> left = names_in(dir_.path());
  EXPECT_EQ(left.count("NOTES.DB"), 0u);
  EXPECT_EQ(left.count("NOTES.MB"), 0u);
  EXPECT_EQ(left.count("CUSTOMER.DB"), 1u);
  // A free slot is nothing to delete.
  EXPECT_EQ(modes::delete_open_table(t), 0);
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  EXPECT_EQ(names_in(dir_.path()).count("NOTES.DB"), 0u);
}

TEST_F(TableDelete, TheTemporaryWorkTablesOfSortsAndQueriesGoAndOthersStay) {
  const fs::path priv = dir_.path() / "private";
  const std::vector<std::string> temps = {"$$$SORT1.DB", "!QBE7.DB"};
  const std::vector<std::string> others = {"KEEP.DB", "X$$$SORT.DB"};
  std::vector<int16_t> slots;
  for (const auto* list : {&temps, &others})
    for (const std::string& n : *list) {
      ASSERT_TRUE(storage::table_create((priv / n).string(), kPlain).ok()) << n;
      int16_t t = -1;
      ASSERT_EQ(storage::open_table_default((priv / n).string(), &t), storage::kOpenOk) << n;
      slots.push_back(t);
    }
  EXPECT_EQ(modes::delete_temp_work_tables(), storage::open_table_capacity());
  const std::set<std::string> left = names_in(priv);
  for (const std::string& n : temps) EXPECT_EQ(left.count(n), 0u) << n;
  for (const std::string& n : others) EXPECT_EQ(left.count(n), 1u) << n;
  EXPECT_EQ(storage::open_table_entry(slots[0]), nullptr);
  EXPECT_EQ(storage::open_table_entry(slots[1]), nullptr);
  EXPECT_NE(storage::open_table_entry(slots[2]), nullptr);
  EXPECT_NE(storage::open_table_entry(slots[3]), nullptr);
}

// Tables in slots 0, 2 and 3 with slot 1 free, each with records not yet
// written back: exit closes and flushes every one of them.
TEST_F(TableDelete, ExitClosesAndFlushesTablesBeyondAFreeSlot) {
  modes::modes_state().close_ops.close_all_tables = storage::close_all_open_tables;
  std::vector<int16_t> slots;
  for (int i = 0; i < 4; ++i) {
    const std::string name = path("T" + std::to_string(i) + ".DB");
    ASSERT_TRUE(storage::table_create(name, kPlain).ok());
    int16_t t = -1;
    ASSERT_EQ(storage::open_table_default(name, &t), storage::kOpenOk);
    slots.push_back(t);
  }
  ASSERT_EQ(slots, (std::vector<int16_t>{0, 1, 2, 3}));
  ASSERT_EQ(storage::release_table(1), 0);
  ASSERT_EQ(storage::open_table_entry(1), nullptr);
  for (int16_t t : {0, 2, 3}) {
    std::vector<uint8_t> r(storage::table_record_size(t), 0);
    for (int k = 0; k <= t; ++k) {
      r[0] = uint8_t('a' + k);
      ASSERT_GE(storage::append_record(t, r.data()), 0);
    }
  }
  EXPECT_EQ(modes::kaHouseKeeping(), 0);
  for (int16_t t : {0, 2, 3}) EXPECT_EQ(storage::open_table_entry(t), nullptr) << t;
  for (int i : {0, 2, 3}) {
    SCOPED_TRACE(i);
    int16_t t = -1;
    ASSERT_EQ(storage::open_table_default(path("T" + std::to_string(i) + ".DB"), &t), storage::kOpenOk);
    EXPECT_EQ(storage::table_record_count(t), uint32_t(i + 1));
    storage::TableCheckReport report;
    EXPECT_TRUE(storage::table_check(t, &report).ok()) << report.detail;
    (void)storage::release_table(t);
  }
}

}  // namespace
