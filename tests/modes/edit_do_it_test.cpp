// tests/modes/edit_do_it_test.cpp: the two ends of Edit on the demo tables,
// with the program's wiring and the built DUVUVAV.CNF: Cancel after a random
// mix of changes, inserts and deletes on a keyed and an unkeyed table leaves
// both files as they were (but for the header bytes every change advances)
// and no undo table or BLOB copy behind; DO-IT! trims only the trailing
// blank records and clamps the image; a keyed table comes back to its
// record by key; a write that fails half way through DO-IT! leaves both
// tables in Edit with their logs, and Cancel still restores both; blank
// records are deleted wherever they stand, consecutive ones included.
#include "modes/edit_do_it.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "modes/edit_mode.h"
#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "modes/undo_log.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/table_check.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "tests/modes/main_mode_support.h"
#include "tests/storage/failing_ops.h"
#include "tests/support/random_seed.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;

int mode() { return sys::system_state().startup.interface_mode; }
views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }

// The header bytes every change advances: the change counter and the index
// stamp, the version-4 stamp and the two change stamps.
bool advanced_by_changes(size_t at) {
  return at == storage::kHdrIndexStamp || at == storage::kHdrChangeCounter ||
         (at >= storage::kHdrStampV4 && at < storage::kHdrStampV4 + 4) ||
         (at >= storage::kHdrStamp1 && at < storage::kHdrStamp2 + 4);
}

void expect_same_but_stamps(const std::string& name, const std::string& before, const std::string& after) {
  SCOPED_TRACE(name);
  ASSERT_EQ(after.size(), before.size());
  size_t differ = 0;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i] && !(i < storage::kHeaderFixedLong && advanced_by_changes(i))) ++differ;
  EXPECT_EQ(differ, 0u);
}

class EditEnd : public modes_test::MainModeDesk {
 protected:
  void show(const char* name) {
    ASSERT_EQ(views::add_table_image((dir_.path() / name).string()), views::kAddDone);
  }
  // Edit as F9 enters it: every image's table locked and marked.
  void enter_edit() {
    sys::set_interface_mode(modes::kEditMode);
    ASSERT_NE(modes::prepare_images_for_edit(), modes::kPrepareLockRefused);
    views::views_state().edit_session = true;
  }
  static int16_t table_of(int i) { return image(i).table_slot; }
  static uint16_t size_of(int16_t t) { return storage::table_record_size(t); }
  static std::vector<uint8_t> record(int16_t t, int32_t n) {
    EXPECT_EQ(storage::goto_record_number(t, n), storage::kMoveDone);
    const uint8_t* r = storage::refresh_record_pointer(t);
    return std::vector<uint8_t>(r, r + size_of(t));
  }
  // A logged change of the record's first bytes, as the field commit makes it.
  static void change(int16_t t, int32_t n, const std::string& text) {
    ASSERT_EQ(storage::goto_record_number(t, n), storage::kMoveDone);
    ASSERT_EQ(modes::log_undo_entry(t, 'c'), 0);
    uint8_t* r = storage::refresh_record_pointer(t);
    std::memset(r, 0, std::min<size_t>(text.size() + 1, size_of(t)));
    std::memcpy(r, text.data(), std::min<size_t>(text.size(), size_of(t)));
    ASSERT_EQ(storage::note_record_update(t), 0);
    ASSERT_EQ(modes::log_undo_entry(t, 'C'), 0);
  }
  static void insert(int16_t t, int32_t n, const std::string& text) {
    std::vector<uint8_t> r(size_of(t), 0);
    std::memcpy(r.data(), text.data(), std::min<size_t>(text.size(), r.size()));
    if (n > int32_t(storage::table_record_count(t))) {
      ASSERT_EQ(modes::append_record_logged(t, r.data()), 0);
      return;
    }
    ASSERT_EQ(storage::goto_record_number(t, n), storage::kMoveDone);
    ASSERT_EQ(modes::insert_record_logged(t, r.data()), 0);
  }
  static void remove(int16_t t, int32_t n) {
    ASSERT_EQ(storage::goto_record_number(t, n), storage::kMoveDone);
    ASSERT_EQ(modes::log_undo_entry(t, 'D'), 0);
    ASSERT_GE(storage::delete_record(t), 0);
  }
  // CUSTOMER and ORDERS shown and in Edit, each with a change, CUSTOMER
  // with a deletion and ORDERS with an insertion; their slots.
  std::pair<int16_t, int16_t> edit_both() {
    show("CUSTOMER.DB");
    show("ORDERS.DB");
    enter_edit();
    const int16_t customers = table_of(0), orders = table_of(1);
    change(customers, 2, "C998");
    remove(customers, 4);
    insert(orders, 3, "C777");
    change(orders, 1, "C000");
    return {customers, orders};
  }
  std::set<std::string> private_files() const {
    std::set<std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_.path() / "private")) out.insert(e.path().filename().string());
    return out;
  }
  void expect_tables_as_before(std::initializer_list<const char*> names) {
    ASSERT_EQ(storage::close_all_open_tables(), 0);
    const auto after = modes_test::files_of(dir_.path());
    for (const char* n : names) {
      ASSERT_EQ(after.count(n), 1u) << n;
      expect_same_but_stamps(n, before_.at(n), after.at(n));
    }
  }
  void TearDown() override {
    modes::modes_state().edit_do_it.write_back = nullptr;
    MainModeDesk::TearDown();
  }
};

