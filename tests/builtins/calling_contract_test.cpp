// tests/builtins/calling_contract_test.cpp: the contract every built-in
// routine keeps, run through the installed service table: a success leaves
// one result more on the stack, a failure leaves its arguments gone and
// nothing pushed with the script in its error state; the blank modes of the
// fetchers and the rule of a result that fits a short.
#include <gtest/gtest.h>

#include <cmath>

#include "builtins/opcode_table.h"
#include "system/system_state.h"
#include "tests/vm/vm_test_support.h"
#include "vm/operators.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/variables.h"

namespace {

class CallingContract : public vm_test::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    vm::vm_state().msg = &vm_test::kErrorClassRecorder;
    sys::system_state().messages.hooks.script_error_entered = [](bool) {};
  }
  int call(uint8_t op, int operand) {
    return builtins::expr_service_ops().builtin[op - vm::kFirstBuiltin](operand);
  }
};

TEST_F(CallingContract, SuccessPushesOneResultAndFailurePushesNothing) {
  ASSERT_EQ(vm::set_string_variable("KNOWN", "v"), 0);
  struct Case {
    const char* what;
    uint8_t op;
    int operand;
    void (*push)();  // the arguments, last first
    int pushed;      // cells left above the arguments' place
    int message;     // 0: none
  };
  const Case cases[] = {
      {"a variable named by a text", 0xED, 1, [] { (void)vm::push_string("known"); }, 1, 0},
      {"an element of a name that is no variable", 0xED, 2,
       [] {
         (void)vm::push_short(3);
         (void)vm::push_string("missing");
       },
       0, 17},
      {"an element of a plain variable", 0xED, 2,
       [] {
         (void)vm::push_short(3);
         (void)vm::push_string("known");
       },
       0, 188},
      {"a name that is not a text", 0xED, 1, [] { (void)vm::push_short(5); }, 0, 8},
      {"band information", 0x49, 0, [] {}, 0, 546},
      {"opcode 4Ch", 0x4C, 0, [] {}, 0, 642},
      {"opcode 6Dh", 0x6D, 0, [] {}, 0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vm_test::log().clear();
    sys::system_state().messages.stop_request = 0;
    const uint16_t before = vm::value_depth();
    c.push();
    const int answer = call(c.op, c.operand);
    EXPECT_EQ(vm::value_depth(), before + c.pushed);
    if (c.message) {
      EXPECT_EQ(answer, 1);
      EXPECT_EQ(vm_test::log().last(), c.message);
      EXPECT_NE(sys::system_state().messages.stop_request, 0) << "the loop stops before the next opcode";
    } else {
      EXPECT_EQ(answer, 0);
      EXPECT_TRUE(vm_test::log().numbers.empty());
    }
    while (vm::value_depth() > before) vm::value_drop();
  }
}

TEST_F(CallingContract, BlankModesDecideWhatABlankNumberIs) {
  struct Case {
    int mode;
    bool blankzero;
    int message;  // 0: accepted
    bool zero;    // read as 0 (else left to the routine, blank)
  };
  const Case cases[] = {{1, true, 0, true},   {1, false, 12, false}, {2, true, 12, false},
                        {2, false, 12, false}, {3, false, 0, true},  {3, true, 0, true},
                        {4, false, 0, false}, {4, true, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << (c.blankzero ? " BLANKZERO on" : " off"));
    vm_test::log().clear();
    vm::vm_state().stack.blankzero = c.blankzero;
    // A blank cell with bytes left in it: the zeroing modes must clear them.
    ASSERT_GE(vm::push_number(7.5), 0);
    vm::value_top()->flags |= vm::kCellBlank;
    const uint16_t before = vm::value_depth();
    vm::ValueCell out{};
    const int r = vm::pop_number_arg(&out, c.mode);
    EXPECT_EQ(vm::value_depth(), before - 1);
    EXPECT_EQ(r, c.message ? 1 : 0);
    EXPECT_EQ(vm_test::log().last(), c.message);
    if (!c.message) {
      EXPECT_TRUE(vm::cell_is_blank(out));
      EXPECT_EQ(vm::cell_get<double>(out), c.zero ? 0.0 : 7.5);
    }
  }
}

TEST_F(CallingContract, AWholeResultFitsAShortFromMinus32767To32767) {
  const std::pair<double, bool> cases[] = {{32767, true},  {32768, false}, {-32767, true},
                                           {-32768, false}, {3.5, false},  {0, true}};
  for (const auto& [x, fits] : cases) {
    SCOPED_TRACE(x);
    EXPECT_EQ(vm::number_fits_short(x) != 0, fits);
    ASSERT_GE(vm::push_integer(int32_t(std::trunc(x))), 0);
    if (x == std::trunc(x)) {
      EXPECT_EQ(vm::value_top()->type, fits ? vm::kTypeShort : vm::kTypeNumber);
    }
    vm::value_drop();
  }
}

}  // namespace
