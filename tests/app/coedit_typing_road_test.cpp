// tests/app/coedit_typing_road_test.cpp: typing into CoEdit's record in
// hand, on one desktop through the program's wiring and the built
// DUVUVAV.CNF. A field of a new record starts from the record's own (blank)
// value wherever a key search left the table, so only what was typed is
// posted; an inserted record pushes the rows after it down instead of
// hiding one; Ctrl-U typed into a field drops the record's changes and the
// screen shows what the Undo left, in a table view and in form view.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "modes/coedit_mode.h"
#include "modes/coedit_states.h"
#include "tests/app/coedit_support.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;
using coedit_test::CoeditDesk;
using namespace modes::main_keys;

constexpr int kKeyCtrlU = 21;

class CoeditTyping : public CoeditDesk {
 protected:
  // The screen row of the table image whose record-number cell shows n;
  // empty when no row does.
  std::string shown_row(int32_t n) {
    const std::string number = std::to_string(n);
    for (int r = 0; r < 25; ++r) {
      const std::string row = h_.row_text(r);
      const size_t frame = row.find("║"), bar = row.find("│");
      if (frame != 0 || bar == std::string::npos) continue;
      const std::string cell = row.substr(frame + std::string("║").size(), bar - frame - std::string("║").size());
      if (cell.find_first_not_of(' ') != std::string::npos &&
          cell.substr(cell.find_first_not_of(' '), number.size() + 1) == number + " ")
        return row;
    }
    return {};
  }
  static bool holds(const std::string& row, const std::string& text) { return row.find(text) != std::string::npos; }
};

// Ins on record 3 (C103), then a key typed into Cust No and a Name.
struct NewKeyCase {
  const char* what;
  const char* key;
  bool taken;  // the key belongs to a record already: the post is refused
};
const NewKeyCase kNewKeyCases[] = {
    {"AKeyAfterEveryRecord", "C107", false},  // the search ends on the last record, C106
    {"AKeyThatExists", "C104", true},          // the search ends on C104 itself
};

void PrintTo(const NewKeyCase& c, std::ostream* o) { *o << c.what; }

class CoeditNewKey : public CoeditTyping, public ::testing::WithParamInterface<NewKeyCase> {};

TEST_P(CoeditNewKey, AnInsertedRecordsFieldsStartBlankAndTheRowsAfterItMoveDown) {
  const NewKeyCase& c = GetParam();
  view_table(0);  // CUSTOMER
  keys({kKeyAltF9, kKeyDown, kKeyDown, kKeyIns});
  h_.run_desktop();
  ASSERT_EQ(image(0).record_state, modes::kRecInserted);
  EXPECT_TRUE(h_.find_text("3 of 7").found()) << h_.snapshot();
  // The blank row stands before C103, which moves one row down with the
  // records after it.
  EXPECT_FALSE(holds(shown_row(3), "C10")) << h_.snapshot();
  EXPECT_TRUE(holds(shown_row(2), "C102")) << h_.snapshot();
  EXPECT_TRUE(holds(shown_row(4), "North Star Bakery")) << h_.snapshot();
  EXPECT_TRUE(holds(shown_row(5), "Quayside Books")) << h_.snapshot();
  EXPECT_TRUE(holds(shown_row(6), "Willow Garden Centre")) << h_.snapshot();

  keys({kKeyCtrlHome, kKeyRight});
  type(c.key);
  keys({kKeyRight});
  type("New");
  keys({kKeyRight});  // on to City: Name committed into the record in hand
  h_.run_desktop();
  EXPECT_EQ(field_text(0, image(0).edit_buffer, 1), "New");
  const std::string row = shown_row(3);
  EXPECT_TRUE(holds(row, c.key)) << h_.snapshot();
  EXPECT_TRUE(holds(row, "  New  ")) << h_.snapshot();
  EXPECT_FALSE(holds(row, "Brightwater") || holds(row, "Quayside")) << h_.snapshot();
  EXPECT_TRUE(holds(shown_row(4), "North Star Bakery")) << h_.snapshot();

  type("Hull");
  keys({kKeyDown});
  h_.run_desktop();
  EXPECT_TRUE(h_.internal_errors().empty());
  if (c.taken) {
    EXPECT_TRUE(on_screen("Key already exists")) << h_.snapshot();
    ASSERT_TRUE(image(0).record_held);
    EXPECT_EQ(field_text(0, image(0).edit_buffer, 1), "New");
    EXPECT_EQ(field_text(0, image(0).edit_buffer, 2), "Hull");
    EXPECT_EQ(record_count(0), 6);
    EXPECT_EQ(read_back("CUSTOMER.DB", 4, 1), "Quayside Books");
    return;
  }
  ASSERT_FALSE(image(0).record_held);
  ASSERT_EQ(record_count(0), 7);
  EXPECT_EQ(read_back("CUSTOMER.DB", 7, 0), "C107");
  EXPECT_EQ(read_back("CUSTOMER.DB", 7, 1), "New");
  EXPECT_EQ(read_back("CUSTOMER.DB", 7, 2), "Hull");
  EXPECT_EQ(read_back("CUSTOMER.DB", 3, 0), "C103");
  EXPECT_EQ(read_back("CUSTOMER.DB", 6, 1), "Brightwater Optics");
}