TEST_F(EditEnd, CancelAfterARandomMixOfEditsLeavesBothTablesAsTheyWere) {
  std::mt19937 rng(test_support::test_seed("EditEnd.Cancel"));
  show("CUSTOMER.DB");  // keyed
  show("NOTES.DB");     // unkeyed, with a memo field
  enter_edit();
  const int16_t tables[2] = {table_of(0), table_of(1)};
  for (int step = 0; step < 60; ++step) {
    const int16_t t = tables[rng() % 2];
    const int32_t count = int32_t(storage::table_record_count(t));
    const int32_t n = count > 0 ? int32_t(rng() % uint32_t(count)) + 1 : 1;
    const std::string text = "R" + std::to_string(step);
    switch (rng() % 3) {
      case 0:
        if (count > 0) change(t, n, text);
        break;
      case 1:
        insert(t, int32_t(rng() % uint32_t(count + 1)) + 1, text);
        break;
      default:
        if (count > 1) remove(t, n);
        break;
    }
  }
  ASSERT_EQ(modes::has_undo_entries(tables[0]) + modes::has_undo_entries(tables[1]), 2);
  modes::cancel_edit_session();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(image(0).edit_state, 255);
  EXPECT_EQ(image(1).edit_state, 255);
  for (int16_t t : tables) {
    EXPECT_EQ(modes::undo_table_of(t), -1);
    EXPECT_EQ(storage::open_table_entry(t)->header[storage::kHdrCountsStale], 0);
  }
  for (const std::string& f : private_files()) {
    const std::string ext = f.substr(f.find_last_of('.') + 1);
    EXPECT_TRUE(ext != "ED" && ext != "XX" && ext != "ed" && ext != "xx") << f;
  }
  EXPECT_TRUE(h_.internal_errors().empty());
  expect_tables_as_before({"CUSTOMER.DB", "CUSTOMER.PX", "NOTES.DB", "NOTES.MB"});
}

