// tests/ui/window_arrange_test.cpp: cascading the desktop's windows, moving
// and resizing a window with the keys, and the display's line count, chosen
// from the window menu of the real desktop (the built resource file and the
// wiring of app/).
#include "ui/window_arrange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/desktop_services.h"
#include "system/window_attributes.h"
#include "system/window_draw_state.h"
#include "system/window_order.h"
#include "system/window_readers.h"
#include "tests/support/desktop_harness.h"
#include "ui/event_fetch.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/ui_levels.h"
#include "ui/menus.h"
#include "ui/mouse_commands.h"
#include "ui/ui_engine.h"
#include "ui/ui_state.h"

namespace {

using test_support::DesktopHarness;

// Chooses items of the window menu by keys on a simulated 80 by 25 desktop, then compares the
// windows' boxes, their order and the owner of single screen cells. A test calls enter_main_mode,
// makes its windows, queues the menu keys and those of the move itself, and then calls run_engine,
// which works through them in one event fetch. The keys of a move therefore have to be queued
// before that call. The mouse and attribute tests skip the menu and call the frame click and the
// attribute functions directly.
constexpr int kLeft = -75, kEnter = 13;
constexpr uint16_t kShift = platform::kShiftLeft;
// Key words of the move (scan code in the high byte).
constexpr uint16_t kWordRight = 0x4D00, kWordLeft = 0x4B00, kWordUp = 0x4800, kWordDown = 0x5000,
                   kWordHome = 0x4700, kWordEnd = 0x4F00, kWordPgUp = 0x4900, kWordPgDn = 0x5100,
                   kWordCtrlRight = 0x7400, kWordCtrlLeft = 0x7300, kWordEsc = 0x011B, kWordEnter = 0x1C0D;

// Columns and rows count from 0. The full work area is {0, 1, 80, 23}: row 0 and the last row, 24,
// lie outside it.
struct Box {
  int col, row, width, height;
  bool operator==(const Box&) const = default;
};

// gtest uses this operator when a comparison fails, so a box prints as (0,1) 80x23 and not as raw
// bytes.
std::ostream& operator<<(std::ostream& o, const Box& b) {
  return o << "(" << b.col << "," << b.row << ") " << b.width << "x" << b.height;
}

// A window that no longer exists gives a box of -1s, which matches none of the expected boxes, so
// the comparison fails without reading a null descriptor.
Box box_of(int16_t w) {
  const sys::WindowDescriptor* d = sys::window_descriptor(w);
  return d ? Box{d->a.origincol, d->a.originrow, d->a.width, d->a.height} : Box{-1, -1, -1, -1};
}

// The main mode's bar with the keys on the start-up screen.
void enter_main_mode() {
  sys::window_startup_windows();
  ui::prepare_menu_resource_at_start();
  ui::set_mode_menu(128);
}

int16_t editor_window(int col, int row, int width, int height) {
  const int16_t s =
      sys::create_window_in_slot(-1, col, row, width, height, 0, 0, 'T', 0, "Text", "", true, false, true, true, true);
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so need a void
  // function.
  EXPECT_GE(s, 0);
  return s;
}

// The window menu's item by its hot letter: the bar's first item opens it.
void window_menu(DesktopHarness& h, char letter) {
  // The keys reach the menu only while the bar has the keyboard, as it does after enter_main_mode.
  // After a choice that gives the keys back, such as maximise, return_to_main_menu has to come
  // first.
  for (int k : {kLeft, kEnter, int(letter)}) h.key_code(k);
}

void words(DesktopHarness& h, std::initializer_list<uint16_t> keys, uint16_t shift = 0) {
  for (uint16_t k : keys) h.key(k, shift);
}

// The engine's next event, with every queued command run.
void run_engine() { (void)ui::next_ui_event(); }

// The window at position n, counted from 0 at the bottom of the stack, gets column n, row 1 + n,
// width 80 - n and height 23 - n. The third gets {2, 3, 78, 21}: the right and bottom edges stay
// the same for all, and each title line remains visible.
TEST(WindowArrange, TileCascadesTheDesktopWindowsDownAndRight) {
  DesktopHarness h;
  enter_main_mode();
  const int16_t a = editor_window(10, 5, 30, 8), b = editor_window(40, 2, 20, 6), c = editor_window(3, 12, 50, 10);
  window_menu(h, 't');
  run_engine();
  // The bottom of the stack first: the first window made takes the first place.
  EXPECT_EQ(box_of(a), (Box{0, 1, 80, 23}));
  EXPECT_EQ(box_of(b), (Box{1, 2, 79, 22}));
  EXPECT_EQ(box_of(c), (Box{2, 3, 78, 21}));
  EXPECT_EQ(ui::ui_frame_depth(), 1);        // the menus are closed
  EXPECT_EQ(sys::top_window(), c);          // the order is kept
  // Cell (79, 1) lies only in the first window, since the second starts at row 2. Cell (2, 3) lies
  // in all three, so its owner shows which one is on top.
  EXPECT_EQ(h.owner_at(79, 1), uint16_t(a));  // and the screen shows it
  EXPECT_EQ(h.owner_at(2, 3), uint16_t(c));
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST(WindowArrange, CascadeSkipsWindowsThatMayNotMoveOrResizeAndStartsNewRuns) {
  DesktopHarness h;
  enter_main_mode();
  std::vector<int16_t> w;
  // Eighteen is the largest number of windows that the cascade still accepts on 25 rows.
  for (int i = 0; i < 18; ++i) w.push_back(editor_window(5, 5, 30, 5));
  // One missing permission is enough to leave a window out, so each of the two is taken from a
  // different window.
  sys::window_descriptor(w[1])->a.canresize = 0;
  sys::window_descriptor(w[2])->a.canmove = 0;
  window_menu(h, 't');
  run_engine();
  EXPECT_EQ(box_of(w[1]), (Box{5, 5, 30, 5}));
  EXPECT_EQ(box_of(w[2]), (Box{5, 5, 30, 5}));
  // The skipped windows use up no place: w[3] follows w[0] directly at {1, 2, 79, 22}. The last,
  // w[17], is the sixteenth one placed, so its offset is 15, which gives width 80 - 15 = 65 and
  // height 23 - 15 = 8.
  EXPECT_EQ(box_of(w[0]), (Box{0, 1, 80, 23}));
  EXPECT_EQ(box_of(w[3]), (Box{1, 2, 79, 22}));
  // Rows 1 to 23 hold one run of 23 windows at most; 16 placed windows fit.
  EXPECT_EQ(box_of(w[17]), (Box{15, 16, 65, 8}));
  EXPECT_TRUE(h.shown_texts().empty());
}

TEST(WindowArrange, CascadeIsRefusedAtScreenRowsLessSixWindows) {
  struct Case {
    int windows;
    bool refused;
  };
  // With 25 rows the limit is 25 - 6 = 19: 18 windows are still cascaded, 19 are refused.
  for (const Case c : {Case{18, false}, Case{19, true}, Case{22, true}}) {
    SCOPED_TRACE(c.windows);
    DesktopHarness h;
    enter_main_mode();
    std::vector<int16_t> w;
    for (int i = 0; i < c.windows; ++i) w.push_back(editor_window(4, 6, 30, 7));
    window_menu(h, 't');
    run_engine();
    const std::vector<std::string>& shown = h.shown_texts();
    const bool notice = std::find(shown.begin(), shown.end(), ui::kTooManyWindowsText) != shown.end();
    EXPECT_EQ(notice, c.refused);
    // The start box is no place the cascade would give the first window, so w[0] still has it
    // exactly when the request was refused.
    EXPECT_EQ(box_of(w[0]) == (Box{4, 6, 30, 7}), c.refused);  // nothing moves when refused
    EXPECT_TRUE(h.internal_errors().empty());
  }
}

TEST(WindowArrange, FloatingScriptWindowsCountTowardTheLimit) {
  DesktopHarness h;
  enter_main_mode();
  // Eighteen alone would be cascaded, so the notice can only come from the script window counted
  // as the nineteenth.
  for (int i = 0; i < 18; ++i) editor_window(4, 6, 30, 7);
  sys::WindowAttributes a;
  a.canmove = a.canresize = a.floating = a.hasframe = a.canvas = 1;
  a.origincol = 10, a.originrow = 10, a.width = 20, a.height = 5;
  const int16_t s = sys::create_script_window(a, sys::kGivenHeight | sys::kGivenWidth);
  ASSERT_GE(s, 0);
  ASSERT_TRUE(sys::window_descriptor(s)->a.floating);
  window_menu(h, 't');
  run_engine();
  const std::vector<std::string>& shown = h.shown_texts();
  EXPECT_NE(std::find(shown.begin(), shown.end(), ui::kTooManyWindowsText), shown.end());
}

// A move by keys from the window menu's Size/Move; the keys, then Enter
// unless the case ends otherwise.
struct MoveCase {
  const char* what;
  Box start;
  std::vector<std::pair<uint16_t, uint16_t>> keys;  // key word, shift
  Box end;
};

// Plays one whole move on a fresh desktop: the case's keys wait behind the menu choice and are
// used up inside run_engine. Pass false for enter when the case ends with Esc or is meant to run
// out of input.
void run_move(const MoveCase& c, bool enter = true) {
  DesktopHarness h;
  enter_main_mode();
  const int16_t w = editor_window(c.start.col, c.start.row, c.start.width, c.start.height);
  window_menu(h, 's');
  for (const auto& [k, s] : c.keys) h.key(k, s);
  if (enter) h.key(kWordEnter);
  run_engine();
  EXPECT_EQ(box_of(w), c.end);
  // Both resize flags and the move mode must be clear again however the move ended, by Enter, by
  // Esc or for want of input.
  EXPECT_EQ(sys::window_descriptor(w)->flags & (sys::kFlagResizing | sys::kFlagResized), 0u);
  EXPECT_EQ(sys::system_state().windows.window_move_mode, 0);
  // A window may start left of the screen, where no cell can be asked for. At column -29 with
  // width 30 only its last column shows, at column 0, so that cell is checked instead.
  EXPECT_EQ(h.owner_at(std::max(c.end.col, 0), c.end.row), uint16_t(w));
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST(WindowArrange, KeysMoveTheWindowWithinTheScreensEdges) {
  const uint16_t n = 0;
  // The column runs from 1 - width, here -29, to 79 and the row from 1 to 23, so at least one
  // column and the title row stay on the screen. Ctrl moves by eight and is cut at the limit: 75 +
  // 8 = 83 becomes 79. End and Page Down put the far edges at the work area's: 80 - 30 = 50 and 24
  // - 6 = 18.
  const MoveCase cases[] = {
      {"right and down", {10, 5, 30, 6}, {{kWordRight, n}, {kWordRight, n}, {kWordDown, n}}, {12, 6, 30, 6}},
      {"right stops at column 79", {77, 5, 30, 6}, {{kWordRight, n}, {kWordRight, n}, {kWordRight, n}}, {79, 5, 30, 6}},
      {"ctrl-right stops at column 79", {75, 5, 30, 6}, {{kWordCtrlRight, n}}, {79, 5, 30, 6}},
      {"left stops one column in", {-27, 5, 30, 6}, {{kWordLeft, n}, {kWordLeft, n}, {kWordLeft, n}}, {-29, 5, 30, 6}},
      {"ctrl-left by eight", {30, 5, 30, 6}, {{kWordCtrlLeft, n}, {kWordCtrlLeft, n}}, {14, 5, 30, 6}},
      {"up stops at row 1", {10, 2, 30, 6}, {{kWordUp, n}, {kWordUp, n}, {kWordUp, n}}, {10, 1, 30, 6}},
      {"down stops at row 23", {10, 22, 30, 6}, {{kWordDown, n}, {kWordDown, n}, {kWordDown, n}}, {10, 23, 30, 6}},
      {"home and page up", {33, 9, 30, 6}, {{kWordHome, n}, {kWordPgUp, n}}, {0, 1, 30, 6}},
      {"end and page down", {3, 4, 30, 6}, {{kWordEnd, n}, {kWordPgDn, n}}, {50, 18, 30, 6}},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    run_move(c);
  }
}

TEST(WindowArrange, ShiftKeysResizeTheWindowWithinItsLimits) {
  // Shift changes the size and leaves the top left corner in place. Ctrl with Shift changes the
  // width by eight: 75 + 8 = 83 is cut to 80, and 40 - 1 - 8 gives 31. The height ends at 25 - 2 =
  // 23.
  const MoveCase cases[] = {
      {"wider and taller", {10, 5, 30, 6}, {{kWordRight, kShift}, {kWordDown, kShift}}, {10, 5, 31, 7}},
      {"shift-right stops at the screen width", {0, 1, 78, 6},
       {{kWordRight, kShift}, {kWordRight, kShift}, {kWordRight, kShift}}, {0, 1, 80, 6}},
      {"ctrl-right widens by eight, at most the screen", {0, 1, 75, 6}, {{kWordCtrlRight, kShift}}, {0, 1, 80, 6}},
      {"shift-down stops at screen rows less two", {0, 1, 30, 22},
       {{kWordDown, kShift}, {kWordDown, kShift}, {kWordDown, kShift}}, {0, 1, 30, 23}},
      {"narrower and lower", {10, 5, 40, 6}, {{kWordLeft, kShift}, {kWordUp, kShift}, {kWordCtrlLeft, kShift}},
       {10, 5, 31, 5}},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    run_move(c);
  }
}

TEST(WindowArrange, ShrinkingStopsAtTheWindowsMinimumSize) {
  DesktopHarness h;
  enter_main_mode();
  const int16_t w = editor_window(10, 5, 20, 6);
  const sys::WindowDescriptor& d = *sys::window_descriptor(w);
  // With a minimum of zero the width check below would not show that a limit was applied.
  ASSERT_GT(d.min_width, 0);
  window_menu(h, 's');
  // Thirty steps each way are more than the 20 columns and 6 rows there are to lose, so it is the
  // limit that stops the shrinking, not the end of the keys.
  for (int i = 0; i < 30; ++i) h.key(kWordLeft, kShift), h.key(kWordUp, kShift);
  h.key(kWordEnter);
  run_engine();
  // A window whose minimum height is 0 still keeps one row.
  EXPECT_EQ(box_of(w), (Box{10, 5, int(d.min_width), int(std::max<uint16_t>(d.min_height, 1))}));
}

TEST(WindowArrange, EscPutsTheWindowBackWhereItWasWithItsSize) {
  // Without the Esc these keys would leave {11, 6, 31, 5}, so both the place and the size have to
  // be restored.
  run_move({"esc", {10, 5, 30, 6},
            {{kWordRight, 0}, {kWordDown, 0}, {kWordRight, kShift}, {kWordUp, kShift}, {kWordEsc, 0}},
            {10, 5, 30, 6}},
           false);
}

TEST(WindowArrange, AMoveThatRunsOutOfInputEndsWhereItIs) {
  // No key ends this move. The steps already taken stay, column 10 + 1 and height 6 + 1, and
  // run_move's checks require the move mode to be off all the same.
  run_move({"no Enter", {10, 5, 30, 6}, {{kWordRight, 0}, {kWordDown, kShift}}, {11, 5, 30, 7}}, false);
}

TEST(WindowArrange, WindowsThatMayNotMoveOrResizeStayPut) {
  DesktopHarness h;
  enter_main_mode();
  const int16_t w = editor_window(10, 5, 30, 6);
  // Cleared after the window is made, since editor_window makes one that may move and resize. The
  // plain keys below then try canmove, the shifted ones canresize.
  sys::window_descriptor(w)->a.canmove = 0;
  sys::window_descriptor(w)->a.canresize = 0;
  window_menu(h, 's');
  words(h, {kWordRight, kWordDown});
  words(h, {kWordRight, kWordDown}, kShift);
  h.key(kWordEnter);
  run_engine();
  EXPECT_EQ(box_of(w), (Box{10, 5, 30, 6}));
}

// The last row as the move's first key fetch finds it.
std::string g_last_row_in_move;

TEST(WindowArrange, TheMoveLineShowsOnTheLastRowWhileTheWindowMoves) {
  DesktopHarness h;
  enter_main_mode();
  editor_window(10, 5, 20, 6);
  // The hook fills the text only while it is empty, so a line left from an earlier run would keep
  // it from reading the screen.
  g_last_row_in_move.clear();
  // Reads the last row just before the first interactive fetch and passes the fetch on, so the
  // move still gets its keys. The row has to be read here because the line is gone again when
  // run_engine returns.
  ui::ui_state().hooks.event_get_next = [](int source) {
    DesktopHarness* cur = DesktopHarness::current();
    if (source == ui::kFetchSourceInteractive && g_last_row_in_move.empty())
      g_last_row_in_move = cur->row_bytes(cur->rows() - 1);
    return ui::event_get_next(source);
  };
  window_menu(h, 's');
  h.key(kWordEnter);
  run_engine();
  ui::ui_state().hooks.event_get_next = nullptr;
  const std::string& line = g_last_row_in_move;
  // Searched for anywhere in the row, so the test fixes the wording but not the column where it
  // starts.
  const size_t at = line.find("\x11-\x20\x18\x20\x19\x20-\x10 move window, Shift-arrows resize it, then \x11\xD9");
  EXPECT_NE(at, std::string::npos) << line;
  // Once the move ends the line is gone.
  EXPECT_EQ(h.row_bytes(h.rows() - 1).find(" move window"), std::string::npos);
}

TEST(WindowArrange, TheLinesCommandsSwitchTheDisplayOnlyWhenItDiffers) {
  DesktopHarness h;
  enter_main_mode();
  ASSERT_EQ(h.rows(), 25);
  window_menu(h, '2');  // 25 lines on a 25-line display: kept
  run_engine();
  EXPECT_EQ(h.rows(), 25);
  // No return_to_main_menu is needed between these choices: the lines commands leave the bar with
  // the keys.
  window_menu(h, '5');
  run_engine();
  EXPECT_EQ(h.rows(), 50);
  // The system keeps its own row count beside the display's, and both have to follow the switch.
  EXPECT_EQ(sys::system_state().windows.screen_rows, 50);
  window_menu(h, '2');
  run_engine();
  EXPECT_EQ(h.rows(), 25);
  EXPECT_TRUE(h.internal_errors().empty());
}

}  // namespace

namespace {

TEST(WindowArrange, MaximizeFromTheWindowMenuFillsTheWorkAreaAndAgainRestores) {
  DesktopHarness h;
  enter_main_mode();
  const int16_t w = editor_window(10, 5, 30, 6);
  // A choice gives the keys back; a mode loop opens the bar again for F10.
  auto choose_maximize = [&](bool bar_open) {
    // The bar is open only for the very first choice, straight after enter_main_mode; the later
    // ones must bring it back themselves. An ASSERT that fails in here leaves the lambda only, and
    // the test body goes on.
    if (!bar_open) {
      h.key_code(-68);
      // The engine does not handle this key itself but returns it as the event, so the test plays
      // the part of the mode loop and asks for the menu.
      ASSERT_EQ(ui::next_ui_event(), -68);
      ASSERT_GE(ui::return_to_main_menu(), 0);
    }
    window_menu(h, 'm');
    run_engine();
  };
  // Each round trip keeps the place the window had before it: the second
  // maximise saves that place again, never the maximised one.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    choose_maximize(round == 0);
    EXPECT_EQ(box_of(w), (Box{0, 1, 80, 23}));
    // Cell (79, 23) is the bottom right corner of the maximised box and lies outside the window's
    // own place.
    EXPECT_EQ(h.owner_at(79, 23), uint16_t(w));
    EXPECT_EQ(sys::window_descriptor(w)->a.maximized, 1);
    EXPECT_EQ(sys::top_window(), w);
    choose_maximize(false);
    EXPECT_EQ(box_of(w), (Box{10, 5, 30, 6}));
    EXPECT_EQ(sys::window_descriptor(w)->a.maximized, 0);
  }
  EXPECT_TRUE(h.internal_errors().empty());
}

}  // namespace

namespace {

// A press on the window's frame as the frame-click command gets it, then
// moves with the button held and the release.
void drag(DesktopHarness& h, int16_t window, int from_col, int from_row, int to_col, int to_row) {
  // The moves and the release are queued before the click is made, because window_frame_click
  // takes them itself while it follows the button. The stop halfway makes the window pass through
  // a place between start and end.
  h.mouse(platform::kMouseMoved, (from_col + to_col) / 2, (from_row + to_row) / 2);
  h.mouse(platform::kMouseMoved, to_col, to_row);
  h.mouse(platform::kMouseLeftRelease, to_col, to_row);
  // The press goes straight into the current event and not into the queue, as the frame click is
  // called with it already fetched.
  sys::EventRecord& e = sys::keyboard_state().current;
  e = sys::EventRecord{};
  e.kind = sys::kEventMouse;
  e.word[0] = 2;  // press
  e.word[1] = uint16_t(from_col), e.word[2] = uint16_t(from_row);
  (void)ui::window_frame_click(window, from_col, from_row, 1);
}

TEST(WindowArrange, TheMouseMovesAWindowByItsTitleAndResizesItByItsCorner) {
  struct Case {
    const char* what;
    int from_col, from_row, to_col, to_row;
    Box end;
  };
  // A title drag moves the window by the pointer's own shift, here 10 columns and 4 rows. The
  // corner is cell (39, 10), that is 10 + 30 - 1 and 5 + 6 - 1. A pointer at (95, 30) lies off the
  // screen, so the size is cut to 80 - 10 = 70 and 25 - 5 = 20.
  const Case cases[] = {
      {"the title line moves it", 15, 5, 25, 9, {20, 9, 30, 6}},
      {"not above row 1", 15, 5, 15, 0, {10, 1, 30, 6}},
      {"the corner resizes it", 39, 10, 49, 14, {10, 5, 40, 10}},
      {"not past the screen", 39, 10, 95, 30, {10, 5, 70, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopHarness h;
    enter_main_mode();
    const int16_t w = editor_window(10, 5, 30, 6);
    drag(h, w, c.from_col, c.from_row, c.to_col, c.to_row);
    EXPECT_EQ(box_of(w), c.end);
    EXPECT_TRUE(h.internal_errors().empty());
  }
}

}  // namespace

namespace {

// The mask passed with an attribute record has one bit for each field to apply; fields without
// their bit are ignored.
constexpr uint32_t bit(int n) { return 1u << n; }

TEST(WindowArrange, AScriptsAttributeRecordPlacesSizesAndMaximisesItsWindow) {
  DesktopHarness h;
  enter_main_mode();
  sys::WindowAttributes a;
  a.canmove = a.canresize = a.canclose = a.canmaximize = a.hasframe = a.canvas = a.echo = 1;
  a.origincol = 5, a.originrow = 4, a.width = 30, a.height = 8, a.canvaswidth = 60, a.canvasheight = 20;
  const int16_t w = sys::create_script_window(a, sys::kGivenHeight | sys::kGivenWidth);
  ASSERT_GE(w, 0);
  ASSERT_EQ(box_of(w), (Box{5, 4, 30, 8}));

  // Only a can-attribute: nothing moves.
  sys::WindowAttributes r;
  // The record starts as a copy of the window's own values, so a field the test does not touch
  // holds what the window already has.
  ASSERT_EQ(sys::get_window_attributes(&r, w), 0);
  r.canmove = 0;
  // Changed without passing its bit, so column 40 must not reach the window.
  r.origincol = 40;
  (void)sys::apply_window_attributes(w, r, bit(2));
  EXPECT_EQ(sys::window_descriptor(w)->a.canmove, 0);
  EXPECT_EQ(box_of(w), (Box{5, 4, 30, 8}));

  // The place, the size (its top bit cut) and the title.
  r.origincol = 20, r.originrow = 6, r.width = int16_t(0x8000 | 40), r.height = 10;
  std::strcpy(r.title, "Moved");
  (void)sys::apply_window_attributes(w, r, bit(14) | bit(15) | bit(20) | bit(11) | bit(19));
  // canmove is still 0 here and the window moved all the same: the attribute holds back the user's
  // keys, not a record that places the window.
  EXPECT_EQ(box_of(w), (Box{20, 6, 40, 10}));
  EXPECT_TRUE(h.find_text("Moved").found());
  EXPECT_EQ(h.owner_at(20, 6), uint16_t(w));

  // Maximised, the record's place and size are kept to restore.
  r.maximized = 1;
  (void)sys::apply_window_attributes(w, r, bit(13));
  const sys::WindowDescriptor& d = *sys::window_descriptor(w);
  EXPECT_EQ(d.a.maximized, 1);
  EXPECT_EQ(d.a.width, 80);
  // The record's width still has its top bit set at this point, yet the saved width is the plain
  // 40.
  EXPECT_EQ((Box{d.saved_col, d.saved_row, d.saved_width, d.saved_height}), (Box{20, 6, 40, 10}));
  // The mark for an attribute change in progress has to be off again once the calls have returned.
  EXPECT_EQ(sys::draw_state().attr_apply_active, 0);
  EXPECT_TRUE(h.internal_errors().empty());
}

}  // namespace
