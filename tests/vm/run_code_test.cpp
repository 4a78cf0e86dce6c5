// tests/vm/run_code_test.cpp: code run for other subsystems: an evaluation
// that hands back its value in each result kind and leaves no trace when it
// fails, a user function inside an evaluation, and a snippet that runs on
// the next event request and comes back to where the script stood.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "system/system_state.h"
#include "tests/vm/code_assembler.h"
#include "tests/vm/program_test_support.h"
#include "vm/frames.h"
#include "vm/input_loop.h"
#include "vm/run_code.h"
#include "vm/stmt_opcodes.h"
#include "vm/string_heap.h"
#include "vm/value_stack.h"
#include "vm/variables.h"
#include "vm/vm_reset.h"

namespace {

using vm_test::CodeAsm;

using vm_test::ran;
// Runs small assembled programs through the machine and checks that code run on behalf of other
// subsystems doesn't disturb the script. The RunCode cases share a program that SetUp loads and
// starts, and opcode 47h adds the running procedure's name to ran(), which shows what ran and in
// what order. Evaluations finish within their call and are compared with the stack, heap and code
// position noted before it. A snippet is only set up by run_code_snippet and runs when
// input_by_run_mode is called. The IdeRun cases load their own programs through
// program_run_from_ide.
const vm::StmtServiceOps kOps = vm_test::services_with({{0x47, vm_test::record_procedure}});

// Leaves each test with MAIN current and none of its statements run yet. fresh_with comes first
// because it starts a new machine; the message recorder and vm_startup then apply to that machine.
class RunCode : public vm_test::ProgramTest {
 protected:
  void SetUp() override {
    vm_test::ProgramTest::SetUp();
    fresh_with(&kOps);
    vm::vm_state().msg = &vm_test::kErrorClassRecorder;
    vm::vm_startup();
    // DOUBLE(N) returns N * 2; MAIN records itself and ends.
    CodeAsm twice, main, e;
    twice.name("N").op(0xAD).byte(0).byte(0).byte(1).byte(0).op(0x1C);
    e.name("N").shrt(2).op(0x18).op(0x3D);
    // The word after 16h is the size of the expression plus 2, and the expression itself follows
    // with its closing 3Dh.
    twice.op(0x16).u16(uint16_t(e.size() + 2)).raw(e.bytes().data(), e.size()).op(0xBD).byte(1);
    // MAIN records itself twice before 21h ends it, so a complete run adds two "MAIN" entries to
    // ran().
    main.op(0x1C).op(0x47).op(0x1C).op(0x47).op(0x1C).op(0x21);
    vm_test::enter_program({{"DOUBLE", twice.bytes()}, {"MAIN", main.bytes()}}, "MAIN");
  }
  // The system state outlives a test, so the error code and message that a case sets by hand are
  // cleared here.
  void TearDown() override {
    sys::system_state().messages.error_code = 0;
    sys::system_state().messages.error_message.clear();
    vm_test::ProgramTest::TearDown();
  }
};

// Adds the 3Dh that ends an expression, which the assembled fragments leave out.
std::vector<uint8_t> expr(const CodeAsm& a) {
  std::vector<uint8_t> v = a.bytes();
  v.push_back(0x3D);
  return v;
}

// Each row evaluates one expression and then checks that the value stack, string heap, code
// position and snippet space are back where they were. The reported type is that of the value and
// not of the result kind: 3 + 4 asked for as text gives "7" with kTypeShort. The field that the
// kind doesn't use stays empty or 0.
TEST_F(RunCode, EvaluationHandsBackItsValueInEachResultKind) {
  // The two bytes are 8000h in little-endian order, the value that the blank row below expects to
  // be reported as a blank short.
  ASSERT_EQ(vm::variable_assign("B", 0, vm::kTypeShort, "\x00\x80", true), 0);
  CodeAsm sum, text, blank, call, logical;
  sum.shrt(3).shrt(4).op(0x16);
  text.text("abc");
  blank.name("B");
  // Procedure 0 is DOUBLE, because it sorts before MAIN.
  call.shrt(21).op(0x3C).byte(1).u16(0);  // DOUBLE(21): a user function inside the expression
  logical.op(0x06);
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    int kind;
    std::string text;
    int16_t word;
    uint16_t type;
  };
  // At the front of the code 16h is a header with a two-byte word, zero here. Within an expression
  // the same byte adds, as in sum above, so the evaluator has to tell the two apart by position.
  std::vector<uint8_t> with_header = {0x16, 0, 0};
  const std::vector<uint8_t> sum_code = expr(sum);
  with_header.insert(with_header.end(), sum_code.begin(), sum_code.end());
  const Case cases[] = {
      {"3 + 4 as text", expr(sum), vm::kResultText, "7", 0, vm::kTypeShort},
      {"3 + 4 as a word", expr(sum), vm::kResultWord, "", 7, vm::kTypeShort},
      {"a 16h header is skipped", with_header, vm::kResultWord, "", 7, vm::kTypeShort},
      {"a text as a word gives 1", expr(text), vm::kResultWord, "", 1, vm::kTypeText},
      {"a text raw comes as text", expr(text), vm::kResultRaw, "abc", 0, vm::kTypeText},
      {"a blank raw sets bit 15", expr(blank), vm::kResultRaw, "", 0, vm::kTypeShort | vm::kResultBlankBit},
      {"a logical as a word", expr(logical), vm::kResultWord, "", 1, vm::kTypeLogical},
      {"a user function's result", expr(call), vm::kResultWord, "", 42, vm::kTypeShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t depth = vm::value_depth(), top = vm::strheap_top();
    const uint32_t ip = vm::vm_state().code.code_ip;
    vm::EvalResult r;
    EXPECT_EQ(vm::eval_expression_code(c.code, c.kind, &r), 0);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(vm_test::log().numbers, std::vector<int>{});
    EXPECT_EQ(vm_test::log().internal, std::vector<int>{});
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.word, c.word);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(vm::value_depth(), depth);
    EXPECT_EQ(vm::strheap_top(), top);
    EXPECT_EQ(vm::vm_state().code.code_ip, ip) << "the script goes on where it stood";
    EXPECT_EQ(vm::vm_state().strings.snippet_top, 0);
  }
}

