// tests/vm/decoded_code_test.cpp: the decoded form of a procedure's code is
// not trusted once the code it was read from has moved or other code lies
// where it was: a loop counting X up to a literal bound runs again after its
// procedure was loaded elsewhere with another procedure over its old place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/vm/code_assembler.h"
#include "tests/vm/program_test_support.h"
#include "vm/code_heap.h"
#include "vm/input_loop.h"
#include "vm/variables.h"

namespace {

using vm_test::CodeAsm;

constexpr uint8_t kRecord = 0x47;
constexpr uint8_t kSlotVariable0 = 0x1B, kSlotShort1 = 0x23;  // slot << 5 | value type
constexpr uint8_t kCompareLess = 0x31, kAssignStackToSlot = 0x07;

// X = X op 1, then the service, then back while X < bound.
std::vector<uint8_t> counting_loop(uint8_t op, int16_t bound) {
  CodeAsm c;
  const auto slot_name = [&](uint8_t selector) { c.op(0x24).byte(selector).byte(2).byte('X').byte(0); };
  const size_t top = c.bytes().size();
  c.op(0x1C).op(0x16).u16(9).name("X").shrt(1).op(op).op(0x3D);
  slot_name(kSlotVariable0);
  c.op(0x3A).byte(kAssignStackToSlot);
  c.op(0x1C).op(kRecord).op(0x1C);
  slot_name(kSlotVariable0);
  c.op(0x24).byte(kSlotShort1).raw(&bound, 2);
  c.op(0x3A).byte(kCompareLess).jump(0x87, "end");
  c.op(0x35).u16(static_cast<uint16_t>(c.bytes().size() + 2 - top));
  c.label("end").op(0x1C).op(0x21);
  return c.bytes();
}

uint32_t running_block = 0;
int no_move(uint8_t, const uint8_t*, size_t) {
  running_block = vm::vm_state().code.proc_code_blocks[vm::vm_state().code.cur_proc];
  return 0;
}

const vm::StmtServiceOps kStill = vm_test::services_with({{kRecord, no_move}});

class DecodedCode : public vm_test::ProgramTest {
 protected:
  void run_to_end() {
    for (int i = 0; i < 200 && vm_test::end_log().shutdowns.empty(); ++i) (void)vm::input_by_run_mode();
    ASSERT_EQ(vm_test::end_log().shutdowns, std::vector<int>{0}) << "the run reached its end";
  }
  double x() {
    char buf[vm::kTextBufSize];
    bool blank = false;
    uint16_t type = 0;
    EXPECT_EQ(vm::variable_read("X", 0, buf, &blank, &type), 0);
    if (type == vm::kTypeShort) {
      int16_t v;
      std::memcpy(&v, buf, 2);
      return v;
    }
    double v;
    std::memcpy(&v, buf, 8);
    return v;
  }
  void start_with_x(double v) { ASSERT_EQ(vm::variable_assign("X", 0, vm::kTypeNumber, &v, false), vm::kVarOk); }
};

// MAIN runs, is unloaded, and is loaded again after OTHER, which now lies
// where MAIN was and holds the same code but for the bound: the old form's
// addresses would find OTHER's X there, and its bound.
TEST_F(DecodedCode, AProcedureLoadedElsewhereOverWhoseOldPlaceOtherCodeLiesRunsItsOwnCode) {
  fresh_with(&kStill);
  vm_test::use_program_bytes(
      vm_test::write_program({{"MAIN", counting_loop(0x16, 3)}, {"OTHER", counting_loop(0x16, 7)}}, "MAIN"));
  ASSERT_TRUE(vm::program_load("test.dlm", false, vm_test::kTestStamp, false).ok());
  ASSERT_EQ(vm::program_start(), 0);
  start_with_x(0);
  run_to_end();
  EXPECT_EQ(x(), 3);
  const uint32_t was = running_block;
  vm::vm_state().code.cur_proc = 0xFFFF;
  (void)vm::code_heap_unload_procedures();
  ASSERT_EQ(vm::procedure_load(1), 0);
  ASSERT_EQ(vm::vm_state().code.proc_code_blocks[1], was) << "OTHER lies where MAIN was";
  vm_test::end_log() = {};
  ASSERT_EQ(vm::program_start(), 0);
  start_with_x(0);
  run_to_end();
  EXPECT_NE(running_block, was);
  EXPECT_EQ(x(), 3);
}

}  // namespace
