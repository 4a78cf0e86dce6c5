// tests/tools/command_table_prompt_test.cpp: the "Table:" prompt of the
// desktop's Modify commands asked as a step of the table tools' operation,
// through the program's wiring and the built resource file, headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "modes/edit_mode.h"
#include "modes/main_mode.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/modes/main_mode_support.h"
#include "tools/operation.h"
#include "tools/tools_state.h"

namespace {

using modes_test::MainModeDesk;
using namespace modes::main_keys;

constexpr int kF2 = -60, kF6 = -64;

class CommandTablePrompt : public MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    tools::tools_reset_for_tests();
  }
  bool operation_holds_nothing() {
    const tools::OperationState& s = tools::op();
    return std::all_of(s.op_lock_records.begin(), s.op_lock_records.end(),
                       [](const tools::OpLockRecord& l) { return l.table == tools::kRecordFree; }) &&
           std::all_of(s.op_file_records.begin(), s.op_file_records.end(),
                       [](const tools::OpFileRecord& f) { return f.table == tools::kRecordFree; });
  }
  bool shown(const std::string& text) {
    const auto& t = h_.shown_texts();
    return std::find(t.begin(), t.end(), text) != t.end() || h_.find_text(text).found();
  }
};

// The prompt waits as every step's prompt does: F6 is told it does not
// apply here and the prompt goes on to take the name.
TEST_F(CommandTablePrompt, IndexTakesItsTableThroughTheStepPrompt) {
  keys({kKeyF10});
  type("MI");
  keys({kF6});
  type("CUSTOMER");
  keys({kKeyEnter});
  desk_turns();
  EXPECT_TRUE(shown(tools::kTextCheckNotRelevant));
  EXPECT_EQ(sys::system_state().startup.interface_mode, modes::kIndexMode);
  EXPECT_GE(table_named("CUSTOMER.DB"), 0) << "Index opened the table it was given";
  EXPECT_TRUE(operation_holds_nothing()) << "the prompt's operation keeps nothing once it answered";
}

// Esc and an ending key leave the command with nothing opened or held.
TEST_F(CommandTablePrompt, EscAndAnEndingKeyLeaveTheCommand) {
  for (int key : {kKeyEsc, kF2}) {
    SCOPED_TRACE(key);
    keys({kKeyF10});
    type("MI");
    keys({key});
    desk_turns();
    EXPECT_EQ(sys::system_state().startup.interface_mode, modes::kMainMode);
    EXPECT_EQ(table_named("CUSTOMER.DB"), -1);
    EXPECT_TRUE(operation_holds_nothing());
  }
}

}  // namespace
