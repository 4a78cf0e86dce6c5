// tests/vm/loops_test.cpp: the counter loop and the dynarray loop as the
// compiler lays them out, the backward conditional jump and the skip over a
// jump and its marker, over hand-assembled code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "system/messages.h"
#include "system/system_state.h"
#include "tests/vm/code_assembler.h"
#include "tests/vm/program_test_support.h"
#include "vm/arrays.h"
#include "vm/input_loop.h"
#include "vm/stmt_opcodes.h"
#include "vm/value_stack.h"
#include "vm/variables.h"
#include "vm/vm_reset.h"

namespace {

using vm_test::CodeAsm;

// Both codes are routed to the functions below through kOps, so a body can watch or disturb its
// own loop from inside the run.
constexpr uint8_t kSeeI = 0x47;    // records the loop variable
constexpr uint8_t kBlankI = 0x3E;  // blanks the loop variable the first time it is 1

// The type is compared as well as the value, so a counter that reaches 3 as a number does not
// match an expected short 3.
struct Seen {
  uint16_t type;
  double value;
  bool operator==(const Seen&) const = default;
  friend void PrintTo(const Seen& s, std::ostream* os) { *os << "{" << s.type << ", " << s.value << "}"; }
};
// see_i() is a plain function with no context argument, so it leaves its findings in these
// function-local statics. fresh() empties them between runs.
std::vector<Seen>& seen() {
  static std::vector<Seen> s;
  return s;
}
std::vector<std::string>& keys() {
  static std::vector<std::string> k;
  return k;
}
// Lets blank_i() act once per run. The blanked counter comes round to 1 again, and without this
// latch it would be blanked again on each pass and the loop would not end.
bool g_blanked = false;

int16_t level() { return static_cast<int16_t>(vm::vm_state().vars.proc_level); }

int see_i(uint8_t, const uint8_t*, size_t) {
  char buf[vm::kTextBufSize] = {};
  bool blank = false;
  uint16_t type = 0;
  if (vm::variable_resolve("K", level())) {
    if (vm::variable_read("K", level(), buf, &blank, &type) == 0) keys().emplace_back(buf);
    return 0;
  }
  if (vm::variable_read("I", level(), buf, &blank, &type) != 0) return 0;
  double v = 0;
  // The buffer holds raw bytes whose width depends on the type: two for a short, four for a date,
  // and eight, read as a double, for anything else. memcpy avoids reading them through a
  // misaligned pointer.
  if (type == vm::kTypeShort) { int16_t s; std::memcpy(&s, buf, 2); v = s; }
  else if (type == vm::kTypeDate) { int32_t d; std::memcpy(&d, buf, 4); v = d; }
  else std::memcpy(&v, buf, 8);
  seen().push_back({type, v});
  return 0;
}
// Looks at the last value that see_i() recorded, not at the variable itself, so kSeeI must come
// before kBlankI in the body.
int blank_i(uint8_t, const uint8_t*, size_t) {
  if (g_blanked || seen().empty() || seen().back().value != 1) return 0;
  g_blanked = true;
  const int16_t blank = -32768;
  return vm::variable_assign("I", level(), vm::kTypeShort, &blank, true);
}

const vm::StmtServiceOps kOps = vm_test::services_with({{kSeeI, see_i}, {kBlankI, blank_i}});

class Loops : public vm_test::FreshProgramTest {
 protected:
  // Table tests call this again before each row, since values, keys and the blanking latch would
  // otherwise carry over from the row before.
  void fresh() override {
    fresh_with(&kOps);
    seen().clear();
    keys().clear();
    g_blanked = false;
  }
  // Runs the statement half until the code's 21h ends the run.
  void run(const CodeAsm& a) {
    // Entering and running are separate steps so that a test can prepare variables between them,
    // as the FOREACH key test does.
    vm_test::enter_code(a.bytes());
    run_entered();
  }
  void run_entered() {
    // Two hundred rounds is a ceiling: code that loops forever fails the check below instead of
    // hanging the test.
    for (int i = 0; i < 200 && vm_test::end_log().shutdowns.empty(); ++i) (void)vm::input_by_run_mode();
    EXPECT_EQ(vm_test::end_log().shutdowns.size(), 1u) << "the code ran to its end";
  }
};

// The operand is the distance back from the byte after the jump. The size is read once the opcode
// is written, so 2 is added for the operand itself: with size 51 and target 20 it is 53 - 20 = 33.
void backward(CodeAsm& a, size_t target) {
  a.op(0x35);
  a.u16(uint16_t(a.size() + 2 - target));
}

// A value pusher in the assembler for each kind of loop value.
using Push = void (*)(CodeAsm&, double);
void push_short(CodeAsm& a, double v) { a.shrt(int16_t(v)); }
void push_number(CodeAsm& a, double v) { a.number(v); }
void push_date(CodeAsm& a, double v) { a.date(int32_t(v)); }

// Start and bound have their own pushers so that a row can mix types, such as a short counter with
// a number bound. The step goes in as a short and is used only when has_step is true.
struct ForCase {
  const char* what;
  Push start_kind, bound_kind;
  double start, bound;
  bool has_step;
  double step;
  std::vector<Seen> want;
};

// FOR I FROM start TO bound [STEP step]: I seen in the body each pass.
CodeAsm for_loop(const ForCase& c, bool blank_in_body = false) {
  CodeAsm a;
  a.op(0x1C);
  if (c.has_step) a.shrt(int16_t(c.step));
  c.start_kind(a, c.start);
  c.bound_kind(a, c.bound);
  // Bit 0x02 is set exactly when a step was pushed, so the byte is 7 with a step and 5 without. It
  // has to agree with the values pushed before it.
  a.name("I").jump(0x68, "done").byte(uint8_t(0x05 | (c.has_step ? 0x02 : 0)));
  // Taken after the entry test, so the jump back lands on the body and does not assign the start
  // value again.
  const size_t body = a.size();
  a.op(0x1C).op(kSeeI);
  if (blank_in_body) a.op(kBlankI);
  a.op(0x1C);
  if (c.has_step) a.shrt(int16_t(c.step));
  // The step and the bound are pushed anew before each advance, in the same order as at the entry.
  c.bound_kind(a, c.bound);
  a.name("I").op(0x69).byte(uint8_t(0x01 | (c.has_step ? 0x02 : 0))).jump(0x68, "done").byte(0);
  backward(a, body);
  a.label("done").op(0x1C).op(0x21);
  return a;
}

constexpr uint16_t S = vm::kTypeShort, N = vm::kTypeNumber, D = vm::kTypeDate;

// Bounds are inclusive, and the sign of the step sets the direction: 1 to 7 by 3 gives 1, 4, 7 and
// stops before 10. A short at 32767 cannot hold the next value, so the counter turns into a
// number.
TEST_F(Loops, CounterLoopPassesAsItsBoundsAndStepSay) {
  const ForCase cases[] = {
      {"1 to 3", push_short, push_short, 1, 3, false, 0, {{S, 1}, {S, 2}, {S, 3}}},
      {"1 to 3 step 1", push_short, push_short, 1, 3, true, 1, {{S, 1}, {S, 2}, {S, 3}}},
      {"1 to 3 step -1 never enters", push_short, push_short, 1, 3, true, -1, {}},
      {"3 to 1 step -1", push_short, push_short, 3, 1, true, -1, {{S, 3}, {S, 2}, {S, 1}}},
      {"3 to 1 never enters", push_short, push_short, 3, 1, false, 0, {}},
      {"1 to 1 once", push_short, push_short, 1, 1, false, 0, {{S, 1}}},
      {"1 to 7 step 3", push_short, push_short, 1, 7, true, 3, {{S, 1}, {S, 4}, {S, 7}}},
      {"a short passing 32767 becomes a number", push_short, push_number, 32766, 32768, false, 0,
       {{S, 32766}, {S, 32767}, {N, 32768}}},
      {"a number counter", push_number, push_number, 0.5, 2.5, false, 0, {{N, 0.5}, {N, 1.5}, {N, 2.5}}},
      {"a date loop", push_date, push_date, 40000, 40002, false, 0, {{D, 40000}, {D, 40001}, {D, 40002}}},
      {"a date against a number bound never enters", push_date, push_number, 40000, 50000, false, 0, {}},
  };
  for (const ForCase& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    run(for_loop(c));
    EXPECT_EQ(seen(), c.want);
    EXPECT_EQ(vm_test::log().numbers, std::vector<int>{});
  }
}

// The first 1 is recorded and then blanked; the step counts the blank as 0 and adds 1, so 1 is
// seen a second time before 2 and 3.
TEST_F(Loops, CounterBlankedInTheBodyGoesOnFromZeroPlusTheStep) {
  const ForCase c{"1 to 3", push_short, push_short, 1, 3, false, 0, {}};
  run(for_loop(c, true));
  EXPECT_EQ(seen(), (std::vector<Seen>{{S, 1}, {S, 1}, {S, 2}, {S, 3}}));
}

// The body is the step alone. Were the step to carry on after its message, the jump back would
// raise 6 again, so the single entry also shows that the loop was left.
TEST_F(Loops, StepOverAVariableThatIsNoNumberRaisesMessage6) {
  CodeAsm a;
  a.op(0x1C).text("abc").name("I").jump(0x68, "done").byte(0x04);  // I = "abc", no bound: into the body
  const size_t body = a.size();
  a.op(0x1C).shrt(3).name("I").op(0x69).byte(0x01).jump(0x68, "done").byte(0);
  backward(a, body);
  a.label("done").op(0x1C).op(0x21);
  run(a);
  EXPECT_EQ(vm_test::log().numbers, std::vector<int>{6}) << "the step refuses a text";
}

TEST_F(Loops, StepOfAMissingVariableRaisesMessage17) {
  CodeAsm a;
  a.op(0x1C).shrt(3).name("NOSUCH").op(0x69).byte(0x01).op(0x1C).op(0x21);
  run(a);
  EXPECT_EQ(vm_test::log().numbers, std::vector<int>{17});
}

// FOREACH K IN D: start, the key cell, the next key, the body, the end.
CodeAsm foreach_loop(const std::string& dynarray) {
  CodeAsm a;
  a.op(0x1C).name(dynarray).name("K").jump(0x78, "end1").byte(0);
  // The first key is already in place after the start, so this jumps over the next-key part
  // straight into the body; later passes enter at next.
  a.jump(0x78, "body").byte(1);
  const size_t next = a.size();
  a.op(0x1C).name(dynarray).name("K").jump(0x78, "end2").byte(2);
  a.label("body").op(0x1C).op(kSeeI);
  backward(a, next);
  a.label("end1").label("end2").op(0x79).op(0x1C);
  a.op(0x1C).op(0x21);
  return a;
}

TEST_F(Loops, ForeachVisitsEveryKeyOnceAndLeavesNoKeyCell) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
  };
  // Keys are kept in upper case, as element names are.
  const Case cases[] = {{"three keys", {"APPLE", "BANANA", "CHERRY"}}, {"one key", {"ONLY"}}, {"no keys", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    // The dynarray is filled between entering the code and running it, which is why run() is not
    // used here.
    vm_test::enter_code(foreach_loop("D").bytes());
    ASSERT_EQ(vm::dynarray_create("D", 0), 0);
    for (const std::string& k : c.keys) {
      const int16_t v = 1;
      ASSERT_EQ(vm::dynarray_set_element("D", k, 0, vm::kTypeShort, &v, false), 0);
    }
    run_entered();
    std::vector<std::string> got = keys();
    std::vector<std::string> want = c.keys;
    // Sorting takes the visiting order out of the comparison, while a missed or repeated key still
    // fails. The keys of a new row must therefore be listed in ascending order.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << "every key once, in the dynarray's order";
    EXPECT_EQ(vm::vm_state().foreach.depth, 0);
    EXPECT_EQ(vm_test::log().numbers, std::vector<int>{});
  }
}

