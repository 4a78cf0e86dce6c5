// tests/tools/operation_test.cpp: the multi-step operation through real
// prompts with scripted keys, on a shared directory another user's process
// watches: what a step takes, what going back gives back, how the
// operation ends and what it still holds then.
#include "tools/operation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/share/share_state.h"
#include "storage/table_open.h"
#include "tests/views/shared_desk_support.h"
#include "tests/support/desktop_harness.h"
#include "vm/vm_state.h"
#include "tools/tools_state.h"

namespace {

using tools::op;

constexpr int kEnter = 13, kEsc = 27, kF2 = -60;

class Operation : public views_test::SharedDesk {
 protected:
  void SetUp() override {
    SharedDesk::SetUp();
    tools::tools_reset_for_tests();
    other_ = join();
    ASSERT_EQ(other_->send("create " + table("T") + " 1"), 0);
    ASSERT_EQ(other_->send("create " + table("U") + " 1"), 0);
    ASSERT_EQ(other_->send("period 0"), 0);  // a refused lock answers at once
  }
  void type(const std::string& text) {
    for (char c : text) h_.key_code(uint8_t(c));
  }
  // 0 when the other user could take a full lock on table `name` now (and
  // gives it back at once).
  int other_can_lock(const std::string& name) {
    const int r = other_->send("lock " + table(name) + " 0");
    if (r == 0) {
      EXPECT_EQ(other_->send("unlock " + table(name) + " 0"), 0);
    }
    return r;
  }

  // Two prompting steps: step 0 asks for a table and locks it fully on the
  // open table; step 1 asks for a second name and, on an answer, finishes.
  // `at_step` runs on every entry to a step, before its prompt.
  int two_step_command(const std::function<void(int)>& at_step) {
    tools::op_begin();
    op().op_step = 0;
    op().op_went_back = 0;
    for (int rounds = 0; rounds < 50; ++rounds) {
      std::string answer;
      switch (tools::op_check_abandon(op().op_step)) {
        case 0: {
          tools::op_step_reset();
          at_step(0);
          const int r = tools::op_ask_table_name("Table:", "First table.", &answer);
          tools::op_step_answer(r);
          if (r != tools::kAnswerEntered) break;
          answer = std::filesystem::path(answer).stem().string();  // the prompt answers a full path
          answers_.push_back(answer);
          if (answer == "BAD") {
            tools::op_error_name(317, answer);
            break;
          }
          if (tools::op_lock_table(data() + answer, tools::kLockFull, 4) == 0) ++op().op_step;
          break;
        }
        case 1: {
          tools::op_step_reset();
          at_step(1);
          const int r = tools::op_ask_table_name("Table:", "Second table.", &answer);
          tools::op_step_answer(r);
          if (r != tools::kAnswerEntered) break;
          answers_.push_back(std::filesystem::path(answer).stem().string());
          tools::op_finish();
          return 0;
        }
        case tools::kStepBackedOut:
          tools::op_end();
          return 0;
        case tools::kStepLeave:
          tools::op_end_to_image();
          return op().op_result;
        default:
          ADD_FAILURE() << "step " << op().op_step;
          return -999;
      }
    }
    ADD_FAILURE() << "the operation did not end";
    return -999;
  }

