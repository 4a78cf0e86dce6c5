// tests/builtins/small_statements_test.cpp: the UI mode, the keyboard locks
// and the directory changed by keystrokes, run as the product runs them.
#include <gtest/gtest.h>

#include <filesystem>

#include "builtins/opcode_table.h"
#include "platform/keyboard.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/zir_cases.h"
#include "tests/vm/vm_test_support.h"
#include "tools/tools_menu.h"
#include "ui/desktop_loop.h"
#include "vm/arrays.h"
#include "vm/keystroke_playback.h"
#include "vm/value_stack.h"
#include "vm/vm_state.h"

namespace {

// Fetches a statement's handler from the installed service table. The handler takes the opcode
// again, then its operand bytes and their count, and answers 0 on success or 1 when it refuses.
vm::StmtService command(uint8_t op) { return builtins::stmt_service_ops().stmt[op]; }

TEST(SmallStatements, TheUiModeSwitchesItsSystemMenuAndAnUnknownCodeIsFatal) {
  test_support::DesktopHarness h(100000);
  const uint8_t current = ui::desktop_loop().ui_mode;
  // Selecting the mode already in force must succeed, change nothing and raise no fatal error.
  const uint8_t same[] = {current};
  EXPECT_EQ(command(0xD6)(0xD6, same, 1), 0);
  EXPECT_EQ(ui::desktop_loop().ui_mode, current);
  EXPECT_TRUE(h.fatal_errors().empty());
  const uint8_t standard[] = {1};
  EXPECT_EQ(command(0xD6)(0xD6, standard, 1), 0);
  EXPECT_EQ(ui::desktop_loop().ui_mode, 1);
  EXPECT_EQ(ui::menu_style(), 1);
  // SETUIMODE compiles only to 0, 1 and 3: code 2 comes only from code
  // patched by hand.
  const uint8_t two[] = {2};
  (void)command(0xD6)(0xD6, two, 1);
  // The fatal screen: its alert with the text, then the bar asking for X.
  ASSERT_FALSE(h.fatal_errors().empty());
  // The console and the shown texts are joined, so the message is found in whichever of them holds
  // it.
  std::string screen = h.console();
  for (const std::string& text : h.shown_texts()) screen += text + "\n";
  EXPECT_NE(screen.find("No such mode, pelik"), std::string::npos) << screen;
}

TEST(SmallStatements, ALockDynarrayChangesOnlyTheLocksItNames) {
  test_support::DesktopHarness h(100000);
  vm::vm_setup(vm::vm_config_from_params());
  // Num Lock starts on, the other two off. Caps Lock must then change while one unnamed lock stays
  // on and another stays off, so a handler that set or cleared all of them would be caught.
  platform::keyboard_set_lock_flags(platform::kShiftNumLock, true);
  platform::keyboard_set_lock_flags(platform::kShiftCapsLock | platform::kShiftScrollLock, false);
  ASSERT_EQ(vm::dynarray_create("LOCKS", 0), 0);
  const int16_t on = 1;
  ASSERT_EQ(vm::dynarray_set_element("LOCKS", "caps lock", 0, vm::kTypeLogical, &on, false), 0);
  // The statement has no operand bytes: it takes the array from the value stack, so a reference is
  // pushed before each call.
  ASSERT_GE(vm::push_variable_ref_copy("LOCKS"), 0);
  EXPECT_EQ(command(0xFC)(0xFC, nullptr, 0), 0);
  const uint16_t flags = platform::keyboard_shift_flags();
  EXPECT_TRUE(flags & platform::kShiftCapsLock);
  EXPECT_TRUE(flags & platform::kShiftNumLock) << "kept";
  EXPECT_FALSE(flags & platform::kShiftScrollLock) << "kept";
  // A blank or non-logical element keeps its lock as well.
  const int16_t off = 0;
  // The last argument marks the element blank. Both elements hold 0, so either one, if obeyed,
  // would switch off a lock that is on at this point.
  ASSERT_EQ(vm::dynarray_set_element("LOCKS", "caps lock", 0, vm::kTypeLogical, &off, true), 0);
  ASSERT_EQ(vm::dynarray_set_element("LOCKS", "num lock", 0, vm::kTypeShort, &off, false), 0);
  ASSERT_GE(vm::push_variable_ref_copy("LOCKS"), 0);
  EXPECT_EQ(command(0xFC)(0xFC, nullptr, 0), 0);
  EXPECT_EQ(platform::keyboard_shift_flags() & (platform::kShiftCapsLock | platform::kShiftNumLock),
            platform::kShiftCapsLock | platform::kShiftNumLock);
}

constexpr int kToolsDirectoryCode = 521;  // Tools | More | Directory

// The path is relative, so the directory appears under whatever directory is current when the run
// calls this; SETDIR needs it as its target.
void make_sub_directory() { std::filesystem::create_directory("sub"); }

TEST(SmallStatements, SetdirChangesTheWorkingDirectoryThroughTheToolsMenu) {
  const tools::ToolsMenuRow* directory = tools::tools_menu_row(kToolsDirectoryCode);
  ASSERT_NE(directory, nullptr);
  // SETDIR works through this menu row, so without a run function there is nothing to test and the
  // case is skipped, not failed.
  if (!directory->run) GTEST_SKIP() << "the Tools menu's Directory command is still to come";
  const test_support::ZirRun run = test_support::run_zir_script("SETDIR \"sub\"\n? \"after\"\n", make_sub_directory);
  ASSERT_TRUE(run.compiled) << run.compile_output;
  // Only the last four characters are compared, since the path before them varies. The size check
  // matters: for a shorter text the subtraction would wrap round and substr would throw.
  const std::string tail = run.working_dir.size() >= 4 ? run.working_dir.substr(run.working_dir.size() - 4) : "";
  EXPECT_TRUE(tail == "SUB/" || tail == "SUB\\") << run.working_dir << "\n" << run.console;
}

TEST(SmallStatements, ADirectoryTextWithAControlByteIsRefusedBeforeAnythingPlays) {
  test_support::DesktopHarness h(100000);
  vm::vm_setup(vm::vm_config_from_params());
  // The recorder takes the VM's messages, so their numbers can be compared below.
  vm::vm_state().msg = &vm_test::kRecorder;
  for (uint8_t op : {uint8_t(0xCA), uint8_t(0xD1)}) {
    SCOPED_TRACE(int(op));
    // The whole list of numbers is compared, so a 377 left by the first opcode would fail the
    // second pass.
    vm_test::log().clear();
    ASSERT_GE(vm::push_string("sub\rtmdx"), 0);
    EXPECT_EQ(command(op)(op, nullptr, 0), 1);
    EXPECT_EQ(vm_test::log().numbers, std::vector<int>{377});
    // Refusal must come before playback starts: no keystrokes are pending, yet the argument is
    // already off the stack.
    EXPECT_FALSE(vm::keystrokes_playing());
    EXPECT_EQ(vm::value_depth(), 0) << "the text was popped";
  }
}

}  // namespace
