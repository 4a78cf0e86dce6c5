// tests/editor/text_view_test.cpp: a session's text drawn on the headless
// screen (scrolled views, the block, a preview's form feed, tabs under a
// horizontal scroll), the cursor's place and shape, and the view saving of
// Scroll Lock and the scroll bars.
#include <gtest/gtest.h>

#include <string>

#include "editor/text_view.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "tests/editor/editor_fixture.h"

namespace {

using namespace editor;
using editor_test::EditorTest;

class TextView : public EditorTest {
 protected:
  static std::string numbered_lines(int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += "line" + std::to_string(i) + "\n";
    return t;
  }
  static int32_t line_pos(int i) {  // where "line<i>" starts, for i < 10
    return 6 * i;
  }
  void move_cursor_to(int32_t pos) {
    s().cursor_pos = pos;
    editor_after_change(pos, 0, 0, s().height - 1, false);
  }
  static std::string padded(const std::string& t, int w) { return t + std::string(size_t(w) - t.size(), ' '); }
};

TEST_F(TextView, RowsFollowTheCursorDownAndBackUp) {
  open_window(12, 4);
  set_text(numbered_lines(10));
  for (int r = 0; r < 4; ++r) EXPECT_EQ(window_row(r), padded("line" + std::to_string(r), 12));
  move_cursor_to(line_pos(6) + 2);
  EXPECT_EQ(s().top_line, 3);
  EXPECT_EQ(s().cursor_row, 3);
  EXPECT_EQ(s().cursor_col, 2);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(window_row(r), padded("line" + std::to_string(r + 3), 12));
  move_cursor_to(line_pos(1));
  EXPECT_EQ(s().top_line, 1);
  EXPECT_EQ(s().cursor_row, 0);
  EXPECT_EQ(window_row(0), padded("line1", 12));
  EXPECT_EQ(s().line_count, 10);
  // Past the last line the rows are blank in the text attribute.
  set_text("one\n");
  EXPECT_EQ(window_row(0), padded("one", 12));
  EXPECT_EQ(window_row(1), padded("", 12));
  EXPECT_EQ(window_attr(5, 1), editor_palette_attribute(8));
}

TEST_F(TextView, TheBlockIsDrawnInItsAttribute) {
  open_window(12, 3);
  set_text("abcdefgh\nijk\n");
  const uint8_t text = editor_palette_attribute(8), block = editor_palette_attribute(7);
  ASSERT_NE(text, block);
  struct Case { int32_t anchor, length; std::string row0, row1; };  // 'B' block, '.' text
  const Case cases[] = {
      {2, 3, "..BBB.......", "............"},
      {5, -3, "..BBB.......", "............"},
      {6, 5, "......BBBBBB", "BB.........."},  // the line's end inside the block: the rest of the row too
      {0, 0, "............", "............"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.anchor) + " " + std::to_string(c.length));
    s().block_anchor = c.anchor, s().block_length = c.length;
    editor_redraw_text();
    std::string row0, row1;
    for (int col = 0; col < 12; ++col) {
      row0 += window_attr(col, 0) == block ? 'B' : window_attr(col, 0) == text ? '.' : '?';
      row1 += window_attr(col, 1) == block ? 'B' : window_attr(col, 1) == text ? '.' : '?';
    }
    EXPECT_EQ(row0, c.row0);
    EXPECT_EQ(row1, c.row1);
  }
  EXPECT_EQ(window_row(0), padded("abcdefgh", 12));
}

TEST_F(TextView, APreviewDrawsAFormFeedAsADoubleLineRow) {
  open_window(10, 4);
  set_text("ab\n\fcd\n");
  EXPECT_EQ(window_row(1), padded("\f", 10));  // not a preview: the byte itself
  s().flags |= uint32_t(kKindPreview) << kEdKindShift;
  editor_redraw_text();
  EXPECT_EQ(window_row(0), padded("ab", 10));
  EXPECT_EQ(window_row(1), std::string(10, char(0xCD)));
  EXPECT_EQ(window_attr(3, 1), uint8_t((editor_palette_attribute(8) & 0xF0) | 0x01));
  EXPECT_EQ(window_row(2), padded("cd", 10));
  EXPECT_EQ(window_row(3), padded("", 10));
}

