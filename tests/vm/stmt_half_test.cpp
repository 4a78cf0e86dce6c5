// tests/vm/stmt_half_test.cpp: the statement half over hand-assembled code:
// every row's operands and exit kind, opcodes without a handler, markers,
// jumps and the condition register, operand slots, library commands, the
// hand-over to the expression half, and a call and return.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "system/system_state.h"
#include "tests/vm/code_assembler.h"
#include "tests/vm/program_test_support.h"
#include "vm/expr_opcodes.h"
#include "vm/frames.h"
#include "vm/stmt_opcodes.h"
#include "vm/value_stack.h"
#include "vm/variables.h"
#include <cstring>

namespace {

using vm::StmtExit;
using vm_test::CodeAsm;

// Runs the statement interpreter over short byte programs put together in each test and checks
// what it did: which service it called with which operand bytes, where in the code it stopped,
// what it answered and which messages it logged. One recording function fills the service table;
// it appends to calls() and answers g_answer, so a test picks the exit path by setting g_answer.
// That state is global, so looped cases call fresh() first and set g_answer, stop_request or the
// condition register after it. The last tests fill operand slots and let opcode 3Ah assign,
// compare or test them.
struct Call {
  int op;
  std::vector<uint8_t> operands;
};
// One list for the whole process, built on first use. Runs append to it, so a count is right only
// after fresh() has cleared it.
std::vector<Call>& calls() {
  static std::vector<Call> c;
  return c;
}
int g_answer = 0;
// Copies the operand bytes out, so they can be compared after the run whatever becomes of the code
// buffer. For an extension row op is the extension number, not FFh.
int recording(uint8_t op, const uint8_t* operands, size_t n) {
  calls().push_back({op, std::vector<uint8_t>(operands, operands + n)});
  return g_answer;
}
int g_errorprocs = 0;

// Statement and extension entries all get the same function, so whichever opcode reaches the
// services is recorded. The error procedure just counts its calls and leaves the stop request as
// it was.
vm::StmtServiceOps make_recording() {
  vm::StmtServiceOps ops{};
  for (auto& f : ops.stmt) f = recording;
  for (auto& f : ops.ext) f = recording;
  ops.call_errorproc = [] { ++g_errorprocs; };
  return ops;
}
const vm::StmtServiceOps kRecording = make_recording();

class StmtHalf : public vm_test::ProgramTest {
 protected:
  void SetUp() override {
    vm_test::ProgramTest::SetUp();
    fresh();
  }
  // g_answer goes back to 0 here, so a case sets its answer after this call. stop_request lives in
  // the system state and is cleared separately; left set, it would send the markers down the error
  // road.
  void fresh() {
    vm_test::fresh_machine();
    sys::system_state().messages.stop_request = 0;
    vm::stmt_set_service_ops(&kRecording);
    calls().clear();
    g_answer = 0;
    g_errorprocs = 0;
  }
  // Enters the code and runs it in one go. Tests that preset cond_flag make the two calls
  // themselves and set it in between.
  int run(const CodeAsm& a) {
    vm_test::enter_code(a.bytes());
    return vm::run_statement_code();
  }
};

// What run_statement_code answers for a service answering a, under each
// exit kind; -1: the half goes on (to the 1Ch and the end).
int expected_answer(StmtExit k, int a) {
  // For the answers 0, 1, 2 and 5, kind A gives -1, 1, 2, 5, while P turns the answer round and
  // gives 1, 0, 0, 0.
  switch (k) {
    case StmtExit::G: case StmtExit::J: return -1;
    case StmtExit::Y: return a ? 0 : -1;
    case StmtExit::A: return a ? a : -1;
    case StmtExit::R: return a;
    case StmtExit::R0: return 0;
    case StmtExit::R1: return 1;
    case StmtExit::P: return a ? 0 : 1;
    // A 2 becomes 0 and other nonzero answers pass through: 5 stays 5. Z below works out to the
    // same values.
    case StmtExit::W: return a == 0 ? -1 : (a == 2 ? 0 : a);
    // Here 0 stops the half instead of letting it go on, 2 stops it with 2, and 1 or 5 goes on.
    case StmtExit::X: return a == 0 ? 0 : (a == 2 ? 2 : -1);
    case StmtExit::Z: return a == 2 ? 0 : (a ? a : -1);
    case StmtExit::K: return a == 2 ? 1 : (a ? 0 : -1);
  }
  // Reached only by a kind the switch does not name. It equals no answer the tests feed in, so
  // such a row fails its comparison.
  return -99;
}

// Rows the interpreter serves itself, tested one by one below.
bool own_row(uint8_t op) {
  // The sweep feeds made-up operand bytes and expects one recorded call. The rows here act on
  // their operands or on the machine, as with a jump distance, a slot selector or an extension
  // number, so they are left out.
  if (op <= 0x16 || op == 0x1C || op == 0x1D || op == 0x64 || op == 0x24 || op == 0x22 || op == 0x3A || op == 0xFF) return true;
  for (uint8_t o : {0x1F, 0x20, 0x21, 0xFB, 0xBD, 0xAD, 0x34, 0x35, 0x88, 0x83, 0x84, 0x85, 0x87, 0xF8})
    if (o == op) return true;
  return false;
}

TEST_F(StmtHalf, EveryServiceRowPassesItsOperandsAndTakesItsExit) {
  for (int op = 0; op < 256; ++op) {
    if (own_row(uint8_t(op)) || !vm::stmt_opcode_handled(uint8_t(op))) continue;
    const uint8_t len = vm::stmt_operand_length(uint8_t(op));
    // A variable-length row has no fixed count to go by, so it is given one operand byte and must
    // pass on just that one.
    const uint8_t n = len == vm::kVariableLength ? 1 : len;
    // 0 and 2 are the answers that some exit kinds single out; 1 and 5 together tell a kind that
    // passes the answer on from one that stops with a fixed 1.
    for (int answer : {0, 1, 2, 5}) {
      SCOPED_TRACE(testing::Message() << "op " << op << " answer " << answer);
      fresh();
      g_answer = answer;
      CodeAsm a;
      a.op(uint8_t(op));
      std::vector<uint8_t> operands;
      // Rising values, A0h, A1h and so on, so that a shifted, swapped or missing operand shows in
      // the comparison.
      for (uint8_t i = 0; i < n; ++i) operands.push_back(uint8_t(0xA0 + i));
      a.raw(operands.data(), operands.size());
      // A 00h after the marker ends the run with 480 when the half goes on.
      a.op(0x1C).op(0x00);
      const int got = run(a);
      ASSERT_EQ(calls().size(), 1u);
      EXPECT_EQ(calls()[0].op, op);
      EXPECT_EQ(calls()[0].operands, operands);
      const int want = expected_answer(vm::stmt_opcode_exit(uint8_t(op)), answer);
      // Going on ends in an answer of 0 as well, through the closing 00h, so the answer alone
      // cannot be told from a stop with 0. Message 480 is what proves that the next opcode was
      // reached.
      if (want == -1) {
        EXPECT_EQ(got, 0);
        EXPECT_EQ(vm_test::log().last(), 480) << "went on to the next opcode";
      } else {
        EXPECT_EQ(got, want);
        // One byte of opcode plus n operands: a row with two operands stops at offset 3, on the
        // 1Ch that has not run.
        EXPECT_EQ(vm_test::code_offset(), 1u + n) << "stopped right after its operands";
        EXPECT_TRUE(vm_test::log().numbers.empty());
      }
    }
  }
}

TEST_F(StmtHalf, EveryExtensionRowPassesItsOperands) {
  for (int ext = 0; ext < int(vm::kExtensionCount); ++ext) {
    if (!vm::ext_opcode_handled(uint8_t(ext))) continue;
    SCOPED_TRACE(ext);
    fresh();
    g_answer = 0;
    // The table's length counts the extension number itself, which is assembled separately below,
    // so one is taken off.
    const uint8_t n = vm::ext_operand_length(uint8_t(ext)) - 1;
    CodeAsm a;
    a.op(0xFF).byte(uint8_t(ext));
    std::vector<uint8_t> operands;
    for (uint8_t i = 0; i < n; ++i) operands.push_back(uint8_t(0xB0 + i));
    a.raw(operands.data(), operands.size()).op(0x1C).op(0x00);
    const int got = run(a);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].op, ext);
    EXPECT_EQ(calls()[0].operands, operands);
    // The service answers 0 throughout, so this part covers the kinds that stop on 0: R, R0, R1, P
    // and X. For the others the recorded call is the check.
    if (expected_answer(vm::ext_opcode_exit(uint8_t(ext)), 0) != -1) {
      EXPECT_EQ(got, expected_answer(vm::ext_opcode_exit(uint8_t(ext)), 0));
      // Two bytes, FFh and the extension number, come before the n operands.
      EXPECT_EQ(vm_test::code_offset(), 2u + n);
    }
  }
}

