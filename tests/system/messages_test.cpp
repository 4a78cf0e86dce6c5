// tests/system/messages_test.cpp: insertions, routing by class, the quiet
// notices, the shutdown phases and the switches of the dispatcher.
#include <gtest/gtest.h>

#include <string>

#include "system/message_box.h"
#include "system/messages.h"
#include "system/settings.h"
#include "system/system_state.h"
#include "tests/support/command_line.h"
#include "tests/support/console_capture.h"
#include "tests/system/system_fixture.h"

namespace {

using test_support::end_record;

struct InsertCase {
  const char* name;
  std::string text;
  std::vector<std::string> inserts;
  std::string want;
};

// Defined above kInserts because the table copies these strings while the file's objects are
// initialized in order.
const std::string k250(250, 'a');
const std::string k10(10, 'b');

// An insert is refused when the text built so far would pass 256: 250 + 6 is allowed, 250 + 7 is
// not. The limit governs inserting and does not cap the result: in the "tail" case the second
// insert would reach 250 + 1 + 10 = 261, so it is left out, yet the rest is kept and the returned
// text has 259 characters.
const InsertCase kInserts[] = {
    {"two markers, two texts", "from #?$ to #?$.", {"A", "B"}, "from A to B."},
    {"two markers, one text: second stays", "from #?$ to #?$.", {"A"}, "from A to #?$."},
    {"no texts", "a #?$ b", {}, "a #?$ b"},
    {"more texts than markers", "x=#?$", {"1", "2"}, "x=1"},
    {"four markers", "#?$#?$#?$#?$", {"1", "2", "3", "4"}, "1234"},
    {"marker at the very end", "end #?$", {"Z"}, "end Z"},
    {"empty insert", "[#?$]", {""}, "[]"},
    {"an insert holding a marker is not expanded", "#?$ and #?$", {"#?$", "B"}, "#?$ and B"},
    {"insert that would pass 256 stops, rest kept", "#?$|#?$|tail", {k250, k10}, k250 + "|#?$|tail"},
    {"result exactly 256 is allowed", "#?$#?$", {k250, "123456"}, k250 + "123456"},
    {"result 257 is not", "#?$#?$", {k250, "1234567"}, k250 + "#?$"},
    {"partial marker is text", "#? #?$", {"X"}, "#? X"},
};

TEST(MessageInsert, FillsMarkersInOrder) {
  for (const auto& c : kInserts) {
    SCOPED_TRACE(c.name);
    // The views point into the case's own strings, which outlive the call.
    std::vector<std::string_view> views(c.inserts.begin(), c.inserts.end());
    std::string got;
    // The length of a braced list is fixed where it is written, so each number of inserts needs
    // its own call. The default branch reads four views, which means a case must have zero, one,
    // two or four inserts.
    switch (views.size()) {
      case 0: got = sys::message_insert(c.text, {}); break;
      case 1: got = sys::message_insert(c.text, {views[0]}); break;
      case 2: got = sys::message_insert(c.text, {views[0], views[1]}); break;
      default: got = sys::message_insert(c.text, {views[0], views[1], views[2], views[3]}); break;
    }
    EXPECT_EQ(got, c.want);
  }
}

// Replaces the message table with a small one whose classes and codes the tests know, so that
// routing does not depend on the texts of the built resource file.
class Messages : public test_support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    test_support::load_items({{"", 0, 0}});
    // A row is number, class, script error code and text: 102 is of class 2 with code 22. Numbers
    // 106 and 130 share class 6, but only 130 is on the quiet list. Row 295 is the fallback for
    // unknown numbers, and row 4 carries the internal errors.
    test_support::load_messages({
        {4, 3, 0, "internal error #?$"},
        {100, 1, 11, "script error one"},
        {101, 2, 0, "notice"},
        {102, 2, 22, "notice with code"},
        {103, 3, 33, "alert three"},
        {104, 4, 0, "compiler error"},
        {105, 5, 0, "compiler notice"},
        {106, 6, 0, "class six loud"},
        {130, 6, 0, "class six quiet"},
        {107, 7, 0, "fatal seven"},
        {108, 8, 0, "fatal eight"},
        {110, 10, 44, "recorded only"},
        {111, 11, 55, "recorded and shown"},
        {112, 0, 0, "bad class 0"},
        {113, 9, 0, "bad class 9"},
        {114, 12, 0, "bad class 12"},
        {115, 3, 0, "project X.KVJ is broken"},
        {295, 2, 0, "no such message"},
        {480, 3, 0, "bad statement opcode"},
        {481, 3, 0, "bad expression opcode"},
        {482, 3, 0, "bad query opcode"},
    });
    // With this word at 1 quiet notices are shown; the test of the quiet notices sets it to 0
    // itself.
    sys::set_param_word(sys::kParamNoticeHook, 1);
    // The interpreter's side of the script error state, as the wiring fills it.
    sys::system_state().messages.hooks.script_error_entered = [](bool) {};
  }
};

