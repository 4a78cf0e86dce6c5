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
#include <vector>

#include "modes/coedit_mode.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "tests/support/form_writer.h"
#include "modes/main_mode.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/app/coedit_support.h"
#include "views/form_instances.h"
#include "views/form_view.h"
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
  // The message says what the screen now shows and how to see the other.
  EXPECT_TRUE(on_screen("Key already exists: your record stays; Alt-K shows the existing one")) << h_.snapshot();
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

namespace {

TEST_F(CoeditDesk, TheCoEditKeysThatAreNotEditingDoWhatTheModeSays) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    int beeps;             // beeps the keys gave
    const char* text;      // a message box shown, "" none
    int mode_after;
  };
  const Case cases[] = {
      {"F9 on the desktop", {-67}, 0, modes::kTextEditNotRelevant, modes::kCoEditMode},
      {"F8 and Alt-F8 are not CoEdit's keys", {-66, -111}, 0, "", modes::kCoEditMode},
      {"Ctrl-C does nothing", {3}, 0, "", modes::kCoEditMode},
      {"the bar's DO-IT!", {kKeyF10, 'D'}, 0, "", modes::kMainMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view_table(0);
    keys({kKeyAltF9});
    h_.run_desktop();
    ASSERT_EQ(mode(), modes::kCoEditMode);
    const int beeps = h_.beeps();
    const size_t texts = h_.shown_texts().size();
    const int images = views::views_state().image_count;
    for (int k : c.keys) h_.key_code(k);
    h_.run_desktop();
    EXPECT_EQ(h_.beeps() - beeps, c.beeps);
    if (*c.text) {
      ASSERT_GT(h_.shown_texts().size(), texts);
      EXPECT_EQ(h_.shown_texts().back(), c.text);
    }
    EXPECT_EQ(mode(), c.mode_after);
    EXPECT_EQ(views::views_state().image_count, images);  // no image went
    if (mode() == modes::kCoEditMode) {
      keys({kKeyF2});
      h_.run_desktop();
    }
    ASSERT_EQ(mode(), modes::kMainMode);
  }
}

TEST_F(CoeditDesk, TheBarsDoItPostsTheRecordInHandAndEndsTheMode) {
  view_table(0);
  keys({kKeyAltF9, kKeyRight, kKeyRight});
  type("!");
  keys({kKeyEnter, kKeyF10, 'D'});
  h_.run_desktop();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(read_back("CUSTOMER.DB", 1, 1), "Harbour Supplies!");
  EXPECT_FALSE(views::views_state().edit_session);
}

}  // namespace

namespace {

TEST_F(CoeditDesk, InFormViewTheRecordIsPostedWhenTheFormLeavesIt) {
  view_table(0);
  keys({kKeyAltF9, kKeyF7});  // CoEdit, then the standard form of CUSTOMER
  h_.run_desktop();
  ASSERT_EQ(views::views_state().form_view_flag, 1);
  keys({kKeyDown});  // the form's second field: Name
  type("+");
  keys({kKeyPgDn});  // the next record: the form's record is posted
  h_.run_desktop();
  EXPECT_EQ(read_back("CUSTOMER.DB", 1, 1), "Harbour Supplies+");
  EXPECT_FALSE(image(0).record_held);
  EXPECT_EQ(mode(), modes::kCoEditMode);
}

TEST_F(CoeditDesk, AFormPostWithFlag8FollowsItsRecordToWhereTheNewKeyPutIt) {
  view_table(0);
  keys({kKeyAltF9, kKeyF7, kKeyPgDn});  // the form on record 2, C102, its first field
  keys({kKeyBackspace});
  type("9");  // C109: after C106, the last record
  keys({kKeyEnter});
  h_.run_desktop();
  ASSERT_EQ(views::views_state().form_view_flag, 1);
  ASSERT_TRUE(image(0).record_held);
  ASSERT_EQ(modes::coedit_post_record(0, modes::kPostFindMaster), modes::kCoeditDone);
  const views::FormInstance* f = views::form_view_state().active_form;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->current_record, 6);
  EXPECT_EQ(image(0).current_record, 6);
  EXPECT_EQ(read_back("CUSTOMER.DB", 6, 0), "C109");
  EXPECT_EQ(read_back("CUSTOMER.DB", 2, 0), "C103");
}

}  // namespace

