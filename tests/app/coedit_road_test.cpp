// tests/app/coedit_road_test.cpp: CoEdit on one desktop, through the
// program's wiring and the built DUVUVAV.CNF: Alt-F9 enters the mode, the
// first typed key takes the record, a move posts it into the table (read
// back by an independent reader right after), an unchanged new record is
// dropped, a duplicate key is a key violation that keeps the record in
// hand, F2 posts every image in image order and a pending violation keeps
// the mode on that image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "modes/coedit_mode.h"
#include "modes/main_mode.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/app/coedit_support.h"
#include "views/views_state.h"

namespace {

using coedit_test::CoeditDesk;
using namespace modes::main_keys;

TEST_F(CoeditDesk, AltF9EntersCoEditAndTheFirstKeyTakesTheRecordIntoTheImage) {
  view_table(0);  // CUSTOMER
  keys({kKeyAltF9, kKeyDown, kKeyRight, kKeyRight});
  h_.run_desktop();
  ASSERT_EQ(mode(), modes::kCoEditMode);
  EXPECT_FALSE(image(0).record_held);
  type("X");
  keys({kKeyEnter});  // to the next field: the record stays in hand
  h_.run_desktop();
  // The record is in hand, changed in the edit buffer only: the table is
  // as it was until the record is posted.
  EXPECT_TRUE(image(0).record_held);
  EXPECT_EQ(image(0).record_state, modes::kRecExisting);
  EXPECT_EQ(image(0).record_in_hand, 2);
  EXPECT_EQ(field_text(0, image(0).edit_buffer, 1), "Miller & DaughtersX");
  EXPECT_EQ(field_text(0, image(0).prior_buffer, 1), "Miller & Daughters");
  EXPECT_EQ(read_back("CUSTOMER.DB", 2, 1), "Miller & Daughters");
}

TEST_F(CoeditDesk, LeavingTheRecordPostsItAndAnIndependentReaderSeesItAtOnce) {
  struct Case {
    const char* what;
    int leave_key;
    int32_t record;  // the record changed
    int32_t lands;   // where the image stands afterwards
    int mode_after;
  };
  view_table(0);
  keys({kKeyAltF9, kKeyRight, kKeyRight, kKeyRight});  // record 1, City
  h_.run_desktop();
  const std::string untouched = read_back("CUSTOMER.DB", 4, 2);
  for (const Case& c : {Case{"Down", kKeyDown, 1, 2, modes::kCoEditMode}, Case{"Up", kKeyUp, 2, 1, modes::kCoEditMode},
                        Case{"DO-IT!", kKeyF2, 1, 1, modes::kMainMode}}) {
    SCOPED_TRACE(c.what);
    const std::string city = read_back("CUSTOMER.DB", c.record, 2);
    type("-x");
    keys({c.leave_key});
    h_.run_desktop();
    EXPECT_FALSE(image(0).record_held);
    EXPECT_EQ(read_back("CUSTOMER.DB", c.record, 2), city + "-x");
    EXPECT_EQ(image(0).current_record, c.lands);
    EXPECT_EQ(mode(), c.mode_after);
  }
  EXPECT_EQ(read_back("CUSTOMER.DB", 4, 2), untouched);
}

TEST_F(CoeditDesk, ANewRecordAtTheEndLeftBlankIsDroppedAndAFilledOneIsPosted) {
  view_table(1);  // NOTES: no key
  keys({kKeyAltF9, kKeyEnd, kKeyDown});
  h_.run_desktop();
  const int32_t count = record_count(0);
  keys({kKeyUp});
  h_.run_desktop();
  EXPECT_EQ(image(0).record_state, modes::kRecNewDropped);
  EXPECT_EQ(record_count(0), count);
  EXPECT_TRUE(on_screen("Record was not posted"));
  // Once more, with a Subject typed: Up posts it as the last record.
  keys({kKeyDown, kKeyDown});  // the new record's first field
  type("Zed");
  keys({kKeyUp});
  h_.run_desktop();
  EXPECT_EQ(record_count(0), count + 1);
  EXPECT_FALSE(image(0).record_held);
  EXPECT_EQ(read_back("NOTES.DB", count + 1, 0), "Zed");
  EXPECT_EQ(image(0).current_record, count);
}

TEST_F(CoeditDesk, ADuplicateKeyIsAViolationAndTheRecordStaysInHand) {
  view_table(0);
  keys({kKeyAltF9, kKeyDown, kKeyRight});  // record 2, Cust No "C102"
  keys({kKeyBackspace});
  type("1");  // C101: record 1's key
  keys({kKeyDown});
  h_.run_desktop();
  EXPECT_TRUE(on_screen("Key already exists"));
  EXPECT_TRUE(image(0).record_held);
  EXPECT_EQ(image(0).key_violation_shown, 1);
  EXPECT_EQ(image(0).current_record, 2);
  EXPECT_EQ(field_text(0, image(0).key_view_buffer, 1), "Harbour Supplies");
  EXPECT_EQ(read_back("CUSTOMER.DB", 2, 0), "C102");
  EXPECT_EQ(read_back("CUSTOMER.DB", 1, 1), "Harbour Supplies");
  // Leaving CoEdit with the violation pending stays in CoEdit on the image.
  keys({kKeyF2});
  h_.run_desktop();
  EXPECT_EQ(mode(), modes::kCoEditMode);
  EXPECT_TRUE(image(0).record_held);
  EXPECT_EQ(views::views_state().current_image_index, 0);
}

TEST_F(CoeditDesk, DoItPostsEveryImagesRecordInImageOrder) {
  view_table(0);
  view_table(2);  // ORDERS on top, current
  keys({kKeyAltF9, kKeyRight, kKeyRight, kKeyRight});  // ORDERS record 1, Item
  h_.run_desktop();
  const std::string item = read_back("ORDERS.DB", 1, 2);
  type("!");
  keys({kKeyEnter, kKeyF3, kKeyRight, kKeyRight});  // on to Qty, then CUSTOMER record 1, Name
  type("?");
  keys({kKeyF2});
  h_.run_desktop();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(read_back("CUSTOMER.DB", 1, 1), "Harbour Supplies?");
  EXPECT_EQ(read_back("ORDERS.DB", 1, 2), item + "!");
  EXPECT_FALSE(image(0).record_held);
  EXPECT_FALSE(image(1).record_held);
  EXPECT_TRUE(image(0).edit_buffer.empty());
}

}  // namespace
