// tests/system/message_box_test.cpp: box geometry and wrapping, the pending
// one-line message and the drawing path's swap point.
#include <gtest/gtest.h>

#include <string>

#include "system/message_box.h"
#include "system/messages.h"
#include "system/system_state.h"
#include "tests/system/system_fixture.h"

namespace {

// The width is that of the whole box, two more than the longest line it can hold, while the height
// is just the number of lines.
struct GeometryCase {
  const char* name;
  std::string text;
  int width;
  std::vector<std::string> lines;
};

// These strings must stay above kGeometry: objects of one file are initialized in the order of
// their definitions, and the table copies them.
const std::string k100(100, 'x');
const std::string k70(70, 'y');

// "Saved" gives 5 + 2 = 7 columns, and a line holds up to 70 characters in a box of 72. The cut to
// 255 leaves 70 + 70 + 70 + 45. The last case is 254 characters long, so its fifth word is lost to
// the limit of four lines and not to that cut.
const GeometryCase kGeometry[] = {
    {"short text", "Saved", 7, {"Saved"}},
    {"70 characters fit one line", k70, 72, {k70}},
    {"71 characters take the widest box", k70 + "z", 72, {k70, "z"}},
    {"100 characters: two lines, long word cut", k100, 72, {std::string(70, 'x'), std::string(30, 'x')}},
    {"break after a blank",
     std::string(60, 'a') + " " + std::string(20, 'b'), 72, {std::string(60, 'a') + " ", std::string(20, 'b')}},
    {"break after a comma",
     std::string(65, 'a') + "," + std::string(10, 'b'), 72, {std::string(65, 'a') + ",", std::string(10, 'b')}},
    {"cut to 255 before wrapping", std::string(300, 'q'), 72,
     {std::string(70, 'q'), std::string(70, 'q'), std::string(70, 'q'), std::string(45, 'q')}},
    {"at most four lines", std::string(60, 'w') + " " + std::string(60, 'w') + " " + std::string(60, 'w') + " " +
                               std::string(60, 'w') + " " + std::string(10, 'w'),
     72,
     {std::string(60, 'w') + " ", std::string(60, 'w') + " ", std::string(60, 'w') + " ", std::string(60, 'w') + " "}},
};

TEST(MessageBoxLayout, WidthWrapAndPlace) {
  for (const auto& c : kGeometry) {
    SCOPED_TRACE(c.name);
    sys::BoxLayout b = sys::message_box_layout(c.text, sys::kBoxAlert, 80, 25);
    EXPECT_EQ(b.width, c.width);
    EXPECT_EQ(b.lines, c.lines);
    EXPECT_EQ(b.height, int(c.lines.size()));
    // Two columns and two rows stay free beyond the box: "Saved" starts at column 80 - 7 - 2 = 71
    // and row 25 - 1 - 2 = 22.
    EXPECT_EQ(b.column, 80 - c.width - 2);
    EXPECT_EQ(b.row, 25 - int(c.lines.size()) - 2);
  }
}

TEST(MessageBoxLayout, HundredCharactersSitNearTheBottomRight) {
  for (int cols : {80, 132}) {
    for (int rows : {25, 50}) {
      sys::BoxLayout b = sys::message_box_layout(k100, sys::kBoxOneLine, cols, rows);
      // The 74 is the widest box of 72 plus the two free columns; the 4 below is two lines plus
      // two free rows.
      EXPECT_EQ(b.column, cols - 74);
      EXPECT_EQ(b.row, rows - 4);
    }
  }
}

class MessageBox : public test_support::SystemTest {};

TEST_F(MessageBox, EmptyTextGivesNoBox) {
  EXPECT_EQ(sys::show_message_box("", sys::kBoxAlert), -1);
  EXPECT_EQ(sys::system_state().box.boxes_opened, 0);
  EXPECT_EQ(sys::message_box_window(), 0);
}

TEST_F(MessageBox, NewBoxReplacesTheOpenOne) {
  int slot = sys::show_alert("first");
  EXPECT_EQ(slot, sys::kHeadlessBoxSlot);
  EXPECT_EQ(sys::message_box_window(), slot);
  sys::show_message("second");
  // Both openings are counted, though only the second box is still open.
  EXPECT_EQ(sys::system_state().box.boxes_opened, 2);
  EXPECT_EQ(sys::system_state().box.box_style, sys::kBoxOneLine);
  sys::close_transient_message_box();
  EXPECT_EQ(sys::message_box_window(), 0);
}

TEST_F(MessageBox, TransientCloseLeavesAlerts) {
  sys::show_alert("stays");
  sys::close_transient_message_box();
  EXPECT_EQ(sys::message_box_window(), sys::kHeadlessBoxSlot);
}

int g_closed = 0;
// These stand in for the window operations: -1 reports that no window could be opened, and a
// canvas state of 0 means the canvas covers the screen.
int no_window(const sys::BoxLayout&) { return -1; }
void count_close(int) { ++g_closed; }
int canvas_covering() { return 0; }

TEST_F(MessageBox, FailedWindowGoesToTheCornerNotice) {
  sys::system_state().box.ops.open_box = no_window;
  EXPECT_EQ(sys::show_alert("no room"), -1);
  EXPECT_EQ(sys::system_state().box.last_corner_notice, "no room");
}

TEST_F(MessageBox, PendingMessageIsKeptCutAndCleared) {
  sys::system_state().box.ops.close_box = count_close;
  g_closed = 0;
  // The 300 characters are cut to 255 for the pending text, which wraps into four lines of 70, 70,
  // 70 and 45.
  sys::show_message(std::string(300, 'p'));
  EXPECT_EQ(sys::system_state().messages.pending_message.size(), 255u);
  EXPECT_EQ(sys::system_state().box.last_box.lines.size(), 4u);
  sys::clear_message();
  EXPECT_EQ(g_closed, 1);
  EXPECT_EQ(sys::system_state().messages.pending_message, "");
}

TEST_F(MessageBox, CoveredCanvasOnlyKeepsTheText) {
  sys::system_state().box.ops.canvas_state = canvas_covering;
  // The -1 here does not mean the message was lost: it stays pending without a box.
  EXPECT_EQ(sys::show_message("kept"), -1);
  EXPECT_EQ(sys::system_state().messages.pending_message, "kept");
  EXPECT_EQ(sys::system_state().box.boxes_opened, 0);
  sys::clear_message();  // nothing on screen to close
  EXPECT_EQ(sys::system_state().messages.pending_message, "");
}

}  // namespace