TEST_F(TextView, TabsAndAHorizontalScroll) {
  open_window(6, 2);
  session_set_tab_interval(s(), 4);
  set_text("a\tbcdefghij\n");
  EXPECT_EQ(window_row(0), "a   bc");
  s().cursor_pos = 9;  // column 11
  editor_after_change(9, 0, 0, s().height - 1, false);
  EXPECT_EQ(s().left_col, 6);
  EXPECT_EQ(s().cursor_col, 5);
  EXPECT_EQ(window_row(0), "defghi");
  s().left_col = 2;  // the tab straddles the left edge: its visible part is blank
  editor_redraw_text();
  EXPECT_EQ(window_row(0), "  bcde");
}

TEST_F(TextView, TheCursorShapeFollowsInsertAndOverwrite) {
  open_window(10, 3);
  set_text("abc\n");
  s().cursor_pos = 2;
  editor_after_change(2, 0, 0, s().height - 1, false);
  struct Case { bool insert; int start, end; };
  const Case cases[] = {{true, 6, 7}, {false, 0, 7}, {true, 6, 7}};
  for (const Case& c : cases) {
    s().flags = c.insert ? (s().flags | kEdInsert) : (s().flags & ~kEdInsert);
    editor_set_cursor_shape();
    editor_place_cursor();
    EXPECT_EQ(platform::screen().cursor_start, c.start) << c.insert;
    EXPECT_EQ(platform::screen().cursor_end, c.end) << c.insert;
  }
  EXPECT_TRUE(h_.cursor().visible);
  EXPECT_EQ(h_.cursor().col, origin_col_ + 2);
  EXPECT_EQ(h_.cursor().row, origin_row_);
  s().flags |= uint32_t(kKindPreview) << kEdKindShift;  // a preview shows no cursor
  editor_place_cursor();
  EXPECT_FALSE(h_.cursor().visible);
}

TEST_F(TextView, ScrollLockSavesTheViewAndItsReleaseBringsItBack) {
  open_window(12, 4);
  set_text(numbered_lines(20));
  s().cursor_pos = line_pos(2);
  editor_after_change(s().cursor_pos, 0, 0, s().height - 1, false);
  h_.script("s:0010");  // Scroll Lock on, as a terminal cannot send it
  platform::keyboard_poll();
  ASSERT_TRUE(platform::keyboard_shift_flags() & platform::kShiftScrollLock);
  editor_view_before_key();
  EXPECT_TRUE(s().flags & kEdViewSavedLock);
  EXPECT_EQ(s().saved_top_pos, 0);
  EXPECT_EQ(s().saved_cursor_row, 2);
  // The movement keys scroll the view away and leave the cursor.
  s().top_pos = line_pos(9), s().top_line = 9, s().cursor_row = -7;
  editor_redraw_text();
  editor_view_before_key();  // still on: nothing saved again
  EXPECT_EQ(s().saved_top_pos, 0);
  h_.script("s:0000");
  platform::keyboard_poll();
  editor_view_before_key();
  EXPECT_FALSE(s().flags & (kEdViewSavedLock | kEdViewSavedBar));
  EXPECT_EQ(s().top_pos, 0);
  EXPECT_EQ(s().cursor_row, 2);
  EXPECT_EQ(window_row(0), padded("line0", 12));
}

TEST_F(TextView, ACursorLineOutsideTheSavedViewComesToTheMiddleRow) {
  open_window(12, 6);
  set_text(numbered_lines(40));
  // A scroll-bar scroll saves the view; the cursor's line lay outside it.
  s().cursor_pos = 6 * 10 + 7 * 2;  // "line12"
  editor_after_change(s().cursor_pos, 0, 0, s().height - 1, false);
  ASSERT_EQ(s().top_line, 7);
  s().top_pos = 0, s().top_line = 0, s().cursor_row = 12;
  editor_view_save_for_scroll_bar();
  EXPECT_TRUE(s().flags & kEdViewSavedBar);
  s().top_pos = line_pos(1), s().top_line = 1, s().cursor_row = 11;
  editor_view_before_key();
  EXPECT_FALSE(s().flags & kEdViewSavedBar);
  EXPECT_EQ(s().cursor_row, 3);
  EXPECT_EQ(s().top_line, 9);
  EXPECT_EQ(window_row(3), padded("line12", 12));
  // A preview never saves.
  s().flags |= uint32_t(kKindPreview) << kEdKindShift;
  editor_view_save_for_scroll_bar();
  EXPECT_FALSE(s().flags & kEdViewSavedBar);
}

}  // namespace
