// tests/modes/menu_screen_test.cpp: what the screen shows around the Main
// menu's commands, driven through the whole desktop as a user drives it
// (the program's wiring, the built resource file, the demo tables): the
// cells are read back while a command asks and after it has ended.
#include <gtest/gtest.h>

#include <string>

#include "modes/main_mode.h"
#include "tests/modes/main_mode_support.h"
#include "views/views_state.h"

namespace {

using namespace modes::main_keys;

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

}  // namespace
