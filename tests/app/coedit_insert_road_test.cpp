// tests/app/coedit_insert_road_test.cpp: a record inserted with Ins in
// CoEdit, on one desktop through the program's wiring and the built
// DUVUVAV.CNF: left untouched, Up or Down drops it and moves from its place
// (on a keyed table too, where the dropped blank has no key to follow);
// after a key violation, Undo lets the new record go and the view shows the
// record at its place again, with the frame counting the table's records.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "modes/coedit_mode.h"
#include "modes/main_mode.h"
#include "storage/table_check.h"
#include "storage/table_open.h"
#include "tests/app/coedit_support.h"
#include "views/views_state.h"

namespace {

using coedit_test::CoeditDesk;
using namespace modes::main_keys;

constexpr int kKeyCtrlU = 21, kKeyAltK = -37;

class CoeditInsert : public CoeditDesk {
 protected:
  // Record n of image 0 current, on its record-number column.
  void stand_on(int32_t n) {
    views::ImageRecord& im = views::views_state().images[0];
    im.current_record = n;
    im.current_column = 0;
    views::update_image_view(0);
  }
  void expect_table_sound() {
    storage::TableCheckReport report;
    const platform::Status s = storage::table_check(image(0).table_slot, &report);
    EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
  }
};

struct InsertCase {
  const char* what;
  int table;  // 0 CUSTOMER (keyed on Cust No), 1 NOTES (no key)
  int key;
  int32_t lands;  // the insert stood at record 3
};
const InsertCase kInsertCases[] = {
    {"KeyedUpToTheRecordAbove", 0, kKeyUp, 2},
    {"KeyedDownToTheRecordThatStoodBelow", 0, kKeyDown, 3},
    {"UnkeyedUp", 1, kKeyUp, 2},
    {"UnkeyedDown", 1, kKeyDown, 3},
};

void PrintTo(const InsertCase& c, std::ostream* o) { *o << c.what; }

class CoeditInsertMove : public CoeditInsert, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(CoeditInsertMove, UpOrDownFromAnUntouchedInsertDropsItAndMovesFromItsPlace) {
  const InsertCase& c = GetParam();
  view_table(c.table);
  keys({kKeyAltF9});
  h_.run_desktop();
  ASSERT_EQ(mode(), modes::kCoEditMode);
  const int32_t count = record_count(0);
  const std::string landing = in_memory(c.lands, 0);
  stand_on(3);
  keys({kKeyIns});
  h_.run_desktop();
  ASSERT_TRUE(image(0).record_held);
  ASSERT_EQ(image(0).record_state, modes::kRecInserted);
  const int beeps = h_.beeps();
  keys({c.key});
  h_.run_desktop();
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_EQ(h_.beeps(), beeps);
  EXPECT_FALSE(image(0).record_held);
  EXPECT_TRUE(on_screen("Record was not posted"));
  EXPECT_EQ(record_count(0), count);
  EXPECT_EQ(image(0).current_record, c.lands);
  EXPECT_EQ(in_memory(image(0).current_record, 0), landing);
  EXPECT_TRUE(h_.find_text(std::to_string(c.lands) + " of " + std::to_string(count)).found()) << h_.snapshot();
  expect_table_sound();
  // The view goes on moving from there.
  keys({kKeyDown});
  h_.run_desktop();
  EXPECT_EQ(image(0).current_record, c.lands + 1);
}

INSTANTIATE_TEST_SUITE_P(Ins, CoeditInsertMove, ::testing::ValuesIn(kInsertCases),
                         [](const ::testing::TestParamInfo<InsertCase>& i) { return std::string(i.param.what); });

TEST_F(CoeditInsert, UndoAfterAKeyViolationLetsTheInsertGoAndShowsTheRecordAtItsPlace) {
  view_table(0);  // CUSTOMER
  keys({kKeyAltF9});
  h_.run_desktop();
  stand_on(3);
  keys({kKeyIns, kKeyRight});
  type("C101");  // record 1's key
  keys({kKeyDown});
  h_.run_desktop();
  ASSERT_TRUE(on_screen("Key already exists"));
  ASSERT_TRUE(image(0).record_held);
  ASSERT_EQ(image(0).key_violation_shown, 1);
  // The record holding the key shown, then the new one again.
  keys({kKeyAltK});
  h_.run_desktop();
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found());
  keys({kKeyAltK, kKeyCtrlU});
  h_.run_desktop();
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_FALSE(image(0).record_held);
  EXPECT_EQ(image(0).key_violation_shown, 0);
  EXPECT_EQ(record_count(0), 6);
  EXPECT_EQ(image(0).current_record, 3);
  EXPECT_TRUE(h_.find_text("3 of 6").found()) << h_.snapshot();
  EXPECT_TRUE(h_.find_text("North Star Bakery").found()) << h_.snapshot();
  EXPECT_EQ(read_back("CUSTOMER.DB", 3, 0), "C103");
  EXPECT_EQ(read_back("CUSTOMER.DB", 1, 1), "Harbour Supplies");
  expect_table_sound();
  const int beeps = h_.beeps();
  keys({kKeyDown});
  h_.run_desktop();
  EXPECT_EQ(h_.beeps(), beeps);
  EXPECT_EQ(image(0).current_record, 4);
  EXPECT_TRUE(h_.find_text("4 of 6").found()) << h_.snapshot();
}

}  // namespace