TEST_F(StmtHalf, OpcodesWithoutAHandlerGiveMessage480) {
  const std::vector<int> none = {0x00, 0x1E, 0x23, 0x2E, 0x30, 0x32, 0x33, 0x39, 0x3B, 0x42, 0x4C, 0x4D,
                                 0x4E, 0x5B, 0x5C, 0x61, 0x73, 0x74, 0x77, 0x7E, 0x7F, 0x80, 0x81, 0x86,
                                 0x8B, 0x91, 0x9E, 0x9F, 0xB1, 0xC2, 0xCB, 0xCC, 0xF2, 0xF9};
  // Counting over all 256 opcodes guards the list: a row that gains or loses its handler alone
  // changes the count, and the runs below show that each listed one really gives 480.
  int unhandled = 0;
  for (int op = 0; op < 256; ++op) unhandled += !vm::stmt_opcode_handled(uint8_t(op));
  EXPECT_EQ(unhandled, int(none.size()));
  for (int op : none) {
    SCOPED_TRACE(op);
    fresh();
    CodeAsm a;
    // The 47h behind it would be recorded if the run carried on after the message.
    a.op(uint8_t(op)).op(0x47);
    EXPECT_EQ(run(a), 0);
    EXPECT_EQ(vm_test::log().numbers, std::vector<int>{480});
    EXPECT_TRUE(calls().empty()) << "nothing of the damaged statement runs";
  }
  for (int ext : {0x04, 0x05, 0x06, 0x07, 0x09, 0x10, 0x12, 0x28, 0x80, 0xFF}) {
    SCOPED_TRACE(ext);
    fresh();
    CodeAsm a;
    a.op(0xFF).byte(uint8_t(ext)).op(0x47);
    EXPECT_EQ(run(a), 0);
    EXPECT_EQ(vm_test::log().numbers, std::vector<int>{480});
    EXPECT_TRUE(calls().empty());
  }
}

