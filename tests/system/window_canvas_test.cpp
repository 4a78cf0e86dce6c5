// tests/system/window_canvas_test.cpp: the lazily applied canvas state,
// raising the canvas without a visible change, script views over larger
// canvases and their scroll keys, area writes, and echo off and on.
#include <gtest/gtest.h>

#include "system/message_box.h"
#include "system/screen_compose.h"
#include "system/window_canvas.h"
#include "system/window_cursor.h"
#include "system/window_geometry.h"
#include "system/window_write.h"
#include "tests/system/window_draw_fixture.h"

namespace {

using namespace draw_test;
using Canvas = draw_test::Drawing;


// Drawing is checked here at three levels: the composed screen, the buffers of each window, and
// the draw state that says whether the desktop canvas is up. Slot 1 is that canvas; when raised it
// covers the windows, and what they write meanwhile waits behind it. Script windows show a movable
// view over a canvas of their own, and a table window gains one when it has the focus or its echo
// is switched off. Most tests paint a window, act on it, then compare screen and buffers. Buffer
// positions count the frame, so view cell (0, 0) is at row 1, column 1.
TEST_F(Canvas, StateChangeWaitsForSyncAndABelowWindowDraw) {
  int16_t w = painted_table(10, 5, 40, 8);
  // While synchronisation is disabled, a new state is only noted: canvas_displayed stays 1 and the
  // screen is untouched. State 0 means the canvas covers the windows, 1 that they show.
  ds().canvas_sync_enabled = 0;
  std::string before = platform::screen_dump_text(scr());
  sys::set_canvas_state(0);
  sys::window_resume_refresh(w);
  EXPECT_EQ(platform::screen_dump_text(scr()), before);
  EXPECT_EQ(ds().canvas_displayed, 1);
  ds().canvas_sync_enabled = 1;
  EXPECT_EQ(platform::screen_dump_text(scr()), before);  // enabling alone draws nothing
  sys::window_resume_refresh(w);
  EXPECT_EQ(ds().canvas_displayed, 0);
  // Cell (20, 8) lies inside the table, so owner 1 proves that the canvas has come above it.
  EXPECT_EQ(sys::compose_owner(20, 8), 1);
  EXPECT_EQ(screen_rows(20, 8, 2, 1)[0], "::");  // the canvas (the desktop fill) covers the table
  sys::set_canvas_state(1);
  // A direct synchronisation applies the state without any window being drawn.
  sys::sync_canvas_display();
  EXPECT_EQ(ds().canvas_displayed, 1);
  EXPECT_EQ(screen_rows(20, 8, 2, 1)[0], "qq");
}

TEST_F(Canvas, RaisingLeavesTheScreenAsItIsAndWithholdsLaterDesktopWrites) {
  int16_t w = painted_table(10, 5, 40, 8);
  std::string before = platform::screen_dump_text(scr());
  uint64_t cells = scr().cells_written;
  sys::raise_canvas();
  EXPECT_EQ(platform::screen_dump_text(scr()), before);
  EXPECT_EQ(scr().cells_written - cells, uint64_t(ws().screen_cols)) << "only the menu line is painted again";
  EXPECT_EQ(ds().canvas_state, 0);
  // The raise has used up the copy request; clear_desktop_canvas sets it again.
  EXPECT_EQ(ds().canvas_copy_on_raise, 0);
  EXPECT_EQ(sys::compose_owner(20, 8), 1);
  EXPECT_EQ(buffer_char(1, 20, 8), 'q');  // the canvas holds what the screen showed
  // Writing to a covered window must not reach the screen; the pending flag remembers that the
  // window still has to be refreshed.
  sys::select_output_window(w);
  sys::output_write_string(0, 0, 0x1E, "later");
  EXPECT_EQ(platform::screen_dump_text(scr()), before);
  EXPECT_TRUE(desc(w).flags & sys::kFlagRefreshPending);
}

TEST_F(Canvas, RaisingAndClearingTheCanvasCloseTheMessageBox) {
  for (bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "clear_desktop_canvas" : "raise_canvas");
    painted_table(10, 5, 40, 8);
    ASSERT_GE(sys::show_message_box("Record saved", sys::kBoxOneLine), 0);
    // Slot 0 stands for no box, so this makes sure a box is really open before its closing is
    // tested.
    ASSERT_NE(sys::message_box_window(), 0);
    clear ? sys::clear_desktop_canvas() : sys::raise_canvas();
    EXPECT_EQ(sys::message_box_window(), 0);
  }
}

