// tests/modes/record_commands_test.cpp: Ins, Del, Undo and Ditto on the
// headless desktop with the program's own wiring and the built resource
// file: Edit's changes go to the table at once and each is logged, so that
// Undo takes back exactly one; the table then passes the storage engine's
// consistency check. Outside the edit modes and under a WAIT the commands
// refuse.
#include "modes/record_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modes/coedit_mode.h"
#include "modes/edit_mode.h"
#include "modes/modes_state.h"
#include "modes/movement.h"
#include "modes/main_menu.h"
#include "modes/main_mode.h"
#include "modes/undo_log.h"
#include "storage/record.h"
#include "storage/stored_value.h"
#include "storage/table_check.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/modes/main_mode_support.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace {

using namespace modes::main_keys;

views::ViewsState& vs() { return views::views_state(); }
views::ImageRecord& image() { return vs().images[size_t(vs().current_image_index)]; }
int mode() { return sys::system_state().startup.interface_mode; }

// People: Name A12, City A10, Code S; unkeyed.
const storage::NewTable kPeople{{{1, 12, "Name"}, {1, 10, "City"}, {3, 2, "Code"}}, 0};

class RecordCommands : public modes_test::MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    make("PEOPLE.DB", {"Ann", "Bob", "Cid", "Dee", "Eve", "Fay"});
    make("ONE.DB", {"Solo"});
  }
  void TearDown() override {
    views::WaitState& w = views::wait_state();
    w.level_scope = w.statement_scope = views::kScopeNone;
    MainModeDesk::TearDown();
  }
  void make(const std::string& file, const std::vector<std::string>& names) {
    ASSERT_TRUE(storage::table_create((dir_.path() / file).string(), kPeople).ok());
    int16_t t = -1;
    ASSERT_EQ(storage::open_table_default((dir_.path() / file).string(), &t), storage::kOpenOk);
    for (size_t i = 0; i < names.size(); ++i) {
      std::vector<uint8_t> r(storage::table_record_size(t), 0);
      std::memcpy(r.data(), names[i].data(), names[i].size());
      // Ann and Cid have no city.
      const std::string city = names[i] == "Cid" || names[i] == "Ann" ? "" : "City" + std::to_string(i + 1);
      std::memcpy(r.data() + 12, city.data(), city.size());
      storage::store_short(int16_t(10 * (i + 1)), r.data() + 22);
      ASSERT_EQ(storage::append_record(t, r.data()), 0);
    }
    ASSERT_EQ(storage::release_table(t), 0);
  }
  // The table viewed from the main menu, then F9: Edit on it.
  void edit(const std::string& name) {
    keys({kKeyF10, kKeyEnter});
    type(name);
    keys({kKeyEnter, kKeyF9});
    h_.run_desktop();
    if (mode() == modes::kMainMode) modes::main_mode_loop();
    ASSERT_EQ(mode(), modes::kEditMode);
    modes::edit_mode_enter();
    ASSERT_EQ(mode(), modes::kEditMode);
  }
  int16_t table() const { return image().table_slot; }
  std::string last_text() const { return h_.shown_texts().empty() ? "" : h_.shown_texts().back(); }
  // Each record's name, in table order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    const int16_t t = table();
    for (int r = storage::first_record(t); r == 0; r = storage::next_record(t)) {
      const uint8_t* p = storage::refresh_record_pointer(t);
      out.emplace_back(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), 12));
    }
    return out;
  }
  void expect_consistent() const {
    storage::TableCheckReport report;
    const platform::Status s = storage::table_check(table(), &report);
    EXPECT_TRUE(s.ok()) << s.what << " " << report.detail;
    EXPECT_EQ(report.records, storage::table_record_count(table()));
  }
  void stand(int32_t record, int column) {
    image().current_record = record;
    image().current_column = int16_t(column);
  }
};