TEST_F(StmtHalf, OperandSlotsStepOverTheirValues) {
  const struct {
    const char* what;
    std::vector<uint8_t> slot;  // selector and value
    uint32_t next_at;
  } kCases[] = {
      {"number", {0x06, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 10},
      {"text of 5", {0x21, 6, 'a', 'b', 'c', 'd', 'e', 0}, 9},
      {"short", {0x43, 7, 0}, 4},
      {"date", {0x02, 1, 2, 3, 4}, 6},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fresh();
    CodeAsm a;
    // Opcode 24h is followed by a selector and a value whose length depends on the type. If the
    // step over the value were wrong, the run would resume inside it or beyond 47h, and the one
    // expected call would not come out.
    a.op(0x24).raw(c.slot.data(), c.slot.size()).op(0x47).op(0x1C).op(0x00);
    run(a);
    ASSERT_EQ(calls().size(), 1u) << "the next opcode ran";
    // The top three bits of the selector are the slot and the low five the type: 21h is slot 1
    // with type 1, 43h is slot 2 with type 3.
    const uint8_t slot = c.slot[0] >> 5;
    EXPECT_EQ(vm::vm_state().interp.slot_types[slot], c.slot[0] & 0x1F);
    // Taking off the closing 47h, 1Ch and 00h leaves the 24h and its slot: for the number 1 + 1 +
    // 8 = 10. In the text case the length byte 6 counts the final zero.
    EXPECT_EQ(a.size() - 3, c.next_at);
  }
}

TEST_F(StmtHalf, ConditionRegisterDrivesTheJumps) {
  const struct {
    const char* what;
    int16_t flag;
    uint8_t op;
    bool jumps;
  } kCases[] = {
      {"83h on 0", 0, 0x83, true},  {"83h on 1", 1, 0x83, false}, {"84h on 1", 1, 0x84, true},
      {"84h on 0", 0, 0x84, false}, {"87h on 0", 0, 0x87, true},  {"87h on 1", 1, 0x87, false},
      {"F8h on 0", 0, 0xF8, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fresh();
    CodeAsm a;
    // The pushed 5 is there to be left alone: a jump that took its condition from the stack would
    // remove it. 47h runs when the jump is not taken, 3Eh comes first when it is.
    a.shrt(5).jump(c.op, "past").op(0x47).label("past").op(0x3E).op(0x1C).op(0x00);
    vm_test::enter_code(a.bytes());
    vm::vm_state().interp.cond_flag = c.flag;
    vm::run_statement_code();
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls()[0].op, c.jumps ? 0x3E : 0x47);
    EXPECT_EQ(vm_test::values_pushed(), 1) << "the register is used: nothing is popped";
  }
}

TEST_F(StmtHalf, ConditionFromTheExpressionIsPopped) {
  for (bool value : {true, false}) {
    SCOPED_TRACE(value);
    fresh();
    CodeAsm a;
    // Nothing sets the register here, so 87h pops its condition from the value stack. 06h pushes
    // true, and the code falls through to 47h; 07h pushes false, and the jump lands on 3Eh.
    a.op(value ? 0x06 : 0x07).jump(0x87, "past").op(0x47).label("past").op(0x3E).op(0x1C).op(0x00);
    run(a);
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls()[0].op, value ? 0x47 : 0x3E);
    EXPECT_EQ(vm_test::values_pushed(), 0);
  }
}