INSTANTIATE_TEST_SUITE_P(Keys, CoeditNewKey, ::testing::ValuesIn(kNewKeyCases),
                         [](const ::testing::TestParamInfo<NewKeyCase>& i) { return std::string(i.param.what); });

TEST_F(CoeditTyping, ANewRecordAfterTheLastShowsWhatIsTypedIntoIt) {
  view_table(0);
  keys({kKeyAltF9, kKeyEnd, kKeyRight, kKeyDown});  // End: record 6 (C106); Down opens record 7
  h_.run_desktop();
  ASSERT_EQ(image(0).record_state, modes::kRecNew);
  ASSERT_EQ(image(0).current_record, 7);
  keys({kKeyCtrlHome, kKeyRight});
  type("C108");
  keys({kKeyRight});
  type("Far End");
  keys({kKeyRight});
  h_.run_desktop();
  const std::string row = shown_row(7);
  EXPECT_TRUE(holds(row, "C108")) << h_.snapshot();
  EXPECT_TRUE(holds(row, "Far End")) << h_.snapshot();
  EXPECT_TRUE(holds(shown_row(6), "Brightwater Optics")) << h_.snapshot();
}

// Ctrl-U while the field editor holds a field the user is typing into.
struct UndoCase {
  const char* what;
  bool insert;       // Ins on record 1 first (a new record), else record 1 itself
  const char* name;  // what row 1's Name shows after the Undo
};
const UndoCase kUndoCases[] = {
    {"ANewRecord", true, ""},
    {"AnExistingRecord", false, "Harbour Supplies"},
};

void PrintTo(const UndoCase& c, std::ostream* o) { *o << c.what; }

class CoeditFieldUndo : public CoeditTyping, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(CoeditFieldUndo, CtrlUTypedIntoAFieldDropsTheChangesAndTheScreenShowsWhatItLeft) {
  const UndoCase& c = GetParam();
  view_table(0);
  keys({kKeyAltF9});
  if (c.insert) {
    keys({kKeyIns, kKeyRight});
    type("C100");
    keys({kKeyRight});
    type("Gone");
  } else {
    keys({kKeyRight, kKeyRight});
    type("Gone");  // after the name: "Harbour SuppliesGone"
  }
  keys({kKeyRight});
  type("Hull");  // still in the editor when Ctrl-U comes
  keys({kKeyCtrlU});
  h_.run_desktop();
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_TRUE(message_shown(modes::kMsgUndoDone)) << h_.snapshot();
  const std::string row = shown_row(1);
  EXPECT_FALSE(holds(row, "Hull")) << h_.snapshot();
  EXPECT_FALSE(holds(row, "Gone")) << h_.snapshot();
  if (*c.name) EXPECT_TRUE(holds(row, c.name)) << h_.snapshot();
  else EXPECT_FALSE(holds(row, "C10")) << h_.snapshot();
  EXPECT_TRUE(holds(shown_row(2), c.insert ? "Harbour Supplies" : "Miller & Daughters")) << h_.snapshot();
  EXPECT_EQ(field_text(0, image(0).edit_buffer, 2), c.insert ? "" : "Portsmouth");