// The error state is set to 3 and "earlier" beforehand, so both a cleared and an overwritten state
// would show. A failed evaluation still returns 0 and reports through r.failed. Message 17 does
// reach the log, once for each of the two expressions.
TEST_F(RunCode, FailedEvaluationLeavesTheScriptsErrorStateAsItWas) {
  sys::MessageState& m = sys::system_state().messages;
  m.error_code = 3;
  m.error_message = "earlier";
  CodeAsm bad, bad_inside;
  bad.name("NOSUCH").shrt(1).op(0x16);
  bad_inside.name("NOSUCH").op(0x3C).byte(1).u16(0);  // the argument is refused before the call
  for (const CodeAsm* a : {&bad, &bad_inside}) {
    const uint16_t depth = vm::value_depth(), top = vm::strheap_top();
    // The second expression fails on the argument of a function call, so the procedure depth is
    // checked to show that no level stays entered.
    const int16_t level = vm::vm_state().vars.proc_depth;
    vm::EvalResult r;
    EXPECT_EQ(vm::eval_expression_code(expr(*a), vm::kResultText, &r), 0);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(m.error_code, 3);
    EXPECT_EQ(m.error_message, "earlier");
    EXPECT_EQ(m.stop_request, 0);
    EXPECT_EQ(vm::value_depth(), depth);
    EXPECT_EQ(vm::strheap_top(), top);
    EXPECT_EQ(vm::vm_state().vars.proc_depth, level);
  }
  EXPECT_EQ(vm_test::log().numbers, (std::vector<int>{17, 17}));
}

TEST_F(RunCode, SnippetRunsOnTheNextRequestAndComesBack) {
  const std::vector<uint8_t> code = {0x1C, 0x47, 0x1C, 0x21};
  ASSERT_EQ(vm::run_code_snippet(code), 0);
  EXPECT_EQ(vm::frame_kind(vm::vm_state().stack.frame_top), vm::kFrameSnippet);
  // The shutdown that MAIN's 21h causes ends the loop; the limit of 20 requests keeps a machine
  // that never gets there from hanging the test. The snippet ends with 21h as well, but there it
  // leads back to MAIN.
  for (int i = 0; i < 20 && vm_test::end_log().shutdowns.empty(); ++i) (void)vm::input_by_run_mode();
  EXPECT_EQ(ran(), (std::vector<std::string>{"snippet", "MAIN", "MAIN"})) << "the snippet, then MAIN from where it stood";
  EXPECT_EQ(vm::vm_state().strings.snippet_top, 0);
}

TEST_F(RunCode, SnippetWithoutRoomRaises471AndRunsNothing) {
  // The code is exactly as long as the snippet space, and that is already too much. The frame on
  // top must still be the base frame, so nothing was set up before the refusal.
  const std::vector<uint8_t> code(vm::vm_state().code.snippet_size, 0x1C);
  EXPECT_EQ(vm::run_code_snippet(code), 471);
  EXPECT_EQ(vm_test::log().numbers, std::vector<int>{471});
  EXPECT_EQ(vm::frame_kind(vm::vm_state().stack.frame_top), vm::kFrameBase);
}

}  // namespace

namespace {

// Has no SetUp of its own, so no program is loaded when a test begins.
class IdeRun : public vm_test::ProgramTest {};

// The first run is started and leaves a variable and a pending stop request behind. The second
// call must clear both, or the new run would begin with old values and stop at once.
TEST_F(IdeRun, EachRunStartsFromAResetRunTime) {
  CodeAsm main;
  main.op(0x1C).op(0x21);
  vm_test::use_program_bytes(vm_test::write_program({{"MAIN", main.bytes()}, {"SUB", main.bytes()}}, "MAIN"));
  ASSERT_EQ(vm::program_run_from_ide("prog.tln", vm_test::kTestStamp), 0);
  ASSERT_EQ(vm::program_start(), 0);
  ASSERT_EQ(vm::set_string_variable("LEFT", "over"), 0);
  sys::system_state().messages.stop_request = 1;
  ASSERT_EQ(vm::program_run_from_ide("prog.tln", vm_test::kTestStamp), 0);
  EXPECT_EQ(vm::variable_resolve("LEFT", 0), 0u) << "the last run's variables are gone";
  EXPECT_EQ(sys::system_state().messages.stop_request, 0);
  // The lookup ignores case, and SUB is number 1 because it sorts after MAIN.
  EXPECT_EQ(vm::procedure_find("sub"), 1);
  EXPECT_EQ(vm::vm_state().program.line_no.size(), 2u) << "all six columns were read";
  EXPECT_EQ(vm_test::log().numbers, std::vector<int>{});
}

TEST_F(IdeRun, AFileThatIsNoProgramAnswers244After506) {
  // Forty bytes are more than the 32-byte header, so the file is refused for what it holds and not
  // for being too short to have a header.
  vm_test::use_program_bytes(std::vector<uint8_t>(40, 0x41));
  EXPECT_EQ(vm::program_run_from_ide("junk.tln", vm_test::kTestStamp), 244);
  EXPECT_EQ(vm_test::log().numbers, std::vector<int>{506});
  // -1 means that no program file is left open after the refusal.
  EXPECT_EQ(vm::vm_state().program.file, -1);
}

}  // namespace
