// tests/views/table_view_layout_test.cpp: table views laid out again by the
// window kernel through the desktop's wiring: a window maximised, resized
// by tiling or shrunk redraws its table view at the new size, and the focus
// cursor of the current view's window lands on the current field.
#include <gtest/gtest.h>

#include <string>

#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_cursor.h"
#include "system/window_geometry.h"
#include "system/window_order.h"
#include "system/window_write.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/views/table_view_support.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace {

using views_test::TableViewDesk;
using views_test::inner_row;
using views_test::make_table;

views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }

class TableViewLayout : public TableViewDesk {
 protected:
  // A table of `n` records whose one field holds "R<i>", shown as the current image.
  int add_numbered(const std::string& name, int n) {
    (void)storage::release_table(make_table(db(name), {{{1, 6, "Code"}}, 0}, n, [](int i, uint8_t* r) {
      const std::string code = "R" + std::to_string(i + 1);
      std::copy(code.begin(), code.end(), r);
    }));
    EXPECT_EQ(views::add_table_image(db(name)), views::kAddDone);
    return views::views_state().image_count - 1;
  }
  const sys::WindowDescriptor& desc(int i) { return *sys::window_descriptor(image(i).window); }
  // The record row `row` of image i shows record `rec` (its number and its code).
  void expect_row_shows(int i, int row, int rec) {
    const std::string text = inner_row(image(i).window, row);
    EXPECT_NE(text.find(" " + std::to_string(rec) + " "), std::string::npos) << "row " << row << ": " << text;
    EXPECT_NE(text.find("R" + std::to_string(rec) + " "), std::string::npos) << "row " << row << ": " << text;
  }
};

TEST_F(TableViewLayout, AMaximisedWindowRedrawsItsTableViewAtTheNewSize) {
  const int i = add_numbered("MANY.DB", 60);
  image(i).current_record = 3;
  sys::resize_window_for_tiling(image(i).window, desc(i).a.width - 20, desc(i).a.height - 10);
  const int small_rows = image(i).rows_shown, small_width = image(i).width;
  ASSERT_EQ(small_rows, desc(i).inner_height);
  ASSERT_EQ(small_width, desc(i).inner_width);
  sys::maximize_window(image(i).window);
  const sys::WindowDescriptor& d = desc(i);
  ASSERT_GT(d.inner_height, small_rows);
  ASSERT_GT(d.inner_width, small_width);
  EXPECT_EQ(image(i).rows_shown, d.inner_height);
  EXPECT_EQ(image(i).width, d.inner_width);
  EXPECT_NE(inner_row(image(i).window, 0).find("Code"), std::string::npos);
  // Rows the small window did not show are drawn now, down to the bottom.
  expect_row_shows(i, small_rows, small_rows);
  expect_row_shows(i, d.inner_height - 1, d.inner_height - 1);
  // The current image places its output cursor and shows its position.
  EXPECT_NE(h_.find_text("3 of 60").row, -1);
  EXPECT_EQ(image(i).cursor_row, 3);
  EXPECT_EQ(storage::open_table_entry(image(i).table_slot)->record_number, 3);
}

TEST_F(TableViewLayout, AShrunkWindowTakesItsSizeAndAGrownOneDrawsItsNewRows) {
  const int i = add_numbered("MANY.DB", 60);
  const int full_rows = image(i).rows_shown;
  const int width = desc(i).a.width;
  sys::resize_window_for_tiling(image(i).window, width, desc(i).a.height - 7);
  EXPECT_EQ(image(i).rows_shown, full_rows - 7);
  EXPECT_EQ(image(i).rows_shown, desc(i).inner_height);
  expect_row_shows(i, image(i).rows_shown - 1, image(i).rows_shown - 1);
  // Taller again, same width: the grown rows show the records that follow
  // the old bottom row, the rows already shown are not drawn again (the mark
  // put on the first stays), and the position stays shown.
  const int old_rows = image(i).rows_shown;
  sys::select_output_window(image(i).window);
  sys::output_put_char(1, 1, 0x07, '@');
  ASSERT_EQ(inner_row(image(i).window, 1)[1], '@');
  sys::resize_window_for_tiling(image(i).window, width, desc(i).a.height + 5);
  ASSERT_EQ(desc(i).inner_height, full_rows - 2);
  EXPECT_EQ(image(i).rows_shown, full_rows - 2);
  EXPECT_EQ(inner_row(image(i).window, 1)[1], '@');
  for (int row = old_rows; row < image(i).rows_shown; ++row) expect_row_shows(i, row, row);
  EXPECT_NE(h_.find_text("1 of 60").row, -1);
}

TEST_F(TableViewLayout, TheFocusCursorLandsOnTheCurrentFieldOfTheCurrentView) {
  const int first = add_numbered("FIRST.DB", 10);
  const int second = add_numbered("SECOND.DB", 10);
  ASSERT_EQ(views::views_state().current_image_index, second);
  const int16_t slot = image(second).window;
  ASSERT_EQ(sys::top_window(), slot);
  sys::set_focus(slot);
  ASSERT_EQ(views::set_current_column(second, 1), 0);
  image(second).current_record = 4;
  views::update_current_view();
  ASSERT_EQ(image(second).cursor_row, 4);
  ASSERT_GT(image(second).cursor_col, 0);
  sys::WindowDescriptor* d = sys::window_descriptor(slot);
  d->focus_cursor_col = d->focus_cursor_row = 9;
  sys::reset_focus_cursor_position();
  EXPECT_EQ(d->focus_cursor_col, image(second).cursor_col);
  EXPECT_EQ(d->focus_cursor_row, image(second).cursor_row);
  // The top data window no longer shows the current image: its focus cursor
  // stays at the origin, not at another view's field.
  views::views_state().current_image_index = int16_t(first);
  image(first).cursor_col = 7, image(first).cursor_row = 2;
  d->focus_cursor_col = d->focus_cursor_row = 9;
  sys::reset_focus_cursor_position();
  EXPECT_EQ(d->focus_cursor_col, 0);
  EXPECT_EQ(d->focus_cursor_row, 0);
}

}  // namespace