TEST_F(StmtHalf, InvertTurnsAnythingButOneIntoOne) {
  for (int16_t from : {-1, 0, 1}) {
    fresh();
    CodeAsm a;
    a.op(0x85).op(0x00);
    vm_test::enter_code(a.bytes());
    vm::vm_state().interp.cond_flag = from;
    vm::run_statement_code();
    // Even -1, the value for no condition, becomes 1, so the register holds a condition for the
    // jump that follows.
    EXPECT_EQ(vm::vm_state().interp.cond_flag, from == 1 ? 0 : 1) << from;
  }
}

TEST_F(StmtHalf, BackwardJumpLoops) {
  // 34h over a 35h that jumps back to the service: the service runs twice
  // when the second pass jumps on through 83h (cond_flag set by the test).
  CodeAsm a;
  // The flag starts at 1. First pass: 47h is recorded, 85h makes the flag 0, 84h does not jump,
  // and 35h goes back. Second pass: 47h again, 85h makes the flag 1, and 84h leaves through "out".
  // That makes two calls.
  a.op(0x47).op(0x85).jump(0x84, "out").op(0x35).u16(0).label("out").op(0x1C).op(0x00);
  std::vector<uint8_t> code = a.bytes();
  // The 35h distance reaches back to the first opcode.
  const uint16_t back = uint16_t(code.size() - 2);
  // The distance sits at offset 6, after 47h, 85h, the three bytes of 84h and the 35h. It counts
  // back from the byte behind itself: 10 - 2 = 8, and 8 - 8 is offset 0.
  std::memcpy(code.data() + 6, &back, 2);
  vm_test::enter_code(code);
  vm::vm_state().interp.cond_flag = 1;
  vm::run_statement_code();
  EXPECT_EQ(calls().size(), 2u);
}

