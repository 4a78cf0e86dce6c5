// tests/vm/expr_half_test.cpp: the expression half over hand-assembled code:
// every opcode row reaching its handler with its operands, literals,
// operators, AND/OR chains, jumps, user function calls, the stop path and
// the built-ins the machine answers itself.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "system/system_state.h"
#include "tests/vm/code_assembler.h"
#include "tests/vm/program_test_support.h"
#include "vm/expr_opcodes.h"
#include "vm/frames.h"
#include "vm/operators.h"
#include "vm/value_stack.h"
#include "vm/variables.h"

namespace {

using vm_test::CodeAsm;

// Every built-in service records the opcode that called it and its operand,
// then pushes one short: the opcode number.
struct ServiceCall {
  int op;
  // For opcode F2 this holds two operands in one number, the argument count times 1000 plus the
  // function number.
  int operand;
};
// The services are plain functions without an object of their own, so they share this one list;
// fresh() empties it between runs.
std::vector<ServiceCall>& calls() {
  static std::vector<ServiceCall> c;
  return c;
}
// A service is handed its operand but not its opcode. One function is therefore made per table
// index, and the opcode is worked out as kFirstBuiltin + I, which lets a test notice a row wired
// to the wrong entry.
template <size_t I>
int recording_service(int operand) {
  calls().push_back({int(vm::kFirstBuiltin + I), operand});
  // Opcode 7A is the one recorder that changes the run mode, so the row test can check that the
  // expression loop leaves at once and keeps mode 8.
  if (vm::kFirstBuiltin + I == 0x7A) vm::set_run_mode(8);
  return vm::push_short(int16_t(vm::kFirstBuiltin + I)) < 0 ? 1 : 0;
}
// The index pack fills every entry of the table with its own recorder, so an empty list of calls
// means that no service was asked, not that an entry was missing.
template <size_t... I>
vm::ExprServiceOps recording_ops(std::index_sequence<I...>) {
  vm::ExprServiceOps ops{};
  ((ops.builtin[I] = recording_service<I>), ...);
  // These two push their operand instead of the opcode number, and they record the opcode by hand
  // because they lie outside the built-in table.
  ops.report_summary_value = [](int n) { calls().push_back({0x3E, n}); return vm::push_short(int16_t(n)) < 0 ? 1 : 0; };
  ops.calc_field_value = [](int n) { calls().push_back({0x3F, n}); return vm::push_short(int16_t(n)) < 0 ? 1 : 0; };
  ops.external_udf = [](int count, int number, bool push) {
    calls().push_back({0xF2, count * 1000 + number});
    // The value 7 is pushed only if the caller asks for a result; the call is recorded either way.
    return push ? (vm::push_short(7) < 0 ? 1 : 0) : 0;
  };
  return ops;
}
// The table is const and shared by the tests. A test that needs a different service changes a copy
// and installs that.
const vm::ExprServiceOps kRecording = recording_ops(std::make_index_sequence<vm::kBuiltinCount>());

class ExprHalf : public vm_test::ProgramTest {
 protected:
  void SetUp() override {
    vm_test::ProgramTest::SetUp();
    fresh();
  }
  // A fresh machine with the recording services.
  void fresh() {
    vm_test::fresh_machine();
    // The stop service below sets this flag to 1; left set, it would end the next run's expression
    // early.
    sys::system_state().messages.stop_request = 0;
    vm::expr_set_service_ops(&kRecording);
    calls().clear();
  }
  // Runs code as the main procedure's expression.
  void run(const CodeAsm& a) {
    vm_test::enter_code(a.bytes());
    // The run starts in mode 2, so the mode 1 that tests find afterwards was set by the run
    // itself.
    vm::set_run_mode(2);
    vm::run_expression_code();
  }
  // The pointer is followed unchecked, so callers first make sure that a value is on the stack.
  const vm::ValueCell& top() { return *vm::value_top(); }
};

// The operand bytes a built-in row carries, as the compiler writes them.
std::vector<uint8_t> builtin_operands(uint8_t op) {
  if (op == 0x84) return {0, 0};
  if (op == 0xE3) return {5};
  // The operand values 5 and 2 differ from 0, the operand reported for a row that carries none, so
  // a skipped operand byte shows up.
  if (vm::expr_opcode_attrs(op) & vm::kAttrVariable) return {2};
  return {};
}

TEST_F(ExprHalf, EveryBuiltinRowReachesItsServiceWithItsOperands) {
  // These opcodes are left out of the loop because the check of one recorded call with one pushed
  // value does not fit them: 5B, for instance, is answered by the machine itself, and 84 is a
  // jump.
  const std::vector<uint8_t> own = {0x5B, 0x5C, 0xC1, 0xEE, 0xF0, 0x9E, 0xF1, 0xA5, 0xAD, 0xE2, 0x84};
  for (int op = vm::kFirstBuiltin; op <= vm::kLastBuiltin; ++op) {
    if (std::find(own.begin(), own.end(), op) != own.end()) continue;
    SCOPED_TRACE(op);
    fresh();
    CodeAsm a;
    a.op(uint8_t(op));
    for (uint8_t b : builtin_operands(uint8_t(op))) a.byte(b);
    // Taken before the 3Dh is added, because 7A must stop exactly here. A row with one operand
    // byte gives 2, and an ordinary run ends one further, at 3.
    const uint32_t after_operands = uint32_t(a.size());
    a.op(0x3D);
    run(a);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].op, op);
    const std::vector<uint8_t> operands = builtin_operands(uint8_t(op));
    EXPECT_EQ(calls()[0].operand, operands.empty() ? 0 : operands[0]);
    EXPECT_EQ(vm_test::values_pushed(), 1);
    if (op == 0x7A) {
      EXPECT_EQ(vm::vm_state().interp.run_mode, 8) << "GETCHAR leaves run mode 8";
      EXPECT_EQ(vm_test::code_offset(), after_operands);
    } else {
      EXPECT_EQ(vm::vm_state().interp.run_mode, 1);
      EXPECT_EQ(vm_test::code_offset(), after_operands + 1) << "after the 3Dh";
    }
  }
}

