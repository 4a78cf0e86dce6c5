// tests/ui/command_dispatch_test.cpp: the head code of the UI command queue
// run by its class, the seams of the classes still to come, and the mouse
// commands: where each one's event comes from and what serves it.
#include "ui/command_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui_wiring.h"
#include "platform/keyboard.h"
#include "platform/platform_state.h"
#include "system/keyboard.h"
#include "system/mouse.h"
#include "tests/support/fresh_state.h"
#include "ui/command_queue.h"
#include "ui/events.h"
#include "ui/mouse_routing.h"
#include "ui/ui_engine.h"
#include "ui/ui_state.h"
#include "vm/vm_state.h"

namespace {

// Drives run_ui_command with hand-picked codes and checks which handler or service got them, what
// result came back and what stayed queued. The fixture replaces the mouse services with recorders
// that log into g_seen, the record its tests share and SetUp clears. A test pushes a code, puts
// any input it needs in place, runs one command and then compares the log, the result and the
// queue. Mouse commands also need an event to read, so an injected event or a fake input reader
// goes in before the run.
struct Seen {
  std::vector<int> errors;
  std::vector<std::string> served;  // "<handler> <code>"
};
Seen g_seen;

// The text must match the case tables exactly, for example "list 224": handler name, one blank,
// code in decimal.
void note(const char* what, int code) { g_seen.served.push_back(std::string(what) + " " + std::to_string(code)); }

class Dispatch : public ::testing::Test {
 protected:
  // The order matters: the resets come first, then the product's wiring, and the recorders last,
  // so that the assignments below are what the commands meet instead of the wired services.
  void SetUp() override {
    test_support::reset_all_states();
    vm::vm_reset_for_tests();
    ui::ui_reset_for_tests();
    g_seen = Seen{};
    platform::platform_state().console_quiet = true;
    sys::keyboard_init();
    app::wire_ui_services();
    ui::event_fetch_start();
    ui::UiServices& s = ui::ui_services();
    ui::ui_state().hooks.internal_error = [](int n) { g_seen.errors.push_back(n); };
    // The comma expression logs the call and then yields 4, a result a test can recognise as
    // having come from a recorder.
    s.hit_test_list = [](int c, int) { return note("list", c), 4; };
    s.hit_test_choice = [](int c, int) { return note("choice", c), 4; };
    s.hit_test_drag = [](int c, int) { return note("drag", c), 4; };
    s.hit_test_button = [](int c, int) { return note("button", c), 4; };
    s.hit_test_scroll = [](int c, int) { return note("scroll", c), 4; };
    s.hit_test_slider = [](int c, int) { return note("slider", c), 4; };
    s.mouse_frame_command = [](int c) { return note("frame", c), 4; };
    s.default_mouse_command = [](int c) { return note("default", c), 4; };
  }
  void TearDown() override {
    ui::ui_reset_for_tests();
    test_support::reset_all_states();
  }
};

TEST_F(Dispatch, TheHeadCodesClassChoosesItsHandler) {
  ui::UiClassHandlers& h = ui::ui_class_handlers();
  h.menu_command = [] { return note("menu", ui::take_ui_command()), 3; };
  h.menu_key_handler = [] { return note("key", ui::take_ui_command()), 5; };
  h.control_command = [] { return note("control", ui::take_ui_command()), 12; };
  h.dialog_command = [] { return note("dialog", ui::take_ui_command()), 14; };
  h.mouse_command = [] { return note("mouse", ui::take_ui_command()), 16; };
  struct Case { int code; const char* served; int result; };
  // Both ends of each class range are tried: 1 to 14, 16 to 74, 78 to 106, 108 to 216 and 218 to
  // 266. Each handler has its own result, so a code sent to the wrong class fails twice.
  const Case cases[] = {
      {1, "menu 1", 3},       {14, "menu 14", 3},       {16, "key 16", 5},       {74, "key 74", 5},
      {78, "control 78", 12}, {106, "control 106", 12}, {108, "dialog 108", 14}, {216, "dialog 216", 14},
      {218, "mouse 218", 16}, {266, "mouse 266", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    g_seen.served.clear();
    ui::push_ui_command(c.code);
    EXPECT_EQ(ui::run_ui_command(), c.result);
    EXPECT_EQ(g_seen.served, std::vector<std::string>{c.served});
    EXPECT_EQ(ui::ui_command_count(), 0);
  }
  EXPECT_TRUE(g_seen.errors.empty());
}

// The 42 underneath must become the head again: if the bad code stayed queued, the engine would
// meet it on every turn.
TEST_F(Dispatch, ACodeOfNoClassIsReportedAndTakenSoTheEngineGoesOn) {
  for (int code : {0, 15, 75, 77, 107, 217, 267, -5}) {
    SCOPED_TRACE(code);
    g_seen.errors.clear();
    ui::push_ui_command(42);
    ui::push_ui_command(code);
    EXPECT_EQ(ui::run_ui_command(), -1);
    // Two reports come for one bad code, in this order, so the vector is compared whole.
    EXPECT_EQ(g_seen.errors, (std::vector<int>{ui::kInternalNoCommandClass, ui::kInternalBadClass}));
    EXPECT_EQ(ui::peek_ui_command(), 42);
    (void)ui::take_ui_command();
  }
}

// A head of -1 counts as nothing to do, unlike -5 in the test above, which is reported and taken.
// Here both codes stay queued and the 20 under the -1 is not run.
TEST_F(Dispatch, AnEmptyQueueOrMinusOneAtTheHeadRunsNothing) {
  EXPECT_EQ(ui::run_ui_command(), -1);
  ui::push_ui_command(20);
  ui::push_ui_command(-1);
  EXPECT_EQ(ui::run_ui_command(), -1);
  EXPECT_EQ(ui::ui_command_count(), 2);
  EXPECT_TRUE(g_seen.errors.empty());
}

TEST_F(Dispatch, TheSeamsTakeTheirCodeCountItAndAskForAnEvent) {
  ui::ui_class_handlers() = {};  // every class its default: the seams, which the wiring replaces one by one
  for (int code : {23, 90, 150}) {
    SCOPED_TRACE(code);
    ui::push_ui_command(code);
    EXPECT_EQ(ui::run_ui_command(), ui::kResultFetch);
    // The counter runs on over the loop while last follows the newest code, so after 23, 90 and
    // 150 the count is 3.
    EXPECT_EQ(ui::ui_unserved_commands().last, code);
    EXPECT_EQ(ui::ui_command_count(), 0);
  }
  EXPECT_EQ(ui::ui_unserved_commands().count, 3);
}

// The control and dialog classes have their handlers: with no dialog on top
// a code is taken with its argument words and the engine goes on.
TEST_F(Dispatch, ControlAndDialogCodesWithNoDialogAreTakenWithTheirWords) {
  for (int code : {90, 80, 150, 203}) {
    SCOPED_TRACE(code);
    // Codes come off in reverse order of pushing, so an argument word is pushed before its code.
    // The 7 at the bottom shows how much was taken: 80 takes the 4 and uncovers 7, while 90 leaves
    // the 4 at the head.
    ui::push_ui_command(7);
    ui::push_ui_command(4);  // the argument word of 80, 150 and 203; for 90 a code left behind
    ui::push_ui_command(code);
    // This 7 is the run's result and not the waiting code: for 90 the head is 4 and the result is
    // still 7.
    EXPECT_EQ(ui::run_ui_command(), 7);
    EXPECT_EQ(ui::peek_ui_command(), code == 90 ? 4 : 7);
    while (ui::ui_command_count() > 0) (void)ui::take_ui_command();
  }
  EXPECT_EQ(ui::ui_unserved_commands().count, 0);
}

// A mouse command with the event that goes with it in the input script.
int run_mouse(int code, int mask, int col, int row) {
  // The event has to be injected before the run, because the command fetches its event while it is
  // being served.
  ui::push_ui_command(code);
  platform::keyboard_inject_mouse(mask, col, row);
  return ui::run_ui_command();
}

TEST_F(Dispatch, EachMouseCommandIsServedByItsRoutine) {
  // The mouse is marked present before mouse_startup runs, so that startup finds one.
  platform::platform_state().mouse.present = true;
  sys::mouse_startup();
  struct Case { int code; const char* handler; int result; };
  // Rows with a null handler reach none of the recorders: they end with result 1, and 260 with 18.
  const Case cases[] = {
      {220, "frame", 4},   {224, "list", 4},    {233, "list", 4},   {229, "choice", 4}, {231, "choice", 4},
      {238, "drag", 4},    {242, "drag", 4},    {241, "button", 4}, {243, "scroll", 4}, {246, "scroll", 4},
      {248, "scroll", 4},  {252, "scroll", 4},  {254, "scroll", 4}, {255, "slider", 4}, {256, "default", 4},
      {219, nullptr, 1},   {225, nullptr, 1},   {232, nullptr, 1},  {240, nullptr, 1},  {261, nullptr, 1},
      {266, nullptr, 1},   {260, nullptr, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    g_seen.served.clear();
    EXPECT_EQ(run_mouse(c.code, platform::kMouseLeftPress, 4, 4), c.result);
    if (c.handler) {
      EXPECT_EQ(g_seen.served, std::vector<std::string>{std::string(c.handler) + " " + std::to_string(c.code)});
    } else {
      EXPECT_TRUE(g_seen.served.empty());
    }
    EXPECT_EQ(ui::ui_command_count(), 0);
    // The release is injected and read away here, so that no case starts with the button still
    // down or an old event waiting.
    platform::keyboard_inject_mouse(platform::kMouseLeftRelease, 4, 4);
    (void)ui::next_interactive_event();
  }
}

// The code is put back or left in place when the fetch brings no usable event, so a later run can
// serve it.
TEST_F(Dispatch, AnEventThatIsNeitherKeyNorMouseLeavesTheCodeQueued) {
  ui::push_ui_command(224);
  // No input at all: the fetch ends with an event of kind none.
  EXPECT_EQ(ui::run_ui_command(), ui::kResultActAgain);
  EXPECT_EQ(ui::peek_ui_command(), 224);
  EXPECT_TRUE(g_seen.served.empty());
}

TEST_F(Dispatch, TheProgramsMenuFinishesOnlyOnARelease) {
  platform::platform_state().mouse.present = true;
  sys::mouse_startup();
  // The program's bar in frame 1; its finish queues 65 with operand 1
  // (statements resume) unless the menu is held.
  struct Case { int code; uint8_t ended_by_enter; bool resumes; };
  // Only 258 ended by Enter holds the menu and queues nothing. 257 resumes even with Enter and the
  // hold preset to 1, and 259 resumes because its hold was preset to 0.
  const Case cases[] = {{257, 1, true}, {258, 0, true}, {258, 1, false}, {259, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " enter " << int(c.ended_by_enter));
    ui::ui_frame(1).level_owned = 0;
    ui::ui_frame(1).chose_by_enter = c.ended_by_enter;
    ui::ui_engine().program_menu_hold = 1;  // 259 keeps whatever was asked; 257 and 258 decide
    if (c.code == 259) ui::ui_engine().program_menu_hold = 0;
    while (ui::ui_command_count() > 0) (void)ui::take_ui_command();
    // A press does not finish the menu: the run returns kResultContinue with the code still at the
    // head, and the release injected below is what completes it.
    EXPECT_EQ(run_mouse(c.code, platform::kMouseLeftPress, 2, 0), ui::kResultContinue);
    EXPECT_EQ(ui::peek_ui_command(), c.code);  // it waits for the next event
    EXPECT_EQ(ui::ui_command_count(), 1);
    platform::keyboard_inject_mouse(platform::kMouseLeftRelease, 2, 0);
    EXPECT_EQ(ui::run_ui_command(), ui::kResultReturnEvent);
    EXPECT_EQ(sys::keyboard_state().current.kind, 10);
    std::vector<int> queued;
    while (ui::ui_command_count() > 0) queued.push_back(ui::take_ui_command());
    // 65 is taken first and its operand 1 after it.
    const std::vector<int> want = c.resumes ? std::vector<int>{65, 1} : std::vector<int>();
    EXPECT_EQ(queued, want);
    EXPECT_EQ(ui::ui_engine().program_menu_hold, 0);  // every finish clears it
  }
}

// One entry for each read of the input: 2 when run mode was 0 at that moment, otherwise 0.
std::vector<int> g_sources;

TEST_F(Dispatch, TheDragAndMenuCommandsFollowTheUsersOwnInput) {
  // The run mode while the input is read tells the source: the user's own
  // input is read with run mode 0, next_event keeps the mode as it is.
  vm::vm_state().interp.run_mode = 1;
  // The fake reader samples the run mode during the fetch, the only time the difference shows, and
  // then supplies a mouse event so that the fetch has something to return.
  ui::ui_services().input_by_run_mode = [] {
    g_sources.push_back(vm::vm_state().interp.run_mode == 0 ? 2 : 0);
    sys::keyboard_state().current = sys::EventRecord{};
    sys::keyboard_state().current.kind = sys::kEventMouse;
    sys::keyboard_state().current.word[1] = 40;
    sys::keyboard_state().current.word[2] = 12;
    return -1;
  };
  struct Case { int code; bool direct; bool bar_owned; int source; };
  // The first nine rows expect source 2 with direct input off, and the next seven expect 0 with it
  // on, so the flag alone cannot explain the result. The last three rows set 221, 222 and 223
  // apart.
  const Case cases[] = {
      {220, false, true, 2},  {224, false, true, 2},  {229, false, true, 2}, {233, false, true, 2},
      {241, false, true, 2},  {243, false, true, 2},  {254, false, true, 2}, {256, false, true, 2},
      {261, false, true, 2},  {218, true, false, 0},  {219, true, false, 0}, {225, true, false, 0},
      {238, true, false, 0},  {255, true, false, 0},  {262, true, false, 0}, {266, true, false, 0},
      {221, true, false, 2},  {222, true, true, 0},   {223, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    g_sources.clear();
    ui::set_ui_direct_input(c.direct);
    ui::ui_frame(1).level_owned = c.bar_owned;
    (void)ui::pointer_command_fetch(c.code);
    EXPECT_EQ(g_sources, std::vector<int>{c.source});
    // Whatever mode the read used, the caller's run mode 1 must be back afterwards.
    EXPECT_EQ(vm::vm_state().interp.run_mode, 1);
  }
}

}  // namespace