TEST_F(RecordCommands, InsAndDelInEditChangeTheTableAndOneUndoTakesEachBack) {
  edit("PEOPLE");
  const std::vector<std::string> original = names();
  ASSERT_EQ(original, (std::vector<std::string>{"Ann", "Bob", "Cid", "Dee", "Eve", "Fay"}));
  // Ins on record 3: a blank record there, the rest one further on.
  stand(3, 1);
  EXPECT_EQ(modes::insert_record_command(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bob", "", "Cid", "Dee", "Eve", "Fay"}));
  EXPECT_EQ(image().current_record, 3);
  EXPECT_EQ(modes::has_undo_entries(table()), 1);
  expect_consistent();
  EXPECT_EQ(modes::undo_key_command(), 0);
  EXPECT_EQ(names(), original);
  expect_consistent();
  // Del on record 2 through the key; Undo through the key as well.
  stand(2, 1);
  keys({kKeyDel});
  modes::edit_mode_enter();
  EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Cid", "Dee", "Eve", "Fay"}));
  EXPECT_EQ(image().current_record, 2);
  expect_consistent();
  keys({21});  // Ctrl-U
  modes::edit_mode_enter();
  EXPECT_EQ(names(), original);
  EXPECT_EQ(modes::has_undo_entries(table()), 0);
  EXPECT_TRUE(last_text() == "Changes for record 2 undone");
  expect_consistent();
  // Nothing left to undo.
  const int beeps = h_.beeps();
  EXPECT_EQ(modes::undo_key_command(), 0);
  EXPECT_EQ(h_.beeps(), beeps + 1);
  EXPECT_EQ(last_text(), modes::kTextAllUndone);
  EXPECT_EQ(names(), original);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(RecordCommands, DeletingTheOnlyRecordLeavesOneBlankRecordAndOneUndoRestoresIt) {
  edit("ONE");
  EXPECT_EQ(modes::delete_record_command(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{""}));
  EXPECT_EQ(image().current_record, 1);
  int32_t record = 0;
  uint8_t letter = 0;
  ASSERT_EQ(modes::last_undo_entry_info(table(), &record, &letter), 1);
  EXPECT_EQ(letter, 'I');  // the blank record, logged after the deletion
  expect_consistent();
  EXPECT_EQ(modes::undo_key_command(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Solo"}));
  EXPECT_EQ(image().current_record, 1);
  expect_consistent();
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(RecordCommands, DittoCopiesThePreviousRecordsValueIntoABlankFieldAndUndoBlanksItAgain) {
  edit("PEOPLE");
  // Record 1 has no previous record: its blank City stays blank.
  stand(1, 2);
  int beeps = h_.beeps();
  EXPECT_EQ(modes::ditto_command(), 0);
  EXPECT_EQ(h_.beeps(), beeps + 1);
  // A field that holds a value must be cleared first.
  stand(2, 2);
  EXPECT_EQ(modes::ditto_command(), 0);
  EXPECT_EQ(last_text(), modes::kTextDittoClearFirst);
  // Cid's blank City: copied from record 2.
  stand(3, 2);
  EXPECT_EQ(modes::ditto_command(), 0);
  ASSERT_EQ(storage::goto_record_number(table(), 3), 0);
  const uint8_t* rec = storage::refresh_record_pointer(table());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec + 12)), "City2");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec)), "Cid");  // the other fields as they were
  int32_t record = 0;
  uint8_t letter = 0;
  ASSERT_EQ(modes::last_undo_entry_info(table(), &record, &letter), 1);
  EXPECT_EQ(record, 3);  // logged on the record itself, not its neighbour
  EXPECT_EQ(letter, 'C');
  // One Undo blanks the field again.
  EXPECT_EQ(modes::undo_key_command(), 0);
  ASSERT_EQ(storage::goto_record_number(table(), 3), 0);
  rec = storage::refresh_record_pointer(table());
  EXPECT_EQ(rec[12], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec)), "Cid");
  EXPECT_EQ(modes::has_undo_entries(table()), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bob", "Cid", "Dee", "Eve", "Fay"}));
  expect_consistent();
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(RecordCommands, OutsideTheEditModesAndUnderANarrowWaitTheCommandsRefuse) {
  keys({kKeyF10, kKeyEnter});
  type("PEOPLE");
  keys({kKeyEnter});
  h_.run_desktop();
  ASSERT_EQ(mode(), modes::kMainMode);
  ASSERT_EQ(vs().image_count, 1);
  struct Case {
    const char* what;
    int (*command)();
  };
  const Case cases[] = {{"Ins", modes::insert_record_command},
                        {"Del", modes::delete_record_command},
                        {"Ditto", modes::ditto_command}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int beeps = h_.beeps();
    stand(2, 1);
    EXPECT_EQ(c.command(), 0);
    EXPECT_EQ(h_.beeps(), beeps + 1);
    EXPECT_EQ(storage::table_record_count(table()), 6u);
  }
  modes_test::expect_files_as_before(dir_.path(), before_, true);
}

TEST_F(RecordCommands, AWaitThatKeepsTheRecordRefusesInsDelAndUndo) {
  edit("PEOPLE");
  views::wait_state().level_scope = 2;
  for (int (*command)() : {modes::insert_record_command, modes::delete_record_command, modes::undo_key_command}) {
    const int beeps = h_.beeps();
    stand(2, 1);
    EXPECT_EQ(command(), 0);
    EXPECT_EQ(h_.beeps(), beeps + 1);
  }
  EXPECT_EQ(names().size(), 6u);
  EXPECT_EQ(modes::has_undo_entries(table()), 0);
}

}  // namespace