// Opcodes 3C and F2 have attribute 0 although they take arguments: their count is written in the
// code as an operand byte.
TEST_F(ExprHalf, AttributeBytesFollowTheArgumentCounts) {
  const struct {
    uint8_t op;
    uint8_t attrs;
  } kCases[] = {{0x40, 1}, {0x46, 2}, {0x47, 0}, {0x55, 3}, {0xAC, 0x82}, {0xD9, 0x81}, {0xEC, 0x91},
                {0xED, 0x91}, {0xE3, 1},  {0x84, 3}, {0x3C, 0},    {0xF2, 0},    {0x00, 0}};
  for (const auto& c : kCases) EXPECT_EQ(vm::expr_opcode_attrs(c.op), c.attrs) << int(c.op);
  for (int op = 0; op < 256; ++op) {
    // The gaps are 00, 24 to 3A and F3 to FF, 37 opcodes in all, the same set that the next test
    // runs one by one.
    const bool invalid = op == 0 || (op >= 0x24 && op <= 0x3A) || op >= 0xF3;
    EXPECT_EQ(vm::expr_opcode_valid(uint8_t(op)), !invalid) << op;
  }
}

TEST_F(ExprHalf, InvalidOpcodesGiveMessage481AndStopAfterTheEnd) {
  std::vector<int> invalid = {0x00};
  for (int op = 0x24; op <= 0x3A; ++op) invalid.push_back(op);
  for (int op = 0xF3; op <= 0xFF; ++op) invalid.push_back(op);
  for (int op : invalid) {
    SCOPED_TRACE(op);
    fresh();
    CodeAsm a;
    a.shrt(1).op(uint8_t(op)).shrt(2).op(0x3D);
    run(a);
    EXPECT_EQ(vm_test::log().numbers, std::vector<int>{481});
    EXPECT_EQ(vm_test::values_pushed(), 1) << "nothing after the bad opcode ran";
    // The position moves past the 3Dh although the second short was never pushed: 3 + 1 + 3 + 1 =
    // 8 bytes. The caller can then go on behind the broken expression.
    EXPECT_EQ(vm_test::code_offset(), a.size());
    EXPECT_EQ(vm::vm_state().interp.run_mode, 1);
  }
}

