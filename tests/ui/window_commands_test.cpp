// tests/ui/window_commands_test.cpp: a script's internal commands turned into
// UI codes, finished choices made into the mode handler's event, the system
// menu's commands and message events for the top frame, through the
// product's wiring.
#include "ui/window_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_order.h"
#include "tests/support/desktop_harness.h"
#include "ui/command_dispatch.h"
#include "ui/command_queue.h"
#include "ui/control_values.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/menu_keys.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"

namespace {

using test_support::DesktopHarness;

// Gives the UI's translators one event at a time, mostly written straight into the keyboard
// state's current record, and compares the return code, the queued codes and the event they leave.
// The path starts with prepare, which sets up the start-up windows, the mode menu and a tag copy
// that serves this string; then come frames or levels, the event and the translator. Frame 1 is
// the bar, so frames pushed by a test start at 2. Translators may rewrite the current event, so it
// is set again before a translator that reads it is called.
std::string g_tag;  // what the menu engine's tag copy puts in the menu-tag buffer

// Puts the code in front of the text as two bytes, low byte first: 403 is 0x0193 and becomes 0x93,
// 0x01. Small codes have a zero high byte, so the tag must stay a std::string; read as a C string
// it would end there.
std::string tag_of(int code, const char* text) {
  std::string t;
  t += char(code & 0xFF);
  t += char((code >> 8) & 0xFF);
  return t + text;
}

class WindowCommandsBase : public ::testing::Test {
 protected:
  // Static and separate from SetUp so that tests making one harness per row can call it for each.
  // A DesktopHarness must already exist.
  static void prepare() {
    sys::window_startup_windows();
    ui::show_mode_menu(128);
    ui::set_ui_focus(ui::kFocusMenuOwned);
    // The string outlives a test, so a tag from an earlier one would otherwise be served again.
    g_tag.clear();
    ui::menu_key_services().copy_tag = [](int) { ui::ui_state().menu_tag_text = g_tag; };
  }
  // Takes the codes in the order they would run and leaves the queue empty for the next case.
  static std::vector<int> queued() {
    std::vector<int> out;
    while (ui::ui_command_count() > 0) out.push_back(ui::take_ui_command());
    return out;
  }
  // A reference to the live record: a test sets the input through it and reads back what the
  // translator made of it.
  static sys::EventRecord& event() { return sys::keyboard_state().current; }
  // The command goes in word 0 and its argument in word 1. The rest is zeroed first, so nothing of
  // the previous event remains; a command of -1 is stored as 0xFFFF.
  static void internal_command(int command, int arg) {
    event() = sys::EventRecord{};
    event().kind = sys::kEventInternal;
    event().word[0] = uint16_t(command);
    event().word[1] = uint16_t(arg);
  }
  static int16_t desktop_window(uint8_t kind) {
    const int16_t s = sys::create_window_in_slot(-1, 0, 1, 40, 10, 0, 0, kind, 0, "W", "", true, false, true, true,
                                                 true);
    EXPECT_GE(s, 0);
    return s;
  }
  // Pushes a frame above the bar and returns its index, which also becomes the stack's mark.
  // level_owned tells a frame that belongs to a UI level from one of the script's own.
  static int frame(int16_t kind, bool level_owned) {
    const int f = ui::frame_push();
    EXPECT_GT(f, 1);
    ui::ui_frame(f).kind = kind;
    ui::ui_frame(f).level_owned = level_owned ? 1 : 0;
    ui::frame_stack().mark = int16_t(f);
    return f;
  }
  // A dialog of three controls: a button, a list of an array, a label.
  static int dialog() {
    // The controls have indices 0 to 2 and the list, index 1, is the current one. The code lists
    // in the tests depend on this order.
    const int f = frame(ui::kFrameDialog, false);
    ui::UiFrame& u = ui::ui_frame(f);
    u.window_kind = '$';
    u.first_control = 0;
    u.last_control = 2;
    u.current_control = 1;
    const int types[] = {ui::kControlButton, ui::kControlArrayList, ui::kControlLabel};
    for (int i = 0; i < 3; ++i) ui::dialog_control(i)[ui::kCwType] = int16_t(types[i]);
    ui::frame_stack().control_count = 3;
    return f;
  }
};

// The harness is a member, so it exists before SetUp runs prepare and lasts for the whole test.
class WindowCommands : public WindowCommandsBase {
 protected:
  void SetUp() override { prepare(); }
  DesktopHarness h;
};

// Has no harness of its own: its tests build one inside the loop or body, so two never exist at
// once.
class WindowCommandCases : public WindowCommandsBase {};

TEST_F(WindowCommands, InternalCommandsQueueTheirCodesInRunningOrder) {
  // A result of 1 comes only with an empty list here, but 0 can come with one too, as for command
  // 12, so both have to be checked.
  struct Case {
    int command, arg;
    int result;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {0, 0, 1, {}},        {1, 0, 0, {38}},      {2, 0, 1, {}},        {3, 0, 0, {117}},
      {4, 0, 0, {118}},     {5, 0, 0, {119}},     {6, 0, 0, {120}},     {7, 0, 1, {}},
      {8, 0, 0, {20}},      {9, 0, 1, {}},        {10, 0, 0, {39}},     {11, 0, 0, {121}},
      {12, 0, 0, {}},       {13, 0, 1, {}},       {14, 0, 0, {122}},    {15, 0, 0, {123}},
      {16, 0, 0, {}},       {17, 0, 0, {}},       {21, 0, 0, {41}},     {22, 0, 1, {}},
      {23, 0, 1, {}},       {24, 0, 0, {45}},     {25, 0, 0, {46}},     {26, 0, 0, {42}},
      {27, 0, 0, {43}},     {28, 0, 0, {156}},    {29, 0, 0, {156}},    {30, 0, 0, {}},
      {31, 0, 1, {}},       {32, 0, 0, {26, 24, 16}}, {33, 0, 0, {}},   {35, 0, 0, {}},
      {37, 0, 0, {16}},     {37, 9, 0, {38, 16}}, {38, 0, 1, {}},       {200, 0, 1, {}},
      {-1, 0, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ui::append_ui_command(72);  // what waited before must run after the new codes
    internal_command(c.command, c.arg);
    EXPECT_EQ(ui::dialog_translate_event(), c.result);
    // The new codes go in front as a block that keeps its own order: command 37 with argument 9
    // gives 38, 16, 72, and with argument 0 just 16, 72.
    std::vector<int> want = c.codes;
    want.push_back(72);
    EXPECT_EQ(queued(), want);
  }
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST_F(WindowCommands, AKeyForTheWorkspaceSetsScrollLockAndQueuesItsRestore) {
  // Both starting states are needed: the lock ends up on in either case, and only the word after
  // 66 still tells what it was before.
  for (bool was_on : {false, true}) {
    SCOPED_TRACE(was_on);
    sys::set_scroll_lock(was_on);
    internal_command(34, 'x');
    EXPECT_EQ(ui::dialog_translate_event(), ui::kEngineTakeAgain);
    EXPECT_EQ(queued(), (std::vector<int>{67, 66, was_on ? 1 : 0}));
    // The internal command has been rewritten as the key it carried, and the return code asks the
    // engine to take that event again.
    EXPECT_EQ(event().kind, sys::kEventKey);
    EXPECT_EQ(int16_t(event().word[1]), 'x');
    EXPECT_EQ(sys::scroll_lock_on(), 1);
    EXPECT_EQ(ui::ui_engine().return_workspace_keys, 1);
  }
}

TEST_F(WindowCommands, ATypedKeyForASystemPromptsListGoesThroughItsControl) {
  dialog();
  // Makes the engine believe a system prompt's list has the focus. Command 30 queues nothing in
  // the table of plain commands, where this is not set.
  ui::ui_engine().ops.prompt_picklist_has_focus = [] { return 1; };
  internal_command(30, 'k');
  EXPECT_EQ(ui::dialog_translate_event(), ui::kEngineContinue);
  // The current control is 1, so 114 with 0 comes first, and 158 with 1 at the end names the
  // control that was current before. When control 0 is current already, the first pair is left out
  // and 158 carries 0.
  EXPECT_EQ(queued(), (std::vector<int>{114, 0, 80, 'k', 199, 158, 1}));
  ui::ui_frame(ui::ui_frame_depth()).current_control = 0;
  internal_command(30, 'k');
  EXPECT_EQ(ui::dialog_translate_event(), ui::kEngineContinue);
  EXPECT_EQ(queued(), (std::vector<int>{80, 'k', 199, 158, 0}));
}

TEST_F(WindowCommands, EmbeddedControlCommandsRunTheControlThenComeBack) {
  const int f = dialog();
  ui::set_ui_focus(ui::kFocusDialog);
  struct Case {
    const char* what;
    int number;
    int16_t code_entry;
    std::vector<int> codes;
  };
  // The command numbers controls from 1 while the codes use the index from 0, so number 2 gives
  // 203 with 1. For the list, a code entry of 0 replaces 153 and its control by 142, 143; the
  // button keeps 153 even then. Numbers 0 and 4 fall outside the three controls and queue nothing.
  const Case cases[] = {
      // The list (filled from an array) is refilled from its variable first.
      {"a list of a dialog without code", 2, -1, {176, 1, 177, 1, 203, 1, 153, 1, 215, 205, 156}},
      {"a list of a dialog with a code block", 2, 0, {176, 1, 177, 1, 203, 1, 142, 143, 215, 205, 156}},
      {"a button", 1, 0, {203, 0, 153, 0, 215, 205, 156}},
      {"no such control", 4, -1, {}},
      {"control 0", 0, -1, {}},
  };
  int depth = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::ui_frame(f).code_entry = c.code_entry;
    internal_command(18, c.number);
    EXPECT_EQ(ui::dialog_translate_event(), ui::kEngineContinue);
    EXPECT_EQ(queued(), c.codes);
    // The queued codes are read but not run here, so nothing lowers the count again: it climbs to
    // 3 over the accepted rows and stays there for the refused numbers.
    if (!c.codes.empty()) ++depth;
    EXPECT_EQ(ui::ui_frame(f).proc_depth, depth);
  }
  // The focus at the time of the command is kept in the frame.
  EXPECT_EQ(ui::ui_frame(f).saved_focus, ui::kFocusDialog);
}

TEST_F(WindowCommands, EmbeddedProcedureCallsNeedDialogsSetAside) {
  const int f = dialog();
  for (int command : {19, 20}) {
    SCOPED_TRACE(command);
    // Replaces the check with a fixed answer, so the refusal and the call can both be tried
    // without setting a dialog aside.
    ui::window_command_services().dialog_frames_set_aside = [] { return 0; };
    internal_command(command, 0);
    EXPECT_EQ(ui::dialog_translate_event(), ui::kEngineContinue);
    EXPECT_TRUE(queued().empty());
    ui::window_command_services().dialog_frames_set_aside = [] { return 1; };
    internal_command(command, 0);
    EXPECT_EQ(ui::dialog_translate_event(), ui::kEngineContinue);
    // The two commands differ only in front: 20 runs 142 and 143 before the ending that 19 queues
    // alone.
    EXPECT_EQ(queued(), command == 19 ? (std::vector<int>{215, 205, 156})
                                      : (std::vector<int>{142, 143, 215, 205, 156}));
  }
  // Only the two accepted calls count; the refused ones must not raise the depth.
  EXPECT_EQ(ui::ui_frame(f).proc_depth, 2);
}

// Through the product's wiring: a procedure call runs only while a script
// dialog is set aside, and brings it back for its codes, which set it aside
// again at their end (156).
TEST_F(WindowCommands, EmbeddedProcedureCallsBringTheSetAsideDialogBack) {
  const int f = dialog();
  ui::ui_frame(f).code_entry = 0;
  internal_command(20, 0);
  EXPECT_EQ(ui::dialog_translate_event(), ui::kEngineContinue);
  EXPECT_TRUE(queued().empty()) << "nothing set aside";
  // Takes the dialog off the frame stack, so the depth drops to f - 1 until the next command 20
  // puts it back at the same index.
  ui::suspend_dialog_frames_keep_output();
  ASSERT_EQ(ui::ui_frame_depth(), f - 1);
  internal_command(20, 0);
  EXPECT_EQ(ui::dialog_translate_event(), ui::kEngineContinue);
  EXPECT_EQ(ui::ui_frame_depth(), f);
  // One and not two: the first command, refused because nothing was set aside, left the count
  // alone.
  EXPECT_EQ(ui::ui_frame(f).proc_depth, 1);
  EXPECT_TRUE(ui::dialog_state().suspended.empty());
  std::vector<int> codes = queued();
  EXPECT_EQ(codes, (std::vector<int>{142, 143, 215, 205, 156}));
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST_F(WindowCommands, The256thNestedEmbeddedCommandIsFatal) {
  const int f = dialog();
  // One below the highest depth, so the first command is still accepted and brings it to 255; the
  // second has to be refused.
  ui::ui_frame(f).proc_depth = 254;
  internal_command(18, 1);
  (void)ui::dialog_translate_event();
  EXPECT_EQ(ui::ui_frame(f).proc_depth, 255);
  EXPECT_TRUE(h.fatal_errors().empty());
  (void)queued();
  internal_command(18, 1);
  // The refused command returns kEngineFetch where an accepted one returns kEngineContinue, and
  // neither the depth nor the queue changes.
  EXPECT_EQ(ui::dialog_translate_event(), ui::kEngineFetch);
  EXPECT_EQ(ui::ui_frame(f).proc_depth, 255);
  EXPECT_TRUE(queued().empty());
  EXPECT_FALSE(h.fatal_errors().empty());  // the fatal screen came up
  EXPECT_TRUE(h.find_text("Too many embeded dialog commands, pelik").found()) << h.snapshot();
}

TEST_F(WindowCommands, AControlCommandRunsAtOnceAndAnIncompleteOneIsRefused) {
  ui::ui_class_handlers().control_command = nullptr;  // the control commands' seam counts what reaches it
  internal_command(36, 86);
  EXPECT_EQ(ui::dialog_translate_event(), ui::kEngineFetch);
  EXPECT_EQ(ui::ui_unserved_commands().last, 86);
  EXPECT_EQ(ui::ui_command_count(), 0);
  internal_command(36, 80);  // 80 takes a word the command does not give
  EXPECT_EQ(ui::dialog_translate_event(), ui::kEngineFetch);
  EXPECT_EQ(ui::ui_command_count(), 0);
  // The missing word is reported under the queue-full number although the queue is empty; the
  // codes of the incomplete command must not stay behind.
  EXPECT_EQ(h.internal_errors(), (std::vector<int>{ui::kInternalUiQueueFull}));
}

TEST_F(WindowCommands, ABarChoiceBecomesAMenuSelectWithItsTag) {
  frame(ui::kFrameMenuBar, true);
  g_tag = tag_of(403, "Ask");
  ui::ui_engine().menu_last_key = 13;
  EXPECT_EQ(ui::finish_choice_event(), 0);
  EXPECT_EQ(event().kind, sys::kEventMessage);
  EXPECT_EQ(event().word[0], 3);
  EXPECT_EQ(event().word[3], 0xFFFF);
  EXPECT_EQ(event().word[4], 13);
  // The choice is read from the tag's first two bytes, while the event's text below keeps the
  // whole tag with those bytes included.
  EXPECT_EQ(ui::current_choice(), 403);
  EXPECT_EQ(sys::event_text(event().text), g_tag);
}

TEST_F(WindowCommands, ABarTagOfAWindowMessagePushesIt) {
  struct Case { int code, message; };
  // Bar codes 11, 12 and 14 stand for messages 2, 1 and 0, which are NEXT, MAXIMIZE and CLOSE in
  // the message table further down.
  for (const Case& c : {Case{11, 2}, Case{12, 1}, Case{14, 0}}) {
    SCOPED_TRACE(c.code);
    // Emptied first so that the event popped below can only be the one this case pushed.
    sys::clear_event_queue();
    g_tag = tag_of(c.code, "");
    EXPECT_EQ(ui::finish_choice_event(), 0);
    sys::EventRecord pushed;
    ASSERT_TRUE(sys::pop_event(&pushed));
    EXPECT_EQ(pushed.kind, sys::kEventMessage);
    EXPECT_EQ(pushed.word[0], c.message);
  }
}

TEST_F(WindowCommands, AHotKeyOfTheMenuDecidesTheEvent) {
  // Accepts only -60 as a hot key, so the same setup gives a hot key with -60 and an ordinary
  // choice with 13.
  ui::window_command_services().menu_hot_key = [](int, int key) { return key == -60 ? 1 : 0; };
  ui::ui_engine().menu_last_key = -60;
  EXPECT_EQ(ui::finish_choice_event(), 0);  // the bar: the key itself
  EXPECT_EQ(event().kind, sys::kEventKey);
  EXPECT_EQ(int16_t(event().word[1]), -60);

  // The pop-up needs a level of its own, since the choice and the key that ended it are stored in
  // the top level.
  ASSERT_GT(ui::push_ui_level(ui::kLevelMenu, nullptr), 0);
  frame(ui::kFramePopUp, true);
  // The code is 14402, so both bytes of the tag are in use and an exchange of the two would show
  // in the choice.
  g_tag = tag_of(36 * 400 + 2, "x");
  EXPECT_EQ(ui::finish_choice_event(), 0);  // a pop-up: a MENUKEY message
  EXPECT_EQ(event().kind, sys::kEventMessage);
  EXPECT_EQ(event().word[0], 4);
  EXPECT_EQ(ui::top_ui_level().choice, 36 * 400 + 2);
  EXPECT_EQ(ui::top_ui_level().finish_key, -60);
  ui::ui_engine().menu_last_key = 13;
  EXPECT_EQ(ui::finish_choice_event(), 0);
  EXPECT_EQ(event().word[0], 3);
}

TEST_F(WindowCommands, AFinishedDialogHandsItsChoiceToItsLevel) {
  ASSERT_GT(ui::push_ui_level(ui::kLevelDialog, nullptr), 0);
  const int f = dialog();
  ui::ui_frame(f).context_code = 77;
  ui::ui_engine().menu_last_key = 13;
  EXPECT_EQ(ui::finish_choice_event(), 0);
  // A dialog ends in its own event kind, not in a menu message, and its choice is the frame's
  // context code, 77, not a menu tag.
  EXPECT_EQ(event().kind, ui::kEventDialogResult);
  EXPECT_EQ(ui::top_ui_level().choice, 77);
  EXPECT_EQ(ui::top_ui_level().finish_key, 13);
  EXPECT_EQ(ui::top_ui_level().chain_depth, 1);  // the frame below it is the bar
}

TEST_F(WindowCommandCases, SystemMenuChoicesActOnTheDesktop) {
  struct Case {
    const char* what;
    int code;
    bool window;
    int result;
    std::vector<int> codes;
    int depth_after;
  };
  // Codes of 400 and up are the menu number times 400 plus the item: 34800 is 87 * 400 and 402 is
  // item 2 of menu 1. Result 0 means the command was dealt with, 1 asks for a fetch and -1 leaves
  // the event to the caller. A depth of 2 means the pushed frame stayed, 1 that it was closed.
  const Case cases[] = {
      {"clear the desktop", 3, false, 0, {45}, 2},
      {"move and resize", 13, false, 0, {33}, 1},
      {"frames closed, fetch", 11, false, 1, {}, 1},
      {"frames closed, fetch too", 12, false, 1, {}, 1},
      {"the window list", 15, false, -1, {}, 2},
      {"frames closed for the caller", 16, false, -1, {}, 1},
      {"menu 87 item 0", 34800, false, -1, {}, 1},
      {"help index", 531, false, 0, {27, 23}, 2},
      {"done, empty desktop: back to the bar", 4, false, 0, {26}, 1},
      {"done over a window: the menus are left", 4, true, 0, {30}, 1},
      {"menu 88 item 0", 35200, true, 0, {30}, 2},
      {"the sign-on box", 17, false, 0, {26}, 1},
      {"display lines kept", 7, false, 0, {26}, 1},
      {"a mode menu's choice", 402, false, -1, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopHarness h;
    prepare();
    // A window on the desktop decides what follows code 4: with none it queues 26, with one it
    // queues 30.
    if (c.window) desktop_window('T');
    frame(ui::kFrameMenuBar, true);
    event() = sys::event_message(3, tag_of(c.code, ""), -1, 13);
    EXPECT_EQ(ui::window_menu_command(), c.result);
    EXPECT_EQ(queued(), c.codes);
    EXPECT_EQ(ui::ui_frame_depth(), c.depth_after);
  }
}

TEST_F(WindowCommands, AnItemWithoutATagIsNoSystemMenuCommand) {
  frame(ui::kFrameMenuBar, true);
  event() = sys::event_message(3, "", -1, 13);  // read as a code it would be 0, the repaint
  EXPECT_EQ(ui::window_menu_command(), -1);
  // The pushed frame is still there: the translator must give up before it closes any menus.
  EXPECT_EQ(ui::ui_frame_depth(), 2);
  EXPECT_TRUE(queued().empty());
}

TEST_F(WindowCommands, ADialogsChoiceIsNoSystemMenuCommand) {
  ASSERT_GT(ui::push_ui_level(ui::kLevelDialog, nullptr), 0);
  dialog();
  ui::top_ui_level().choice = 3;  // the code of "clear the desktop" in the system menu
  event() = sys::event_message(3, tag_of(3, ""), -1, 13);
  // In a bar the same tag queues 45 and returns 0. Here the top level belongs to a dialog, so the
  // tag is not read as a system menu code.
  EXPECT_EQ(ui::window_menu_command(), -1);
  EXPECT_TRUE(queued().empty());
}

TEST_F(WindowCommands, TheEditorsChoiceThatDidNothingIsAModeChange) {
  frame(ui::kFrameMenuBar, true);
  event() = sys::event_message(3, tag_of(9, ""), -1, 13);
  EXPECT_EQ(ui::window_menu_command(), -1);
  // The return value is still -1, but the event is no longer the menu message, so a caller has to
  // look at the event again.
  EXPECT_EQ(event().kind, sys::kEventModeChange);
  event() = sys::event_key(0x1C0D, 13, 0);
  EXPECT_EQ(ui::window_menu_command(), -1);  // no message: no window command
}

TEST_F(WindowCommandCases, WindowMessagesQueueTheirRequests) {
  struct Case {
    const char* what;
    int message;
    uint8_t kind;  // the top window's kind; 0 none
    int result;
    std::vector<int> codes;
  };
  // CLOSE queues 35 for a memo as well, but returns 13 where the other windows give 0. MENUSELECT
  // is accepted without queuing anything.
  const Case cases[] = {
      {"CLOSE a window", 0, 'T', 0, {35}},
      {"CLOSE with no window", 0, 0, 0, {}},
      {"CLOSE a memo", 0, 'Y', 13, {35}},
      {"MAXIMIZE", 1, 'T', 0, {34}},
      {"NEXT with one window: none other to bring", 2, 'T', 0, {}},
      {"NEXT with no window", 2, 0, 0, {}},
      {"MENUSELECT", 3, 'T', 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopHarness h;
    prepare();
    // Kind 0 leaves the desktop without a window, which is how the rows for an empty desktop are
    // set up.
    if (c.kind) desktop_window(c.kind);
    event() = sys::event_message(c.message, "", -1, 0);
    EXPECT_EQ(ui::message_event_to_frame(), c.result);
    EXPECT_EQ(queued(), c.codes);
    // Only a result that hands the event back to the caller also needs an action in it.
    if (c.result == ui::kEngineReturnEvent) {
      EXPECT_EQ(event().action_bytes[1], 39);
    }
  }
}

// NEXT goes by the desktop's order, not by the window under the pointer:
// the bottom window is the one to select, through the selection (42), with
// the pointer resting on the top window.
TEST_F(WindowCommandCases, NextSelectsTheBottomWindowOfTheDesktop) {
  DesktopHarness h;
  prepare();
  const int16_t bottom = desktop_window('T');
  (void)desktop_window('T');
  // Three windows are needed: with two, the bottom one would also be the one right below the top,
  // and the test could not tell the two rules apart.
  const int16_t top = desktop_window('T');
  ASSERT_EQ(sys::top_window(), top);
  event() = sys::event_message(2, "", -1, 0);
  EXPECT_EQ(ui::message_event_to_frame(), 0);
  EXPECT_EQ(queued(), (std::vector<int>{42}));
  // Code 42 carries no window of its own in the queue, so the window to select is left in the UI
  // state for it.
  EXPECT_EQ(ui::ui_state().window_to_select, bottom);
}

}  // namespace
