// tests/ui/menu_keys_test.cpp: the menu keys and engine requests (codes 16
// to 74) through the product's wiring: Esc and F10 at every depth of the
// system's and a program's menus, closing to a frame, the empty key, and the
// requests that make the event for the mode handler or set the engine's words.
#include "ui/menu_keys.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "platform/keyboard.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_order.h"
#include "tests/support/desktop_harness.h"
#include "ui/command_dispatch.h"
#include "ui/command_queue.h"
#include "ui/desktop_loop.h"
#include "ui/event_fetch.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/menus.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"

namespace {

using test_support::DesktopHarness;

std::vector<int> g_stored;  // frames whose program-menu answer was stored

// Every case starts from a fresh desktop: a harness of its own, the bar in
// frame 1 with the keys.
class MenuKeyBase : public ::testing::Test {
 protected:
  static void prepare() {
    g_stored.clear();
    sys::window_startup_windows();
    ui::show_mode_menu(142);
    ui::set_ui_focus(ui::kFocusMenuOwned);
    ui::ui_engine().ops.script_menu_store_choice = [](int frame) { g_stored.push_back(frame); };
  }
  // Runs one code with its words through the class dispatch, as the engine does.
  static int run(std::initializer_list<int> words) {
    for (auto it = words.end(); it != words.begin();) ui::push_ui_command(*--it);
    return ui::run_ui_command();
  }
  static std::vector<int> queued() {
    std::vector<int> out;
    while (ui::ui_command_count() > 0) out.push_back(ui::take_ui_command());
    return out;
  }
  static void desktop_window() {
    ASSERT_GE(sys::create_window_in_slot(-1, 0, 1, 40, 10, 0, 0, 'T', 0, "T", "", true, false, true, true, true), 0);
  }
  // A frame pushed on the stack: kind, menu number, serving a UI level or not.
  static int frame(int16_t kind, int16_t menu, bool level_owned, uint8_t window_kind = ',') {
    const int f = ui::frame_push();
    EXPECT_GT(f, 1);
    ui::UiFrame& u = ui::ui_frame(f);
    u.kind = kind;
    u.menu_number = menu;
    u.level_owned = level_owned ? 1 : 0;
    u.window_kind = window_kind;
    u.saved_focus = int8_t(ui::ui_focus());
    ui::frame_stack().mark = int16_t(f);
    return f;
  }
  static int action_of(const sys::EventRecord& e) { return e.action_bytes[1]; }
  static const sys::EventRecord& event() { return sys::keyboard_state().current; }
};

class MenuKeys : public MenuKeyBase {
 protected:
  void SetUp() override { prepare(); }
  DesktopHarness h;
};

// For tables whose rows each need a fresh desktop of their own.
class MenuKeyCases : public MenuKeyBase {};

TEST_F(MenuKeyCases, EscAtTheBarKeepsItForAnEmptyDesktopAndLeavesItOverAWindow) {
  struct Case {
    const char* what;
    bool window;
    int result;
    int16_t focus, shown, item;
  };
  const Case cases[] = {
      // The bar keeps the keys and shows its default item again (-1).
      {"empty desktop", false, ui::kEngineContinueToo, ui::kFocusMenuOwned, 0, -1},
      // The bar turns inactive and keeps its item for the next F10.
      {"a window on the desktop", true, ui::kEngineMenuKeyDone, ui::kFocusWorkspace, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopHarness fresh;
    prepare();
    if (c.window) desktop_window();
    ui::ui_frame(1).target_control = 3;
    ui::ui_frame(1).shown = 0;
    EXPECT_EQ(run({27}), c.result);
    EXPECT_EQ(ui::ui_frame(1).target_control, c.item < 0 ? ui::menu_frame(1).default_item : c.item);
    EXPECT_EQ(ui::ui_focus(), c.focus);
    EXPECT_EQ(ui::ui_frame(1).shown, c.shown);
    EXPECT_EQ(ui::ui_engine().menu_last_key, 27);
    EXPECT_EQ(event().kind, sys::kEventKey);
    EXPECT_EQ(int16_t(event().word[1]), 27);
  }
}

TEST_F(MenuKeys, EscInAProgramsMenusClosesTheSubmenuFirstThenStoresTheAnswer) {
  ui::ui_engine().zir_ui_active = 1;
  ui::ui_state().levels.depth = 1;
  const int pulldown = frame(ui::kFramePopUp, 101, false);
  const int submenu = frame(ui::kFramePopUp, 101, false);
  ASSERT_EQ(submenu, 3);
  // The submenu sits over the pull-down it was opened from: only it closes,
  // and the program's menu stays up.
  EXPECT_EQ(run({27}), ui::kEngineContinueToo);
  EXPECT_EQ(ui::ui_frame_depth(), pulldown);
  EXPECT_TRUE(g_stored.empty());
  EXPECT_EQ(ui::ui_state().levels.depth, 1);
  // The last pull-down stores its answer and leaves the program's menus.
  EXPECT_EQ(run({27}), ui::kEngineLeftByEsc);
  EXPECT_EQ(g_stored, (std::vector<int>{pulldown}));
  EXPECT_EQ(ui::ui_frame_depth(), 1);
  EXPECT_EQ(ui::ui_state().levels.depth, 0);
}

TEST_F(MenuKeys, EscInAProgramsDialogRunsItsCancellingClose) {
  static int cancelled;
  cancelled = 0;
  ui::menu_key_services().cancel_top_dialog = [] { ++cancelled; };
  ui::ui_engine().zir_ui_active = 1;
  struct Case {
    const char* what;
    int16_t style;
    uint8_t window_kind;
    int16_t col;
    std::vector<int> queued;
  };
  const Case cases[] = {
      {"a list choice at the top left", 1, '#', 0, {24}},
      {"a list choice at the top left, compatible style", 0, '#', 0, {}},
      {"a list choice elsewhere", 1, '#', 5, {}},
      {"a script dialog", 1, '$', 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::desktop_loop().menu_style = c.style;
    const int f = frame(ui::kFrameDialog, 0, false, c.window_kind);
    ui::ui_frame(f).col = c.col;
    ui::ui_frame(f).row = 0;
    const int before = cancelled;
    EXPECT_EQ(run({27}), ui::kEngineLeftByEsc);
    EXPECT_EQ(cancelled, before + 1);
    EXPECT_EQ(ui::ui_frame_depth(), 1);
    EXPECT_EQ(queued(), c.queued);
  }
  EXPECT_TRUE(g_stored.empty());  // a dialog stores no menu answer
}

TEST_F(MenuKeys, EscInTheSystemsPullDownOfTheBarGoesBackToTheBar) {
  ui::ui_frame(1).menu_number = 1;
  frame(ui::kFrameMenuBar, 1, true);  // a pull-down of the bar has the bar's kind
  EXPECT_EQ(run({27}), ui::kEngineLeftByEsc);
  EXPECT_EQ(ui::ui_frame_depth(), 1);
  EXPECT_EQ(ui::ui_focus(), ui::kFocusMenuOwned);
}

TEST_F(MenuKeys, EscInASystemDialogPopsItsLevel) {
  ASSERT_GT(ui::push_ui_level(ui::kLevelDialog, nullptr), 0);
  const int f = frame(ui::kFrameDialog, 0, true, '$');
  ui::top_ui_level().frame = int16_t(f);
  EXPECT_EQ(run({27}), ui::kEngineLeftByEsc);
  EXPECT_EQ(ui::ui_frame_depth(), 1);
  EXPECT_EQ(ui::ui_level_depth(), 0);
}

TEST_F(MenuKeyCases, F10ClosesEveryFrameAboveTheBar) {
  struct Case {
    const char* what;
    int16_t kind;
    uint8_t window_kind;
    int result;
  };
  const Case cases[] = {
      {"a dialog on top", ui::kFrameDialog, '$', ui::kEngineLeftByF10},
      {"a pull-down of the bar on top", ui::kFrameMenuBar, ',', ui::kEngineContinueToo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopHarness fresh;
    prepare();
    frame(ui::kFramePopUp, 1, true);
    frame(c.kind, 1, true, c.window_kind);
    ui::ui_frame(1).target_control = 2;
    EXPECT_EQ(run({26}), c.result);
    EXPECT_EQ(ui::ui_frame_depth(), 1);
    EXPECT_EQ(ui::ui_frame(1).target_control, ui::menu_frame(1).default_item);
    EXPECT_EQ(ui::ui_engine().menu_last_key, 27);
    EXPECT_EQ(queued(), (std::vector<int>{71}));
  }
}

TEST_F(MenuKeys, CloseToFrameOneClosesEverythingAndEachDialogLeavesWithItsLevel) {
  ASSERT_GT(ui::push_ui_level(ui::kLevelDialog, nullptr), 0);
  ui::top_ui_level().frame = int16_t(frame(ui::kFrameDialog, 0, true, '$'));
  ASSERT_GT(ui::push_ui_level(ui::kLevelDialog, nullptr), 0);
  ui::top_ui_level().frame = int16_t(frame(ui::kFrameDialog, 0, true, '$'));
  EXPECT_EQ(run({29, 1}), ui::kEngineContinue);
  EXPECT_EQ(ui::ui_frame_depth(), 1);
  EXPECT_EQ(ui::ui_level_depth(), 0);
  EXPECT_EQ(queued(), (std::vector<int>{31, 31}));
}

TEST_F(MenuKeyCases, TheEmptyKeyClosesLevelFramesOrAsksForTheResetAction) {
  struct Case {
    const char* what;
    int frames;        // 0 only the bar, 1 a level's pull-down, 2 a program's pull-down
    bool window;
    int16_t focus;
    std::vector<int> queued;
  };
  const Case cases[] = {
      {"only the bar", 0, false, ui::kFocusMenuOwned, {62, 43}},
      {"a level's pull-down, empty desktop", 1, false, ui::kFocusMenuOwned, {29, 1}},
      {"a level's pull-down over a window", 1, true, ui::kFocusMenuOwned, {29, 1, 24}},
      {"a level's pull-down, the workspace has the keys", 1, true, ui::kFocusWorkspace, {29, 1}},
      {"a program's pull-down", 2, true, ui::kFocusMenu, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopHarness fresh;
    prepare();
    if (c.window) desktop_window();
    if (c.frames) frame(ui::kFramePopUp, 5, c.frames == 1);
    ui::set_ui_focus(c.focus);
    EXPECT_EQ(run({74}), ui::kEngineContinue);
    EXPECT_EQ(queued(), c.queued);
  }
}

TEST_F(MenuKeys, RequestsMakeTheEventForTheModeHandler) {
  struct Case {
    const char* what;
    std::vector<int> words;
    int result;
    uint8_t kind;
    int code;  // the action, the key or the caller's code
  };
  const Case cases[] = {
      {"58: a code for the caller", {58, 5}, ui::kEngineReturnEvent, ui::kEventForCaller, 5},
      {"62: an action", {62, 43}, ui::kEngineReturnEvent, sys::kEventAction, 43},
      {"52: the menus were left", {52}, ui::kEngineReturnEvent, sys::kEventAction, 30},
      {"73: the field view is left", {73}, ui::kEngineReturnEvent, sys::kEventAction, 41},
      {"48: a key", {48, -72}, ui::kEngineReturnKey, sys::kEventKey, -72},
      {"64: a mode change", {64}, ui::kEngineReturnEvent, sys::kEventModeChange, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto it = c.words.rbegin(); it != c.words.rend(); ++it) ui::push_ui_command(*it);
    ui::append_ui_command(16);
    EXPECT_EQ(ui::run_ui_command(), c.result);
    EXPECT_EQ(event().kind, c.kind);
    const int seen = c.kind == sys::kEventAction  ? action_of(event())
                     : c.kind == sys::kEventKey   ? int16_t(event().word[1])
                     : c.kind == ui::kEventForCaller ? int16_t(event().word[0])
                                                    : -1;
    EXPECT_EQ(seen, c.code);
    EXPECT_EQ(queued(), (std::vector<int>{16}));  // the operands went with their code
  }
}

TEST_F(MenuKeys, EngineWordsAreSetByTheirRequests) {
  ui::fetch_state().engine_hold = 1;
  ui::ui_engine().last_engine_result = 9;
  EXPECT_EQ(run({70}), 9);
  EXPECT_EQ(ui::fetch_state().engine_hold, 0);

  ui::ui_engine().return_workspace_keys = 1;
  EXPECT_EQ(run({67}), ui::kEngineContinueToo);
  EXPECT_EQ(ui::ui_engine().return_workspace_keys, 0);

  for (int on : {1, 0, 3, 2}) {
    SCOPED_TRACE(on);
    EXPECT_EQ(run({66, on}), ui::kEngineContinueToo);
    EXPECT_EQ((platform::keyboard_shift_flags() & platform::kShiftScrollLock) != 0, (on & 1) != 0);
    EXPECT_EQ(sys::scroll_lock_on(), on & 1);
  }

  EXPECT_EQ(run({56, ui::kFocusDialog}), ui::kEngineTakeAgain);
  EXPECT_EQ(ui::ui_focus(), ui::kFocusDialog);

  EXPECT_EQ(run({68, 146}), ui::kEngineContinueToo);
  EXPECT_EQ(sys::system_state().startup.interface_mode, 146);
}

TEST_F(MenuKeys, ReservedCodesOnlyBeep) {
  for (int code : {36, 47, 55, 63}) {
    SCOPED_TRACE(code);
    const int before = h.beeps();
    ui::append_ui_command(code);
    ui::append_ui_command(16);
    EXPECT_EQ(ui::run_ui_command(), ui::kEngineContinueToo);
    EXPECT_EQ(h.beeps(), before + 1);
    EXPECT_EQ(queued(), (std::vector<int>{16}));
  }
}

TEST_F(MenuKeys, ASwitchQueuesTheModeThenTheRaiseInRunningOrder) {
  desktop_window();
  const int w = sys::desktop_stack_top();
  EXPECT_EQ(run({59, -1, w, 0, 131}), ui::kEngineContinue);
  EXPECT_EQ(queued(), (std::vector<int>{68, 131, 64, 60, w, 0}));
  EXPECT_EQ(run({59, -1, w, 0, -1}), ui::kEngineContinue);
  EXPECT_EQ(queued(), (std::vector<int>{60, w, 0}));
}

TEST_F(MenuKeys, EscFromTheKeyboardLeavesTheBarThroughTheEngine) {
  // As the product runs: the bar has the keys, Esc is typed, the menu key
  // routine turns it into code 27.
  desktop_window();
  ui::show_mode_menu(128);
  ui::set_ui_focus(ui::kFocusMenuOwned);
  h.key_code(27);
  EXPECT_EQ(ui::run_ui_engine(), 27);
  EXPECT_EQ(ui::ui_focus(), ui::kFocusWorkspace);
  EXPECT_EQ(ui::ui_frame(1).shown, 2);
}

}  // namespace
