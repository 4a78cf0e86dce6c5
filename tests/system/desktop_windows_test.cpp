// tests/system/desktop_windows_test.cpp: desktop services on windows: scroll
// to a place, a script's colour block, menu-line layouts, the system menu
// and user-defined functions.
#include <gtest/gtest.h>

#include <vector>

#include "system/desktop_services.h"
#include "system/window_colours.h"
#include "system/window_kinds.h"
#include "tests/support/command_line.h"
#include "tests/system/window_draw_fixture.h"

namespace {

using namespace draw_test;
using Desktop = draw_test::Drawing;

// Desktop services run on the drawing fixture and are judged by what they leave in the window
// descriptors, the kinds table, the message box and the screen cells. This counter serves the test
// of calls by number: its table entry is a lambda without captures, so the count has to live
// outside the test, which zeroes it first.
int g_udf_calls = 0;

TEST_F(Desktop, ScrollToAPlaceClampsToTheCanvas) {
  int16_t w = script_window_at(2, 2, 20, 8, 60, 30);
  struct Case {
    int col, row, result, scroll_col, scroll_row;
  };
  // The result is 1 for a place on the 60 by 30 canvas and 0 for one outside it. Row 30 is one
  // past the end and becomes 29; column -3 also goes to the last column, 59, and not to 0.
  const Case cases[] = {{5, 4, 1, 5, 4}, {0, 30, 0, 0, 29}, {-3, 2, 0, 59, 2}, {59, 29, 1, 59, 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
    EXPECT_EQ(sys::scroll_window_to(w, c.col, c.row), c.result);
    // The window cannot scroll past the point where its far edge meets the canvas edge, so a valid
    // place such as 59,29 still gives 1 while the scroll stops at canvas size less window size.
    const int max_col = desc(w).canvas_inner_width - desc(w).inner_width;
    const int max_row = desc(w).canvas_inner_height - desc(w).inner_height;
    EXPECT_EQ(desc(w).scroll_col, std::min(c.scroll_col, max_col));
    EXPECT_EQ(desc(w).scroll_row, std::min(c.scroll_row, max_row));
  }
}

TEST_F(Desktop, AColourBlockIsKeptThroughAPalette) {
  int16_t own = make_window('Q', 2, 2, 40, 8);
  int16_t plain = make_window('Q', 10, 12, 40, 8);
  uint8_t block[32];
  for (int i = 0; i < 32; ++i) block[i] = uint8_t(0x40 + i);
  sys::set_window_colour_block(own, block);
  EXPECT_EQ(desc(own).colours[1], 0x41);
  // Changes the table entry behind colour 1, so that the palette call has a visible effect: the
  // plain window must take 5Eh while the one with its own block stays at 41h.
  sys::system_state().cnf.config_record[sys::kCfgColourTable + sys::kDesktopColourBlock + 1] = 0x5E;
  sys::apply_colour_palette();
  EXPECT_EQ(desc(own).colours[1], 0x41);
  EXPECT_EQ(desc(plain).colours[1], 0x5E);
}

TEST_F(Desktop, AColourBlockOnAMenuWindowIsRedrawnWithItsItems) {
  // Static, so that the lambda below can use it without a capture; it outlives the test, hence the
  // clear before use.
  static std::vector<int> repainted;
  repainted.clear();
  sys::desktop_services_state().ops.repaint_menu_window = [](int slot) { repainted.push_back(slot); };
  int16_t pull_down = make_window(',', 20, 2, 16, 6);
  int16_t table = make_window('Q', 2, 10, 30, 8);
  uint8_t block[32];
  for (int i = 0; i < 32; ++i) block[i] = uint8_t(0x20 + i);
  sys::set_window_colour_block(pull_down, block);
  sys::set_window_colour_block(table, block);
  // Both windows take the new colours, but the repaint hook is called once, for the ',' window and
  // not for the 'Q' one.
  EXPECT_EQ(repainted, std::vector<int>{pull_down});
  EXPECT_EQ(desc(pull_down).colours[3], 0x23);
  EXPECT_NE(desc(pull_down).flags & sys::kFlagOwnColours, 0u);
  EXPECT_EQ(desc(table).colours[3], 0x23);
}

TEST_F(Desktop, MenuLineLayoutsChangeKindSizesAndMoveTheLines) {
  // Remembered before a layout overwrites it, to prove later that the normal layout puts the old
  // width back. The kinds table is indexed by the low four bits of the letter: 'Q' is 51h, so
  // entry 1, and 'R' is entry 2.
  const uint8_t q_width = ws().kinds['Q' & 15].b[sys::kKbDefaultWidth];
  const int bottom = desc(4).a.originrow;
  sys::menu_line_layout_1();
  EXPECT_EQ(ws().kinds['Q' & 15].b[sys::kKbDefaultWidth], ws().screen_cols);
  EXPECT_EQ(ws().kinds['R' & 15].b[sys::kKbDefaultHeight], ws().screen_rows - 2);
  // The first layout changes default sizes but leaves window 4 on its row; the second one moves
  // windows 4 and 6 to row 1.
  EXPECT_EQ(desc(4).a.originrow, bottom);
  sys::menu_line_layout_2();
  EXPECT_EQ(ws().menu_line_layout, 2);
  EXPECT_EQ(desc(4).a.originrow, 1);
  EXPECT_EQ(desc(6).a.originrow, 1);
  EXPECT_EQ(ws().bar_line_blank, 1);
  sys::menu_line_layout_normal();
  EXPECT_EQ(ws().menu_line_layout, 0);
  EXPECT_EQ(ws().kinds['Q' & 15].b[sys::kKbDefaultWidth], q_width);
  EXPECT_EQ(desc(4).a.originrow, ws().screen_rows - 1);
  EXPECT_EQ(ws().bar_line_blank, 0);
}

TEST_F(Desktop, SystemMenuIsPreparedOnlyWhenItChanges) {
  sys::set_system_menu(2);
  sys::set_system_menu(2);
  // Asking for mode 2 twice prepares the menu once; the change to 0 is the second preparation.
  EXPECT_EQ(sys::desktop_services_state().menu_preparations, 1);
  sys::set_system_menu(0);
  EXPECT_EQ(sys::desktop_services_state().menu_preparations, 2);
  test_support::ScopedEnv debugging("RKDEBUGING", "1");
  sys::set_system_menu(3);
  // Mode 3 is refused with an alert, and the mode stays at the 0 set before.
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "Wrong system menu mode, pelik");
  EXPECT_EQ(sys::desktop_services_state().system_menu_mode, 0);
}

TEST_F(Desktop, UdfCallsByNumber) {
  g_udf_calls = 0;
  // The null entry counts towards udf_count, so number 1 is in range but undefined, while 2 and -1
  // lie outside the table. The two situations have different alerts.
  sys::desktop_services_state().udfs = {[] { return ++g_udf_calls; }, nullptr};
  EXPECT_EQ(sys::udf_count(), 2);
  // The function itself returns 1 here, yet call_udf gives 0: the result says that the call was
  // made and does not pass the function's value on.
  EXPECT_EQ(sys::call_udf(0), 0);
  EXPECT_EQ(g_udf_calls, 1);
  struct Case {
    int n;
    const char* alert;
  };
  // An alert in a message box, never the fatal screen: the program goes on.
  for (Case c : {Case{1, "Undefined UDF was called, pelik"}, Case{2, "Not a valid UDF, pelik"},
                 Case{-1, "Not a valid UDF, pelik"}}) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(sys::call_udf(c.n), -1);
    EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), c.alert);
    EXPECT_EQ(sys::system_state().fatal.nesting, 0);
  }
  // Still 1 from the first call, so none of the refused numbers fell through to entry 0.
  EXPECT_EQ(g_udf_calls, 1);
}