TEST_F(StmtHalf, LibraryCommandsDropTheirArguments) {
  const struct {
    const char* what;
    uint8_t command;
    uint8_t count;
    int dropped;
  } kCases[] = {
      {"WRITELIB 3", 0, 3, 4}, {"CREATELIB 0", 1, 0, 1}, {"CREATELIB 1", 1, 1, 2}, {"INFOLIB", 2, 4, 1},
      {"CONVERTLIB", 3, 0, 2}, {"SETSWAP", 4, 2, 1},     {"READLIB 2", 5, 2, 3},   {"SETKEY 0", 6, 0, 1},
      {"SETKEY 1", 6, 1, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fresh();
    CodeAsm a;
    // Six values are more than the largest drop, 4, so a command that takes too many or too few
    // shows in the rest: WRITELIB with count 3 takes 3 + 1 and leaves 2. INFOLIB, CONVERTLIB and
    // SETSWAP take a number that does not follow the count.
    for (int i = 0; i < 6; ++i) a.shrt(int16_t(i));
    a.op(0x22).byte(c.command).byte(c.count).op(0x1C).op(0x00);
    run(a);
    EXPECT_EQ(vm_test::values_pushed(), 6 - c.dropped);
    EXPECT_TRUE(calls().empty()) << "never reaches the desktop";
  }
}

// A text is the expression half's to push (the statement half's decoded form
// takes numbers only), so its expression is handed over.
TEST_F(StmtHalf, ExpressionHandOverAndBack) {
  CodeAsm a;
  a.op(0x16).u16(4).text("a").op(0x3D).op(0x47).op(0x1C).op(0x00);
  EXPECT_EQ(run(a), 0);
  EXPECT_EQ(vm::vm_state().interp.run_mode, 2);
  // The statement half has stepped over 16h and its two-byte operand, so the expression half
  // starts on the first byte of the expression.
  EXPECT_EQ(vm_test::code_offset(), 3u);
  vm::run_expression_code();
  EXPECT_EQ(vm::vm_state().interp.run_mode, 1);
  vm::run_statement_code();
  ASSERT_EQ(calls().size(), 1u);
  // The text stays on the stack, as 47h goes to the recording service, which pops nothing.
  EXPECT_EQ(vm_test::values_pushed(), 1);
}

TEST_F(StmtHalf, MarkersRecordTheirPlaceAndTakeTheErrorRoad) {
  CodeAsm a;
  a.op(0x1C).op(0x1D).raw("\x01\x02\x03\x04\x05\x06\x07", 7).op(0x64).raw("1234567", 7).op(0x00);
  run(a);
  const vm::InterpState& s = vm::vm_state().interp;
  // The 1Dh is at offset 1 and takes seven bytes, which puts the 64h at offset 9: 9 - 1 = 8.
  EXPECT_EQ(s.stmt_mark - s.prev_stmt_mark, 8u) << "the 64h after the 1Dh";
  EXPECT_EQ(g_errorprocs, 0);
  fresh();
  sys::system_state().messages.stop_request = 1;
  run(a);
  // 1Ch, 1Dh and 64h count one each. The recording error procedure does not clear stop_request, so
  // the later markers find it too.
  EXPECT_EQ(g_errorprocs, 3) << "each marker found the error pending";
}

TEST_F(StmtHalf, CallEntersTheProcedureAndReturnComesBack) {
  CodeAsm main;
  main.op(0x1F).byte(0).u16(0).op(0x47).op(0x1C).op(0x00);
  CodeAsm callee;
  callee.op(0x3E).op(0xFB);
  vm_test::enter_program({{"MAIN", main.bytes()}, {"CALLEE", callee.bytes()}}, "MAIN");
  // MAIN is procedure 1 although it is listed first; the zero operands of the call reach CALLEE,
  // as the recorded 3Eh shows.
  ASSERT_EQ(vm::vm_state().code.cur_proc, 1);
  const int answer = vm::run_statement_code();
  EXPECT_EQ(answer, 0) << "the return hands back to the input loop";
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].op, 0x3E);
  EXPECT_EQ(vm::vm_state().code.cur_proc, 1);
  // The call takes 1 + 1 + 2 bytes, so execution resumes at offset 4, on the 47h that the second
  // run records.
  EXPECT_EQ(vm_test::code_offset(), 4u);
  EXPECT_EQ(vm::vm_state().interp.run_mode, 1);
  vm::run_statement_code();
  EXPECT_EQ(calls().size(), 2u);
}

}  // namespace