// NOTES holds three records; a blank one goes in at 2 and three at the
// end, the image stands on the last of them.
TEST_F(EditEnd, DoItTrimsOnlyTheTrailingBlankRecordsAndClampsTheImage) {
  show("NOTES.DB");
  enter_edit();
  const int16_t t = table_of(0);
  insert(t, 2, "");
  for (int i = 0; i < 3; ++i) insert(t, int32_t(storage::table_record_count(t)) + 1, "");
  ASSERT_EQ(storage::table_record_count(t), 7u);
  image(0).current_record = 7;
  image(0).first_shown = 6;
  EXPECT_EQ(modes::edit_do_it(), modes::kDoItDone);
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(storage::table_record_count(t), 4u);
  EXPECT_EQ(image(0).current_record, 4);
  EXPECT_LE(image(0).first_shown, 4);
  EXPECT_EQ(modes::table_record_is_blank(t, 2), 1);  // the one in the middle stays
  EXPECT_EQ(modes::table_record_is_blank(t, 4), 0);
  EXPECT_EQ(modes::undo_table_of(t), -1);
  EXPECT_TRUE(private_files().empty());
  // What DO-IT! kept is on disk: the table read afresh holds it.
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  int16_t again = -1;
  ASSERT_EQ(storage::open_table_default((dir_.path() / "NOTES.DB").string(), &again), storage::kOpenOk);
  EXPECT_EQ(storage::table_record_count(again), 4u);
  storage::TableCheckReport report;
  EXPECT_TRUE(storage::table_check(again, &report).ok()) << report.detail;
}

// CUSTOMER is keyed on Cust No: a changed key moves its record to its place
// in key order at DO-IT!, and the image goes with it; a record whose key is
// not kept (a blank record left at the end) leaves the image on record 1.
TEST_F(EditEnd, DoItOnAKeyedTableComesBackToTheKeptRecordByKey) {
  struct Case {
    const char* what;
    bool blank_at_end;
    int32_t expect_record;
  };
  for (const Case c : {Case{"key changed", false, 6}, Case{"key gone", true, 1}}) {
    SCOPED_TRACE(c.what);
    show("CUSTOMER.DB");
    enter_edit();
    const int16_t t = table_of(0);
    if (c.blank_at_end) {
      insert(t, 7, "");
      image(0).current_record = 7;
    } else {
      change(t, 1, "C999");  // C101 becomes the last key
      image(0).current_record = 1;
    }
    EXPECT_EQ(modes::edit_do_it(), modes::kDoItDone);
    EXPECT_EQ(mode(), modes::kMainMode);
    EXPECT_EQ(storage::table_record_count(t), 6u);
    EXPECT_EQ(image(0).current_record, c.expect_record);
    if (!c.blank_at_end) {
      const std::vector<uint8_t> r = record(t, 6);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()), 4), "C999");
    }
    // The table and its primary index pass the storage engine's check.
    storage::TableCheckReport report;
    EXPECT_TRUE(storage::table_check(t, &report).ok()) << report.detail;
    EXPECT_EQ(report.records, 6u);
    views::remove_all_images();
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

// The second table's write-back fails: nothing is kept, both tables stay in
// Edit with their undo logs, the user is told, and Cancel restores both.
TEST_F(EditEnd, AWriteFailingHalfWayLeavesBothTablesInEditAndCancelRestoresThem) {
  const auto [customers, orders] = edit_both();
  const std::vector<uint8_t> customer2 = record(customers, 2);
  static int16_t failing = -1;
  failing = orders;
  modes::modes_state().edit_do_it.write_back = [](int16_t t) { return t == failing ? -1 : storage::flush_open_table(t); };
  const size_t messages = h_.messages().size();
  EXPECT_EQ(modes::edit_do_it(), modes::kDoItFailed);
  EXPECT_EQ(mode(), modes::kEditMode);
  ASSERT_EQ(h_.messages().size(), messages + 1);
  EXPECT_EQ(h_.messages().back().number, modes::kMsgDoItNotDone);
  // Both as before the DO-IT!: the changes in place, the logs whole.
  EXPECT_EQ(modes::has_undo_entries(customers), 1);
  EXPECT_EQ(modes::has_undo_entries(orders), 1);
  EXPECT_EQ(storage::table_record_count(customers), 5u);
  EXPECT_EQ(storage::table_record_count(orders), 9u);
  EXPECT_TRUE(record(customers, 2) == customer2);
  EXPECT_EQ(storage::open_table_entry(customers)->header[storage::kHdrCountsStale], 1);
  modes::modes_state().edit_do_it.write_back = nullptr;
  modes::cancel_edit_session();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_TRUE(private_files().empty());
  EXPECT_TRUE(h_.internal_errors().empty());
  expect_tables_as_before({"CUSTOMER.DB", "CUSTOMER.PX", "ORDERS.DB", "ORDERS.PX"});
}

