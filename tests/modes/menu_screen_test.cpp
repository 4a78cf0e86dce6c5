// tests/modes/menu_screen_test.cpp: what the screen shows around the Main
// menu's commands, driven through the whole desktop as a user drives it
// (the program's wiring, the built resource file, the demo tables): the
// cells are read back while a command asks and after it has ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modes/main_mode.h"
#include "tests/modes/main_mode_support.h"
#include "views/views_state.h"

namespace {

using namespace modes::main_keys;

constexpr const char* kPullDownCorner = "\xDA\xC4";

class MenuScreen : public modes_test::MainModeDesk {};

// A command that put its instruction on the menu line gives the row back to
// the menu bar whole: no letter of the instruction shows between its items.
TEST_F(MenuScreen, TheMenuBarAfterZoomValueHoldsNoLetterOfTheInstruction) {
  view_table(2);  // ORDERS
  desk_turns();
  ASSERT_EQ(views::views_state().image_count, 1);
  const std::string bar = h_.row_bytes(0);
  keys({kKeyF10});
  type("izv");
  keys({kKeyLeft, kKeyEnter});
  type("Seed..");
  keys({kKeyEnter});
  desk_turns();
  EXPECT_EQ(h_.row_bytes(0), bar);
  EXPECT_TRUE(h_.internal_errors().empty());
}

// Sort and Index ask for their table with the Modify pull-down taken down,
// as View asks for its own: above the prompt's box the desktop shows what it
// showed before F10.
TEST_F(MenuScreen, ATablePromptChosenFromModifyShowsWithTheMenuTakenDown) {
  view_table(2);  // ORDERS
  desk_turns();
  ASSERT_EQ(views::views_state().image_count, 1);
  std::vector<std::string> before;
  for (int r = 0; r < h_.rows(); ++r) before.push_back(h_.row_bytes(r));
  for (const char* letters : {"v", "ms", "mi"}) {
    SCOPED_TRACE(letters);
    keys({kKeyF10});
    type(letters);
    h_.keep_screen_at_input_end();
    desk_turns();
    const std::vector<std::string>& asking = h_.screen_at_input_end();
    ASSERT_EQ(asking.size(), before.size());
    // The prompt's box: its "Table:" row two below its top border.
    size_t top = 0;
    while (top + 2 < asking.size() && asking[top + 2].find("Table:") == std::string::npos) ++top;
    ASSERT_LT(top + 2, asking.size());
    for (size_t r = 2; r < top; ++r) EXPECT_EQ(asking[r], before[r]) << "row " << r;
    // No pull-down's corner anywhere (the desktop before F10 had none).
    for (size_t r = 0; r < asking.size(); ++r) {
      ASSERT_EQ(before[r].find(kPullDownCorner), std::string::npos);
      EXPECT_EQ(asking[r].find(kPullDownCorner), std::string::npos) << "row " << r << ": " << asking[r];
    }
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

// A value as long as its field fills the field's cells whole while it is
// typed; the cursor stands after it, on the record marker, as it does once
// the value is kept.
TEST_F(MenuScreen, EditShowsAFullValueTypedIntoANewRecordWhole) {
  view_table(2);  // ORDERS: Cust No takes four characters
  desk_turns();
  keys({kKeyF9});
  desk_turns();
  keys({kKeyIns, kKeyRight});
  type("C101");
  desk_turns();
  const std::string kept = h_.row_bytes(4);  // record 2, "C101" kept
  const size_t at = kept.find("C101");
  ASSERT_NE(at, std::string::npos) << kept;
  const std::string typed = h_.row_bytes(3);  // the new record 1
  EXPECT_EQ(typed.substr(at - 2, 8), "  C101\x11\xB3") << typed;
  EXPECT_EQ(h_.cursor().col, int(at) + 4);
  EXPECT_EQ(h_.cursor().row, 3);
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace
