// tests/ui/dialog_manager_test.cpp: the dialog manager through the headless
// desktop and the product's wiring: the type-in prompt opened from its
// queued code, answered by keys and cancelled, focus moves, the closing
// protocol of a script dialog as the exact codes the queue ran, hot keys,
// Enter without a default button, and the refusals the dialog codes name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "system/desktop_services.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_cursor.h"
#include "system/window_write.h"
#include "tests/support/desktop_harness.h"
#include "ui/command_dispatch.h"
#include "ui/command_queue.h"
#include "ui/control_values.h"
#include "ui/desktop_loop.h"
#include "ui/dialog_manager.h"
#include "ui/engine_links.h"
#include "ui/event_fetch.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/menu_bar.h"
#include "ui/prompt_dialogs.h"
#include "ui/ui_command_args.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"

namespace {

using test_support::DesktopHarness;

constexpr int kTab = 9, kShiftTab = -15, kEnter = 13, kEsc = 27, kAltA = -30, kAltV = -47, kBackspace = 8;

std::vector<int> g_codes;      // dialog and control codes in the order the engine ran them
std::vector<int> g_menu_keys;  // menu-key codes that reached their class

int recording_dialog_command() {
  g_codes.push_back(ui::peek_ui_command());
  return ui::dialog_command();
}
int recording_control_command() {
  g_codes.push_back(ui::peek_ui_command());
  return ui::control_command();
}
int recording_menu_keys() {
  const int16_t code = ui::take_and_skip_ui_command();
  g_menu_keys.push_back(code);
  return ui::kEngineFetch;
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    g_codes.clear();
    g_menu_keys.clear();
    sys::window_startup_windows();
    ui::show_mode_menu(142);
    ui::set_ui_focus(ui::kFocusWorkspace);
    // The product's handlers, watched on their way in.
    wired_menu_keys_ = ui::ui_class_handlers().menu_key_handler;
    ui::ui_class_handlers().dialog_command = recording_dialog_command;
    ui::ui_class_handlers().control_command = recording_control_command;
    ui::ui_class_handlers().menu_key_handler = recording_menu_keys;
  }

  ui::UiFrame& top() { return ui::ui_frame(ui::ui_frame_depth()); }

  // The type-in prompt of a value, opened by running the engine until the
  // input (none yet) ends.
  void open_value_prompt(const char* start = "") {
    ASSERT_GE(ui::prompt_typed_value(start, "Value:", "", 36, 0), 0);
    (void)ui::run_ui_engine();
    ASSERT_EQ(top().kind, ui::kFrameDialog);
  }

  // A script dialog of the given controls built on the stack, opened by its
  // codes (120, 168, ...).
  void open_script_dialog(void (*build)()) {
    ASSERT_GT(ui::frame_push(), 1);
    ui::frame_construct(-1, -1, 40, 10, '$', "Script", 0, 0);
    build();
    ui::push_ui_commands({120});
    (void)ui::run_ui_engine();
    g_codes.clear();
  }

  static int control_at_tag(const char* tag) {
    const ui::UiFrame& f = ui::ui_frame(ui::ui_frame_depth());
    for (int i = f.first_control; i <= f.last_control; ++i)
      if (ui::control_tag(i) == tag) return i;
    return -1;
  }

  std::vector<int16_t> queued() {
    std::vector<int16_t> q;
    const ui::UiCommandQueue& r = ui::ui_state().queue;
    for (int i = 0; i < r.count; ++i) q.push_back(r.codes[(r.head + i) % ui::kUiQueueSize]);
    return q;
  }

  DesktopHarness h;
  int (*wired_menu_keys_)() = nullptr;  // the product's menu-key handler
};

void field_ok_cancel() {
  ASSERT_EQ(ui::add_typed_field(2, 1, 20, "abc", "name", 0), 0);
  ASSERT_EQ(ui::add_button(4, 4, 10, "OK", 0, "", ui::kRoleAccept, true, "OK", "ok", ""), 0);
  ASSERT_EQ(ui::add_button(16, 4, 10, "Cancel", 0, "", ui::kRoleCancel, false, "Cancel", "cancel", ""), 0);
}