TEST_F(Loops, ForeachOverSomethingThatIsNoDynarrayRaisesMessage232AndEnds) {
  vm::vm_state().msg = &vm_test::kErrorClassRecorder;
  vm::vm_startup();
  run(foreach_loop("NOSUCH"));
  EXPECT_EQ(vm_test::log().numbers, std::vector<int>{232});
  EXPECT_TRUE(keys().empty()) << "the body never ran";
}

TEST_F(Loops, BackwardJumpIfFalseAndTheSkipOverAJumpAndItsMarker) {
  // 65h: pops a logical; False goes back. The loop counts I up from 0 to 3.
  CodeAsm a;
  a.op(0x1C).shrt(0).name("I").jump(0x68, "never").byte(0x04);  // I = 0 (no bound: goes on)
  const size_t top = a.size();
  // With 0x00 neither bound nor step is pushed and the step adds 1. It runs before the value is
  // recorded, so the first value seen is 1, not the starting 0.
  a.op(0x1C).name("I").op(0x69).byte(0x00).op(kSeeI);  // I = I + 1
  CodeAsm cond;
  cond.name("I").shrt(3).op(0x1E).op(0x3D);  // I = 3
  // The condition is assembled on its own because its size, plus 2, has to be written in front of
  // it.
  a.op(0x16).u16(uint16_t(cond.size() + 2)).raw(cond.bytes().data(), cond.size());
  a.op(0x65);
  a.u16(uint16_t(a.size() + 2 - top));
  // 36h skips 3 bytes (a jump) and the long marker after them.
  a.op(0x36).op(0x34).u16(0).op(0x1D).raw("1234567", 7);
  a.label("never").op(0x1C).op(kSeeI).op(0x1C).op(0x21);
  run(a);
  EXPECT_EQ(seen(), (std::vector<Seen>{{S, 1}, {S, 2}, {S, 3}, {S, 3}}));
}

}  // namespace
