// tests/system/message_box_windows_test.cpp: the message box as a window of
// the kernel: its text on the screen where the layout puts it, the area
// given back when it closes, and the corner notice over the windows.
#include <gtest/gtest.h>

#include <string>

#include "system/message_box.h"
#include "tests/system/window_draw_fixture.h"

namespace {

using namespace draw_test;
using BoxWindows = draw_test::Drawing;

// Reads n cells of one row from the emulated screen, so the tests compare what was really drawn
// and not what the layout planned. The range must stay within the row.
std::string screen_text(int col, int row, int n) {
  std::string s;
  for (int c = col; c < col + n; ++c) s += char(platform::screen_char_at(scr(), c, row));
  return s;
}

TEST_F(BoxWindows, OneLineBoxIsAWindowWhereTheLayoutPutsIt) {
  // The dump is compared again after the box closes, which proves that the covered characters came
  // back. It holds text only, so colours are not part of that check.
  const std::string before = platform::screen_dump_text(scr());
  const int slot = sys::show_message("Record not found");
  ASSERT_GE(slot, 0);
  ASSERT_NE(sys::window_descriptor(slot), nullptr);
  EXPECT_EQ(sys::window_descriptor(slot)->kind, sys::kKindMessageBox);
  const sys::BoxLayout& box = sys::system_state().box.last_box;
  const std::string shown = screen_text(box.column, box.row, box.width);
  EXPECT_NE(shown.find("Record not found"), std::string::npos);
  EXPECT_EQ(platform::screen_attr_at(scr(), box.column, box.row), ws().message_colour);
  sys::clear_message();
  EXPECT_EQ(sys::window_descriptor(slot), nullptr);
  EXPECT_EQ(platform::screen_dump_text(scr()), before);
}

TEST_F(BoxWindows, LongTextsWrapIntoRowsOfTheWideBox) {
  const std::string text(150, 'w');
  const int slot = sys::show_alert(text);
  ASSERT_GE(slot, 0);
  const sys::BoxLayout& box = sys::system_state().box.last_box;
  ASSERT_GE(box.lines.size(), 2u);
  // 150 characters wrap into lines of 70, 70 and 10, and the window takes the layout's full width
  // of 72 with one row a line.
  EXPECT_EQ(sys::window_descriptor(slot)->a.width, 72);
  EXPECT_EQ(sys::window_descriptor(slot)->a.height, int(box.lines.size()));
  // The second line is checked one row below the box's first. Only the start of the row is
  // compared, as the line may be shorter than the box.
  EXPECT_EQ(screen_text(box.column, box.row + 1, 72).substr(0, box.lines[1].size()), box.lines[1]);
}

TEST_F(BoxWindows, CornerNoticeWritesOverTheWindowsWithAShadow) {
  sys::show_corner_notice("Saving");
  const int row = ws().screen_rows - 3;
  const int end = ws().screen_cols - 3;
  // The notice is the text with a blank on either side, 6 + 2 = 8 cells, and its last cell is at
  // end; it therefore starts at end - 7.
  EXPECT_EQ(screen_text(end - 7, row, 8), " Saving ");
  EXPECT_EQ(platform::screen_attr_at(scr(), end - 7, row), ws().message_colour);
  EXPECT_EQ(platform::screen_attr_at(scr(), end, row), ws().message_colour);
  EXPECT_NE(platform::screen_attr_at(scr(), end + 1, row), ws().message_colour);
  EXPECT_EQ(platform::screen_attr_at(scr(), end - 5, row + 1), 0x08);  // the shadow starts two to the right
  EXPECT_EQ(platform::screen_attr_at(scr(), ws().screen_cols - 1, row + 1), 0x08);
  EXPECT_EQ(sys::system_state().box.last_corner_notice, "Saving");
}

// The setup is done step by step instead of through the Drawing fixture, because the alert has to
// fall between window_draw_init and window_startup_windows.
TEST(BoxWindowsEarly, AMessageBeforeTheFixedWindowsIsKeptAndClosingItTouchesNoWindow) {
  platform::platform_reset_for_tests();
  sys::system_reset_for_tests();
  platform::platform_state().console_quiet = true;
  ASSERT_EQ(sys::display_driver_load(), 0);
  ASSERT_TRUE(sys::window_tables_init(20).ok());
  sys::window_draw_init();  // the box now draws through windows, but none exist yet
  EXPECT_EQ(sys::show_alert("Too early"), sys::kHeadlessBoxSlot);
  EXPECT_NE(sys::system_state().box.last_box.lines.at(0).find("Too early"), std::string::npos);
  sys::window_startup_windows();
  // This window takes the very slot number that the early alert returned. If closing the message
  // went by that number alone, it would destroy this window.
  int16_t w = sys::create_window_in_slot(sys::kHeadlessBoxSlot, 2, 2, 30, 6, 0, 0, 'Q', 0, "T", "", true, false,
                                         true, true, true);
  ASSERT_EQ(w, sys::kHeadlessBoxSlot);
  sys::close_message_window();  // the early box was no window: slot 9's window stays
  EXPECT_NE(sys::window_descriptor(w), nullptr);
}

TEST_F(BoxWindows, CornerNoticeIsCutToSeventySixCharacters) {
  struct Case {
    size_t length, shown;
  };
  for (Case c : {Case{75, 75}, Case{76, 76}, Case{77, 76}, Case{120, 76}}) {
    SCOPED_TRACE(c.length);
    std::string text;
    // The letters run through the alphabet so that a text shifted or cut at the wrong end does not
    // compare equal.
    for (size_t i = 0; i < c.length; ++i) text += char('a' + i % 26);
    sys::show_corner_notice(text);
    EXPECT_EQ(sys::system_state().box.last_corner_notice, text.substr(0, c.shown));
    const int row = ws().screen_rows - 3;
    const int end = ws().screen_cols - 3;
    // The shown text and its two blanks end at end. On 80 columns end is 77, so 76 characters
    // start at 77 - 76 - 1 = 0, and one more would not fit.
    const int start = end - int(c.shown) - 1;
    EXPECT_GE(start, 0);
    EXPECT_EQ(screen_text(start, row, int(c.shown) + 2), " " + text.substr(0, c.shown) + " ");
  }
}

}  // namespace
