// tests/ui/mouse_commands_test.cpp: presses on the menu bar, pull-downs,
// frames, scroll bars and mouse-area lines become the engine's UI commands
// (in the order they are taken) and events.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform_state.h"
#include "system/keyboard.h"
#include "system/menu_line.h"
#include "system/mouse.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"
#include "system/window_order.h"
#include "system/window_write.h"
#include "ui/command_queue.h"
#include "ui/ui_state.h"

namespace {

// What the faked engine hooks answer, and what they record. It has to be reachable from a global
// because the hooks are lambdas that capture nothing.
struct Engine {
  // The defaults stand for the bar alone: one frame, no pull-down, and -1 for no item under the
  // pointer.
  int frames = 1, current = -1, pulldown = 0, changed = 0, item = -1, menu_item = -1;
  // -100 in scrolled_to means that scroll_to was not called, since 0 could be a real line.
  int closed_level = 0, overwritten = 0, dispatched = 0, scrolled_to = -100, scroll_code = 0;
  std::vector<std::vector<int16_t>> mouse;  // action, col, row
  size_t next_mouse = 0;
};
Engine g;

// Empties the queue as it reads, so a case sees only the commands queued since the last call.
std::vector<int> taken() {
  std::vector<int> out;
  while (ui::ui_command_count() > 0) out.push_back(ui::take_ui_command());
  return out;
}

class MouseCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::platform_reset_for_tests();
    sys::system_reset_for_tests();
    ui::ui_reset_for_tests();
    platform::platform_state().console_quiet = true;
    // The windows, their order and their positions are the system's own; only the menu engine
    // behind the view is faked. The assertions stop a case that has no screen or window tables to
    // work on.
    ASSERT_EQ(sys::display_driver_load(), 0);
    ASSERT_TRUE(sys::window_tables_init(20).ok());
    sys::window_startup_windows();
    sys::window_draw_init();
    g = Engine{};
    ui::MouseEngineView& v = ui::ui_state().engine;
    v.frames_open = [] { return g.frames; };
    v.bar_current_item = [] { return g.current; };
    v.pulldown_of_bar_item = [] { return g.pulldown; };
    v.pulldown_item_changed = [] { return g.changed; };
    v.bar_item_at = [](int) { return g.item; };
    // Every window is said to be frame 2, which is why the commands expected for a menu window
    // name frame 2.
    v.frame_of_window = [](int) { return 2; };
    v.item_at = [](int, int, int) { return g.menu_item; };
    v.close_level_and_leave = [] { ++g.closed_level; };
    v.mark_line_overwritten = [] { ++g.overwritten; };
    v.dispatch_to_frame = [](int) { ++g.dispatched; };
    v.scroll_action = [](int, int code) { g.scroll_code = code; };
    v.scroll_to = [](int, int line, bool) { g.scrolled_to = line; };
    // Hands out the scripted events one by one, then returns 0 for good, so a drag whose script
    // has no release still comes to an end.
    v.read_mouse_event = [](int16_t* a, int16_t* c, int16_t* r) {
      if (g.next_mouse >= g.mouse.size()) return 0;
      const std::vector<int16_t>& e = g.mouse[g.next_mouse++];
      *a = e[0], *c = e[1], *r = e[2];
      return 1;
    };
  }
  void TearDown() override { sys::system_reset_for_tests(); }
  // Returns the slot of the new window. It uses EXPECT_GE because the ASSERT macros can only be
  // used in functions that return void.
  int16_t window(uint8_t kind, int col, int row, int w, int h) {
    int16_t s = sys::create_window_in_slot(-1, col, row, w, h, 0, 0, kind, 0, "T", "", true, false, true, true, true);
    EXPECT_GE(s, 0);
    return s;
  }
};