TEST_F(Canvas, FocusWriteToTheDesktopWindowRaisesTheCanvasFirst) {
  painted_table(10, 5, 40, 8);
  sys::select_focus_context(1);
  sys::focus_write_text(12, 7, 0x4F, "CANVAS", 6);
  EXPECT_EQ(screen_rows(12, 7, 6, 1)[0], "CANVAS");
  EXPECT_EQ(screen_rows(18, 7, 2, 1)[0], "qq");  // copied from the screen before the write
  // The wanted state is still 1 although the canvas is displayed: the write raises it without
  // changing the request, which is why the next synchronisation takes it down.
  EXPECT_EQ(ds().canvas_state, 1);
  EXPECT_EQ(ds().canvas_displayed, 0);
  sys::sync_canvas_display();  // the canvas comes down again at the next synchronisation
  // The text went to the canvas alone, so the table shows its own cells again.
  EXPECT_EQ(screen_rows(12, 7, 6, 1)[0], "qqqqqq");
}

// A script window over a canvas of 100 x 50, showing 40 x 10.
int16_t big_script() { return script_window_at(5, 3, 42, 12, 100, 50); }

// The steps form one chain: each position is reached from the one before, so inserting or
// reordering a step changes the later expectations.
struct KeyStep {
  const char* name;
  int scan;
  int col, row;  // the view's position afterwards
};