namespace {

TEST_F(RecordCommands, ThePreviousRecordsValueOfTheCurrentFieldAsText) {
  edit("PEOPLE");
  struct Case {
    int32_t record;
    int column;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {3, 1, 0, "Bob"}, {2, 2, 0, ""},  // Ann has no city
      {3, 3, 0, "20"},  {1, 1, -1, ""},  // record 1 has no previous record
      {4, 0, -1, ""},                    // the record-number column is no field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.record) + "/" + std::to_string(c.column));
    stand(c.record, c.column);
    std::string text = "x";
    EXPECT_EQ(modes::previous_record_field_text(&text), c.result);
    EXPECT_EQ(text, c.text);
    // The table stays on the image's record.
    EXPECT_EQ(storage::open_table_entry(table())->record_number, c.record);
  }
  // Lookup help needs a lookup table on the field: without one nothing happens.
  stand(2, 1);
  const int beeps = h_.beeps();
  EXPECT_EQ(modes::lookup_help_command(), 0);
  EXPECT_EQ(h_.beeps(), beeps);
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace

namespace {

TEST_F(RecordCommands, UndoWhileTheEditorHoldsAFieldOfAnotherRecordDropsOnlyTheEdit) {
  edit("PEOPLE");
  stand(2, 1);
  ASSERT_EQ(modes::delete_record_command(), 0);  // the last change: record 2
  const std::vector<std::string> after_delete = names();
  stand(4, 1);
  views::views_state().editor.editor_holds_field = true;
  EXPECT_EQ(modes::undo_key_command(), 0);
  EXPECT_FALSE(views::views_state().editor.editor_holds_field);
  EXPECT_EQ(last_text(), "Changes for record 4 undone");
  EXPECT_EQ(names(), after_delete);                // the deletion stays
  EXPECT_EQ(modes::has_undo_entries(table()), 1);
  // Without the editor the deletion itself is taken back.
  EXPECT_EQ(modes::undo_key_command(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bob", "Cid", "Dee", "Eve", "Fay"}));
  EXPECT_EQ(last_text(), "Changes for record 2 undone");
  expect_consistent();
}

}  // namespace

namespace {

TEST_F(RecordCommands, TheUndoMenuItemTakesBackTheLastChangeAndNamesItsRecord) {
  edit("PEOPLE");
  stand(4, 1);
  ASSERT_EQ(modes::delete_record_command(), 0);  // Dee
  EXPECT_EQ(modes_test::dispatch_choice(modes::kChoiceUndoDataEntry), 0);
  EXPECT_EQ(last_text(), "Changes for record 4 undone");
  EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bob", "Cid", "Dee", "Eve", "Fay"}));
  EXPECT_EQ(modes::main_mode().table_status, 0);
  expect_consistent();
  const int beeps = h_.beeps();
  EXPECT_EQ(modes_test::dispatch_choice(modes::kChoiceUndoDataEntry), 0);
  EXPECT_EQ(h_.beeps(), beeps + 1);
  EXPECT_EQ(last_text(), "All changes have been undone");
}

}  // namespace

namespace {

TEST_F(RecordCommands, InCoEditDelDeletesTheRecordAndInsOpensANewOneInHand) {
  keys({kKeyF10, kKeyEnter});
  type("PEOPLE");
  keys({kKeyEnter, kKeyAltF9});
  h_.run_desktop();
  if (mode() == modes::kMainMode) modes::main_mode_loop();
  ASSERT_EQ(mode(), modes::kCoEditMode);
  stand(2, 1);
  EXPECT_EQ(modes::delete_record_command(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Cid", "Dee", "Eve", "Fay"}));
  expect_consistent();
  stand(3, 1);
  EXPECT_EQ(modes::insert_record_command(), 0);
  EXPECT_EQ(image().record_held, 1);
  EXPECT_EQ(image().current_record, 3);
  // Nothing reaches the table before the new record is posted.
  EXPECT_EQ(names().size(), 5u);
  // Ins again on the untouched new record refuses.
  const int beeps = h_.beeps();
  EXPECT_EQ(modes::insert_record_command(), modes::kStatusRefused);
  EXPECT_EQ(h_.beeps(), beeps + 1);
  // Down off it drops it (Issue 56): the view lands on the record that
  // stood below it, Dee, with nothing written.
  EXPECT_EQ(modes::image_cmd_down(kKeyDown), 0);
  EXPECT_EQ(h_.beeps(), beeps + 1);
  EXPECT_EQ(image().current_record, 3);
  EXPECT_EQ(image().record_held, 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Cid", "Dee", "Eve", "Fay"}));
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace
