// tests/app/script_window_select_test.cpp: a script window opened over two
// demo tables viewed from the menus, through the program's own wiring and
// the views' own answer for the current image: a selection from it goes to
// the current image's window below, not while the script window carries a
// mark, and never to a window that is not the current image's.
#include <gtest/gtest.h>

#include <vector>

#include "modes/main_mode.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_order.h"
#include "tests/modes/main_mode_support.h"
#include "ui/control_values.h"
#include "ui/ui_state.h"
#include "views/views_state.h"

namespace {

using modes_test::MainModeDesk;

std::vector<int> g_internal;

class ScriptWindowSelect : public MainModeDesk {};

TEST_F(ScriptWindowSelect, ASelectionFromAScriptWindowGoesToTheCurrentTablesWindowBelow) {
  view_table(0);
  h_.run_desktop();
  view_table(2);
  modes::main_mode_loop();
  ASSERT_EQ(views::views_state().image_count, 2);
  ASSERT_EQ(views::views_state().current_image_index, 1);
  const int orders = views::views_state().images[1].window;
  ASSERT_EQ(sys::top_window(), orders);

  g_internal.clear();
  ui::ui_state().hooks.internal_error = [](int n) { g_internal.push_back(n); };
  const int16_t script = sys::create_window(5, 4, 30, 8, 1, 1, 'U', 0, "Script", "", true);
  ASSERT_GE(script, 0);
  ASSERT_EQ(sys::top_window(), script);

  struct Case {
    const char* what;
    uint8_t marks;
    int current_image;  // the views' current image for the case
    int want;           // the window chosen, -1 none
    int want_error;
  };
  const Case cases[] = {
      {"the orders table below is the current image", 0, 1, orders, 0},
      {"the script window runs code", sys::kMarkRunningCode, 1, -1, 0},
      {"the customers are the current image", 0, 0, -1, 845},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_internal.clear();
    ui::ui_state().window_to_select = -1;
    sys::window_descriptor(script)->marks = c.marks;
    views::views_state().current_image_index = c.current_image;
    EXPECT_EQ(ui::select_window_below_script(), c.want);
    EXPECT_EQ(ui::ui_state().window_to_select, c.want);
    EXPECT_EQ(g_internal, c.want_error ? std::vector<int>{c.want_error} : std::vector<int>{});
  }
  views::views_state().current_image_index = 1;
  sys::destroy_window(script, true);
  EXPECT_EQ(sys::top_window(), orders);
}

}  // namespace
