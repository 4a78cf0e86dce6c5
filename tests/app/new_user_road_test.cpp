// tests/app/new_user_road_test.cpp: what a new user met on the demo tables
// in a real terminal, driven headless through the program's own wiring and
// the built resource file, the screen's cells read back.
#include <gtest/gtest.h>

#include <string>

#include "modes/edit_mode.h"
#include "modes/image_menu.h"
#include "modes/main_mode.h"
#include "system/system_state.h"
#include "tests/modes/main_mode_support.h"
#include "views/form_view.h"
#include "views/views_state.h"

namespace {

using modes_test::MainModeDesk;
using namespace modes::main_keys;

class NewUserRoad : public MainModeDesk {};

// The form's frame names the record the form shows, after every move.
TEST_F(NewUserRoad, TheFormViewsFrameFollowsTheRecord) {
  view("ORDERS");
  keys({kKeyF7, kKeyPgDn, kKeyPgDn});
  desk_turns();
  const views::FormInstance* f = views::current_form();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->current_record, 3);
  EXPECT_TRUE(h_.find_text("3 of 8").found()) << h_.snapshot();
  keys({kKeyEnd});
  desk_turns();
  EXPECT_TRUE(h_.find_text("8 of 8").found()) << h_.snapshot();
  // And in Edit, where the same frame shows the record under edit.
  keys({kKeyF9, kKeyPgUp, kKeyPgUp});
  desk_turns();
  ASSERT_EQ(sys::system_state().startup.interface_mode, modes::kEditMode);
  EXPECT_TRUE(h_.find_text("6 of 8").found()) << h_.snapshot();
}

// An instruction on the bar's row (Zoom Value's, say) stands there whole
// while the keys go to the desktop: dimming the bar draws nothing over it.
TEST_F(NewUserRoad, AnInstructionOnTheMenuLineStandsWhole) {
  view("ORDERS");
  desk_turns();
  const std::string text = "Move to the column you want to search in, then press \x11\xD9...";
  modes::image_menu_line(text);
  EXPECT_EQ(h_.row_bytes(0).substr(0, text.size() + 2), text + "  ") << h_.snapshot();
}

}  // namespace
