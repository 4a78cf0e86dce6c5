// tests/ui/ui_engine_test.cpp: the UI engine through the harness: queued
// codes run before a workspace key is returned, the handlers' results, the
// desktop-wide keys (the shell, the window keys) and their guards, the
// pending-level rules, next_ui_event on a script window, the pick-list
// search and the field editor's event source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_order.h"
#include "tests/support/desktop_harness.h"
#include "ui/command_dispatch.h"
#include "ui/command_queue.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"

namespace {

using test_support::DesktopHarness;

std::vector<int> g_ran;      // codes the fake menu-key handler took
int g_result_for_30 = 0;     // what it answers for code 30
int g_result_for_31 = 0;

// Takes its code and answers by it: 30 and 31 as the test sets, others 0.
int fake_menu_keys() {
  const int code = ui::take_ui_command();
  g_ran.push_back(code);
  if (code == 30) return g_result_for_30;
  if (code == 31) return g_result_for_31;
  return ui::kEngineContinue;
}

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ran.clear();
    g_result_for_30 = g_result_for_31 = ui::kEngineContinue;
    ui::ui_class_handlers().menu_key_handler = fake_menu_keys;
    sys::window_startup_windows();
    ui::show_mode_menu(142);  // the bar in frame 1, as each turn of the loop makes it
    ui::set_ui_focus(ui::kFocusWorkspace);
  }
  static void queue(std::initializer_list<int16_t> codes) {
    for (int16_t c : codes) ui::append_ui_command_short(c);
  }
  DesktopHarness h;
};

TEST_F(Engine, AWorkspaceKeyIsReturnedOnlyAfterTheQueuedCodesRan) {
  // Code 30 asks for an event; the key comes while 31 still waits.
  g_result_for_30 = ui::kEngineFetch;
  queue({30, 31});
  h.key_code('a');
  EXPECT_EQ(ui::run_ui_engine(), 'a');
  EXPECT_EQ(g_ran, (std::vector<int>{30, 31}));
  EXPECT_EQ(ui::ui_command_count(), 0);
}

