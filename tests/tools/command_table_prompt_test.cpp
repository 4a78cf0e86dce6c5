// tests/tools/command_table_prompt_test.cpp: the "Table:" prompt of the
// desktop's Modify commands asked as a step of the table tools' operation,
// through the program's wiring and the built resource file, headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "modes/edit_mode.h"
#include "modes/main_mode.h"
#include "storage/secondary_index_registry.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/modes/main_mode_support.h"
#include "tools/operation.h"
#include "tools/tools_state.h"
#include "views/std_pictures.h"

namespace {

using modes_test::MainModeDesk;
using namespace modes::main_keys;

constexpr int kF2 = -60, kF6 = -64;

class CommandTablePrompt : public MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    ASSERT_TRUE(views::build_std_pictures());
    tools::tools_reset_for_tests();
  }
  bool operation_holds_nothing() {
    const tools::OperationState& s = tools::op();
    return std::all_of(s.op_lock_records.begin(), s.op_lock_records.end(),
                       [](const tools::OpLockRecord& l) { return l.table == tools::kRecordFree; }) &&
           std::all_of(s.op_file_records.begin(), s.op_file_records.end(),
                       [](const tools::OpFileRecord& f) { return f.table == tools::kRecordFree; });
  }
};

// The prompt waits as every step's prompt does: F6 does not end it, and the
// name typed then is the one Index uses.
TEST_F(CommandTablePrompt, IndexTakesItsTableThroughTheStepPrompt) {
  keys({kKeyF10});
  type("MI");
  keys({kF6});
  type("CUSTOMER");
  keys({kKeyEnter});
  type("ByCity");
  for (int i = 0; i < 5; ++i) keys({kKeyEnter});  // past the flags and two fields to City
  type("1");
  keys({kF2});
  desk_turns();
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_TRUE(operation_holds_nothing()) << "the prompt's operation keeps nothing once it answered";
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default((dir_.path() / "CUSTOMER.DB").string(), &t), storage::kOpenOk);
  ASSERT_EQ(storage::index_descriptor_count(t), 1) << "Index was given the table typed after F6";
  EXPECT_STRCASEEQ(storage::index_descriptor_at(t, 0)->label, "ByCity");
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