TEST_F(ExprHalf, LiteralsPushTheirValues) {
  CodeAsm a;
  // The 255-character text is the boundary case: with its NUL it needs 256 bytes. The last two
  // opcodes, 06 and 07, are the literals True and False.
  a.text("abc").text(std::string(255, 'x')).shrt(-5).number(2.5).date(730000).op(0x06).op(0x07).op(0x3D);
  run(a);
  ASSERT_EQ(vm_test::values_pushed(), 7);
  // "abc" takes six bytes, opcode, length, three letters and NUL, so index 6 is the opcode of the
  // second text.
  EXPECT_EQ(a.bytes()[6], 0x02) << "255 characters take the long form";
  EXPECT_STREQ(vm::cell_text(vm_test::pushed(0), nullptr), "abc");
  EXPECT_EQ(vm_test::pushed(1).type, vm::kTypeLongString) << "as long as the string work size";
  // The length kept in the cell counts the NUL: 255 + 1 = 256.
  EXPECT_EQ(vm::cell_get<uint32_t>(vm_test::pushed(1), 4), 256u);
  EXPECT_EQ(vm_test::pushed(2).type, vm::kTypeShort);
  EXPECT_EQ(vm::cell_get<int16_t>(vm_test::pushed(2)), -5);
  EXPECT_EQ(vm::cell_get<double>(vm_test::pushed(3)), 2.5);
  EXPECT_EQ(vm_test::pushed(4).type, vm::kTypeDate);
  EXPECT_EQ(vm::cell_get<int32_t>(vm_test::pushed(4)), 730000);
  EXPECT_EQ(vm_test::pushed(5).type, vm::kTypeLogical);
  EXPECT_EQ(vm::cell_get<int16_t>(vm_test::pushed(5)), 1);
  EXPECT_EQ(vm::cell_get<int16_t>(vm_test::pushed(6)), 0);
}

TEST_F(ExprHalf, OperatorsTakeTheirOperandsInOrder) {
  const struct {
    const char* what;
    uint8_t op;
    double expect;
  } kCases[] = {{"+", 0x16, 9}, {"-", 0x17, 5}, {"*", 0x18, 14}, {"/", 0x19, 3.5}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fresh();
    CodeAsm a;
    a.number(7).number(2).op(c.op).op(0x3D);
    run(a);
    ASSERT_EQ(vm_test::values_pushed(), 1);
    EXPECT_DOUBLE_EQ(vm::cell_to_double(top()), c.expect);
  }
  const struct {
    uint8_t op;
    int16_t expect;  // 7 against 2
  } kCompare[] = {{0x1A, 1}, {0x1B, 1}, {0x1C, 0}, {0x1D, 0}, {0x1E, 0}, {0x1F, 1}};
  for (const auto& c : kCompare) {
    SCOPED_TRACE(int(c.op));
    fresh();
    CodeAsm a;
    a.shrt(7).shrt(2).op(c.op).op(0x3D);
    run(a);
    ASSERT_EQ(vm_test::values_pushed(), 1);
    EXPECT_EQ(top().type, vm::kTypeLogical);
    EXPECT_EQ(vm::cell_get<int16_t>(top()), c.expect);
  }
}