TEST_F(Engine, HandlerResultsDecideWhatTheEngineReturns) {
  struct Case { int result; int want; uint8_t kind; uint16_t word0; };
  const Case cases[] = {
      {ui::kEngineLeftByEsc, -1, ui::kEventUiResult, 9},
      {ui::kEngineLeftByF10, -1, ui::kEventUiResult, 10},
      {ui::kEngineReturnEvent, -1, sys::kEventNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    g_result_for_30 = c.result;
    sys::keyboard_state().current = sys::EventRecord{};
    queue({30, 31});
    EXPECT_EQ(ui::run_ui_engine(), c.want);
    EXPECT_EQ(sys::keyboard_state().current.kind, c.kind);
    EXPECT_EQ(sys::keyboard_state().current.word[0], c.word0);
    EXPECT_EQ(ui::peek_ui_command(), 31);  // the engine returned before running it
    (void)ui::take_ui_command();
  }
  // 15: the key of the current event.
  g_result_for_30 = ui::kEngineReturnKey;
  sys::keyboard_state().current = sys::event_key(0x3B00, -59, 0);
  queue({30});
  EXPECT_EQ(ui::run_ui_engine(), -59);
  EXPECT_EQ(ui::ui_engine().last_engine_result, ui::kEngineReturnKey);
}

TEST_F(Engine, ACompleteChoiceGoesThroughTheWindowMenuOrIsAnInternalErrorForABadOwner) {
  static int finished = 0;
  static int window_menu = -1;
  ui::UiEngineOps& o = ui::ui_engine().ops;
  o.finish_choice_event = [] { return ++finished; };
  o.window_menu_command = [] { return window_menu; };
  ui::set_ui_focus(ui::kFocusMenuOwned);
  g_result_for_30 = ui::kEngineChoiceDone;

  // Not a window-menu choice: the workspace gets the keys and -1 comes back.
  queue({30, 31});
  EXPECT_EQ(ui::run_ui_engine(), -1);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(ui::ui_focus(), ui::kFocusWorkspace);
  (void)ui::take_ui_command();

  // The window menu answers a result of its own, which the engine acts on.
  window_menu = ui::kEngineReturnKey;
  sys::keyboard_state().current = sys::event_key(0x1C0D, 13, 0);
  queue({30});
  EXPECT_EQ(ui::run_ui_engine(), 13);

  // A program's frames that are neither 0 nor 1: internal error 825.
  ui::ui_engine().zir_ui_active = 2;
  queue({30});
  h.key_code('n');
  EXPECT_EQ(ui::run_ui_engine(), 'n');
  EXPECT_EQ(h.internal_errors(), std::vector<int>{825});
}

TEST_F(Engine, ACodeOfNoClassIsReportedAndTheEngineGoesOn) {
  queue({76, 30});
  h.key_code('z');
  EXPECT_EQ(ui::run_ui_engine(), 'z');
  EXPECT_EQ(g_ran, std::vector<int>{30});
  EXPECT_FALSE(h.internal_errors().empty());
}

TEST_F(Engine, APendingOneShotLevelIsDroppedWhenCodesWaitAndOthersAreReported) {
  // A one-shot level (help) above the base while codes wait: dropped unqueued.
  ui::push_ui_level(ui::kLevelHelp, nullptr);
  queue({30});
  h.key_code('q');
  EXPECT_EQ(ui::run_ui_engine(), 'q');
  EXPECT_EQ(g_ran, std::vector<int>{30});
  EXPECT_EQ(ui::ui_level_depth(), 0);
  EXPECT_TRUE(h.internal_errors().empty());

  // A type-in level pending while a non-mouse code waits: internal error 803,
  // then its code (110) is queued before the waiting one.
  g_ran.clear();
  ui::push_ui_level(ui::kLevelTypeIn, nullptr);
  queue({30});
  (void)ui::run_ui_engine();
  EXPECT_EQ(h.internal_errors().front(), 803);
  // 110 ran first: the type-in prompt stands on the frame stack.
  EXPECT_EQ(ui::ui_frame(ui::ui_frame_depth()).kind, ui::kFrameDialog);
  EXPECT_EQ(ui::ui_frame(ui::ui_frame_depth()).level_owned, 1);
  EXPECT_EQ(g_ran, std::vector<int>{30});
}

TEST_F(Engine, CtrlOFromTheWorkspaceRunsTheShellUnlessTheKeyIsDisabled) {
  h.key_code(15);  // Ctrl-O
  h.key_code(-24);  // Alt-O
  h.key_code('k');
  EXPECT_EQ(ui::run_ui_engine(), 'k');
  EXPECT_EQ(h.shell_commands(), (std::vector<std::string>{"COMMAND.COM", "COMMAND.COM"}));

  // An application keeps the shell from its users by disabling the keys.
  sys::disable_key(15);
  sys::disable_key(-24);
  h.key_code(15);
  h.key_code(-24);
  h.key_code('m');
  EXPECT_EQ(ui::run_ui_engine(), 'm');
  EXPECT_EQ(h.shell_commands().size(), 2u);

  // With a menu holding the keys Ctrl-O is the menu's key, and the menu key
  // routine runs the shell itself.
  sys::enable_key(15);
  ui::set_ui_focus(ui::kFocusMenuOwned);
  h.key_code(15);
  (void)ui::run_ui_engine();
  EXPECT_EQ(h.shell_commands().size(), 3u);
}

TEST_F(Engine, WindowKeysLeaveTheLevelsMenusOrGoToTheTopWindow) {
  // Only the bar: with no window on the desktop nothing happens.
  h.key_code(-101);  // Ctrl-F8
  h.key_code('x');
  EXPECT_EQ(ui::run_ui_engine(), 'x');
  EXPECT_EQ(sys::event_queue_count(), 0);

  // A window on the desktop gets the CLOSE message, which the engine
  // fetches next and hands to the top frame.
  static std::vector<int> messages;
  ui::ui_engine().ops.message_event_to_frame = [] {
    const sys::EventRecord& e = sys::keyboard_state().current;
    messages.push_back(e.kind == sys::kEventMessage ? int(e.word[0]) : -1);
    return int(ui::kEngineFetch);
  };
  ASSERT_GE(sys::open_image_window("CUSTOMER", true), 0);
  for (int key : {-101, -88, -97}) h.key_code(key);  // Ctrl-F8, Shift-F5, Ctrl-F4
  h.key_code('y');
  EXPECT_EQ(ui::run_ui_engine(), 'y');
  EXPECT_EQ(messages, (std::vector<int>{0, 1, 2}));  // CLOSE, MAXIMIZE, NEXT
  messages.clear();

  // A pull-down of the levels open above the bar: code 57 instead.
  const int f = ui::frame_push();
  ASSERT_EQ(f, 2);
  ui::ui_frame(f).kind = ui::kFramePopUp;
  ui::ui_frame(f).level_owned = 1;
  h.key_code(-101);
  h.key_code('w');
  EXPECT_EQ(ui::run_ui_engine(), 'w');
  EXPECT_EQ(g_ran, std::vector<int>{57});
  EXPECT_TRUE(messages.empty());
}

TEST_F(Engine, CtrlF5SizesTheTopWindowOnlyWithAWindowAndNoMenuOpen) {
  h.key_code(-98);
  h.key_code('a');
  EXPECT_EQ(ui::run_ui_engine(), 'a');
  EXPECT_TRUE(g_ran.empty());  // no window: nothing queued
  ASSERT_GE(sys::open_image_window("CUSTOMER", true), 0);
  h.key_code(-98);
  h.key_code('b');
  EXPECT_EQ(ui::run_ui_engine(), 'b');
  EXPECT_EQ(g_ran, std::vector<int>{33});
  // In a one-line menu style a form window on top drops the window keys.
  g_ran.clear();
  ui::set_ui_mode(ui::kUiFullScreen);
  ASSERT_GE(sys::create_form_window("FORM", "", 40, 10, sys::top_window()), 0);
  h.key_code(-98);
  h.key_code('c');
  EXPECT_EQ(ui::run_ui_engine(), 'c');
  EXPECT_TRUE(g_ran.empty());
}

TEST_F(Engine, TheEmptyKeyQueuesCode74) {
  h.key(0x0000);  // a key word whose code is 0 is read as no key at all
  sys::keyboard_state().current = sys::event_key(0, -1, 0);
  g_result_for_30 = ui::kEngineTakeAgain;
  queue({30});
  h.key_code('e');
  EXPECT_EQ(ui::run_ui_engine(), 'e');
  EXPECT_EQ(g_ran, (std::vector<int>{30, 74}));
}

TEST_F(Engine, OnAScriptWindowF1SaysHelpIsNotThereAndF10AsksForTheMainMenu) {
  sys::WindowAttributes a;
  ASSERT_GE(sys::create_script_window(a, 0), 0);
  ASSERT_EQ(sys::window_descriptor(sys::top_window())->kind, sys::kKindScript);
  h.key_code(-59);
  h.key_code('r');
  EXPECT_EQ(ui::next_ui_event(), 'r');
  EXPECT_EQ(h.shown_texts(), std::vector<std::string>{"Help has not been supported yet"});
  // F10 pushes the main-menu level: its code runs and the menu has the keys.
  ui::ui_engine().ops.frame_key = [] { return int(ui::kEngineReturnKey); };
  h.key_code(-68);
  h.key_code('s');
  EXPECT_EQ(ui::next_ui_event(), 's');
  EXPECT_EQ(g_ran, std::vector<int>{23});
  EXPECT_EQ(ui::ui_focus(), ui::kFocusMenuOwned);
}

TEST_F(Engine, PoppingALevelClosesTheFramesItsRequestOpened) {
  // Code 30 stands for the dialog code that opens the level's prompt box.
  ui::ui_class_handlers().menu_key_handler = [] {
    (void)ui::take_ui_command();
    EXPECT_EQ(ui::frame_push(), 2);
    ui::frame_construct(-2, -2, 40, 8, '$', "Find", 1, 0);
    ui::open_frame_window();
    return int(ui::kEngineContinue);
  };
  ui::push_ui_level(ui::kLevelTypeIn, nullptr);
  ui::ui_state().levels.pending = 0;
  queue({30});
  h.key_code('p');
  EXPECT_EQ(ui::run_ui_engine(), 'p');
  ASSERT_EQ(ui::ui_frame_depth(), 2);
  EXPECT_EQ(ui::top_ui_level().frame, 2);
  const int slot = ui::ui_frame(2).window;
  ASSERT_GE(slot, 0);
  EXPECT_EQ(h.owner_at(40, 12), slot);  // the centred box covers the middle of the screen

  ui::pop_ui_level(1);
  EXPECT_EQ(ui::ui_level_depth(), 0);
  EXPECT_EQ(ui::ui_frame_depth(), 1);
  EXPECT_EQ(sys::window_descriptor(slot), nullptr);
  EXPECT_NE(h.owner_at(40, 12), slot);
}

TEST(EngineDeath, ALoopThatReadsOnAfterTheInputEndedFailsInsteadOfHanging) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        DesktopHarness h;
        for (;;) (void)ui::next_ui_event();
      },
      "kept reading after the scripted input ended");
}