// Each write of DO-IT! fails in turn (N = 1, 2, ... until none does), the
// disk refusing it as a full one would: a DO-IT! that fails leaves both
// tables in Edit as they stood, and Cancel puts them back as they were.
TEST_F(EditEnd, ADoItWhoseWritesFailAnywhereLeavesTheTablesAsBefore) {
  bool done = false;
  for (int n = 1; n < 300 && !done; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails");
    const auto [customers, orders] = edit_both();
    const std::vector<uint8_t> customer2 = record(customers, 2), order1 = record(orders, 1);
    storage_test::plan() = {storage_test::Fault::Write, n, 0, false};
    storage::storage_state().os = &storage_test::failing_file_ops();
    const int r = modes::edit_do_it();
    storage::storage_state().os = &platform::posix_file_ops();
    if (r == modes::kDoItDone) {
      // The fault, if any, came after the changes were kept.
      done = true;
      EXPECT_EQ(mode(), modes::kMainMode);
      EXPECT_EQ(storage::table_record_count(customers), 5u);
      EXPECT_EQ(storage::table_record_count(orders), 9u);
      for (int16_t t : {customers, orders}) {
        storage::TableCheckReport report;
        EXPECT_TRUE(storage::table_check(t, &report).ok()) << report.detail;
      }
      break;
    }
    ASSERT_TRUE(storage_test::plan().fired);
    EXPECT_EQ(mode(), modes::kEditMode);
    EXPECT_EQ(modes::has_undo_entries(customers), 1);
    EXPECT_EQ(modes::has_undo_entries(orders), 1);
    EXPECT_EQ(storage::table_record_count(customers), 5u);
    EXPECT_EQ(storage::table_record_count(orders), 9u);
    EXPECT_TRUE(record(customers, 2) == customer2);
    EXPECT_TRUE(record(orders, 1) == order1);
    modes::cancel_edit_session();
    EXPECT_EQ(mode(), modes::kMainMode);
    EXPECT_TRUE(private_files().empty());
    views::remove_all_images();
    expect_tables_as_before({"CUSTOMER.DB", "CUSTOMER.PX", "ORDERS.DB", "ORDERS.PX"});
  }
  EXPECT_TRUE(done);
}

TEST_F(EditEnd, BlankRecordsGoWhereverTheyStandConsecutiveOnesIncluded) {
  struct Case {
    const char* what;
    std::vector<int> blanks;  // positions of 6 records, from 1
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"1, 2, 3 and 5 of 6", {1, 2, 3, 5}, {"r4", "r6"}},
      {"every one", {1, 2, 3, 4, 5, 6}, {}},
      {"none", {}, {"r1", "r2", "r3", "r4", "r5", "r6"}},
      {"the last three", {4, 5, 6}, {"r1", "r2", "r3"}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = (dir_.path() / ("BLANKS" + std::to_string(round++) + ".DB")).string();
    ASSERT_TRUE(storage::table_create(name, {{{uint8_t(storage::FieldTypeCode::Alpha), 6, "Name"}}, 0}).ok());
    int16_t t = -1;
    ASSERT_EQ(storage::open_table_default(name, &t), storage::kOpenOk);
    for (int i = 1; i <= 6; ++i) {
      std::vector<uint8_t> r(size_of(t), 0);
      if (std::find(c.blanks.begin(), c.blanks.end(), i) == c.blanks.end()) std::memcpy(r.data(), ("r" + std::to_string(i)).data(), 2);
      ASSERT_GE(storage::append_record(t, r.data()), 0);
    }
    EXPECT_EQ(modes::delete_blank_records(t), int(c.blanks.size()));
    ASSERT_EQ(storage::table_record_count(t), c.left.size());
    for (size_t i = 0; i < c.left.size(); ++i) {
      const std::vector<uint8_t> r = record(t, int32_t(i + 1));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()), 2), c.left[i]);
    }
    (void)storage::release_table(t);
  }
}

}  // namespace
