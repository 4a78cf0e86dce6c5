// tests/vm/input_loop_test.cpp: the input loop driven headless over
// hand-assembled code: the halves handing over through the run mode, a
// command's request for the desktop and the resume after it, and the run
// modes that answer from the user or would only spin.
#include <gtest/gtest.h>

#include <vector>

#include "tests/vm/code_assembler.h"
#include "tests/vm/program_test_support.h"
#include "vm/expr_opcodes.h"
#include "vm/input_loop.h"
#include "vm/script_events.h"
#include "vm/stmt_opcodes.h"

namespace {

using vm_test::CodeAsm;

std::vector<int>& served() {
  static std::vector<int> s;
  return s;
}
// 82h asks the desktop for work (answer 1, exit A); 3Eh just records.
int desktop_command(uint8_t op, const uint8_t*, size_t) {
  served().push_back(op);
  return op == 0x82 ? 1 : 0;
}
vm::StmtServiceOps make_ops() {
  vm::StmtServiceOps ops{};
  for (auto& f : ops.stmt) f = desktop_command;
  return ops;
}
const vm::StmtServiceOps kOps = make_ops();

int g_key = 0;
const vm::InputOps kKeys = {[] { return g_key; }, [] { return false; }};

class InputLoop : public vm_test::ProgramTest {
 protected:
  void SetUp() override {
    vm_test::ProgramTest::SetUp();
    vm::stmt_set_service_ops(&kOps);
    served().clear();
  }
};

TEST_F(InputLoop, HalvesHandOverAndARequestResumesWhereItStopped) {
  CodeAsm a;
  // IF 1 < 2: a request for the desktop, then another statement.
  a.op(0x1C).op(0x16).u16(7).shrt(1).shrt(2).op(0x1C).op(0x3D);
  std::vector<uint8_t> code = a.bytes();  // 1Ch inside the expression is the comparison <
  CodeAsm rest;
  rest.jump(0x87, "else").op(0x82).op(0x1C).op(0x3E).label("else").op(0x1C).op(0x00);
  code.insert(code.end(), rest.bytes().begin(), rest.bytes().end());
  vm_test::enter_code(code);
  EXPECT_EQ(vm::input_by_run_mode(), vm::kAnswerRequest);
  EXPECT_EQ(served(), std::vector<int>{0x82});
  EXPECT_EQ(vm::vm_state().interp.run_mode, 1);
  EXPECT_EQ(vm_test::values_pushed(), 0) << "the condition was popped";
  // The desktop acted; the next call resumes after the 82h.
  vm::input_by_run_mode();
  EXPECT_EQ(served(), (std::vector<int>{0x82, 0x3E}));
}

TEST_F(InputLoop, FalseConditionSkipsTheRequest) {
  CodeAsm a;
  a.op(0x16).u16(7).shrt(3).shrt(2).op(0x1C).op(0x3D).jump(0x87, "else").op(0x82).label("else").op(0x3E).op(0x00);
  vm_test::enter_code(a.bytes());
  vm::input_by_run_mode();
  EXPECT_EQ(served(), std::vector<int>{0x3E});
}

TEST_F(InputLoop, UserRunModesAnswerTheNextKey) {
  vm::input_set_ops(&kKeys);
  g_key = 'x';
  for (uint8_t mode : {0, 6, 7, 8, 9, 11}) {
    vm::vm_state().interp.run_mode = mode;
    EXPECT_EQ(vm::input_by_run_mode(), 'x') << int(mode);
  }
  vm::input_set_ops(nullptr);
  vm::vm_state().interp.run_mode = 0;
  EXPECT_EQ(vm::input_by_run_mode(), 0) << "headless: no key, no wait";
}

TEST_F(InputLoop, ModesThatWouldSpinEndWithAnInternalError) {
  const struct {
    uint8_t mode;
    int error;
  } kCases[] = {{10, vm::kErrMouseRingEmpty}, {3, vm::kErrNoRunMode}, {5, vm::kErrNoRunMode}, {12, vm::kErrNoRunMode}};
  for (const auto& c : kCases) {
    vm_test::log().clear();
    vm::vm_state().interp.run_mode = c.mode;
    EXPECT_EQ(vm::input_by_run_mode(), 0);
    EXPECT_EQ(vm_test::log().internal, std::vector<int>{c.error}) << int(c.mode);
  }
}

TEST_F(InputLoop, InteractiveModes) {
  for (int mode = 0; mode < 16; ++mode) {
    const bool interactive = mode == 0 || mode == 6 || mode == 7 || mode == 9 || mode == 11;
    EXPECT_EQ(vm::run_mode_is_interactive(uint8_t(mode)), interactive ? 1 : 0) << mode;
  }
}

}  // namespace

namespace {

// 53h (exit A) stands for a statement that starts a WAIT and hands the
// desktop a request.
int start_wait(uint8_t, const uint8_t*, size_t) {
  vm::set_run_mode(vm::kRunWaitProc);
  return 1;
}
const vm::StmtServiceOps kWaitOps = vm_test::services_with({{0x53, start_wait}});

TEST_F(InputLoop, AWaitResumedAfterAMenuKeyGoesOnWaitingForTheUser) {
  vm::stmt_set_service_ops(&kWaitOps);
  vm::input_set_ops(&kKeys);
  g_key = 'k';
  for (uint8_t resume : {0, 2}) {
    SCOPED_TRACE(int(resume));
    vm_test::enter_code({0x1C, 0x53, 0x1C, 0x21});
    vm::set_wait_resume(resume, sys::EventRecord{});
    vm::set_menu_key_seen();
    if (resume == 2) {
      EXPECT_EQ(vm::input_by_run_mode(), 'k') << "the user's next key";
      EXPECT_FALSE(vm::menu_key_seen());
    } else {
      EXPECT_EQ(vm::input_by_run_mode(), vm::kAnswerRequest);
      EXPECT_TRUE(vm::menu_key_seen());
    }
  }
  vm::input_set_ops(nullptr);
}

}  // namespace