// When the left operand decides, the jump is taken and that logical stays as the result. Otherwise
// it is dropped and the right operand's value stands unconverted: True AND 47 leaves the short
// 0x47, not a logical. Either way exactly one value remains.
TEST_F(ExprHalf, AndOrChainsStopAtTheDecidingOperand) {
  const struct {
    const char* what;
    uint8_t op;
    uint8_t left;
    int16_t expect;  // 0x47: the right operand's value
    bool right_runs;
  } kCases[] = {
      {"False AND", 0x20, 0x07, 0, false},
      {"True AND", 0x20, 0x06, 0x47, true},
      {"True OR", 0x21, 0x06, 1, false},
      {"False OR", 0x21, 0x07, 0x47, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fresh();
    CodeAsm a;
    a.op(c.left).jump(c.op, "end").op(0x47).label("end").op(0x3D);
    run(a);
    ASSERT_EQ(vm_test::values_pushed(), 1);
    EXPECT_EQ(top().type, c.right_runs ? vm::kTypeShort : vm::kTypeLogical);
    EXPECT_EQ(vm::cell_get<int16_t>(top()), c.expect);
    EXPECT_EQ(calls().size(), c.right_runs ? 1u : 0u);
    EXPECT_EQ(vm_test::code_offset(), a.size());
  }
}

TEST_F(ExprHalf, ConditionJumpSelectsOneOfTwoValues) {
  for (bool cond : {true, false}) {
    SCOPED_TRACE(cond);
    fresh();
    CodeAsm a;
    // 84 jumps when the condition is False, and 3B always jumps. For True the code pushes 1 and
    // hops over the other branch; for False it lands on the 2. A single value at the end shows
    // that the condition itself was popped.
    a.op(cond ? 0x06 : 0x07).jump(0x84, "else").shrt(1).jump(0x3B, "end").label("else").shrt(2).label("end").op(0x3D);
    run(a);
    ASSERT_EQ(vm_test::values_pushed(), 1);
    EXPECT_EQ(vm::cell_get<int16_t>(top()), cond ? 1 : 2);
  }
}

TEST_F(ExprHalf, EndOfExpressionFirstLeavesTheStackAlone) {
  CodeAsm a;
  // The short 9 lies behind the first 3Dh and must not run, so the position stops at 1.
  a.op(0x3D).shrt(9).op(0x3D);
  run(a);
  EXPECT_EQ(vm_test::values_pushed(), 0);
  EXPECT_EQ(vm_test::code_offset(), 1u);
  EXPECT_EQ(vm::vm_state().interp.run_mode, 1);
}

// The skip hook is a plain function and has no object to count in, hence the global; the test sets
// it to 0 before each run.
int g_skips = 0;
void count_skip() { ++g_skips; }
// It still pushes a value and reports success, so the expression can end only because of the stop
// request, not because of a failed service.
int stop_service(int) {
  sys::system_state().messages.stop_request = 1;
  return vm::push_short(0) < 0 ? 1 : 0;
}

TEST_F(ExprHalf, StopRequestEndsTheExpressionBeforeTheNextOpcode) {
  vm::ExprServiceOps ops = kRecording;
  ops.builtin[0x47 - vm::kFirstBuiltin] = stop_service;
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet);
    fresh();
    // This has to come after fresh(), which installs the plain recording table.
    vm::expr_set_service_ops(&ops);
    vm::vm_state().interp.skip_to_statement = count_skip;
    vm::vm_state().interp.quiet = quiet;
    g_skips = 0;
    calls().clear();
    CodeAsm a;
    a.op(0x47).op(0x48).op(0x16).op(0x3D).shrt(5);
    run(a);
    EXPECT_TRUE(calls().empty()) << "0x48 never ran";
    EXPECT_EQ(vm_test::values_pushed(), 1);
    // The expression ends behind its own 3Dh: 47, 48, 16 and 3D are four bytes. The short after it
    // is not touched, and 16 never runs, which would have found only one operand.
    EXPECT_EQ(vm_test::code_offset(), 4u);
    EXPECT_EQ(g_skips, quiet ? 0 : 1) << "on to the statement marker unless quiet";
    EXPECT_EQ(vm::vm_state().interp.run_mode, 1);
  }
}