namespace {

// The recording table with the machine's own end of a run.
vm::StmtServiceOps make_recording_with_end() {
  vm::StmtServiceOps ops = make_recording();
  // With no service in these two entries the machine does its own work for them; recorded instead,
  // they would add to calls() and the run would not end.
  ops.stmt[0xB0] = nullptr;
  ops.stmt[0x82] = nullptr;
  return ops;
}
const vm::StmtServiceOps kRecordingWithEnd = make_recording_with_end();

// A procedure that calls itself until the value stack holds no more frames:
// the call that does not fit raises 474 (the value stack is full) and the statement goes on, so every
// level returns in turn and the run ends at the base frame, through the
// canned end sequence to the end of the run.
TEST_F(StmtHalf, RecursionStopsAtTheStackLimitAndUnwinds) {
  vm::VmConfig config;
  config.stack_cells = 40;
  // fresh() would bring back the default stack size, so its steps are repeated here with the small
  // one.
  vm_test::fresh_machine(config);
  sys::system_state().messages.stop_request = 0;
  vm::stmt_set_service_ops(&kRecordingWithEnd);
  calls().clear();
  CodeAsm self;
  self.op(0x3E).op(0x1F).byte(0).u16(0).op(0xFB);
  vm_test::enter_program({{"SELF", self.bytes()}}, "SELF");
  // The first run goes down through all the levels before it answers. The bound of 1000 keeps a
  // run that does not end from hanging the test.
  int rounds = 0;
  int answer = 0;
  while ((answer = vm::run_statement_code()) == 0 && rounds < 1000) ++rounds;
  EXPECT_EQ(answer, 1) << "the return from the outermost level ends the run";
  EXPECT_EQ(calls().size(), 40u) << "the main level and one called level per cell above the base frame";
  EXPECT_EQ(std::count(vm_test::log().numbers.begin(), vm_test::log().numbers.end(), vm::kMsgValueStackFull), 1);
  // 40 cells less the base frame leave 39 called levels, and each of their returns answers 0; the
  // main level's return then answers 1 and ends the loop.
  EXPECT_EQ(rounds, 39) << "each return hands back to the input loop once";
  EXPECT_EQ(vm_test::end_log().shutdowns, std::vector<int>{0}) << "the run-time ends with exit code 0";
}

}  // namespace

namespace {

// The selector of slot k holding type t.
uint8_t sel(int k, int t) { return uint8_t(k << 5 | t); }

// Fills slot k with a reference to a variable by name. The length byte counts the final zero, so
// "x" is stored as 2, 'x', 0.
void slot_name(CodeAsm& a, int k, const std::string& name) {
  a.op(0x24).byte(sel(k, vm::kTypeVarRef)).byte(uint8_t(name.size() + 1)).raw(name.data(), name.size()).byte(0);
}

// Looks the variable up at the current procedure level and takes the first two bytes as a short. A
// failed read is reported under the variable's name.
int16_t short_variable(const std::string& name) {
  char buf[16] = {};
  bool blank = true;
  uint16_t type = 0;
  EXPECT_EQ(vm::variable_read(name, vm::vm_state().vars.proc_level, buf, &blank, &type), 0) << name;
  int16_t v = 0;
  std::memcpy(&v, buf, 2);
  return v;
}

TEST_F(StmtHalf, AssignmentFromASlotAStackAndAVariable) {
  CodeAsm a;
  a.op(0x24).byte(sel(0, vm::kTypeShort)).u16(5);
  slot_name(a, 1, "x");
  // The high digit of the byte after 3Ah is the operation, 0 being assignment; the low digit says
  // where the operands are. 4 takes the value from slot 0 and the target from slot 1.
  a.op(0x3A).byte(0x04);  // x = 5
  a.shrt(9);
  slot_name(a, 0, "y");
  // 7 takes the value from the stack, which pops it, and the target from slot 0.
  a.op(0x3A).byte(0x07);  // y = the stack's 9
  slot_name(a, 0, "x");
  slot_name(a, 1, "z");
  // Slot 0 now holds a reference, not a value, so the 5 is read through x before it is stored in
  // z.
  a.op(0x3A).byte(0x04);  // z = x
  a.op(0x1C).op(0x00);
  run(a);
  EXPECT_EQ(short_variable("x"), 5);
  EXPECT_EQ(short_variable("y"), 9);
  EXPECT_EQ(short_variable("z"), 5);
  EXPECT_EQ(vm::vm_state().interp.cond_flag, -1) << "an assignment leaves no condition";
  EXPECT_EQ(vm_test::values_pushed(), 0);
}

TEST_F(StmtHalf, ComparisonsOnSlotsSetTheConditionAndPopNothing) {
  const struct {
    int op;
    int16_t expect;  // 7 against 2
  } kCases[] = {{1, 1}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {6, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.op);
    fresh();
    CodeAsm a;
    a.shrt(42);
    a.op(0x24).byte(sel(0, vm::kTypeShort)).u16(7).op(0x24).byte(sel(1, vm::kTypeShort)).u16(2);
    // The comparison number goes into the high digit, so 1 gives 11h and 6 gives 61h. A false
    // result makes 87h jump past the 3Eh, so the number of calls is the result; the 42 beneath
    // must survive both steps.
    a.op(0x3A).byte(uint8_t(c.op << 4 | 0x01)).jump(0x87, "else").op(0x3E).label("else").op(0x1C).op(0x00);
    run(a);
    EXPECT_EQ(calls().size(), c.expect ? 1u : 0u);
    EXPECT_EQ(vm_test::values_pushed(), 1) << "87h used the register; messages " << testing::PrintToString(vm_test::log().numbers);
  }
}

TEST_F(StmtHalf, LogicalTestNeedsALogical) {
  const struct {
    const char* what;
    uint8_t type;
    int16_t value;
    int16_t flag;
    int message;
  } kCases[] = {{"True", vm::kTypeLogical, 1, 1, 0}, {"False", vm::kTypeLogical, 0, 0, 0}, {"short", vm::kTypeShort, 1, -1, 10}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fresh();
    CodeAsm a;
    a.op(0x24).byte(sel(0, c.type)).u16(uint16_t(c.value)).op(0x3A).byte(0x70).op(0x00);
    run(a);
    EXPECT_EQ(vm::vm_state().interp.cond_flag, c.flag);
    // Counts message 10 alone, because the closing 00h logs 480 in each case. A short leaves the
    // register at -1, even with the value 1.
    EXPECT_EQ(std::count(vm_test::log().numbers.begin(), vm_test::log().numbers.end(), 10), c.message ? 1 : 0);
  }
}

}  // namespace