  std::unique_ptr<share_test::Member> other_;
  std::vector<std::string> answers_;
  test_support::DesktopHarness h_{100000};
};

TEST_F(Operation, EscAtTheSecondPromptGivesTheFirstStepsLockBackAndResumesItsAnswer) {
  type("T");
  h_.key_code(kEnter);
  h_.key_code(kEsc);    // step 1: back to step 0
  h_.key_code(kEnter);  // step 0 again: its old answer accepted as it stands
  h_.key_code(kF2);     // step 1: an ending key
  std::vector<int> seen;  // the other user's lock attempts at each step entry
  const int r = two_step_command([&](int step) { seen.push_back(step * 1000 + (other_can_lock("T") == 0 ? 0 : 1)); });
  EXPECT_EQ(r, kF2);
  // Step 0 free; step 1 with our lock held; step 0 again, given back at once;
  // step 1 held again.
  EXPECT_EQ(seen, (std::vector<int>{0, 1001, 0, 1001}));
  EXPECT_EQ(answers_, (std::vector<std::string>{"T", "T"}));
  EXPECT_EQ(other_can_lock("T"), 0) << "the end gives everything back";
  for (const tools::OpFileRecord& f : op().op_file_records) EXPECT_EQ(f.table, tools::kRecordFree);
  EXPECT_LT(storage::find_open_table(table("T")), 0);
}

TEST_F(Operation, EscAtTheFirstPromptBacksOutWithNothingHeld) {
  h_.key_code(kEsc);
  EXPECT_EQ(two_step_command([](int) {}), 0);
  EXPECT_EQ(op().op_step, tools::kStepBackedOut);
  EXPECT_TRUE(answers_.empty());
}

TEST_F(Operation, AFailedCheckResumesThePromptWithTheFailedAnswer) {
  type("BAD");
  h_.key_code(kEnter);
  h_.key_code(kEnter);  // the resumed prompt holds "BAD" still: refused again
  h_.key_code(kEsc);
  EXPECT_EQ(two_step_command([](int) {}), 0);
  EXPECT_EQ(answers_, (std::vector<std::string>{"BAD", "BAD"}));
  ASSERT_GE(h_.messages().size(), 2u);
  EXPECT_EQ(h_.messages()[0].number, 317);
}

TEST_F(Operation, WhileKeystrokesPlayOneErrorAbandonsTheOperation) {
  type("BAD");
  h_.key_code(kEnter);
  vm::vm_state().keys.playing = true;  // a script plays the Tools menu
  const int r = two_step_command([](int) {});
  vm::vm_state().keys.playing = false;
  EXPECT_EQ(r, -1);
  EXPECT_EQ(answers_, (std::vector<std::string>{"BAD"}));
}

TEST_F(Operation, ATableOpenedTwiceIsReleasedTwice) {
  tools::op_begin();
  int16_t a = -1, b = -1;
  ASSERT_EQ(tools::op_open_table(table("T"), &a, tools::kReportTold), 0);
  ASSERT_EQ(tools::op_open_table(table("T"), &b, tools::kReportTold), 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(op().op_file_records[0].count, 2);
  EXPECT_EQ(storage::open_table_entry(a)->references, 2);
  EXPECT_EQ(tools::op_release_all(), 0);
  EXPECT_EQ(storage::open_table_entry(a), nullptr);
}

TEST_F(Operation, TheEndGivesBackEveryTableAndLockNewestFirst) {
  tools::op_begin();
  int16_t t = -1, u = -1;
  ASSERT_EQ(tools::op_open_table(table("T"), &t, tools::kReportTold), 0);
  ASSERT_EQ(tools::op_lock_table(data() + "T", tools::kLockFull, 4), 0);
  ASSERT_EQ(tools::op_lock_table(data() + "U", tools::kLockWrite, 4), 0);
  u = storage::find_open_table(table("U"));
  ASSERT_GE(u, 0);
  EXPECT_EQ(storage::open_table_entry(t)->references, 2) << "the lock's quiet open counts too";
  ASSERT_NE(other_can_lock("T"), 0);
  ASSERT_NE(other_can_lock("U"), 0);
  EXPECT_EQ(tools::op_release_all(), 0);
  EXPECT_EQ(storage::open_table_entry(t), nullptr);
  EXPECT_EQ(storage::open_table_entry(u), nullptr);
  EXPECT_EQ(other_can_lock("T"), 0);
  EXPECT_EQ(other_can_lock("U"), 0);
  for (const tools::OpLockRecord& l : op().op_lock_records) EXPECT_EQ(l.table, tools::kRecordFree);
}

TEST_F(Operation, OpenResultsOtherThanOpenedFailTheStepWithTheirMessage) {
  tools::op_begin();
  int16_t t = 7;
  EXPECT_EQ(tools::op_open_table(table("NOSUCH"), &t, tools::kReportTold), -1);
  EXPECT_EQ(t, -1);
  EXPECT_EQ(op().op_failed, 1);
  ASSERT_FALSE(h_.messages().empty());
  EXPECT_NE(h_.messages().back().number, 0);
  for (const tools::OpFileRecord& f : op().op_file_records) EXPECT_EQ(f.table, tools::kRecordFree);
}

TEST_F(Operation, LocksByNameShareOneSlotPerResolvedPathAndASixthIsRefused) {
  tools::op_begin();
  op().op_step = 0;
  tools::op_step_reset();
  EXPECT_EQ(tools::op_name_slot(data() + "T.db"), 0);
  EXPECT_EQ(tools::op_name_slot(data() + "./T.db"), 0) << "two spellings of one table take one slot";
  for (int i = 1; i < tools::kOpLockNameSlots; ++i) EXPECT_EQ(tools::op_name_slot(data() + "N" + std::to_string(i)), i);
  EXPECT_EQ(tools::op_name_slot(data() + "SIXTH"), -1);
  EXPECT_EQ(op().op_step, tools::kStepLeave);
  ASSERT_FALSE(h_.internal_errors().empty());
  EXPECT_EQ(h_.internal_errors().back(), tools::kInternalLockNameSlotsFull);
  EXPECT_TRUE(h_.fatal_errors().empty()) << "the program goes on";
}

TEST_F(Operation, ALockByNameIsGivenBackWithItsSlot) {
  tools::op_begin();
  ASSERT_EQ(tools::op_lock_table(data() + "T", tools::kLockFull, 2), 0);
  EXPECT_NE(other_can_lock("T"), 0);
  EXPECT_EQ(op().op_keep_lock_slots, 1);
  EXPECT_EQ(tools::op_release_all(), 0);
  EXPECT_EQ(other_can_lock("T"), 0);
  EXPECT_EQ(op().op_keep_lock_slots, 0);
}

struct MemberCase {
  const char* name;
  int want;  // -5: left as it was
};
constexpr MemberCase kMemberCases[] = {
    {"CUST.R", 17},  {"CUST.R1", 18}, {"CUST.R2", 19}, {"CUST.R3", 20}, {"CUST.R14", 31},
    {"CUST.R15", -5}, {"CUST.F", 2},  {"CUST.F1", 3},  {"CUST.F14", 16}, {"CUST.F15", -5},
    {"cust.r2", 19},
};

TEST(OperationMembers, MemberKindCodesOfFormsAndReports) {
  for (const MemberCase& c : kMemberCases) {
    SCOPED_TRACE(c.name);
    int code = -5;
    tools::member_kind_code(c.name, &code);
    EXPECT_EQ(code, c.want);
  }
}

}  // namespace