// What a dispatch did, as the tests compare it.
struct Outcome {
  std::string box;     // the last box's first line ("" none)
  int style;           // its style (-1 none)
  std::string record;  // the script error record
  int error_code;
  int stop_request;
  int ended;           // exit code of an ended program, -1 none
};

// The last box is emptied first, so box and style describe this message alone. The error record,
// the stop request and the end record are not cleared: within one test they still show what
// earlier calls left.
Outcome dispatch(int n) {
  sys::system_state().box.last_box = {};
  sys::system_state().box.last_box.style = -1;
  sys::message_dispatch(n);
  const auto& st = sys::system_state();
  return Outcome{st.box.last_box.lines.empty() ? "" : st.box.last_box.lines[0],
                 st.box.last_box.lines.empty() ? -1 : st.box.last_box.style, st.messages.error_message,
                 st.messages.error_code, st.messages.stop_request,
                 end_record().calls ? end_record().exit_code : -1};
}

struct RouteCase {
  const char* name;
  int n;
  // In the cases below 0 means no script is running and 1 means one is.
  int run_mode;
  bool playback;
  std::string box;
  int style;
  std::string record;
  int error_code;
  int stop_request;
  int ended;
};

// Without a script, class 1 is an alert and records nothing. With one it is recorded and requests
// stop 1, while class 3 is shown and requests stop 2. Message 103 has code 33, yet error_code
// stays 0, as class 3 does not fill the record. The fatal rows have an empty box because their
// text goes to the corner notice.
const RouteCase kRoutes[] = {
    {"class 1, no script: alert", 100, 0, false, "script error one", sys::kBoxAlert, "", 0, 0, -1},
    {"class 1, script: recorded, kind 1", 100, 1, false, "", -1, "script error one", 11, 1, -1},
    {"class 1, script playing keys: alert", 100, 1, true, "script error one", sys::kBoxAlert, "", 0, 0, -1},
    {"class 2: line", 101, 0, false, "notice", sys::kBoxOneLine, "", 0, 0, -1},
    {"class 2 with code: line and record", 102, 1, false, "notice with code", sys::kBoxOneLine, "notice with code",
     22, 0, -1},
    {"class 3, no script: alert only", 103, 0, false, "alert three", sys::kBoxAlert, "", 0, 0, -1},
    {"class 3, script: alert and kind 2", 103, 1, false, "alert three", sys::kBoxAlert, "", 0, 2, -1},
    {"class 4 without a compiler: alert", 104, 0, false, "compiler error", sys::kBoxAlert, "", 0, 0, -1},
    {"class 5 without a listing: as class 3", 105, 1, false, "compiler notice", sys::kBoxAlert, "", 0, 2, -1},
    {"class 6: line, not recorded", 106, 1, false, "class six loud", sys::kBoxOneLine, "", 0, 0, -1},
    {"class 7: fatal", 107, 0, false, "", -1, "", 0, 0, 1},
    {"class 8: fatal", 108, 1, false, "", -1, "", 0, 0, 1},
    {"class 10: recorded only", 110, 1, false, "", -1, "recorded only", 44, 0, -1},
    {"class 11: recorded and shown", 111, 0, false, "recorded and shown", sys::kBoxOneLine, "recorded and shown", 55,
     0, -1},
    {"class 0 ends", 112, 0, false, "", -1, "", 0, 0, 1},
    {"class 9 ends", 113, 0, false, "", -1, "", 0, 0, 1},
    {"class 12 ends", 114, 0, false, "", -1, "", 0, 0, 1},
    {"past the table: 295", 5000, 0, false, "no such message", sys::kBoxOneLine, "", 0, 0, -1},
    {"negative: 295", -3, 0, false, "no such message", sys::kBoxOneLine, "", 0, 0, -1},
};

TEST_F(Messages, EachClassReachesItsPlace) {
  for (const auto& c : kRoutes) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh state: a fatal message leaves the shutdown phase at 1, which would
    // turn the next case into an alert. The run mode and playback flag are set after SetUp for the
    // same reason, since a reset before them cannot undo them.
    reset();
    SetUp();
    sys::system_state().startup.run_mode = uint8_t(c.run_mode);
    sys::system_state().messages.script_keystroke_playback = c.playback;
    Outcome o = dispatch(c.n);
    EXPECT_EQ(o.box, c.box);
    EXPECT_EQ(o.style, c.style);
    EXPECT_EQ(o.record, c.record);
    EXPECT_EQ(o.error_code, c.error_code);
    EXPECT_EQ(o.stop_request, c.stop_request);
    EXPECT_EQ(o.ended, c.ended);
  }
}

TEST_F(Messages, FatalClassShowsCornerNoticeAndEntersShutdown) {
  sys::message_dispatch(107);
  EXPECT_EQ(sys::system_state().box.last_corner_notice, "fatal seven");
  EXPECT_EQ(sys::system_state().startup.shutdown_phase, 1);
  EXPECT_EQ(end_record().calls, 1);
  EXPECT_FALSE(end_record().keep_screen);
}

TEST_F(Messages, FatalClassGoesOnUnderPelikora) {
  // With this variable set the program is not ended, but the shutdown phase still moves to 1, so
  // later messages are handled as during a shutdown. The variable must stay set until the dispatch
  // has run.
  test_support::ScopedEnv e("PELIKORA", "1");
  sys::message_dispatch(108);
  EXPECT_EQ(end_record().calls, 0);
  EXPECT_EQ(sys::system_state().startup.shutdown_phase, 1);
}

TEST_F(Messages, QuietNoticesNeedWord220AtZero) {
  // At 0 the listed number 130 is dropped while 106 of the same class is still shown; at 1 both
  // appear. So it takes the list and the word together to silence a notice.
  sys::set_param_word(sys::kParamNoticeHook, 0);
  EXPECT_EQ(dispatch(130).box, "");
  EXPECT_EQ(dispatch(106).box, "class six loud");
  sys::set_param_word(sys::kParamNoticeHook, 1);
  EXPECT_EQ(dispatch(130).box, "class six quiet");
}

TEST(MessageQuietList, HoldsExactlyTheListedNumbers) {
  // The list has gaps, so a range check would not do: 131 lies between two quiet numbers and is
  // loud. A number added to the list belongs here as well.
  const int quiet[] = {130, 132, 134, 136, 138, 139, 141, 142, 144, 148, 559, 560, 561, 565, 566, 568, 569, 570, 571, 573};
  const int loud[] = {129, 131, 133, 135, 137, 140, 143, 145, 147, 149, 558, 562, 564, 567, 572, 574, 0, -1};
  for (int n : quiet) EXPECT_TRUE(sys::message_is_quiet_notice(n)) << n;
  for (int n : loud) EXPECT_FALSE(sys::message_is_quiet_notice(n)) << n;
}

TEST_F(Messages, ShutdownPhaseOneShowsOneAlertThenDrops) {
  sys::system_state().startup.shutdown_phase = 1;
  // Message 101 is of class 2 and would normally be a one-line box. In phase 1 it becomes an
  // alert, and showing it moves the phase to 2.
  Outcome first = dispatch(101);
  EXPECT_EQ(first.box, "notice");
  EXPECT_EQ(first.style, sys::kBoxAlert);
  EXPECT_EQ(sys::system_state().startup.shutdown_phase, 2);
  // The count is taken between the two calls to show that the second one opened no box at all.
  int opened = sys::system_state().box.boxes_opened;
  Outcome second = dispatch(107);  // even a fatal message is dropped now
  EXPECT_EQ(second.box, "");
  EXPECT_EQ(second.ended, -1);
  EXPECT_EQ(sys::system_state().box.boxes_opened, opened);
}

TEST_F(Messages, StopOnMessageEndsTheOperationUnshown) {
  // The message is not shown; it only leaves a stop request of 1 and the mark that it arrived,
  // even though class 2 does not otherwise stop anything.
  sys::system_state().messages.stop_on_message = true;
  Outcome o = dispatch(101);
  EXPECT_EQ(o.box, "");
  EXPECT_EQ(o.stop_request, 1);
  EXPECT_TRUE(sys::system_state().messages.message_arrived);
}

TEST_F(Messages, MutedWrappersShowNothingButStillStop) {
  sys::system_state().messages.messages_muted = true;
  // Muting alone hides the message and requests no stop. Once stop_on_message is set too, the
  // request is made although nothing is shown, so muting must not skip that step.
  sys::show_msg1(103, "x");
  EXPECT_EQ(sys::system_state().box.boxes_opened, 0);
  EXPECT_EQ(sys::system_state().messages.stop_request, 0);
  sys::system_state().messages.stop_on_message = true;
  sys::show_msg(103);
  EXPECT_EQ(sys::system_state().box.boxes_opened, 0);
  EXPECT_EQ(sys::system_state().messages.stop_request, 1);
}

TEST_F(Messages, CommandLineCompilerPrintsProjectMessagesAndEnds) {
  // Console output has to be switched on before the message is sent, or there would be nothing for
  // the capture to collect.
  platform::platform_state().console_quiet = false;
  test_support::capture_console();
  sys::system_state().messages.command_line_compiler = true;
  sys::message_dispatch(115);
  EXPECT_NE(test_support::console_text().find("project X.KVJ is broken"), std::string::npos);
  // The message is only of class 3, but in this mode it ends the program with exit code 1. It
  // leaves keep_screen set, where the fatal classes leave it clear.
  EXPECT_EQ(end_record().exit_code, 1);
  EXPECT_TRUE(end_record().keep_screen);
  EXPECT_EQ(sys::system_state().box.boxes_opened, 0);
}

std::string g_hooked;
// The text is copied, as the view need not stay valid after the hook returns.
void hook_text(std::string_view t) { g_hooked = std::string(t); }

TEST_F(Messages, BeforeTheTableIsLoadedTheNumberGoesToTheConsole) {
  // An empty list of texts is the state before loading. The number and any insert are then printed
  // as they are, one message a line, and the program does not end.
  sys::system_state().cnf.messages.texts.clear();
  platform::platform_state().console_quiet = false;
  test_support::capture_console();
  sys::show_msg1(664, "APP.DLM");
  sys::show_msg(665);
  EXPECT_EQ(test_support::console_text(), "message 664: APP.DLM\nmessage 665\n");
  EXPECT_EQ(end_record().calls, 0);
}

TEST_F(Messages, CompilerClassesGoToTheirHooks) {
  auto& h = sys::system_state().messages.hooks;
  h.compiler_error_report = hook_text;
  h.compiler_listing_line = hook_text;
  g_hooked.clear();
  sys::message_dispatch(104);
  EXPECT_EQ(g_hooked, "compiler error");
  g_hooked.clear();
  sys::message_dispatch(105);  // listing not active: as class 3
  EXPECT_EQ(g_hooked, "");
  sys::system_state().messages.compiler_listing_active = true;
  sys::message_dispatch(105);
  EXPECT_EQ(g_hooked, "compiler notice");
  // The single box comes from the first dispatch of 105, while no listing was active; the two
  // messages taken by hooks opened none.
  EXPECT_EQ(sys::system_state().box.boxes_opened, 1);
}

TEST_F(Messages, InternalErrorsUseMessage4WithTheNumber) {
  struct Case { void (*report)(int); int n; const char* want; };
  // The second and third reporters add their base to the argument: 32000 + 5 gives 32005 and 32760
  // + 7 gives 32767. The sum replaces the marker in message 4.
  for (Case c : {Case{sys::report_internal_error, 7120, "internal error 7120"},
                 Case{sys::report_internal_error_32000, 5, "internal error 32005"},
                 Case{sys::report_internal_error_32760, 7, "internal error 32767"}}) {
    SCOPED_TRACE(c.want);
    c.report(c.n);
    EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), c.want);
  }
  sys::report_bad_query_opcode();
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "bad query opcode");
}

TEST_F(Messages, RecordIsCutTo255) {
  // The text comes from the caller but the code from row 110 of the table, which is why 44 is
  // expected next to a text that row does not hold.
  sys::record_message_for_script(110, std::string(300, 'r'));
  EXPECT_EQ(sys::system_state().messages.error_message.size(), 255u);
  EXPECT_EQ(sys::system_state().messages.error_code, 44);
}

bool g_statements_running = false;
int g_entered = 0;
void entered(bool running) {
  g_statements_running = running;
  ++g_entered;
}

TEST_F(Messages, ScriptErrorStateKeepsTheFirstKind) {
  // Takes the place of the empty hook from SetUp, so the calls and the flag passed to them can be
  // checked.
  sys::system_state().messages.hooks.script_error_entered = entered;
  g_entered = 0;
  sys::system_state().startup.run_mode = 2;
  // The call arrives in run mode 2, passes false to the hook and sets the mode to 1.
  sys::set_script_error_state(2);
  EXPECT_EQ(sys::system_state().messages.stop_request, 2);
  EXPECT_EQ(sys::system_state().startup.run_mode, 1);
  EXPECT_FALSE(g_statements_running);
  // Now the mode is 1, so the hook gets true. The stop request stays at 2, since the first kind is
  // kept, but the hook is still called a second time.
  sys::set_script_error_state(1);
  EXPECT_EQ(sys::system_state().messages.stop_request, 2);
  EXPECT_TRUE(g_statements_running);
  EXPECT_EQ(g_entered, 2);
}

}  // namespace
