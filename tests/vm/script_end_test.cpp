// tests/vm/script_end_test.cpp: the error road over hand-assembled code run
// by a headless input loop: the canned end sequence step by step, ERRORPROC
// and the unwinding to its frame, the end-of-run steps, the end of a script
// in the run-time and in the development environment, and the end message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "system/cnf.h"
#include "system/messages.h"
#include "system/system_state.h"
#include "tests/vm/code_assembler.h"
#include "tests/vm/program_test_support.h"
#include "vm/desktop_seam.h"
#include "vm/expr_opcodes.h"
#include "vm/frames.h"
#include "vm/input_loop.h"
#include "vm/script_end.h"
#include "vm/stmt_opcodes.h"
#include "vm/value_stack.h"
#include "vm/variables.h"
#include "vm/vm_reset.h"

namespace {

using vm_test::CodeAsm;
using vm_test::end_log;

constexpr uint8_t kRaise = 0x3E;   // a statement whose service raises a script error
constexpr uint8_t kRecord = 0x47;  // a statement whose service records that it ran

using vm_test::ran;

// The failure travels only through the message state: the service returns 0 like one that
// succeeded, so the error road has to notice stop_request. error_message is the text the tests
// expect in the alert.
int raise_error(uint8_t, const uint8_t*, size_t) {
  sys::MessageState& m = sys::system_state().messages;
  m.stop_request = 1;
  m.error_code = 9;
  m.error_message = "Something failed";
  ran().push_back("raise");
  sys::set_script_error_state(1);  // as the message dispatcher does for an error-class message
  return 0;
}
const vm::StmtServiceOps kOps = vm_test::services_with({{kRaise, raise_error}, {kRecord, vm_test::record_procedure}});

// The desktop hook below has no capture, so the number of open items lives at namespace scope.
// fresh() puts it back to 0, so a test must set it after calling fresh().
int g_items_open = 0;
vm::VmDesktopOps make_desk() {
  vm::VmDesktopOps d{};
  // This is the one hook filled in. The others keep the empty value that d{} gives them.
  d.desktop_items_open = [] { return g_items_open; };
  return d;
}
const vm::VmDesktopOps kDesk = make_desk();

// The defaulted comparison lets the tests compare whole request lists with EXPECT_EQ.
struct Request {
  int kind, code;
  bool operator==(const Request&) const = default;
};

// The desktop's side: asks for events until the run has ended, keeping the
// requests it was handed.
std::vector<Request> drive(int max_calls = 50) {
  std::vector<Request> got;
  // Either kind of recorded end stops the loop, a shutdown or a return to the development
  // environment. max_calls bounds a run that records neither, so a broken end sequence fails the
  // test and does not hang it.
  for (int i = 0; i < max_calls && end_log().shutdowns.empty() && end_log().ide_ends.empty(); ++i) {
    // The request is copied right after the call that answered it, because the machine has one
    // request slot and a later call can fill it again.
    if (vm::input_by_run_mode() == vm::kAnswerRequest)
      got.push_back({vm::vm_state().request.kind, vm::vm_state().request.code});
    // Tested after the push, so a request handed over by the same call that returned to
    // interactive mode is still kept.
    if (vm::vm_state().interp.run_mode == vm::kRunInteractive) break;
  }
  return got;
}

// Tests that walk a table of cases call fresh() for each case, so that logs, stacks and variables
// of one case cannot satisfy the checks of the next.
class ScriptEnd : public vm_test::FreshProgramTest {
 protected:
  // A fresh machine with this test's services and desktop.
  void fresh() override {
    fresh_with(&kOps);
    vm::vm_set_desktop_ops(&kDesk);
    vm::vm_startup();
    g_items_open = 0;
    // The message state belongs to the system and not to the machine, so the text left by an
    // earlier error is cleared here by hand.
    sys::system_state().messages.error_message.clear();
  }
  void TearDown() override {
    // The parameter word and the DDT environment variable are process-wide. Left set, they would
    // put later tests in the development environment or change what it restores.
    sys::set_param_word(0, 0);
    unsetenv("DDT");
    vm::vm_set_desktop_ops(nullptr);
    vm_test::FreshProgramTest::TearDown();
  }
};

// MAIN: a statement that fails, one that must not run, and the end.
std::vector<uint8_t> failing_main() {
  CodeAsm a;
  // The shorts 7 and 8 are on the value stack when the service fails, which gives the unwinding
  // something to drop. The first record opcode belongs to the failing statement and must be
  // skipped; the second has its own marker, so it runs only when a handler lets MAIN go on.
  a.op(0x1C).shrt(7).shrt(8).op(kRaise).op(kRecord).op(0x1C).op(kRecord).op(0x1C).op(0x21);
  return a.bytes();
}

TEST_F(ScriptEnd, UnhandledErrorTakesTheCannedStepsAndEndsTheRun) {
  // Each of these three settings gives one canned step something to ask the desktop for. Without
  // them the steps pass silently, as the next test shows.
  end_log().field_view = true;
  end_log().lookup_help = true;
  g_items_open = 3;
  vm_test::enter_code(failing_main());
  const std::vector<Request> steps = drive();
  const std::vector<Request> want = {{4, 41}, {5, 32}, {1, 27}, {8, 0}};
  // This must be an ASSERT: with fewer than three requests, steps.begin() + 3 below would point
  // past the end of the vector.
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(std::vector<Request>(steps.begin(), steps.begin() + 3), std::vector<Request>(want.begin(), want.begin() + 3))
      << "leave field view, close the extra items, leave lookup help: one request each";
  EXPECT_EQ(ran(), std::vector<std::string>{"raise"}) << "nothing after the failing service ran";
  EXPECT_EQ(end_log().alerts, std::vector<std::string>{"Something failed"}) << "the message is shown once";
  EXPECT_EQ(end_log().waits, 1) << "an unhandled error waits for a key";
  EXPECT_EQ(end_log().shutdowns, std::vector<int>{0});
  EXPECT_EQ(sys::system_state().messages.stop_request, 0);
}

TEST_F(ScriptEnd, CannedStepsTheDesktopNeedsNotActOnRunStraightThrough) {
  // Nothing is open and no view is active after fresh(), so the three requests of the test above
  // do not appear and a single answer is left.
  vm_test::enter_code(failing_main());
  EXPECT_EQ(drive().size(), 1u) << "only the end answers the desktop";
  EXPECT_EQ(end_log().alerts, std::vector<std::string>{"Something failed"});
  EXPECT_EQ(end_log().shutdowns, std::vector<int>{0});
}

struct ErrorProcCase {
  const char* what;
  const char* errorproc;  // the variable's text, null for no variable
  // Goes into script_dialog_depth. With a depth of 1 even a valid handler name is not called.
  uint16_t dialogs;
  bool handled;
};

TEST_F(ScriptEnd, ErrorProcIsCalledOnlyWhenItNamesAnotherProcedure) {
  // The handled rows show that the name is matched without regard to case or to surrounding
  // blanks. A handler that is the failing procedure itself is refused, as are a blank name and an
  // unknown one, and the run then ends as if there were no ERRORPROC.
  const ErrorProcCase cases[] = {
      {"no ERRORPROC", nullptr, 0, false},
      {"names a procedure", "handler", 0, true},
      {"names it with blanks around", "  HANDLER ", 0, true},
      {"names the failing procedure", "MAIN", 0, false},
      {"names no procedure", "NOSUCH", 0, false},
      {"blank", "", 0, false},
      {"a script dialog is open", "HANDLER", 1, false},
  };
  for (const ErrorProcCase& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    CodeAsm handler;
    handler.op(0x1C).op(kRecord).op(0x1C).shrt(0).op(0xBD).byte(1);  // RETURN 0: go on
    // The program has to be entered before the variable is set, because variables need the base
    // frame that a program start pushes.
    vm_test::enter_program({{"MAIN", failing_main()}, {"HANDLER", handler.bytes()}}, "MAIN");
    // Null leaves the variable undefined, while an empty string creates it with a blank value.
    // They are separate cases with the same outcome.
    if (c.errorproc) {
      ASSERT_EQ(vm::set_string_variable("ERRORPROC", c.errorproc), 0);
    }
    vm::vm_state().end.script_dialog_depth = c.dialogs;
    (void)drive();
    if (c.handled) {
      // MAIN appears once, not twice: the record opcode in the failing statement was skipped and
      // the one in the next statement ran.
      EXPECT_EQ(ran(), (std::vector<std::string>{"raise", "HANDLER", "MAIN"}))
          << "the handler ran, then MAIN went on at the statement after the failing one";
      EXPECT_TRUE(end_log().alerts.empty()) << "the end of the script shows no error";
      EXPECT_FALSE(vm::vm_state().end.errorproc_running) << "the handler's return cleared it";
    } else {
      EXPECT_EQ(ran(), std::vector<std::string>{"raise"});
      EXPECT_EQ(end_log().alerts, std::vector<std::string>{"Something failed"});
    }
    EXPECT_EQ(end_log().shutdowns, std::vector<int>{0});
  }
}

// The values the failing statement had pushed go; a FOREACH key stops the
// unwinding short of the frame.
TEST_F(ScriptEnd, ErrorProcGetsAFrameOfKind8AboveTheUnwoundStack) {
  struct Case {
    const char* what;
    bool foreach_key;
    int cells_below_frame;
  };
  // The base frame is cell 0. In the plain case the cells of 7 and 8 are dropped and the new frame
  // lands on cell 1. With a key in cell 1 the shorts sit in cells 2 and 3; they go, the key stays,
  // and the frame lands on cell 2.
  const Case cases[] = {{"plain values", false, 0}, {"a FOREACH key below them", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    g_items_open = 3;
    CodeAsm handler;
    handler.op(0x1C).op(0x82).op(0x1C).op(0xFB);  // 82h hands the desktop a request: the run stops there
    vm_test::enter_program({{"MAIN", failing_main()}, {"HANDLER", handler.bytes()}}, "MAIN");
    ASSERT_EQ(vm::set_string_variable("ERRORPROC", "HANDLER"), 0);
    if (c.foreach_key) {
      const int k = vm::push_string("key");
      // push_string answers the index of the new cell. The mark is what makes the unwinding stop
      // there; the text "key" plays no part.
      vm::vm_state().stack.cells[size_t(k)].marks |= vm::kMarkForeachKey;
    }
    // Up to the marker after the failing statement: the error road runs there.
    EXPECT_EQ(vm::run_statement_code(), 1);
    ASSERT_TRUE(vm::vm_state().end.errorproc_running);
    const int top = vm::vm_state().stack.frame_top;
    ASSERT_EQ(vm::frame_kind(top), vm::kFrameErrorProc);
    EXPECT_EQ(top, 1 + c.cells_below_frame) << "the base frame, the kept key, then the new frame";
    // The new frame is the topmost cell, so no value of the failed statement is left above it.
    EXPECT_EQ(vm::value_depth(), top + 1);
  }
}

TEST_F(ScriptEnd, EndStepsAnswerWhenTheDesktopMustActFirst) {
  struct Case {
    const char* what;
    uint8_t operation;
    bool field_view, lookup_help;
    int answer;
    Request request;
  };
  // An answer of 1 means the step cannot go straight on. For 101 and 102 a request tells the
  // desktop what to do first; an unknown step also answers 1 but leaves the request empty.
  const Case cases[] = {
      {"101 in field view", 101, true, false, 1, {4, 41}},
      {"101 outside field view", 101, false, false, 0, {0, 0}},
      {"102 with lookup help", 102, false, true, 1, {1, 27}},
      {"102 without lookup help", 102, false, false, 0, {0, 0}},
      {"an unknown step", 7, false, false, 1, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vm_test::enter_code({0x1C, 0x21});
    end_log().field_view = c.field_view;
    end_log().lookup_help = c.lookup_help;
    // Cleared for each case, so the {0, 0} rows prove that the step asked for nothing and did not
    // merely leave an older request standing.
    vm::vm_state().request = vm::ScriptRequest{};
    EXPECT_EQ(vm::end_of_run_step(c.operation), c.answer);
    EXPECT_EQ((Request{vm::vm_state().request.kind, vm::vm_state().request.code}), c.request);
  }
}

TEST_F(ScriptEnd, EndWithAMessageShowsItWithoutWaiting) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    std::string shown;
  };
  CodeAsm with_text, with_number, empty, returned;
  // The operand byte of B0h says whether a value on the stack is the message: 1 takes it, 0 shows
  // none. The short 42 is turned into text on the way, and a RETURN value at the outermost level
  // is shown in the same manner.
  with_text.op(0x1C).text("All done").op(0xB0).byte(1).op(0x00);
  with_number.op(0x1C).shrt(42).op(0xB0).byte(1).op(0x00);
  empty.op(0x1C).op(0xB0).byte(0).op(0x00);
  returned.op(0x1C).shrt(5).op(0xBD).byte(1);
  const Case cases[] = {
      {"B0h 1 with a text", with_text.bytes(), "All done"},
      {"B0h 1 with a short", with_number.bytes(), "42"},
      {"B0h 0", empty.bytes(), ""},
      {"a RETURN with a value from the outermost level", returned.bytes(), "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    vm_test::enter_code(c.code);
    (void)drive();
    // An empty expectation means no alert at all, not an alert with empty text.
    EXPECT_EQ(end_log().alerts, c.shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.shown});
    EXPECT_EQ(end_log().waits, 0);
    EXPECT_EQ(end_log().shutdowns, std::vector<int>{0});
  }
}

TEST_F(ScriptEnd, DevelopmentEnvironmentResetsAndRestoresEditorsUnlessDdtIsOne) {
  struct Case {
    const char* what;
    const char* ddt;
    bool restore;
  };
  // Only the value 1 turns the restoring off. DDT set to 0 behaves as if it were unset.
  const Case cases[] = {{"DDT unset", nullptr, true}, {"DDT 1", "1", false}, {"DDT 0", "0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    vm_test::enter_code(failing_main());
    ASSERT_EQ(vm::set_string_variable("LEFTOVER", "x"), 0);
    // Parameter word 0 is what makes the end of the script return to the development environment.
    // It is set before the run because the end of the run takes its road from it.
    sys::set_param_word(0, vm::kProgramIde);
    // The else branch matters when the shell that started the tests has DDT set, or when the
    // previous case left it at 1.
    if (c.ddt) setenv("DDT", c.ddt, 1); else unsetenv("DDT");
    (void)drive();
    EXPECT_TRUE(end_log().shutdowns.empty()) << "the development environment goes on";
    EXPECT_EQ(end_log().ide_ends, std::vector<bool>{c.restore});
    EXPECT_EQ(vm::vm_state().interp.run_mode, vm::kRunInteractive);
    EXPECT_EQ(vm::vm_state().request.kind, 8) << "a mode change for the desktop";
    EXPECT_EQ(vm::value_depth(), 1) << "the stacks were emptied and the base frame pushed";
    EXPECT_EQ(vm::variable_resolve("LEFTOVER", 0), 0u) << "the variables went with the reset";
    EXPECT_EQ(vm::vm_state().program.file, -1) << "the program file was closed";
  }
}

TEST_F(ScriptEnd, EndMessageNamesTheProductOrTheProgram) {
  // The directory has a dot of its own, so the extension must be cut from the last path component.
  // Cutting at the first dot would lose the program name.
  vm::vm_state().program.path = "/home/u/dir.v2/payroll.dlm";
  const std::string lead = sys::numbered_text(0) + " ";
  vm::program_end_message(true);
  EXPECT_EQ(vm::vm_state().end.end_message, lead + "Kovalith");
  vm::program_end_message(false);
  EXPECT_EQ(vm::vm_state().end.end_message, lead + "payroll");
  // Uses the program's name and a one-line message, whereas quit_to_dos below uses the product's
  // name and an alert. The log is not cleared between them, so the second shutdown is appended to
  // the first.
  vm::quit_program();
  EXPECT_EQ(end_log().lines, std::vector<std::string>{lead + "payroll"}) << "quit shows a one-line message";
  EXPECT_EQ(end_log().shutdowns, std::vector<int>{0});
  vm::quit_to_dos();
  EXPECT_EQ(end_log().alerts, std::vector<std::string>{lead + "Kovalith"});
  EXPECT_EQ(end_log().shutdowns, (std::vector<int>{0, 0}));
}

TEST_F(ScriptEnd, ErrorStateClearEmptiesTheRecord) {
  sys::MessageState& m = sys::system_state().messages;
  // All three fields start with values other than their cleared ones, so a field that was missed
  // would show.
  m.stop_request = 2;
  m.error_code = 17;
  m.error_message = "x";
  vm::error_state_clear();
  EXPECT_EQ(m.stop_request, 0);
  EXPECT_EQ(m.error_code, 0);
  EXPECT_EQ(m.error_message, "");
}

}  // namespace

namespace {

// The failing statement is the last of its body: the skip stops at the end
// and puts code_ip back on the statement's marker, so the road starts there.
TEST_F(ScriptEnd, ErrorInTheLastStatementOfABodyStillTakesTheRoad) {
  CodeAsm main, sub;
  main.op(0x1C).op(0x1F).byte(0).u16(1).op(0x1C).op(kRecord).op(0x1C).op(0x21);
  // SUB has no second marker after the failing opcode, only the short 2 and the end of the body.
  // MAIN's record opcode must stay silent too, since the error ends the whole run.
  sub.op(0x1C).shrt(1).op(kRaise).shrt(2).op(0xFB);
  vm_test::enter_program({{"MAIN", main.bytes()}, {"SUB", sub.bytes()}}, "MAIN");
  (void)drive();
  EXPECT_EQ(ran(), std::vector<std::string>{"raise"});
  EXPECT_EQ(end_log().alerts, std::vector<std::string>{"Something failed"});
  EXPECT_EQ(end_log().shutdowns, std::vector<int>{0});
}

TEST_F(ScriptEnd, FlaggedSkipStopsAtTheEndsOfBodiesAndAtForeach) {
  struct Case {
    const char* what;
    uint8_t end;
  };
  const Case cases[] = {{"end of a body", 0xFB}, {"end of a script", 0x21}, {"procedure entry", 0xAD},
                        {"FOREACH", 0x78}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CodeAsm a;
    // The four zero bytes stand where the tested opcode may have operands. The marker after them
    // is the target for the skip that does not stop at ends.
    a.op(0x1C).shrt(1).text("x").op(c.end).byte(0).byte(0).byte(0).byte(0).op(0x1C);
    vm_test::enter_code(a.bytes());
    vm::CodeHeapState& code = vm::vm_state().code;
    const uint32_t marker = code.code_ip;  // as the first marker leaves it
    // stmt_mark is where the flagged skip returns to. Starting one byte past the marker imitates a
    // statement already under way, so ending on marker again shows that code_ip was put back.
    vm::vm_state().interp.stmt_mark = marker;
    code.code_ip = marker + 1;
    EXPECT_EQ(vm::code_skip_to_statement_or_end(), 1);
    EXPECT_EQ(code.code_ip, marker);
    // The first skip moved code_ip, so the same starting point is set again for the second.
    code.code_ip = marker + 1;
    EXPECT_EQ(vm::code_skip_to_statement(), true) << "without the flag it goes on to the next marker";
    EXPECT_GT(code.code_ip, marker);
  }
}

}  // namespace