// Operands follow their code. With item 2 current and its pull-down open, a press on item 4 gives
// 29 1 to close down to frame 1, 7 4 to select the item, then 25. Closing comes first; 7 is left
// out when the item is already current, and 25 in menu mode 2.
TEST_F(MouseCommands, MenuBarPressesQueueTheirCommandsInOrder) {
  struct Case {
    const char* what;
    int frames, current, pulldown, changed, mode_word, item;
    std::vector<int> commands;
  };
  const std::vector<Case> cases = {
      {"no item, frames open", 3, 2, 1, 0, 0, -1, {29, 1, 24}},
      {"no item, only the bar", 1, 2, 0, 0, 0, -1, {24}},
      {"its own open pull-down, changed", 3, 2, 1, 1, 0, 2, {29, 2, 14, 12}},
      {"its own open pull-down", 2, 2, 1, 0, 0, 2, {12}},
      {"another item while a pull-down is open", 2, 2, 1, 0, 0, 4, {29, 1, 7, 4, 25}},
      {"an item with no pull-down open", 1, 2, 0, 0, 0, 4, {7, 4, 25}},
      {"the current item with no pull-down open", 1, 4, 0, 0, 0, 4, {25}},
      {"menu mode 2 only selects", 1, 2, 0, 0, 2, 4, {7, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row sets all five answers, so nothing carries over from the row before.
    g.frames = c.frames, g.current = c.current, g.pulldown = c.pulldown, g.changed = c.changed, g.item = c.item;
    ui::ui_state().menu_mode_word = int16_t(c.mode_word);
    // The bar_item_at hook ignores its column, so g.item and not the 10 decides which item is hit.
    ui::menu_bar_click(10);
    EXPECT_EQ(taken(), c.commands);
  }
}

TEST_F(MouseCommands, PressesAreRoutedByTheWindowUnderThePointer) {
  g.item = 1;
  ui::ui_mouse_command(0, 5, 0, 1);  // the bar
  EXPECT_FALSE(taken().empty());
  // The same place on the bar as before: with this code the press closes the level and queues
  // nothing.
  ui::ui_mouse_command(ui::kCodeCloseLevel, 5, 0, 1);
  EXPECT_EQ(g.closed_level, 1);
  EXPECT_TRUE(taken().empty());
  // The line's row is read from window 4 rather than written as a number, so the case holds for
  // any screen height.
  const int line_row = sys::window_descriptor(4)->a.originrow;
  ui::ui_mouse_command(0, 5, line_row, 1);
  EXPECT_EQ(g.overwritten, 1);
  // The menu covers columns 20 to 39 and rows 5 to 10, so the press at (25, 7) falls inside it.
  int16_t menu = window(',', 20, 5, 20, 6);
  sys::raise_window(menu, false);
  g.menu_item = 3;
  ui::ui_mouse_command(0, 25, 7, 1);
  EXPECT_EQ(taken(), (std::vector<int>{8, 3}));
  // A window of this kind queues nothing itself; the press goes on to its frame through
  // dispatch_to_frame. Column 10 lies left of the menu that is still open.
  int16_t table = window('Q', 2, 10, 40, 8);
  sys::raise_window(table, false);
  ui::ui_mouse_command(0, 10, 12, 1);
  EXPECT_EQ(g.dispatched, 1);
}

// Three frames are open and the menu is frame 2, so 29 2 comes first. With no item under the
// pointer, 12 follows in place of the 8 and item number of a hit.
TEST_F(MouseCommands, MenuItemPressesCloseTheFramesAboveFirst) {
  int16_t menu = window(',', 20, 5, 20, 6);
  g.frames = 3;
  g.menu_item = -1;  // on the border
  ui::menu_item_at_mouse(menu, 20, 5);
  EXPECT_EQ(taken(), (std::vector<int>{29, 2, 12}));
}

// The top window covers columns 30 to 69 and rows 8 to 17: (69, 9) is on its right border just
// below the corner, (33, 8) on its top border. A result of 0 means the frame dealt with the press,
// 13 that it fell inside.
TEST_F(MouseCommands, FramePartsOfTheTopWindow) {
  int16_t back = window('Q', 1, 2, 40, 10);
  int16_t top = window('Q', 30, 8, 40, 10);
  sys::raise_window(top, false);
  sys::window_descriptor(top)->vscroll_range = 10;
  sys::window_descriptor(top)->flags |= sys::kFlagVScroll;
  EXPECT_EQ(ui::window_frame_click(back, 5, 5, 1), 0);  // not the top window: asked to select it
  EXPECT_EQ(taken(), (std::vector<int>{53, 5, 5}));
  EXPECT_EQ(ui::ui_state().window_to_select, back);
  EXPECT_EQ(ui::window_frame_click(top, 40, 12, 1), 13);  // inside
  EXPECT_EQ(ui::ui_state().click_col, 40);
  EXPECT_EQ(ui::window_frame_click(top, 69, 9, 1), 0);  // the up arrow of the vertical bar
  EXPECT_EQ(g.scroll_code, ui::kScrollUp);
  // Emptied first, so the event popped below can only come from the close box.
  sys::clear_event_queue();
  EXPECT_EQ(ui::window_frame_click(top, 33, 8, 1), 0);  // the close box
  sys::EventRecord e;
  ASSERT_TRUE(sys::pop_event(&e));
  ui::ui_state().accept_waiting = true;
  EXPECT_EQ(ui::window_frame_click(top, 33, 8, 1), 0);
  EXPECT_FALSE(sys::pop_event(&e));  // an ACCEPT prompt keeps its window
}

// The same press inside the top window gives 13 when no prompt is open; here it is used up and
// only 57 is queued.
TEST_F(MouseCommands, AScriptPromptTakesEveryFrameClick) {
  ui::ui_state().engine.script_prompt_open = [] { return 1; };
  int16_t top = window('Q', 30, 8, 40, 10);
  EXPECT_EQ(ui::window_frame_click(top, 40, 12, 1), 0);
  EXPECT_EQ(taken(), (std::vector<int>{57}));
}

// The press is at column 3, on the first area, and the scripted events are what follows it. The
// area under the release decides the key, not the one pressed: from column 3 to column 12 gives
// 27, the second area's key.
TEST_F(MouseCommands, LineAreasGiveTheirKeyOnRelease) {
  sys::set_menu_line_buffer(sys::kLineFirst, {{-59, "~F1~ Help"}, {27, "~Esc~ Quit"}});
  sys::paint_menu_line("", 0, 0, 0, false);
  const int16_t row = int16_t(sys::window_descriptor(4)->a.originrow);
  struct Case {
    const char* what;
    std::vector<std::vector<int16_t>> events;
    int key;
  };
  const std::vector<Case> cases = {
      {"released on the same area", {{ui::kMouseUp, 3, row}}, -59},
      {"dragged to the next area", {{ui::kMouseDrag, 12, row}, {ui::kMouseUp, 12, row}}, 27},
      {"released off the line", {{ui::kMouseUp, 3, int16_t(row - 3)}}, 0},
      {"released past the areas", {{ui::kMouseUp, 60, row}}, 0},
      {"the button never released", {{ui::kMouseDrag, 3, row}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sys::clear_event_queue();
    g.mouse = c.events;
    g.next_mouse = 0;
    // Column 3 is the pressed cell, so a highlight left behind after any of the endings would show
    // here.
    const uint8_t attr_before = sys::window_slot(4)->attrs[3];
    EXPECT_EQ(ui::frame_click_to_key_event(4, 3), c.key);
    EXPECT_EQ(sys::window_slot(4)->attrs[3], attr_before);  // the highlight is taken off again
    sys::EventRecord e;
    // An event is queued exactly when a key is returned; a release off the areas leaves the queue
    // empty.
    EXPECT_EQ(sys::pop_event(&e), c.key != 0);
  }
}

TEST_F(MouseCommands, ThumbDragsScrollToThePlaceOnTheBar) {
  int16_t w = window('Q', 10, 3, 40, 15);
  sys::window_descriptor(w)->vscroll_range = 11;
  sys::window_descriptor(w)->hscroll_range = 5;
  struct Case {
    int action, row, line;
  };
  // The bar runs from row 2 to row h - 3 of the window (10 places for 11 lines).
  for (Case c : {Case{ui::kMouseDown, 3 + 8, -100}, Case{ui::kMouseDrag, 3 + 2, -100}, Case{ui::kMouseUp, 3 + 12, 10},
                 Case{ui::kMouseDrag, 3 + 40, 10}, Case{ui::kMouseDrag, 3 + 7, 5}}) {
    SCOPED_TRACE(c.row);
    // Put back for each step, so a step that does not scroll cannot pass on the line of an earlier
    // one.
    g.scrolled_to = -100;
    ui::ui_mouse_vscroll_command(w, c.action, 49, c.row);
    EXPECT_EQ(g.scrolled_to, c.line);
  }
}

// The variables are static so that the hooks can read them without a capture. They are assigned
// again below because a static's initializer runs only once, even if the test is repeated.
TEST_F(MouseCommands, EventFilterRefusesOutsideModalWindowsAndGivesPressesToTheFocusRules) {
  static int modal = -1, waiting = -1, focus_ok = 1, lookup = 0;
  modal = -1, waiting = -1, focus_ok = 1, lookup = 0;
  ui::MouseEngineView& v = ui::ui_state().engine;
  v.modal_dialog_window = [] { return modal; };
  v.wait_dialog_window = [] { return waiting; };
  v.may_take_focus = [](int) { return focus_ok; };
  v.lookup_help_keeps_window = [] { return lookup; };
  // 42 is an answer no other path here gives, so it proves that the press reached the focus rules.
  // 1 comes back both for presses that are refused and for moves and releases.
  v.window_click_focus = [] { return 42; };
  int16_t back = window('Q', 1, 2, 40, 10);
  int16_t dialog = window('Q', 40, 10, 30, 8);
  // The dialog covers columns 40 to 69 and rows 10 to 17, so (45, 12) hits it on top, while (5, 5)
  // hits only the window behind.
  sys::raise_window(dialog, false);
  struct Case {
    const char* what;
    int modal, waiting, focus_ok, lookup, action, col, row, answer;
  };
  const Case cases[] = {
      {"a move", -1, -1, 1, 0, ui::kMouseMove, 45, 12, 1},
      {"a press on the top window", -1, -1, 1, 0, ui::kMouseDown, 45, 12, 42},
      {"a release", -1, -1, 1, 0, ui::kMouseUp, 45, 12, 1},
      {"outside a modal dialog", dialog, -1, 1, 0, ui::kMouseDown, 5, 5, 1},
      {"inside a modal dialog", dialog, -1, 1, 0, ui::kMouseDown, 45, 12, 42},
      {"a window that may not take the focus", -1, -1, 0, 0, ui::kMouseDown, 5, 5, 1},
      {"a lookup help keeps its window", -1, -1, 1, 1, ui::kMouseDown, 5, 5, 1},
      {"another window that may", -1, -1, 1, 0, ui::kMouseDown, 5, 5, 42},
      {"outside the waiting dialog", -1, dialog, 1, 0, ui::kMouseDown, 5, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    modal = c.modal, waiting = c.waiting, focus_ok = c.focus_ok, lookup = c.lookup;
    EXPECT_EQ(ui::ui_mouse_event_filter(c.action, c.col, c.row), c.answer);
  }
  (void)back;
}

TEST_F(MouseCommands, MenuTagMessagesCarryTheTagTextAndEnter) {
  ui::ui_state().menu_tag_text = "Open";
  ui::push_menu_tag_message(3);
  sys::EventRecord e;
  ASSERT_TRUE(sys::pop_event(&e));
  EXPECT_EQ(sys::event_text(e.text), "Open");
  EXPECT_TRUE(ui::ui_state().message_pushed);
  // Cleared by hand, so the last check shows that menu mode 2 pushes no message for the same item.
  ui::ui_state().message_pushed = false;
  ui::ui_state().menu_mode_word = 2;
  ui::push_menu_tag_message(3);
  EXPECT_FALSE(ui::ui_state().message_pushed);
}

}  // namespace
