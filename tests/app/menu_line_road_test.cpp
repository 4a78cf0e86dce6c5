// tests/app/menu_line_road_test.cpp: no instruction outlives its step, on
// the headless desktop over the program's wiring and the built resource
// file: after ValCheck's Define and Picture the menu line is back to the
// mode's status name.
#include <gtest/gtest.h>

#include <string>

#include "tests/modes/main_mode_support.h"

namespace {

using namespace modes::main_keys;

class MenuLineRoad : public modes_test::MainModeDesk {
 protected:
  std::string last_row() { return h_.row_text(24); }
};

TEST_F(MenuLineRoad, ThePicturePromptsHintGoesWithThePrompt) {
  view_table(0);  // CUSTOMER
  // Edit, ValCheck Define on the second field, Picture "&*?".
  keys({kKeyF9, kKeyRight, kKeyF10, 'V', 'D', kKeyRight, kKeyEnter, 'P'});
  type("&*?");
  keys({kKeyEnter});
  desk_turns();
  ASSERT_TRUE(h_.find_text("Picture specification recorded").found()) << h_.snapshot();
  EXPECT_EQ(last_row().find("Enter a ZIR picture format"), std::string::npos) << h_.snapshot();
  EXPECT_NE(last_row().find("Edit"), std::string::npos) << h_.snapshot();
  EXPECT_EQ(h_.row_text(0).find("Move to the field"), std::string::npos) << h_.snapshot();
}

}  // namespace