TEST_F(Desktop, ScreenScrollsUpOneLine) {
  platform::screen_fill(scr(), 0, 1, 0x1E, 'b', 80);
  // The bottom row is filled too, to show both halves of the scroll: its text moves up one row,
  // and a blank row with attribute 07h takes its place instead of a second copy.
  platform::screen_fill(scr(), 0, ws().screen_rows - 1, 0x2F, 'z', 80);
  sys::scroll_screen_up_one_line();
  EXPECT_EQ(platform::screen_char_at(scr(), 5, 0), 'b');
  EXPECT_EQ(platform::screen_attr_at(scr(), 5, 0), 0x1E);
  EXPECT_EQ(platform::screen_char_at(scr(), 5, ws().screen_rows - 2), 'z');
  EXPECT_EQ(platform::screen_char_at(scr(), 5, ws().screen_rows - 1), ' ');
  EXPECT_EQ(platform::screen_attr_at(scr(), 5, ws().screen_rows - 1), 0x07);
  EXPECT_EQ(scr().cursor_row, ws().screen_rows - 2);
}

TEST(TrappableActions, Bounds) {
  struct Case {
    int code, trappable;
  };
  // Codes 508 to 545 are trappable, both ends included; the cases sit on either side of both
  // limits.
  for (Case c : {Case{507, 0}, Case{508, 1}, Case{545, 1}, Case{546, 0}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(sys::trappable_action(c.code), c.trappable);
  }
}

}  // namespace