TEST_F(Dialogs, ATypeInPromptOpensFromItsCodeAndIsAnsweredByKeys) {
  open_value_prompt();
  EXPECT_TRUE(h.find_text("Value:").found());
  EXPECT_TRUE(h.find_text("OK").found());
  EXPECT_TRUE(h.find_text("Cancel").found());
  EXPECT_EQ(ui::ui_focus(), ui::kFocusDialogOwned);
  test_support::expect_snapshot(h.snapshot(), "ui/fixtures/dialog_type_in.txt");

  g_codes.clear();
  for (int k : {int('4'), int('2'), int('7'), kBackspace, int('1')}) h.key_code(k);
  (void)ui::run_ui_engine();
  EXPECT_EQ(g_codes, (std::vector<int>{87, 87, 87, 88, 87}));
  const test_support::CellPos at = h.find_text("421");
  ASSERT_TRUE(at.found());
  EXPECT_EQ(at.row, h.find_text("Value:").row);

  g_codes.clear();
  h.key_code(kEnter);
  EXPECT_EQ(ui::run_ui_engine(), -1);
  EXPECT_STREQ(ui::top_ui_level().message, "421");
  EXPECT_STREQ(ui::top_ui_level().answer, "421");  // a typed value is no path
  EXPECT_STREQ(ui::top_ui_level().button, "OK");
  EXPECT_EQ(ui::ui_engine().menu_last_key, kEnter);
  // Enter ran as codes: the field chosen (UPDATE stores it), checked (a field
  // that took keys is chosen again) and left, the focus to OK, accepted.
  const std::vector<int> want = {199, 211, 124, 204, 142, 143, 158, 211, 124, 204, 142, 143,
                                 115, 125, 114, 129, 182, 86};
  EXPECT_EQ(g_codes, want);
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST_F(Dialogs, ThePromptStartsWithItsMessageAndIsCancelledByTheCancelButtonOrEsc) {
  open_value_prompt("abc");
  EXPECT_TRUE(h.find_text("abc").found());
  // Tab to OK, Tab to Cancel, Enter: the cancel press answers "Cancel" and
  // leaves the level by Esc.
  for (int k : {kTab, kTab, kEnter}) h.key_code(k);
  (void)ui::run_ui_engine();
  EXPECT_STREQ(ui::top_ui_level().button, "Cancel");
  EXPECT_EQ(g_menu_keys, std::vector<int>{kEsc});

  g_menu_keys.clear();
  ui::top_ui_level().button[0] = 0;
  h.key_code(kEsc);
  (void)ui::run_ui_engine();
  EXPECT_EQ(g_menu_keys, std::vector<int>{kEsc});
  EXPECT_STREQ(ui::top_ui_level().button, "");
}

// Alt-O is an Alt-letter, which a dialog offers as a hot key before its
// own key table: only Ctrl-O reaches the shell from a prompt.
TEST_F(Dialogs, APromptsHintStandsOnTheMenuLine) {
  ASSERT_GE(ui::prompt_typed_value("", "Amount:", "Type the amount to pay", 20, 0), 0);
  (void)ui::run_ui_engine();
  const test_support::CellPos at = h.find_text("Type the amount to pay");
  ASSERT_TRUE(at.found());
  EXPECT_NE(at.row, h.find_text("Amount:").row);
}

TEST_F(Dialogs, CtrlOInAPromptAsksTheShellLayerAndThePromptStays) {
  open_value_prompt();
  g_codes.clear();
  for (int k : {15, -24}) h.key_code(k);  // Ctrl-O, Alt-O
  (void)ui::run_ui_engine();
  EXPECT_EQ(h.shell_commands().size(), 1u);
  EXPECT_EQ(g_codes, std::vector<int>{116});
  EXPECT_EQ(top().kind, ui::kFrameDialog);
  EXPECT_TRUE(h.find_text("Value:").found());
}

TEST_F(Dialogs, TabAndShiftTabMoveTheFocusAndTheFocusColourFollows) {
  open_value_prompt();
  const ui::UiFrame& f = top();
  const int field = f.first_control, ok = field + 1, cancel = field + 2;
  const sys::WindowDescriptor* d = sys::window_descriptor(f.window);
  ASSERT_NE(d, nullptr);
  const test_support::CellPos ok_at = h.find_text("OK");
  ASSERT_TRUE(ok_at.found());
  EXPECT_EQ(h.attr_at(ok_at.col, ok_at.row), d->colours[10]);  // the default button, not current

  struct Step { int key; int want_current; };
  const Step steps[] = {{kTab, ok}, {kTab, cancel}, {kTab, field}, {kShiftTab, cancel}, {kShiftTab, ok}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    h.key_code(s.key);
    (void)ui::run_ui_engine();
    EXPECT_EQ(top().current_control, s.want_current);
  }
  EXPECT_EQ(h.attr_at(ok_at.col, ok_at.row), d->colours[11]);  // the current button
  // The label is lit only while its field has the focus.
  const test_support::CellPos label = h.find_text("Value:");
  EXPECT_EQ(h.attr_at(label.col, label.row), d->colours[6]);
}

TEST_F(Dialogs, InTheFullLineStyleThePromptIsOneLineAndEnterAnswersWithoutButtons) {
  ui::desktop_loop().menu_style = 2;
  open_value_prompt();
  const ui::UiFrame& f = top();
  EXPECT_EQ(f.height, 1);
  EXPECT_EQ(f.width, sys::system_state().windows.screen_cols);
  EXPECT_EQ(h.find_text("Value:").row, 0);
  EXPECT_FALSE(h.find_text("Cancel").found());
  h.key_code('7');
  h.key_code(kEnter);
  (void)ui::run_ui_engine();
  EXPECT_STREQ(ui::top_ui_level().message, "7");
  EXPECT_STREQ(ui::top_ui_level().button, "OK");
}

TEST_F(Dialogs, EscInAScriptDialogRunsTheCancellingCloseAsCodes) {
  open_script_dialog(field_ok_cancel);
  EXPECT_TRUE(h.find_text("abc").found());
  h.key_code(kEsc);
  (void)ui::run_ui_engine();
  const std::vector<int> want = {199, 211, 135, 145, 124, 204, 142, 143, 128, 195, 183, 131};
  EXPECT_EQ(g_codes, want);
  EXPECT_EQ(ui::ui_frame_depth(), 1);  // result 17 closed the frame
  EXPECT_FALSE(h.find_text("abc").found());
  EXPECT_EQ(ui::fetch_state().engine_hold, 0);
}

TEST_F(Dialogs, EnterInAScriptDialogRunsTheAcceptingCloseThroughTheDefaultButton) {
  open_script_dialog(field_ok_cancel);
  h.key_code(kEnter);
  (void)ui::run_ui_engine();
  // The field took no key: checked and left without being chosen; then the
  // default button is chosen and ACCEPT closes.
  const std::vector<int> want = {199, 158, 115, 125, 114, 129, 182, 211, 135, 145,
                                 124, 204, 142, 143, 127, 194, 183};
  EXPECT_EQ(g_codes, want);
  EXPECT_EQ(ui::dialog_state().dialog_result, ui::kDialogResultAccepted);
  EXPECT_EQ(ui::fetch_state().engine_hold, 0);
}

TEST_F(Dialogs, TabInAScriptDialogChecksLeavesAndArrivesAsCodes) {
  open_script_dialog(field_ok_cancel);
  const int name = control_at_tag("name");
  ASSERT_EQ(top().current_control, name);
  h.key_code(kTab);
  (void)ui::run_ui_engine();
  EXPECT_EQ(g_codes, (std::vector<int>{158, 115, 125, 113, 129, 182}));
  EXPECT_EQ(top().current_control, control_at_tag("ok"));
  // After typing, the field is chosen (UPDATE stores it) before it is left.
  g_codes.clear();
  top().current_control = int16_t(name);
  h.key_code('z');
  h.key_code(kTab);
  (void)ui::run_ui_engine();
  EXPECT_EQ(g_codes, (std::vector<int>{87, 158, 211, 124, 204, 142, 143, 115, 125, 113, 129, 182}));
}

TEST_F(Dialogs, TheAnswerOfTheDialogProcedureDecidesTheNextStepAndTheClose) {
  open_script_dialog(field_ok_cancel);
  struct Case {
    const char* what;
    int16_t answer, command_word, left;
    uint8_t close_action;
    std::vector<int16_t> queued_before, want_queue;
    int want_result;
    uint8_t want_close_action, want_hold;
  };
  const Case cases[] = {
      {"false: words dropped up to -1", 0, 0, 0, 0, {216, 80, 2, -1, 5}, {-1, 5}, ui::kEngineFetch, 0, 0},
      {"false in a command: a notice skipped", 0, 1, 0, 0, {129, 216}, {216}, ui::kEngineContinue, 0, 0},
      {"true with a close asked", 1, 0, 0, 1, {}, {196}, ui::kEngineTakeAgain, 3, 0},
      {"a command left stays in front of the close", 1, 0, 1, 1, {80, 3}, {80, 3, 196}, ui::kEngineContinue, 3, 1},
      {"a cancel asked behind a left command", 1, 0, 1, 2, {80, 3}, {80, 3, 197}, ui::kEngineContinue, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::UiFrame& f = top();
    f.proc_answer = c.answer;
    f.close_action = c.close_action;
    ui::fetch_state().engine_hold = 0;
    ui::dialog_state().procedure_left_command = c.left;
    // The event the procedure saw: a key.
    uint8_t* proc = ui::frame_pool_entry(ui::ui_frame_depth(), f.proc_entry);
    ASSERT_NE(proc, nullptr);
    proc[4] = 1;
    // The codes waiting when the procedure was called were set aside with
    // the command word; a command the procedure left is at the head.
    f.command_word = c.command_word;
    for (auto it = c.queued_before.rbegin(); it != c.queued_before.rend(); ++it) ui::push_ui_command_short(*it);
    if (!c.left) {
      ASSERT_GE(ui::frame_save_queued_commands(f, 0), 0);
    }
    ui::push_ui_commands({121});
    EXPECT_EQ(ui::run_ui_command(), c.want_result);
    EXPECT_EQ(queued(), c.want_queue);
    EXPECT_EQ(f.close_action, c.want_close_action);
    EXPECT_EQ(ui::fetch_state().engine_hold, c.want_hold);
    while (ui::ui_command_count() > 0) (void)ui::take_ui_command();
  }
}

TEST_F(Dialogs, TwoBeginAcceptCodesInARowStartOneClose) {
  open_script_dialog(field_ok_cancel);
  ui::push_ui_commands({196, 196});
  (void)ui::run_ui_engine();
  // 204 stores the current typed field in front of 213.
  const std::vector<int> want = {196, 204, 213, 194, 183};
  EXPECT_EQ(g_codes, want);
}

TEST_F(Dialogs, ACancelRequestWhileAcceptingWithACommandWaitingDoesNothing) {
  open_script_dialog(field_ok_cancel);
  struct Case { uint8_t close_action; std::vector<int16_t> want; };
  const Case cases[] = {
      {3, {216}},        // accepting: the cancel waits for nothing
      {4, {216}},        // cancelling already
      {0, {195, 216}},   // open: the cancelling close goes in front
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.close_action));
    top().close_action = c.close_action;
    ui::fetch_state().engine_hold = 1;
    ui::push_ui_commands({128, 216});
    EXPECT_EQ(ui::run_ui_command(), ui::kEngineContinueToo);
    EXPECT_EQ(queued(), c.want);
    while (ui::ui_command_count() > 0) (void)ui::take_ui_command();
  }
  // Held with nothing waiting: 70 goes to the back.
  top().close_action = 0;
  ui::push_ui_commands({127});
  (void)ui::run_ui_command();
  EXPECT_EQ(queued(), std::vector<int16_t>{70});
}

void field_and_plain_button() {
  ASSERT_EQ(ui::add_typed_field(2, 1, 20, "", "name", 0), 0);
  ASSERT_EQ(ui::add_button(4, 4, 10, "More", 0, "", ui::kRolePlain, false, "More", "more", ""), 0);
}

TEST_F(Dialogs, EnterWithNoDefaultButtonChangesNothing) {
  open_script_dialog(field_and_plain_button);
  const int before = top().current_control;
  const std::string screen = h.snapshot();
  h.key_code(kEnter);
  (void)ui::run_ui_engine();
  EXPECT_EQ(g_codes, std::vector<int>{199});
  EXPECT_EQ(top().current_control, before);
  EXPECT_EQ(top().close_action, 0);
  EXPECT_EQ(h.snapshot(), screen);
}

void two_buttons_one_letter() {
  ASSERT_EQ(ui::add_typed_field(2, 1, 20, "", "name", 0), 0);
  ASSERT_EQ(ui::add_button(2, 4, 10, "Add", 0, "1", ui::kRolePlain, false, "Add", "add", ""), 0);
  ASSERT_EQ(ui::add_button(14, 4, 10, "Again", 0, "1", ui::kRolePlain, false, "Again", "again", ""), 0);
  ASSERT_EQ(ui::add_label(1, 0, "Value", 0, "1", "NAME"), 0);  // case-blind link
}

TEST_F(Dialogs, HotKeysAreOfferedFromTheLastControlAndALabelFocusesItsControl) {
  open_script_dialog(two_buttons_one_letter);
  const int field = control_at_tag("name"), again = control_at_tag("again");
  ASSERT_EQ(top().current_control, field);
  // Alt-A: both buttons have "A"; the later one is pressed after the focus moves to it.
  ui::push_ui_commands({116, 'a'});
  (void)ui::run_ui_command();
  EXPECT_EQ(queued(), (std::vector<int16_t>{158, int16_t(field), 114, int16_t(again), 199}));
  while (ui::ui_command_count() > 0) (void)ui::take_ui_command();

  // From the button, Alt-V names the label: the focus goes to the field it names.
  top().current_control = int16_t(again);
  ui::push_ui_commands({116, 'V'});
  (void)ui::run_ui_command();
  EXPECT_EQ(queued(), (std::vector<int16_t>{158, int16_t(again), 114, int16_t(field)}));
  while (ui::ui_command_count() > 0) (void)ui::take_ui_command();

  // A letter no control has queues nothing.
  ui::push_ui_commands({116, 'Z'});
  (void)ui::run_ui_command();
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(ui::labels_all_named(ui::ui_frame_depth()));
}

TEST_F(Dialogs, AltLettersFromTheKeyboardBecomeHotKeyCodes) {
  open_script_dialog(two_buttons_one_letter);
  h.key_code(kAltA);
  h.key_code(kAltV);
  (void)ui::run_ui_engine();
  ASSERT_GE(g_codes.size(), 2u);
  EXPECT_EQ(g_codes.front(), 116);
  EXPECT_EQ(std::count(g_codes.begin(), g_codes.end(), 116), 2);
}

void unnamed_label() {
  ASSERT_EQ(ui::add_typed_field(2, 1, 20, "", "name", 0), 0);
  ASSERT_EQ(ui::add_label(1, 3, "Lost", -1, "", "nowhere"), 0);
}

TEST_F(Dialogs, ALabelThatNamesNoControlIsFoundByTheCheckAndNeverLit) {
  open_script_dialog(unnamed_label);
  EXPECT_FALSE(ui::labels_all_named(ui::ui_frame_depth()));
  const test_support::CellPos at = h.find_text("Lost");
  ASSERT_TRUE(at.found());
  EXPECT_EQ(h.attr_at(at.col, at.row), sys::window_descriptor(top().window)->colours[6]);
}

TEST_F(Dialogs, ATriggerSeesWhereAPendingFocusMoveLeads) {
  open_script_dialog(field_ok_cancel);
  const int cancel = control_at_tag("cancel");
  struct Case { std::vector<int> words; int current; const char* want; };
  const Case cases[] = {
      {{113}, cancel, "name"},    // Tab from the last control wraps to the first
      {{112}, control_at_tag("name"), "cancel"},
      {{114, control_at_tag("ok")}, cancel, "ok"},
      {{216}, cancel, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    top().current_control = int16_t(c.current);
    for (auto it = c.words.rbegin(); it != c.words.rend(); ++it) ui::push_ui_command(*it);
    EXPECT_EQ(ui::trigger_target_control(), c.want);
    EXPECT_EQ(ui::ui_command_count(), int(c.words.size()));  // looked at, not taken
    while (ui::ui_command_count() > 0) (void)ui::take_ui_command();
  }
  EXPECT_EQ(ui::find_control_by_tag("CANCEL"), cancel);
  EXPECT_EQ(ui::control_number_by_name("ok"), control_at_tag("ok") + 1);
  EXPECT_EQ(ui::find_control_by_tag("none"), -1);
}

// The wrong trigger is the script's error, for its run time to report: the
// program goes on.
TEST_F(Dialogs, AnEventValueWithoutAQueuedUpdateIsTheWrongTrigger) {
  open_script_dialog(field_ok_cancel);
  std::string value;
  ui::push_ui_commands({124, control_at_tag("name")});
  EXPECT_TRUE(ui::trigger_event_control_value(&value));
  EXPECT_EQ(value, "abc");
  EXPECT_TRUE(h.fatal_errors().empty());
  while (ui::ui_command_count() > 0) (void)ui::take_ui_command();
  ui::push_ui_commands({216});
  value = "kept";
  EXPECT_FALSE(ui::trigger_event_control_value(&value));
  EXPECT_EQ(value, "kept");
  EXPECT_EQ(ui::ui_command_count(), 1);
  EXPECT_TRUE(h.fatal_errors().empty());
  EXPECT_EQ(h.exit_code(), -1);
}

TEST_F(Dialogs, FocusFromTheScriptRewritesThePendingFocusMovesInStep) {
  open_script_dialog(field_ok_cancel);
  ui::UiFrame& f = top();
  const int ok = control_at_tag("ok"), name = control_at_tag("name");
  struct Case { const char* what; std::vector<int16_t> pending; std::vector<int16_t> want; };
  const Case cases[] = {
      {"focus moves", {112, 114, int16_t(ok), 87, 'x', 113}, {216, 72, 216, 87, 'x', 216}},
      {"words that look like codes", {87, 113, 80, 112, 113}, {87, 113, 80, 112, 216}},
      {"a DEPART waits", {125, int16_t(name), 113}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::push_ui_commands(c.pending.data(), int(c.pending.size()));
    ASSERT_EQ(ui::frame_save_queued_commands(f, 0), int(c.pending.size()));
    ui::focus_script_control(ok + 1);
    EXPECT_EQ(f.current_control, ok);
    EXPECT_EQ(ui::ui_command_count(), 0);  // set aside again
    (void)ui::frame_restore_queued_commands(f, 0);
    EXPECT_EQ(queued(), c.want);
    while (ui::ui_command_count() > 0) (void)ui::take_ui_command();
  }
  ui::focus_script_control(name + 1);
  EXPECT_EQ(ui::dialog_control(name)[ui::kCwFieldState], 1);
  EXPECT_EQ(ui::top_script_dialog_window(), f.window);
}

std::vector<int> g_restored;
void record_restore(int control) { g_restored.push_back(control); }

void bound_controls() {
  ASSERT_EQ(ui::add_typed_field(2, 1, 20, "", "name", 0), 0);
  ASSERT_EQ(ui::add_button(4, 4, 10, "OK", 0, "", ui::kRoleAccept, true, "OK", "ok", ""), 0);
  ASSERT_EQ(ui::add_button(16, 4, 10, "Cancel", 0, "", ui::kRoleCancel, false, "Cancel", "cancel", ""), 0);
  ASSERT_EQ(ui::add_label(1, 0, "Name", -1, "", "name"), 0);
}

TEST_F(Dialogs, ACancellingCloseGivesBackEverySavedValueButThePressedButtons) {
  open_script_dialog(bound_controls);
  g_restored.clear();
  ui::dialog_state().script.restore_saved_value = record_restore;
  const int cancel = control_at_tag("cancel");
  ui::dialog_control(cancel)[ui::kCwButtonPressed] = 1;
  ui::push_ui_commands({195});
  (void)ui::run_ui_command();
  EXPECT_EQ(g_restored, (std::vector<int>{control_at_tag("name"), control_at_tag("ok")}));
  EXPECT_EQ(top().chose_by_enter, 0);
  EXPECT_EQ(ui::dialog_state().dialog_result, ui::kDialogResultCancelled);
  EXPECT_EQ(queued(), (std::vector<int16_t>{183, 131}));
}

TEST_F(Dialogs, AButtonLabelIsCentredAndOneLongerThanItsWidthLessThreeHasNoRightPad) {
  struct Case { int width; const char* label; int corner; };  // the shadow corner after the pads
  const Case cases[] = {
      {10, "OK", 9},      // pads 4 and 3
      {10, "Cancel", 9},  // w - b = 4 < 5: left pad 2, right 1
      {8, "Abcdef", 8},   // w - b = 2: no right pad
      {6, "Abcdefgh", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_GT(ui::frame_push(), 1);
    ui::frame_construct(-1, -1, 40, 8, '$', "", 0, 0);
    ASSERT_EQ(ui::add_button(3, 2, c.width, c.label, -1, "", ui::kRolePlain, false, c.label, "b", ""), 0);
    ui::open_frame_window();
    ui::paint_frame(ui::ui_frame_depth(), false, true);
    const sys::WindowDescriptor* d = sys::window_descriptor(top().window);
    ASSERT_NE(d, nullptr);
    const int col0 = d->a.origincol + 1 + 3, row = d->a.originrow + 1 + 2;
    const test_support::CellPos at = h.find_text(c.label);
    ASSERT_EQ(at.row, row);
    EXPECT_EQ(h.char_at(col0 + c.corner, row), 0xDC);
    EXPECT_EQ(h.char_at(col0 + 2, row + 1), 0xDF);  // the shadow row below starts two in
    ui::link_close_frames_above(1, false);
  }
}

TEST_F(Dialogs, BuildersRefuseATextThatDoesNotFitAndThe301stControl) {
  ASSERT_GT(ui::frame_push(), 1);
  ui::frame_construct(-1, -1, 40, 8, '$', "", 0, 0);
  const std::string huge(ui::kFramePoolLimit, 'x');
  const int before = ui::frame_stack().control_count;
  EXPECT_EQ(ui::add_label(1, 1, huge, -1, "", "x"), -1);
  EXPECT_EQ(ui::add_button(1, 1, 10, "OK", -1, "", 1, true, huge, "t", ""), -1);
  EXPECT_EQ(ui::frame_stack().control_count, before);  // neither was counted
  ASSERT_GE(h.messages().size(), 2u);
  EXPECT_EQ(h.messages()[0].number, ui::kMsgNoMemoryForText);
  EXPECT_EQ(h.messages()[1].number, ui::kMsgNoMemoryForText);
  int added = 0;
  while (ui::add_label(1, 1, "L", -1, "", "x") == 0) ++added;
  EXPECT_EQ(before + added, ui::kDialogControlLimit);
  EXPECT_EQ(h.messages().back().number, ui::kMsgTooManyControls);
}

TEST_F(Dialogs, ATypedFieldBuiltFromAnExistingBlockTakesItsPlaceAndText) {
  open_script_dialog(field_ok_cancel);
  const int name = control_at_tag("name");
  const uint32_t block = ui::control_handle(ui::dialog_control(name), ui::kCwFieldBlock);
  ASSERT_NE(block, 0u);
  ASSERT_EQ(ui::add_typed_field_from_spec(block, 40, "copy"), 0);
  const int copy = control_at_tag("copy");
  ASSERT_GE(copy, 0);
  EXPECT_NE(ui::control_handle(ui::dialog_control(copy), ui::kCwFieldBlock), block);
  EXPECT_EQ(ui::control_value(copy), "abc");
  EXPECT_EQ(ui::dialog_control(copy)[ui::kCwCol], 2);
  EXPECT_EQ(ui::dialog_control(copy)[ui::kCwRow], 1);
  // No block, or a size of 0: internal error 836 and no control.
  const int count = ui::frame_stack().control_count;
  EXPECT_EQ(ui::add_typed_field_from_spec(0, 40, "none"), -1);
  EXPECT_EQ(ui::add_typed_field_from_spec(block, 0, "none"), -1);
  EXPECT_EQ(ui::frame_stack().control_count, count);
  EXPECT_EQ(h.internal_errors(), (std::vector<int>{ui::kInternalNoEditBlock, ui::kInternalNoEditBlock}));
}

TEST_F(Dialogs, EscLeavingAProgramsDialogAtOnceGivesTheVariablesTheirSavedValues) {
  open_script_dialog(bound_controls);
  g_restored.clear();
  ui::dialog_state().script.restore_saved_value = record_restore;
  ui::ui_class_handlers().menu_key_handler = wired_menu_keys_;
  ui::ui_engine().zir_ui_active = 1;  // the program's own frames run
  const int depth = ui::ui_frame_depth();
  const std::vector<int> bound = {control_at_tag("name"), control_at_tag("ok"), control_at_tag("cancel")};
  ui::push_ui_commands({ui::kUiCodeEscape});
  (void)ui::run_ui_command();
  EXPECT_EQ(g_restored, bound);
  EXPECT_EQ(ui::ui_frame_depth(), depth - 1);  // and the dialog is gone
}

void only_labels() { ASSERT_EQ(ui::add_label(1, 1, "Alone", -1, "", "x"), 0); }

TEST_F(Dialogs, RefusalsOfTheDialogCodes) {
  open_script_dialog(field_ok_cancel);
  // Codes without a handler: internal error 850 and a beep; the dialog goes on.
  for (int code : {126, 187, 207}) {
    SCOPED_TRACE(code);
    const int beeps = h.beeps();
    ui::push_ui_commands({code});
    EXPECT_EQ(ui::run_ui_command(), ui::kEngineContinueToo);
    EXPECT_EQ(h.internal_errors().back(), ui::kInternalNoDialogHandler);
    EXPECT_EQ(h.beeps(), beeps + 1);
  }
  // A procedure return with none running is fatal.
  top().proc_depth = 2;
  ui::push_ui_commands({215});
  (void)ui::run_ui_command();
  EXPECT_EQ(top().proc_depth, 1);
  EXPECT_EQ(h.exit_code(), -1);
  // A procedure return with none running is fatal: the queue is out of step.
  top().proc_depth = 0;
  ui::push_ui_commands({215, 215});
  (void)ui::run_ui_command();
  (void)ui::run_ui_command();
  EXPECT_TRUE(h.find_text(ui::kFatalWrongDepth).found());
  EXPECT_EQ(h.exit_code(), 1);
}

TEST_F(Dialogs, AScriptDialogOfLabelsOnlyCannotTakeTheFocus) {
  ASSERT_GT(ui::frame_push(), 1);
  ui::frame_construct(-1, -1, 30, 6, '$', "", 0, 0);
  only_labels();
  ui::push_ui_commands({120});
  (void)ui::run_ui_command();
  EXPECT_EQ(h.internal_errors().back(), ui::kInternalAllLabels);
  EXPECT_TRUE(queued().empty());  // 168 is not queued
}

}  // namespace

namespace {

void field_and_ok() {
  ASSERT_EQ(ui::add_typed_field(2, 1, 20, "xyz", "second", 0), 0);
  ASSERT_EQ(ui::add_button(4, 4, 10, "OK", 0, "", ui::kRoleAccept, true, "OK", "ok2", ""), 0);
}

int16_t output_slot() { return int16_t(sys::system_state().draw.output.slot); }

// Script dialogs set aside while script code runs leave the frame stack and
// come back in the order they stood; what is looked up meanwhile is found
// in them, and a repaint of their window finds them too.
TEST_F(Dialogs, SetAsideScriptDialogsLeaveTheStackAndComeBackInOrder) {
  open_script_dialog(field_ok_cancel);
  const int16_t first_window = top().window;
  const int16_t first_output = top().saved_output;
  open_script_dialog(field_and_ok);
  const int16_t second_window = top().window;
  const int ok2 = control_at_tag("ok2");
  ASSERT_EQ(ui::ui_frame_depth(), 3);

  ui::push_ui_commands({156});
  (void)ui::run_ui_command();
  EXPECT_EQ(ui::ui_frame_depth(), 1);
  EXPECT_EQ(ui::dialog_state().suspended.size(), 2u);
  EXPECT_EQ(ui::suspended_dialog_window(), second_window);  // the current one is the top one
  EXPECT_EQ(ui::top_script_dialog_window(), 0);
  EXPECT_EQ(output_slot(), first_output);
  // Looked up while set aside, and still set aside after.
  EXPECT_EQ(ui::find_control_by_tag("OK2"), ok2);
  EXPECT_EQ(ui::ui_frame_depth(), 1);
  sys::system_state().draw.hooks.repaint_dialog_window(first_window, 1);
  EXPECT_EQ(ui::ui_frame_depth(), 1);
  EXPECT_EQ(ui::dialog_state().suspended.size(), 2u);

  // Brought back above a frame that came meanwhile: their controls follow.
  ASSERT_EQ(ui::frame_push(), 2);
  ui::push_ui_commands({157});
  (void)ui::run_ui_command();
  ASSERT_EQ(ui::ui_frame_depth(), 4);
  EXPECT_EQ(ui::ui_frame(3).window, first_window);
  EXPECT_EQ(top().window, second_window);
  EXPECT_EQ(ui::dialog_control(ok2)[ui::kCwFrame], 4);
  EXPECT_EQ(ui::control_tag(ok2), "ok2");
  EXPECT_TRUE(ui::dialog_state().suspended.empty());
  EXPECT_EQ(ui::suspended_dialog_window(), -1);
  EXPECT_TRUE(h.internal_errors().empty());
}

// A look into the set-aside dialogs puts back only what it brought back: a
// script dialog standing on the stack stays there.
TEST_F(Dialogs, ALookIntoTheSetAsideDialogsLeavesTheStackAsItWas) {
  open_script_dialog(field_ok_cancel);
  const int16_t aside = top().window;
  ui::suspend_dialog_frames_keep_output();
  open_script_dialog(field_and_ok);
  const int16_t on_stack = top().window;
  ASSERT_EQ(ui::ui_frame_depth(), 2);
  ui::focus_script_control(control_at_tag("second") + 1);
  ui::refresh_whole_dialog();
  EXPECT_EQ(ui::ui_frame_depth(), 2);
  EXPECT_EQ(top().window, on_stack);
  EXPECT_EQ(ui::suspended_dialog_window(), aside);
  EXPECT_EQ(ui::dialog_state().suspended.size(), 1u);
}

TEST_F(Dialogs, AtMostFortyDialogsAreSetAside) {
  for (int i = 0; i < ui::kSuspendedDialogLimit; ++i) {
    ASSERT_EQ(ui::frame_push(), 2);
    ui::frame_construct(-1, -1, 20, 5, '$', "", 0, 0);
    ui::suspend_dialog_frames();
  }
  EXPECT_EQ(ui::dialog_state().suspended.size(), size_t(ui::kSuspendedDialogLimit));
  EXPECT_TRUE(h.internal_errors().empty());
  ASSERT_EQ(ui::frame_push(), 2);
  ui::frame_construct(-1, -1, 20, 5, '$', "", 0, 0);
  ui::suspend_dialog_frames();
  EXPECT_EQ(h.internal_errors(), std::vector<int>{ui::kInternalFrameStackFull});
  EXPECT_EQ(ui::ui_frame_depth(), 2) << "the 41st stays on the stack";
  EXPECT_EQ(ui::dialog_state().suspended.size(), size_t(ui::kSuspendedDialogLimit));
}

// When a script ends: its set-aside dialogs come back with their output
// windows, or are cleared away with their windows through the product's
// clean-up of the desktop.
TEST_F(Dialogs, WhenAScriptEndsItsSetAsideDialogsComeBackOrAreClearedAway) {
  const int16_t before = output_slot();
  const int controls = ui::frame_stack().control_count;
  open_script_dialog(field_ok_cancel);
  const int16_t first = top().window;
  open_script_dialog(field_and_ok);
  const int16_t second = top().window;
  ui::suspend_dialog_frames();
  ui::ui_engine().zir_ui_active = 1;
  EXPECT_EQ(ui::drop_all_suspended_dialogs(), 3);
  EXPECT_EQ(ui::ui_engine().zir_ui_active, 0);
  EXPECT_EQ(top().window, second);
  EXPECT_EQ(output_slot(), before);

  ui::suspend_dialog_frames();
  sys::restore_desktop_after_script();
  EXPECT_TRUE(ui::dialog_state().suspended.empty());
  EXPECT_EQ(ui::ui_frame_depth(), 1);
  EXPECT_EQ(sys::window_descriptor(first), nullptr);
  EXPECT_EQ(sys::window_descriptor(second), nullptr);
  EXPECT_FALSE(h.find_text("xyz").found()) << "repainted without them";
  EXPECT_EQ(ui::frame_stack().control_count, controls);
  EXPECT_TRUE(h.internal_errors().empty());
}

}  // namespace

namespace {

// A Tab given to a typed field as a code's word while the event holds
// another key: the field takes the Tab, and the event's own key goes on as
// an ordinary key.
TEST_F(Dialogs, ATabForTheFieldWhileTheEventHoldsAnotherKeyLeavesThatKeyOrdinary) {
  struct Case { const char* what; int event_key; int word; int result; int key_after; };
  const Case cases[] = {
      {"Tab as the word, x in the event", 'x', kTab, ui::kEngineOrdinaryKey, 'x'},
      {"the word is the event's key", 'y', 'y', ui::kEngineFetch, 'y'},
      {"Tab in both", kTab, kTab, ui::kEngineFetch, kTab},
  };
  open_script_dialog(field_ok_cancel);
  const int name = control_at_tag("name");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    top().current_control = int16_t(name);
    sys::keyboard_state().current = sys::event_key(sys::key_code_to_bios_word(c.event_key), int16_t(c.event_key), 0);
    ui::push_ui_commands({87, int16_t(c.word)});
    EXPECT_EQ(ui::run_ui_command(), c.result);
    EXPECT_EQ(int16_t(sys::keyboard_state().current.word[1]), c.key_after);
    EXPECT_EQ(ui::ui_command_count(), 0);
  }
  EXPECT_TRUE(h.internal_errors().empty());
}

}  // namespace

namespace {

int offset_of(int control) { return control - ui::ui_frame(ui::ui_frame_depth()).first_control; }

// The window layer records which control drew each cell of a dialog: the
// cursor goes to the window's cursor only on a cell of the current control.
TEST_F(Dialogs, EachCellOfADialogKnowsTheControlThatDrewIt) {
  open_script_dialog(field_ok_cancel);
  const int16_t w = top().window;
  const int name = control_at_tag("name"), ok = control_at_tag("ok"), cancel = control_at_tag("cancel");
  struct Cell { int col, row, control; };
  const Cell cells[] = {{2, 1, name}, {21, 1, name}, {5, 4, ok}, {17, 4, cancel}, {30, 2, -1}, {0, 0, -1},
                        {-1, 0, -1},  {40, 1, -1}};
  for (const Cell& c : cells) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    EXPECT_EQ(sys::window_cell_control(w, c.col, c.row), c.control < 0 ? 0 : offset_of(c.control) + 1);
  }
  struct Case { const char* what; int col, row; bool shown; };
  const Case cases[] = {
      {"a cell of the current control", 5, 1, true},
      {"a cell of no control", 30, 2, false},
      {"a cell of another control", 5, 4, false},
  };
  const sys::WindowDescriptor* d = sys::window_descriptor(w);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    top().current_control = int16_t(name);
    sys::hide_output_cursor();
    sys::window_descriptor(w)->out_cursor_col = int16_t(c.col);
    sys::window_descriptor(w)->out_cursor_row = int16_t(c.row);
    ui::push_ui_commands({198});
    (void)ui::run_ui_command();
    const test_support::CursorState at = h.cursor();
    EXPECT_EQ(at.visible, c.shown);
    if (c.shown) {
      EXPECT_EQ(at.col, d->a.origincol + 1 + c.col);
      EXPECT_EQ(at.row, d->a.originrow + 1 + c.row);
    }
  }
}

