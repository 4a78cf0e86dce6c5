// tests/app/mouse_terminal_test.cpp: the mouse in a table view in a real
// terminal (a tmux pane), with the reports a terminal sends in their SGR
// form: a click makes a record current, the down arrow and the dragged thumb
// scroll, the close box closes. The places are read off the pane as the user
// sees them. Skipped where tmux is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/demo_tables.h"
#include "tests/app/demo_terminal.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

// The pane's rows, each as its characters (UTF-8 sequences), so that a
// character's place is its column.
std::vector<std::vector<std::string>> cells_of(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> row;
    for (size_t i = 0; i < line.size();) {
      size_t n = 1;
      const auto lead = static_cast<unsigned char>(line[i]);
      if (lead >= 0xF0) n = 4;
      else if (lead >= 0xE0) n = 3;
      else if (lead >= 0xC0) n = 2;
      row.push_back(line.substr(i, n));
      i += n;
    }
    rows.push_back(row);
  }
  return rows;
}

struct Place {
  int col = -1, row = -1;
};

// The scroll bar's column is the one of the up arrow under the window's
// top line; the arrows and the thumb are found on it.
struct StockWindow {
  Place close_box, up, down, thumb;
};
StockWindow read_window(const test_support::TmuxPane& pane) {
  const auto rows = cells_of(pane.text());
  StockWindow w;
  for (int c = 0; rows.size() > 1 && c < int(rows[1].size()); ++c)
    if (rows[1][size_t(c)] == "\xE2\x96\xA0") {  // the mark inside the close box
      w.close_box = {c, 1};
      break;
    }
  int bar = -1;
  for (int c = rows.size() > 2 ? int(rows[2].size()) - 1 : -1; c >= 0; --c)
    if (rows[2][size_t(c)] == "\xE2\x86\x91") {  // up arrow
      bar = c;
      break;
    }
  if (bar < 0) return w;
  w.up = {bar, 2};
  for (int r = 3; r < int(rows.size()); ++r) {
    if (bar >= int(rows[size_t(r)].size())) continue;
    const std::string& ch = rows[size_t(r)][size_t(bar)];
    if (ch == "\xE2\x96\xA0" && w.thumb.row < 0) w.thumb = {bar, r};
    if (ch == "\xE2\x86\x93") w.down = {bar, r};  // down arrow
  }
  return w;
}

void click(const test_support::TmuxPane& pane, Place at) {
  pane.send_sgr_mouse(0, at.col, at.row, true);
  pane.send_sgr_mouse(0, at.col, at.row, false);
}

TEST(MouseTerminal, ClicksAndTheScrollBarWorkOnATableLongerThanItsWindow) {
  if (const std::string why = test_support::tmux_missing(); !why.empty()) GTEST_SKIP() << why;
  test_support::TempDir dir;
  test_support::TmuxPane pane;
  ASSERT_NO_FATAL_FAILURE(app_test::start_on_the_desktop(dir, pane, app::write_demo_directory));
  pane.send("F10 Enter");
  ASSERT_TRUE(pane.wait_for("Table:")) << pane.text();
  pane.send("S T O C K Enter");
  ASSERT_TRUE(pane.wait_for("1 of 300")) << pane.text();
  // The terminal was asked for SGR reports and for moves while a button is held.
  EXPECT_EQ(pane.pane_format("#{mouse_sgr_flag}"), "1");
  EXPECT_EQ(pane.pane_format("#{mouse_button_flag}"), "1");

  // The fifth record: the heading is on row 2, the first record on row 3.
  click(pane, {10, 7});
  ASSERT_TRUE(pane.wait_for("5 of 300")) << pane.text();

  const StockWindow w = read_window(pane);
  ASSERT_GE(w.down.row, 0) << pane.text();
  ASSERT_GE(w.thumb.row, 0) << pane.text();
  ASSERT_GE(w.close_box.col, 0) << pane.text();
  click(pane, w.down);
  ASSERT_TRUE(pane.wait_for("6 of 300")) << pane.text();

  // The thumb pressed, moved (a move report with the button held) to the
  // bar's last cell above the down arrow, and let go there.
  pane.send_sgr_mouse(0, w.thumb.col, w.thumb.row, true);
  pane.send_sgr_mouse(32, w.down.col, w.down.row - 1, true);
  pane.send_sgr_mouse(0, w.down.col, w.down.row - 1, false);
  ASSERT_TRUE(pane.wait_for("300 of 300")) << pane.text();

  click(pane, w.close_box);
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = pane.text().find("of 300") == std::string::npos;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(gone) << pane.text();
}

}  // namespace