  // The next key starts City afresh from what the Undo left.
  type("X");
  keys({kKeyDown});
  h_.run_desktop();
  EXPECT_TRUE(h_.internal_errors().empty());
  if (c.insert) {
    // A blank key is a key too: the record with City X is posted first.
    ASSERT_EQ(record_count(0), 7);
    EXPECT_EQ(read_back("CUSTOMER.DB", 1, 0), "");
    EXPECT_EQ(read_back("CUSTOMER.DB", 1, 1), "");
    EXPECT_EQ(read_back("CUSTOMER.DB", 1, 2), "X");
    EXPECT_EQ(read_back("CUSTOMER.DB", 2, 1), "Harbour Supplies");
  } else {
    ASSERT_EQ(record_count(0), 6);
    EXPECT_EQ(read_back("CUSTOMER.DB", 1, 1), "Harbour Supplies");
    EXPECT_EQ(read_back("CUSTOMER.DB", 1, 2), "PortsmouthX");
  }
}

INSTANTIATE_TEST_SUITE_P(Records, CoeditFieldUndo, ::testing::ValuesIn(kUndoCases),
                         [](const ::testing::TestParamInfo<UndoCase>& i) { return std::string(i.param.what); });

// The demo directory `make run` starts in: CUSTOMER's form with its orders.
class CoeditDemoForm : public CoeditTyping {
 protected:
  void SetUp() override {
    CoeditTyping::SetUp();
    modes_test::copy_built_demo_directory(dir_.path());
  }
  // The text on the form's line that starts with the label.
  std::string form_line(const std::string& label) {
    for (int r = 0; r < 25; ++r) {
      const std::string row = h_.row_text(r);
      if (row.rfind("║  " + label, 0) == 0) return row;
    }
    return {};
  }
};

TEST_F(CoeditDemoForm, CtrlUOnANewRecordInFormViewClearsWhatWasTypedAndDoItPostsNothing) {
  view_table(0);
  // The last customer's City, Down: a new record; Down again: its Name.
  keys({kKeyF7, kKeyAltF9, kKeyEnd, kKeyRight, kKeyRight, kKeyDown, kKeyDown});
  type("Y");
  keys({kKeyCtrlU});
  h_.run_desktop();
  ASSERT_TRUE(views::views_state().form_view_flag);
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_TRUE(message_shown(modes::kMsgUndoDone)) << h_.snapshot();
  const std::string name = form_line("Name:");
  ASSERT_FALSE(name.empty()) << h_.snapshot();
  EXPECT_EQ(name.find('Y'), std::string::npos) << h_.snapshot();
  keys({kKeyF2});
  h_.run_desktop();
  EXPECT_EQ(mode(), modes::kMainMode);
  ASSERT_EQ(record_count(0), 6) << "nothing was left to post";
  EXPECT_EQ(read_back("CUSTOMER.DB", 1, 0), "C101");
  EXPECT_EQ(read_back("CUSTOMER.DB", 6, 0), "C106");
}

TEST_F(CoeditDemoForm, WhatIsTypedIntoANewRecordInFormViewIsWhatIsPosted) {
  view_table(0);
  keys({kKeyF7, kKeyAltF9, kKeyEnd, kKeyRight, kKeyRight, kKeyDown, kKeyDown});
  type("Y");
  keys({kKeyEnter, kKeyF2});
  h_.run_desktop();
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_EQ(mode(), modes::kMainMode);
  ASSERT_EQ(record_count(0), 7);
  // The blank key sorts first.
  EXPECT_EQ(read_back("CUSTOMER.DB", 1, 0), "");
  EXPECT_EQ(read_back("CUSTOMER.DB", 1, 1), "Y");
  EXPECT_EQ(read_back("CUSTOMER.DB", 7, 1), "Brightwater Optics");
}

}  // namespace