// While the dialog's code block runs, what stood in cells of no control is
// blanked; the controls stay, and the frame is painted again after.
TEST_F(Dialogs, TheCodeBlockRunsOnADialogWhoseCellsOfNoControlAreBlank) {
  open_script_dialog(field_ok_cancel);
  const int frame = ui::ui_frame_depth();
  top().code_entry = int16_t(ui::frame_pool_alloc(frame, 4));
  ASSERT_GE(top().code_entry, 0);
  sys::select_output_window(top().window);
  sys::output_write_string(24, 2, 0x1F, "JUNK");
  ASSERT_TRUE(h.find_text("JUNK").found());
  static DesktopHarness* harness = nullptr;
  static bool junk_seen = true, field_seen = false, ok_seen = false;
  static int16_t focus_while_running = -1;
  harness = &h;
  const int16_t focus_before = sys::system_state().windows.focus_window;
  ui::dialog_state().script.run_control_code = [](int code, int) {
    EXPECT_EQ(code, 142);
    focus_while_running = sys::system_state().windows.focus_window;
    junk_seen = harness->find_text("JUNK").found();
    field_seen = harness->find_text("abc").found();
    ok_seen = harness->find_text("OK").found();
    return 1;
  };
  ui::push_ui_commands({142, 143});
  (void)ui::run_ui_command();
  EXPECT_FALSE(junk_seen);
  EXPECT_TRUE(field_seen);
  EXPECT_TRUE(ok_seen);
  EXPECT_EQ(focus_while_running, top().window);
  (void)ui::run_ui_command();
  EXPECT_EQ(sys::system_state().windows.focus_window, focus_before);
  EXPECT_TRUE(h.find_text("abc").found());
  EXPECT_FALSE(h.find_text("JUNK").found());
}

}  // namespace