namespace {

using coedit_test::write_customer_form;

TEST_F(CoeditDesk, AMastersChangedKeyIsCarriedToItsLinkedDetailRecords) {
  view_table(0);
  h_.run_desktop();
  write_customer_form(dir_.path(), image(0).table_slot);
  keys({kKeyAltF9, kKeyF7});
  h_.run_desktop();
  ASSERT_EQ(views::views_state().form_view_flag, 1);
  ASSERT_TRUE(image(0).form != nullptr);
  keys({kKeyBackspace});
  type("9");  // C101 becomes C109
  keys({kKeyPgDn});
  h_.run_desktop();
  EXPECT_FALSE(image(0).record_held);
  EXPECT_EQ(read_back("CUSTOMER.DB", 6, 0), "C109");
  // Both of C101's orders now belong to C109: the last two in key order.
  EXPECT_EQ(read_back("ORDERS.DB", 1, 0), "C102");
  EXPECT_EQ(read_back("ORDERS.DB", 7, 0), "C109");
  EXPECT_EQ(read_back("ORDERS.DB", 8, 0), "C109");
  EXPECT_EQ(read_back("ORDERS.DB", 7, 2), "Rope, 20 m");
}

TEST_F(CoeditDesk, AMastersNewKeyThatIsTakenCarriesNothingAndKeepsTheRecord) {
  view_table(0);
  h_.run_desktop();
  write_customer_form(dir_.path(), image(0).table_slot);
  keys({kKeyAltF9, kKeyF7, kKeyBackspace});
  type("2");  // C101 becomes C102: another customer's
  keys({kKeyPgDn});
  h_.run_desktop();
  EXPECT_TRUE(image(0).record_held);
  EXPECT_TRUE(message_shown(modes::kMsgPostedMultiDetail));
  EXPECT_EQ(read_back("ORDERS.DB", 1, 0), "C101");
  EXPECT_EQ(read_back("ORDERS.DB", 2, 0), "C101");
  EXPECT_EQ(read_back("CUSTOMER.DB", 1, 0), "C101");
}

}  // namespace

namespace {

TEST_F(CoeditDesk, ADetailRecordEditedInTheFormIsPostedFirstByDoIt) {
  view_table(0);
  h_.run_desktop();
  write_customer_form(dir_.path(), image(0).table_slot);
  keys({kKeyAltF9, kKeyF7, kKeyF4, kKeyRight, kKeyRight});  // the orders below, Item
  type("&");
  keys({kKeyEnter});
  h_.run_desktop();
  const views::FormInstance* detail = views::form_view_state().active_form;
  ASSERT_NE(detail, nullptr);
  ASSERT_EQ(detail->detail_number, 1);
  const int d = detail->image;
  ASSERT_GE(d, views::views_state().image_count);  // a hidden slot
  EXPECT_TRUE(views::views_state().images[size_t(d)].record_held);
  EXPECT_EQ(read_back("ORDERS.DB", 1, 2), "Rope, 20 m");  // nothing written yet
  keys({kKeyF2});
  h_.run_desktop();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(read_back("ORDERS.DB", 1, 2), "Rope, 20 m&");
  EXPECT_EQ(read_back("CUSTOMER.DB", 1, 1), "Harbour Supplies");
  const views::ImageRecord& di = views::views_state().images[size_t(d)];
  EXPECT_FALSE(di.record_held);
  EXPECT_EQ(di.lock_entry, -1);  // its sharing entry went with CoEdit
  EXPECT_TRUE(di.edit_buffer.empty());
}

}  // namespace

namespace {

TEST_F(CoeditDesk, AnEmptyTableStartsCoEditWithANewRecordInHand) {
  ASSERT_TRUE(storage::table_create((dir_.path() / "EMPTY.DB").string(), {{{1, 8, "Code"}}, 0}).ok());
  keys({kKeyF10, kKeyEnter});
  type("EMPTY");
  keys({kKeyEnter, kKeyAltF9});
  h_.run_desktop();
  ASSERT_EQ(mode(), modes::kCoEditMode);
  EXPECT_TRUE(image(0).record_held);
  EXPECT_EQ(image(0).record_state, modes::kRecNew);
  EXPECT_EQ(image(0).current_record, 1);
  EXPECT_EQ(image(0).current_column, 1);
  type("abc");
  keys({kKeyF2});
  h_.run_desktop();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(read_back("EMPTY.DB", 1, 0), "abc");
}

}  // namespace