TEST_F(ExprHalf, OwnBuiltinsAnswerWithoutAService) {
  // The recording table has entries for these opcodes too, so an empty call list proves that the
  // machine answered without looking there. The first three rows report message 15 and push
  // nothing. The argument 9 differs from both logical values, so a row that leaves it in place
  // cannot be confused with one that replaces it.
  const struct {
    const char* what;
    uint8_t op;
    bool with_arg;
    int depth;
    int16_t top_logical;  // -1: the argument (a short 9) stays
    int message;
  } kCases[] = {
      {"CURSORCHAR", 0x5B, false, 0, 0, 15}, {"CURSORLINE", 0x5C, false, 0, 0, 15},
      {"PAGEWIDTH", 0xC1, false, 0, 0, 15},  {"identity EE", 0xEE, true, 1, -1, 0},
      {"identity F0", 0xF0, true, 1, -1, 0}, {"ISRUNTIME", 0x9E, false, 1, 1, 0},
      {"F1", 0xF1, false, 1, 1, 0},          {"A5", 0xA5, false, 1, 0, 0},
      {"AD", 0xAD, true, 1, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fresh();
    CodeAsm a;
    if (c.with_arg) a.shrt(9);
    a.op(c.op).op(0x3D);
    run(a);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(vm_test::values_pushed(), c.depth);
    EXPECT_EQ(vm_test::log().last(), c.message);
    if (c.depth == 0) continue;
    if (c.top_logical < 0) {
      EXPECT_EQ(top().type, vm::kTypeShort);
      EXPECT_EQ(vm::cell_get<int16_t>(top()), 9);
    } else {
      EXPECT_EQ(top().type, vm::kTypeLogical);
      EXPECT_EQ(vm::cell_get<int16_t>(top()), c.top_logical);
    }
  }
}

TEST_F(ExprHalf, MissingServiceIsError15AndNothingIsPushed) {
  vm::expr_set_service_ops(nullptr);
  CodeAsm a;
  a.number(4).op(0x40).op(0x3D);
  run(a);
  EXPECT_EQ(vm_test::log().numbers, std::vector<int>{15});
  // The one value is the argument 4, still on the stack; no result was added for the failed call.
  EXPECT_EQ(vm_test::values_pushed(), 1);
}

TEST_F(ExprHalf, UnaryMinusNegatesNumbersAndKeepsBlanks) {
  CodeAsm a;
  // Negating -32767 gives 32767, the largest short, so the result still fits its type. The last
  // operand comes from 4B, whose service is replaced below to supply a blank number.
  a.shrt(5).op(0x23).number(2.5).op(0x23).shrt(-32767).op(0x23).op(0x4B).op(0x23).op(0x3D);
  vm::ExprServiceOps ops = kRecording;
  ops.builtin[0x4B - vm::kFirstBuiltin] = [](int) { return vm::push_blank_number() < 0 ? 1 : 0; };
  vm::expr_set_service_ops(&ops);
  run(a);
  ASSERT_EQ(vm_test::values_pushed(), 4);
  EXPECT_EQ(vm::cell_get<int16_t>(vm_test::pushed(0)), -5);
  EXPECT_EQ(vm::cell_get<double>(vm_test::pushed(1)), -2.5);
  EXPECT_EQ(vm::cell_get<int16_t>(vm_test::pushed(2)), 32767);
  EXPECT_TRUE(vm::cell_is_blank(vm_test::pushed(3)));
  // ops is local to this test; fresh() puts the shared table back and clears the stack before the
  // text case runs.
  fresh();
  CodeAsm t;
  t.text("a").op(0x23).op(0x3D);
  run(t);
  EXPECT_EQ(vm_test::log().numbers, std::vector<int>{vm::kMsgNotNumericMinus});
}

TEST_F(ExprHalf, OperandsPastTheCodeAreRefused) {
  const struct {
    const char* what;
    std::vector<uint8_t> code;
  } kCases[] = {
      {"short cut", {0x03, 0x01}},
      {"number cut", {0x04, 0, 0, 0}},
      {"text past the end", {0x01, 0x09, 'a', 0}},
      {"text without its NUL", {0x01, 0x02, 'a', 'b', 0x3D}},
      {"jump past the end", {0x3B, 0x40, 0x00, 0x3D}},
      {"call cut", {0x3C, 0x01}},
      {"no end of expression", {0x06}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fresh();
    vm_test::enter_code(c.code);
    vm::run_expression_code();
    EXPECT_EQ(vm_test::log().last(), 481);
    EXPECT_EQ(vm::vm_state().interp.run_mode, 1);
    // Reading may stop anywhere inside the code or right at its end, but the position must not
    // pass it.
    EXPECT_LE(vm_test::code_offset(), c.code.size());
  }
}

TEST_F(ExprHalf, UserFunctionCallPushesAFunctionFrameAndEntersTheProcedure) {
  CodeAsm callee;
  callee.op(0x1C);
  CodeAsm main;
  main.shrt(3).op(0x3C).byte(1).u16(0).op(0x3D);  // procedure 0 is F (sorted before MAIN)
  vm_test::enter_program({{"MAIN", main.bytes()}, {"F", callee.bytes()}}, "MAIN");
  // The call's operand 0 means F only if the procedures are sorted by name; this check guards that
  // assumption.
  ASSERT_EQ(vm::vm_state().code.cur_proc, 1);
  vm::run_expression_code();
  ASSERT_EQ(vm_test::values_pushed(), 2);
  const int frame = vm::vm_state().stack.frame_top;
  ASSERT_GE(frame, 0);
  EXPECT_EQ(vm::frame_kind(frame), vm::kFrameFunction);
  EXPECT_EQ(vm::frame_value_count(frame), 1);
  EXPECT_EQ(vm::vm_state().code.cur_proc, 0);
  // The call only prepares the callee: the position is the first byte of F, and mode 1 ends the
  // expression loop without running any of F's code.
  EXPECT_EQ(vm_test::code_offset(), 0u);
  EXPECT_EQ(vm::vm_state().interp.run_mode, 1);
  uint8_t head[10], record[vm::kCallFrameSize];
  vm::frame_copy(frame, head, record);
  uint32_t back;
  std::memcpy(&back, record, 4);
  // The short takes 3 bytes and the call 4, an opcode, a count and a two-byte procedure number, so
  // the caller goes on at 7, on its 3Dh.
  EXPECT_EQ(back, 7u) << "the return position is relative to the caller's code";
  // The frame keeps mode 2 for the return, while the current mode is already 1; without it the
  // rest of the caller's expression could not be taken up again.
  EXPECT_EQ(record[11], 2) << "the expression resumes";
}

TEST_F(ExprHalf, UserFunctionWithAnUnassignedArgumentPushesNoFrame) {
  CodeAsm main;
  main.name("nothing").op(0x3C).byte(1).u16(0).op(0x3D);
  vm_test::enter_program({{"MAIN", main.bytes()}, {"F", {0x1C}}}, "MAIN");
  // Read after the program is entered, so that a frame belonging to MAIN itself would not be
  // counted against the failed call.
  const int16_t frames_before = vm::vm_state().stack.frame_top;
  vm::run_expression_code();
  EXPECT_EQ(vm_test::log().last(), 17);
  EXPECT_EQ(vm::vm_state().stack.frame_top, frames_before);
  // The caller stays current, since the argument is refused with message 17 before anything of the
  // call is set up.
  EXPECT_EQ(vm::vm_state().code.cur_proc, 1);
  EXPECT_EQ(vm::vm_state().interp.run_mode, 1);
}

TEST_F(ExprHalf, ReportAndExternalFunctionsReadTheirOperands) {
  CodeAsm a;
  // The operands have different widths: one byte for 3E and 3F, but a count byte and a two-byte
  // number for F2. Reading one too short or too long would throw off everything behind it.
  a.op(0x3E).byte(4).op(0x3F).byte(9).shrt(1).op(0xF2).byte(1).u16(300).op(0x3D);
  run(a);
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[0].op, 0x3E);
  EXPECT_EQ(calls()[0].operand, 4);
  EXPECT_EQ(calls()[1].operand, 9);
  // One argument and function 300 are recorded as 1 * 1000 + 300.
  EXPECT_EQ(calls()[2].operand, 1300);
  EXPECT_EQ(vm_test::code_offset(), a.size());
}

}  // namespace