std::vector<std::string> g_entries;
TEST_F(Engine, PickListSearchMatchesByMode) {
  ui::UiEngineOps& o = ui::ui_engine().ops;
  static bool focus = true;
  o.prompt_picklist_has_focus = [] { return focus ? 1 : 0; };
  o.prompt_picklist_entry = [](int n, std::string* out) {
    if (n >= int(g_entries.size())) return 0;
    *out = g_entries[size_t(n)];
    return 1;
  };
  o.prompt_picklist_mode = [] { return 0; };
  g_entries = {"CUSTOMER", "cust - the short one", "CUST-X", "ORDERS"};
  struct Case { const char* text; int mode; int want; };
  const Case cases[] = {
      {"cust", 1, 2},    {"CUST", 1, 2},     {"customer", 0, 1}, {"custom", 0, 0},
      {"ORDERS", 1, 0},  {"orders", -1, 4},  {"cust", 2, 0},     {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " mode " << c.mode);
    EXPECT_EQ(ui::find_text_in_pick_list(c.text, c.mode), c.want);
  }
  focus = false;
  EXPECT_EQ(ui::find_text_in_pick_list("CUSTOMER", 0), 0);
}

TEST_F(Engine, TheFieldEditorLeavesAFieldOnAnotherControlsHotKey) {
  const int f = ui::frame_push();
  ui::ui_frame(f).kind = ui::kFrameDialog;
  ui::ui_frame(f).level_owned = 1;
  ui::set_ui_focus(ui::kFocusDialogOwned);
  ui::ui_engine().ops.dialog_hot_key_leaves_field = [](int key) { return key == -30 ? 1 : 0; };  // Alt-A
  h.key_code(-30);
  h.key_code(-48);  // Alt-B: no control's hot key
  EXPECT_EQ(ui::field_editor_next_event(), 9);
  EXPECT_EQ(int16_t(sys::keyboard_state().current.word[1]), 9);
  EXPECT_EQ(ui::field_editor_next_event(), -48);
}

}  // namespace
