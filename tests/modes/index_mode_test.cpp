// tests/modes/index_mode_test.cpp: Index mode through the program's own
// wiring and the built resource file, headless: the Index questions'
// checks, and an index made through the fill-in form that the table keeps
// and the storage engine's checker passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "modes/index_mode.h"
#include "modes/main_mode.h"
#include "modes/sort_mode.h"
#include "storage/secondary_index_registry.h"
#include "storage/table_check.h"
#include "storage/table_open.h"
#include "system/messages.h"
#include "system/system_state.h"
#include "tests/modes/main_mode_support.h"
#include "views/std_pictures.h"

namespace {

namespace fs = std::filesystem;
using modes_test::MainModeDesk;
using namespace modes::main_keys;

class IndexMode : public MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    ASSERT_TRUE(views::build_std_pictures());
  }
  int16_t open(const std::string& name) {
    int16_t t = -1;
    EXPECT_EQ(storage::open_table_default((dir_.path() / name).string(), &t), storage::kOpenOk);
    return t;
  }
  // CUSTOMER opened afresh from its files (its slot in *t) and the one index
  // it keeps; null when it keeps none or several.
  const storage::IndexDescriptor* only_index_of_customers(int16_t* t) {
    EXPECT_EQ(storage::close_all_open_tables(), 0);
    *t = open("CUSTOMER.DB");
    EXPECT_EQ(storage::index_descriptor_count(*t), 1);
    return storage::index_descriptor_count(*t) == 1 ? storage::index_descriptor_at(*t, 0) : nullptr;
  }
};

modes::IndexAnswers answers(std::string label, bool maintained, bool case_flag, std::vector<std::string> entries) {
  return {std::move(label), maintained, case_flag, std::move(entries)};
}

TEST_F(IndexMode, TheQuestionsAreCheckedBeforeAnIndexIsMade) {
  const int16_t customers = open("CUSTOMER.DB");  // keyed: Cust No, Name, City
  const int16_t notes = open("NOTES.DB");         // unkeyed: Subject, Text
  ASSERT_EQ(modes::index_build_from(customers, answers("ByCity", false, false, {"", "", "1"})), 0);
  ASSERT_EQ(storage::index_descriptor_count(customers), 1);
  struct Case {
    const char* what;
    int16_t table;
    modes::IndexAnswers a;
    int message;
  };
  const Case cases[] = {
      {"maintained on an unkeyed table", notes, answers("", true, false, {"1", ""}), modes::kMsgIndexNeedsKey},
      {"maintained on a keyed table", customers, answers("", true, false, {"", "1", ""}), 0},
      {"no field chosen", customers, answers("Empty", false, false, {"", "", ""}), modes::kMsgIndexNoFields},
      {"several fields without a label", customers, answers("", false, false, {"", "1", "2"}),
       modes::kMsgIndexNeedsLabel},
      {"several fields with a label", customers, answers("NameCity", false, false, {"", "1", "2"}), 0},
      {"positions with a gap", customers, answers("Gap", false, false, {"1", "", "3"}),
       modes::kMsgSortPositionMissing},
      {"a position twice", customers, answers("Twice", false, false, {"1", "1", ""}), modes::kMsgSortPositionMissing},
      {"the label of an index there is", customers, answers("bycity", false, false, {"", "1", ""}),
       modes::kMsgIndexSameLabel},
      {"the fields of an index there is", customers, answers("Other", false, false, {"", "", "1"}),
       modes::kMsgIndexSameFields},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(modes::index_answers_check(c.table, c.a), c.message);
  }
  // A valid answer registers exactly one more descriptor, over its fields.
  ASSERT_EQ(modes::index_build_from(customers, answers("NameCity", false, false, {"", "2", "1"})), 0);
  ASSERT_EQ(storage::index_descriptor_count(customers), 2);
  const storage::IndexDescriptor* d = storage::index_descriptor_at(customers, 1);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->label, "NameCity");
  EXPECT_EQ(d->field_count, 2);
  EXPECT_EQ(d->fields[0], 3);
  EXPECT_EQ(d->fields[1], 2);
}

TEST_F(IndexMode, AnIndexMadeThroughTheFormIsKeptWithTheTable) {
  keys({kKeyF10});
  type("MI");
  type("CUSTOMER");
  keys({kKeyEnter});
  type("ByCity");
  for (int i = 0; i < 5; ++i) keys({kKeyEnter});  // past the flags and two fields to City
  type("1");
  keys({kKeyF2});
  desk_turns();
  EXPECT_EQ(sys::system_state().startup.interface_mode, modes::kMainMode);
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_FALSE(fs::exists(dir_.path() / "private" / modes::kSortQuestionsTable));
  EXPECT_EQ(modes::index_mode_state().table, -1);
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  const int16_t t = open("CUSTOMER.DB");
  ASSERT_EQ(storage::index_descriptor_count(t), 1);
  const storage::IndexDescriptor* d = storage::index_descriptor_at(t, 0);
  EXPECT_STRCASEEQ(d->label, "ByCity");  // the files keep the label's letters, not their case
  ASSERT_EQ(d->field_count, 1);
  EXPECT_EQ(d->fields[0], 3);
  storage::TableCheckReport report;
  const platform::Status s = storage::table_check_secondary_indexes(t, &report);
  EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
}

// Name and City both at 1: the form stays and names position 2, which no
// field holds.
TEST_F(IndexMode, APositionNoFieldHoldsIsNamedOnTheScreen) {
  keys({kKeyF10});
  type("MI");
  type("CUSTOMER");
  keys({kKeyEnter});
  type("Twice");
  for (int i = 0; i < 4; ++i) keys({kKeyEnter});  // past the flags and Cust No to Name
  type("1");
  keys({kKeyEnter});
  type("1");
  keys({kKeyF2});
  desk_turns();
  const test_support::CapturedMessage told{modes::kMsgSortPositionMissing, {"2"}};
  EXPECT_NE(std::find(h_.messages().begin(), h_.messages().end(), told), h_.messages().end());
  EXPECT_EQ(sys::message_format(told.number, {told.inserts[0]}), "Sort position 2 is missing");
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  EXPECT_EQ(storage::index_descriptor_count(open("CUSTOMER.DB")), 0);
}

TEST_F(IndexMode, CancelMakesNoIndexAndGivesTheTableBack) {
  keys({kKeyF10});
  type("MI");
  type("CUSTOMER");
  keys({kKeyEnter});
  type("ByCity");
  keys({kKeyF10});
  type("C");
  desk_turns();
  EXPECT_EQ(sys::system_state().startup.interface_mode, modes::kMainMode);
  EXPECT_EQ(storage::find_open_table((dir_.path() / "CUSTOMER.DB").string()), -1);
  EXPECT_FALSE(fs::exists(dir_.path() / "private" / modes::kSortQuestionsTable));
  modes_test::expect_files_as_before(dir_.path(), before_);
}

}  // namespace

namespace {

TEST_F(IndexMode, TheFlagsAreTypedThroughTheYesNoPicture) {
  // A maintained, case-sensitive index over Name and City on the keyed table.
  keys({kKeyF10});
  type("MI");
  type("CUSTOMER");
  keys({kKeyEnter});
  type("NameCity");
  keys({kKeyEnter});
  type("Y");
  keys({kKeyEnter});
  type("Y");
  keys({kKeyEnter, kKeyEnter});
  type("1");
  keys({kKeyEnter});
  type("2");
  keys({kKeyF2});
  desk_turns();
  EXPECT_TRUE(h_.internal_errors().empty());
  int16_t t = -1;
  const storage::IndexDescriptor* d = only_index_of_customers(&t);
  ASSERT_NE(d, nullptr);
  EXPECT_STRCASEEQ(d->label, "NameCity");
  EXPECT_EQ(d->maintained, 1);
  EXPECT_EQ(d->case_sensitive, 1);
  ASSERT_EQ(d->field_count, 2);
  EXPECT_EQ(d->fields[0], 2);
  EXPECT_EQ(d->fields[1], 3);
}

}  // namespace
namespace {

// One field and no label, case-insensitive (no Y in the third field): the
// index is made under its field's name, as a case-sensitive one is.
TEST_F(IndexMode, AOneFieldIndexWithoutALabelIsMadeUnderItsFieldsName) {
  keys({kKeyF10});
  type("MI");
  type("CUSTOMER");
  keys({kKeyEnter});
  for (int i = 0; i < 6; ++i) keys({kKeyEnter});  // past the label, the flags and two fields to City
  type("1");
  keys({kKeyF2});
  desk_turns();
  EXPECT_EQ(sys::system_state().startup.interface_mode, modes::kMainMode);
  EXPECT_TRUE(h_.internal_errors().empty());
  int16_t t = -1;
  const storage::IndexDescriptor* d = only_index_of_customers(&t);
  ASSERT_NE(d, nullptr);
  EXPECT_STRCASEEQ(d->label, "City");
  ASSERT_EQ(d->field_count, 1);
  EXPECT_EQ(d->fields[0], 3);
  storage::TableCheckReport report;
  const platform::Status s = storage::table_check_secondary_indexes(t, &report);
  EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
  // A second one without a label on that field has the same label.
  EXPECT_EQ(modes::index_answers_check(t, answers("", false, false, {"", "", "1"})), modes::kMsgIndexSameLabel);
}

}  // namespace