TEST_F(Canvas, ScrollKeysMoveTheViewOverTheCanvas) {
  int16_t w = big_script();
  ASSERT_EQ(desc(w).canvas_inner_width, 100);
  ASSERT_EQ(desc(w).inner_width, 40);
  // A 40 x 10 view over 100 x 50 can start at column 60 and row 40 at most. The page keys move by
  // ten rows, Ctrl-Right and Ctrl-Left by forty columns: 1 to 41, then 81 is cut to 60. Home and
  // End go to opposite corners, changing the column too, while Ctrl-PgUp and Ctrl-PgDn change only
  // the row.
  const KeyStep steps[] = {
      {"Up at the top", 72, 0, 0},     {"Left at the left", 75, 0, 0}, {"Down", 80, 0, 1},
      {"Right", 77, 1, 1},             {"PgDn", 81, 1, 11},            {"Ctrl-Right", 116, 41, 11},
      {"Ctrl-Right to the end", 116, 60, 11}, {"End", 79, 60, 40},     {"Ctrl-PgUp keeps the column", 132, 60, 0},
      {"Ctrl-PgDn", 118, 60, 40},      {"PgUp", 73, 60, 30},           {"Ctrl-Left", 115, 20, 30},
      {"Ctrl-Home", 119, 0, 0},        {"Ctrl-End", 117, 60, 40},      {"Home", 71, 0, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    // Scan codes are passed negated, which keeps them apart from characters such as 'a'. The
    // answer is 1 for a scroll key even when the view is already at the edge and does not move.
    EXPECT_EQ(sys::script_window_scroll_key(w, -s.scan), 1);
    EXPECT_EQ(desc(w).scroll_col, s.col);
    EXPECT_EQ(desc(w).scroll_row, s.row);
  }
  EXPECT_EQ(sys::script_window_scroll_key(w, -59), 0);  // F1 is not a scroll key
  EXPECT_EQ(sys::script_window_scroll_key(w, 'a'), 0);
  EXPECT_EQ(desc(w).scroll_col, 0);
}

TEST_F(Canvas, ALargerCanvasIsScrolledIntoView) {
  int16_t w = big_script();
  sys::focus_write_text(96, 49, 0x2E, "END!", 4);
  EXPECT_EQ(screen_rows(6, 4, 40, 10)[9].find("END!"), std::string::npos);
  sys::script_window_scroll_key(w, -79);
  // View columns 60-99, rows 40-49: canvas (96, 49) is view (36, 9), screen (42, 13).
  EXPECT_EQ(screen_rows(42, 13, 4, 1)[0], "END!");
  EXPECT_EQ(platform::screen_attr_at(scr(), 42, 13), 0x2E);
  // The marks went to the ends of both bars.
  EXPECT_EQ(buffer_char(w, 41, sys::vscroll_mark_row(12, desc(w).vscroll_range, 40)), 0xFE);
  // The ranges count the possible view positions, both ends included: 50 - 10 + 1 = 41 and 100 -
  // 40 + 1 = 61.
  EXPECT_EQ(desc(w).vscroll_range, 41);
  EXPECT_EQ(desc(w).hscroll_range, 61);
}

TEST_F(Canvas, ShownCursorPullsTheViewAlong) {
  int16_t w = big_script();
  sys::focus_cursor_on_off(4, false);
  // The view moves only as far as needed: 45 - 39 = 6 puts the cursor in the last of the forty
  // columns.
  sys::set_focus_cursor(45, 3);  // right of the view: it becomes the last column
  EXPECT_EQ(desc(w).scroll_col, 6);
  EXPECT_EQ(ds().cursor_owner, 2);
  EXPECT_EQ(scr().cursor_col, 5 + 1 + 39);
  // Column 2 is left of the view and becomes its first column; row 20 becomes the last of ten
  // rows, 20 - 9 = 11.
  sys::set_focus_cursor(2, 20);  // left and below
  EXPECT_EQ(desc(w).scroll_col, 2);
  EXPECT_EQ(desc(w).scroll_row, 11);
  // The position is packed as row * 256 + column in canvas coordinates, so scrolling does not
  // alter it.
  EXPECT_EQ(sys::focus_cursor_position(), 20 * 256 + 2);
}

TEST_F(Canvas, FitAfterAResizePullsTheViewBackToTheCanvasEdge) {
  int16_t w = big_script();
  sys::script_window_scroll_key(w, -79);  // view at (60, 40)
  sys::set_window_size(w, 62, 15);        // view 60 x 13 would run past the canvas
  EXPECT_EQ(desc(w).inner_width, 60);
  // The furthest starts are now 100 - 60 = 40 and 50 - 13 = 37, and the old (60, 40) is beyond
  // both.
  EXPECT_EQ(desc(w).scroll_col, 40);
  EXPECT_EQ(desc(w).scroll_row, 37);
}

struct AreaCase {
  const char* name;
  bool border;
  const char* text;
  std::vector<std::string> rows;  // canvas rows 1 to 3, columns 2 to 4
};

TEST_F(Canvas, AreaWritesRepeatTheirTextOverTheAreaOrAroundIt) {
  // The text runs on from row to row instead of starting afresh, so AB over three columns gives
  // ABA, then BAB. A border takes its characters in reading order, not round the edge: D and E are
  // the two sides of the middle row, and the inner cell uses up no character.
  const AreaCase cases[] = {
      {"fill", false, "AB", {"ABA", "BAB", "ABA"}},
      {"border", true, "ABCDEFGH", {"ABC", "D E", "FGH"}},
      {"border with a short text", true, "xy", {"xyx", "y x", "yxy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t w = big_script();
    // The area is given as top, left, bottom, right, counted from 0. Canvas (2, 1) is therefore
    // buffer column 3, row 2, and screen (8, 5) with the window at (5, 3).
    EXPECT_EQ(sys::write_text_in_area(c.border, false, c.text, 0x3A, 1, 2, 3, 4), 0);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(buffer_rows(w, true)[size_t(2 + r)].substr(3, 3), c.rows[size_t(r)]);
    EXPECT_EQ(screen_rows(8, 5, 3, 1)[0], c.rows[0]);
    sys::destroy_window(w, false);
  }
}

TEST_F(Canvas, AreaWritesOnlyColourWithoutTextAndAreCutToTheCanvas) {
  int16_t w = big_script();
  // An empty text changes the colour and leaves the characters alone.
  sys::write_text_in_area(false, false, "", 0x5C, 0, 0, 1, 1);
  EXPECT_EQ(buffer_rows(w, true)[1].substr(1, 2), "  ");
  EXPECT_EQ(ws().slots[size_t(w)].canvas_attrs[size_t(desc(w).stride + 1)], 0x5C);
  // The far corner is cut to the last canvas cell, (99, 49), instead of running past the buffer.
  EXPECT_EQ(sys::write_text_in_area(false, true, "Z", 0x00, 48, 98, 5000, 5000), 0);
  EXPECT_EQ(buffer_rows(w, true).size(), 12u);
  const sys::WindowSlot& s = ws().slots[size_t(w)];
  int stride = desc(w).stride;
  EXPECT_EQ(s.canvas_chars[size_t(50 * stride + 100)], 'Z');  // canvas (99, 49)
  EXPECT_EQ(sys::write_text_in_area(false, false, "x", 0x00, 3, 3, 2, 2), 0);  // bottom above top
  EXPECT_EQ(sys::write_text_in_area(true, false, "x", 0x00, -1, 0, 0, 0), 0);
  // This is the canvas's bottom left cell: the -1 for the top made the call cover the whole
  // canvas, whatever the other three numbers were.
  EXPECT_EQ(s.canvas_chars[size_t(50 * stride + 1)], 'x');  // the whole canvas's border
  // With no focus window there is nothing to write to, and the answer turns from 0 to 1.
  sys::set_focus(-1);
  EXPECT_EQ(sys::write_text_in_area(false, false, "x", 0x00, 0, 0, 1, 1), 1);
}

// Holds what the relayout hook saw during its last call, with a count of calls; output starts at
// -1 so that an unset value is not taken for slot 0.
struct RelayoutLog {
  int calls = 0, inner_w = 0, inner_h = 0, active = 0, output = -1;
};
// Shared by the tests that install the hook, so each of them clears it first.
RelayoutLog g_log;
// Stands in for the relayout of a window's contents. It records the state during the call, as
// relayout_active is back at 0 afterwards, and then writes a word that shows where the output of a
// relayout ends up.
void log_relayout(int16_t slot, int w, int h) {
  ++g_log.calls;
  g_log.inner_w = w, g_log.inner_h = h;
  g_log.active = sys::draw_state().relayout_active;
  g_log.output = sys::system_state().windows.output_window;
  sys::output_write_string(0, 0, 0x1E, "relaid");
  (void)slot;
}

TEST_F(Canvas, EchoOffKeepsTheViewAndEchoOnLaysItOutAgain) {
  g_log = {};
  ds().hooks.relayout_window_images = log_relayout;
  int16_t w = painted_table(10, 5, 40, 8, 'v');
  sys::select_focus_context(w);  // the focus window keeps canvas buffers
  sys::select_output_window(w);
  // Switching echo off captures the view into the canvas buffer without calling the relayout hook.
  EXPECT_EQ(sys::set_window_echo(w, 0), 1);
  EXPECT_EQ(desc(w).a.echo, 0);
  EXPECT_EQ(buffer_rows(w, true)[1].substr(1, 38), std::string(38, 'v'));
  sys::output_write_string(0, 0, 0x1E, "dropped");
  EXPECT_EQ(screen_rows(11, 6, 3, 1)[0], "vvv");
  EXPECT_EQ(g_log.calls, 0);
  // Here 1 means accepted, not changed: unlike the attribute setters, repeating the same value
  // still gives 1.
  EXPECT_EQ(sys::set_window_echo(w, 0), 1);  // already off
  EXPECT_EQ(sys::set_window_echo(w, 1), 1);
  EXPECT_EQ(desc(w).a.echo, 1);
  EXPECT_EQ(g_log.calls, 1);
  // The hook is given the inner size, 40 x 8 less the frame on each side.
  EXPECT_EQ(g_log.inner_w, 38);
  EXPECT_EQ(g_log.inner_h, 6);
  EXPECT_EQ(g_log.active, 1);
  EXPECT_EQ(g_log.output, w);
  EXPECT_EQ(ds().relayout_active, 0);
  EXPECT_EQ(screen_rows(11, 6, 6, 1)[0], "relaid");
}

TEST_F(Canvas, EchoStatementGivesItsAnswerToRetval) {
  // Static, so that the hook's lambda can reach it without a capture; cleared because it outlives
  // the test.
  static std::vector<int> answers;
  answers.clear();
  window_test::ws().hooks.set_retval_logical = [](bool v) { answers.push_back(v ? 1 : 0); };
  int16_t w = painted_table(10, 5, 40, 8, 'v');
  sys::window_echo_statement(w, 0);
  EXPECT_EQ(desc(w).a.echo, 0);
  sys::window_echo_statement(3, 0);  // the system top line refuses
  sys::window_echo_statement(w, 1);
  EXPECT_EQ(desc(w).a.echo, 1);
  EXPECT_EQ(answers, (std::vector<int>{1, 0, 1}));
  // The hook is taken out again so that it does not stay in the shared state after this test.
  window_test::ws().hooks.set_retval_logical = nullptr;
}

TEST_F(Canvas, EchoIsRefusedForScriptAndNonDesktopWindows) {
  int16_t s = big_script();
  EXPECT_EQ(sys::set_window_echo(s, 0), 0);
  EXPECT_EQ(sys::window_echo_on(s), 1);  // a script window's echo is already on
  EXPECT_EQ(sys::set_window_echo(3, 0), 0);  // the system top line
}

}  // namespace

namespace {

using namespace draw_test;

TEST_F(Canvas, FocusOnATableWindowCapturesItsViewBeforeTheFirstWrite) {
  int16_t w = painted_table(10, 5, 40, 8, 'k');
  sys::select_focus_context(w);
  sys::focus_write_text(2, 1, 0x1E, "AB", 2);
  // The first focus write captures the view and switches echo off, so the write lands among the k
  // cells already shown and not on an empty canvas.
  EXPECT_TRUE(desc(w).flags & sys::kFlagCanvasHolds);
  EXPECT_EQ(desc(w).a.echo, 0);
  EXPECT_EQ(buffer_rows(w, true)[2].substr(1, 6), "kkABkk");  // the captured view keeps the write
  // Restoring copies the canvas back into the window's own buffer, which then holds the write too.
  sys::restore_from_canvas(w);
  EXPECT_EQ(buffer_rows(w)[2].substr(1, 6), "kkABkk");
}

}  // namespace

namespace {

using namespace draw_test;

TEST_F(Canvas, ClearingTheDesktopCanvasFillsItAndCopiesOnTheNextRaise) {
  // Both fields start at values the clear must change, so that the checks below cannot pass by
  // chance.
  ds().canvas_copy_on_raise = 0;
  desc(1).focus_cursor_col = 7;
  sys::clear_desktop_canvas();
  EXPECT_EQ(ds().canvas_copy_on_raise, 1);
  EXPECT_EQ(desc(1).focus_cursor_col, 0);
  EXPECT_EQ(buffer_rows(1)[0], std::string(80, ':'));
  EXPECT_EQ(buffer_rows(1, true)[12], std::string(80, ':'));
  EXPECT_EQ(buffer_attr(0, 0, 3), ws().desktop_attr);
}

TEST_F(Canvas, EchoOffWhileTheCanvasCoversLaysTheViewOutForItsCapture) {
  g_log = {};
  ds().hooks.relayout_window_images = log_relayout;
  int16_t w = painted_table(10, 5, 40, 8, 'v');
  sys::select_focus_context(w);
  sys::raise_canvas();
  std::string screen = platform::screen_dump_text(scr());
  EXPECT_EQ(sys::set_window_echo(w, 0), 1);
  // Behind a raised canvas the hook does run when echo goes off, unlike with the window in view,
  // and its output becomes part of the capture.
  EXPECT_EQ(g_log.calls, 1);
  EXPECT_EQ(g_log.active, 1);
  EXPECT_EQ(buffer_rows(w, true)[1].substr(1, 6), "relaid");  // what the view wrote is kept
  EXPECT_EQ(platform::screen_dump_text(scr()), screen);       // behind the canvas: nothing shows
}

TEST_F(Canvas, CursorOfTheTopWindowFollowsItsContext) {
  int16_t w = painted_table(10, 5, 40, 8);
  // View position (4, 2) in a window at (10, 5) is screen (10 + 1 + 4, 5 + 1 + 2) = (15, 8).
  desc(w).out_cursor_col = 4, desc(w).out_cursor_row = 2;
  sys::refresh_top_cursor();
  EXPECT_EQ(ds().cursor_owner, 1);
  EXPECT_EQ(ds().cursor_slot, w);
  EXPECT_EQ(scr().cursor_col, 15);
  EXPECT_EQ(scr().cursor_row, 8);
  sys::hide_window_cursor(w);
  EXPECT_EQ(ds().cursor_owner, 0);
  ws().window_move_mode = 1;  // no cursor while windows are moved
  sys::refresh_window_cursor(w);
  EXPECT_EQ(ds().cursor_owner, 0);
  // Move mode is ended first, so that the missing cursor below is due to echo alone.
  ws().window_move_mode = 0;
  desc(w).a.echo = 0;
  sys::refresh_window_cursor(w);
  EXPECT_EQ(ds().cursor_owner, 0);
}

}  // namespace

namespace {

using namespace draw_test;

// On 43 and 50 lines, whether set at start or switched to, the desktop
// canvas is as tall as the screen: a script write below row 24 shows.
TEST(Regress, Issue25_TallScreensGiveATallDesktopCanvas) {
  // A case either starts with a line code or starts at code 0 and toggles; rows is the height
  // expected after that.
  struct TallCase {
    const char* name;
    int lines_code;
    bool toggle;
    int rows;
  };
  const TallCase cases[] = {
      {"43 lines at start", 2, false, 43},
      {"50 lines at start", 3, false, 50},
      {"switched to 50 lines", 0, true, 50},
  };
  for (const TallCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The kernel is started anew for each case because the line code is fixed at start; drawing is
    // set up after it and before any toggle.
    window_test::start_kernel(20, platform::VideoConfig{6, 3}, c.lines_code);
    sys::window_draw_init();
    if (c.toggle) {
      ASSERT_EQ(sys::toggle_screen_lines(), 0);
    }
    ASSERT_EQ(ws().screen_rows, c.rows);
    for (int slot : {0, 1}) {
      SCOPED_TRACE(slot);
      EXPECT_EQ(desc(slot).inner_height, c.rows);
      EXPECT_EQ(desc(slot).canvas_inner_height, c.rows);
    }
    sys::select_focus_context(1);
    // Three rows from the bottom is row 40 or 47, well below the 25 lines of a normal screen.
    const int row = c.rows - 3;
    sys::focus_write_text(12, row, 0x4F, "BELOW", 5);
    EXPECT_EQ(screen_rows(12, row, 5, 1)[0], "BELOW");
    EXPECT_EQ(platform::screen_attr_at(scr(), 12, row), 0x4F);
    EXPECT_EQ(buffer_char(1, 30, row), ws().desktop_char) << "the canvas rows below 25 hold the desktop fill";
  }
}

}  // namespace
