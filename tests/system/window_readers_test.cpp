// tests/system/window_readers_test.cpp: the small readers by slot, the
// defaults of a new script window, validity tests and the desktop window
// under a screen cell.
#include <gtest/gtest.h>

#include "system/window_kinds.h"
#include "system/window_order.h"
#include "system/window_readers.h"
#include "tests/system/window_draw_fixture.h"

namespace {

using namespace draw_test;
using Readers = draw_test::Drawing;

TEST_F(Readers, ReadersOfARealWindowAndOfAPlaceholder) {
  int16_t framed = make_window('Q', 4, 3, 60, 12, true);
  int16_t plain = make_window('V', 10, 12, 50, 8, false);
  // The scroll and cursor values are set only on the framed window, and all differ, so a reader
  // that returned the wrong field would be noticed.
  desc(framed).scroll_col = 3;
  desc(framed).scroll_row = 5;
  desc(framed).out_cursor_col = 7;
  // A placeholder has a slot but no real window behind it. Its place readers answer 0, and its
  // size comes from the defaults of the table kind.
  int16_t placeholder = sys::open_image_window("P", false);
  struct Case {
    const char* what;
    int (*reader)(int);
    int framed, plain, placeholder;
  };
  // A frame takes one cell on each side. The framed window at 4, 3 thus begins inside at 5, 4, and
  // its 60 by 12 cells leave 58 by 10. The scroll readers add the same cell, so 3 becomes 4 and 5
  // becomes 6, while the plain window gets no shift.
  const Case cases[] = {
      {"origin col", sys::window_origin_col, 4, 10, 0},
      {"origin row", sys::window_origin_row, 3, 12, 0},
      {"inner col", sys::window_inner_col, 5, 10, 0},
      {"inner row", sys::window_inner_row, 4, 12, 0},
      {"scroll col", sys::window_scroll_col_screen, 4, 0, 0},
      {"scroll row", sys::window_scroll_row_screen, 6, 0, 0},
      {"cursor col", sys::window_output_cursor_col, 7, 0, 0},
      {"framed", sys::window_is_framed, 1, 0, 0},
      {"not real", sys::window_not_real, 0, 0, 1},
      {"inner width", sys::window_inner_width, 58, 50, ws().kinds['Q' & 15].b[sys::kKbDefaultWidth] - 2},
      {"inner height", sys::window_inner_height, 10, 8, ws().kinds['Q' & 15].b[sys::kKbDefaultHeight] - 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.reader(framed), c.framed);
    EXPECT_EQ(c.reader(plain), c.plain);
    EXPECT_EQ(c.reader(placeholder), c.placeholder);
  }
  // The same colour entry serves two purposes: a framed window uses colours[1] for its frame and
  // the default attribute for its inside, while an unframed one fills its inside with colours[1].
  EXPECT_EQ(sys::window_fill_attr(framed), ws().default_attr);
  EXPECT_EQ(sys::window_fill_attr(plain), desc(plain).colours[1]);
  EXPECT_EQ(sys::window_frame_attr(framed), desc(framed).colours[1]);
  EXPECT_EQ(sys::window_frame_attr(0), sys::system_state().cnf.config_record[18 + 48]);
}

TEST_F(Readers, ScriptWindowDefaultsKeepFloating) {
  for (uint8_t floating : {0, 1}) {
    SCOPED_TRACE(int(floating));
    sys::WindowAttributes a;
    a.floating = floating;
    // A value other than the default is put in first, so the 0 read later shows that the field was
    // really overwritten while floating was kept.
    a.margin = 9;
    sys::default_window_attributes(&a);
    EXPECT_EQ(a.floating, floating);
    EXPECT_EQ(a.margin, 0);
    // Eight on/off attributes are added up, so a sum of 8 means that each of them is set.
    EXPECT_EQ(a.canclose + a.canmaximize + a.canmove + a.canresize + a.canvas + a.echo + a.hasframe + a.hasshadow, 8);
    // A floating window may use two more rows than a fixed one: a screen of 25 rows gives a canvas
    // of 23 rows when floating and 21 otherwise.
    EXPECT_EQ(a.canvasheight, ws().screen_rows - (floating ? 2 : 4));
    EXPECT_EQ(a.canvaswidth, ws().screen_cols - 2);
    EXPECT_EQ(a.origincol, -1);
    EXPECT_EQ(a.height, ws().kinds['U' & 15].b[sys::kKbDefaultHeight]);
    EXPECT_EQ(a.style, ws().default_attr);
  }
}

TEST_F(Readers, ValidityByKindAndPlace) {
  int16_t table = make_window('Q', 4, 3, 30, 8);
  int16_t editor = sys::create_editor_window("E");
  int16_t placeholder = sys::open_image_window("P", false);
  struct Case {
    const char* what;
    int slot, desktop_kind, selectable, switchable;
  };
  // The three tests grow stricter from left to right. The editor passes the first two but is not
  // switchable, the placeholder fails even the first, and a slot outside the table answers 0 to
  // all of them.
  const Case cases[] = {{"table", table, 1, 1, 1},      {"editor", editor, 1, 1, 0},
                        {"placeholder", placeholder, 0, 0, 0}, {"menu bar", 3, 0, 0, 0},
                        {"background", 0, 0, 0, 0},     {"outside", 9999, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sys::is_desktop_kind(c.slot), c.desktop_kind);
    EXPECT_EQ(sys::is_selectable_window(c.slot), c.selectable);
    EXPECT_EQ(sys::is_switchable_window(c.slot), c.switchable);
  }
}

TEST_F(Readers, DesktopWindowUnderACell) {
  // The window covers columns 4 to 33 and rows 3 to 10, so the first cell tested lies inside it
  // and the second on the bare background, where the answer is 0.
  int16_t table = make_window('Q', 4, 3, 30, 8);
  sys::raise_window(table, false);
  EXPECT_EQ(sys::desktop_window_at(10, 5), table);
  EXPECT_EQ(sys::desktop_window_at(70, 20), 0);
  EXPECT_EQ(sys::desktop_window_at(0, 0), 0);  // the menu bar is no desktop window
}

}  // namespace
