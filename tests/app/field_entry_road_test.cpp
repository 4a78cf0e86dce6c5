// tests/app/field_entry_road_test.cpp: field entry in Edit as a user drives
// it through the program's own wiring and the built resource file,
// headless: a table with validity checks in its .VAL file viewed, F9,
// values typed into fields and left with Enter or an arrow key. What the
// table holds is read back: a value typed is stored, a value the checks
// refuse keeps the user in the field and the table as it was, a blank
// required field cannot be left, and a lookup fills the related fields.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "modes/edit_mode.h"
#include "modes/main_mode.h"
#include "modes/undo_log.h"
#include "storage/record.h"
#include "storage/stored_value.h"
#include "storage/table_check.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/modes/field_entry_support.h"
#include "ui/ui_services.h"
#include "tests/modes/main_mode_support.h"
#include "views/field_editor.h"
#include "views/val_file.h"
#include "views/validity.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;
using modes_test::MainModeDesk;
using namespace modes::main_keys;

constexpr int kCode = 1, kQty = 2, kNote = 3;
constexpr int kMsgNotInLookup = 217;  // a value the lookup table does not hold

views::ViewsState& vs() { return views::views_state(); }
int mode() { return sys::system_state().startup.interface_mode; }

class FieldEntryRoad : public MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    field_entry_test::make_table(path("PARTS.DB"), {{{1, 5, "Code"}, {3, 2, "Qty"}, {1, 10, "Note"}}, 0}, 2);
    field_entry_test::make_codes_table(path("CODES.DB"), 10);
  }
  std::string path(const char* name) const { return (dir_.path() / name).string(); }
  // The checks of PARTS written to its .VAL as the ValCheck dialog leaves
  // them: each (field, kind, answer).
  void checks(const std::vector<std::tuple<int, int, std::string>>& list) {
    int16_t t = -1;
    ASSERT_EQ(storage::open_table_default(path("PARTS.DB"), &t), storage::kOpenOk);
    for (const auto& [field, kind, answer] : list) {
      storage::open_table_entry(t)->current_field = uint8_t(field);
      ASSERT_EQ(views::record_field_check(t, answer, kind), 0) << answer;
    }
    ASSERT_EQ(views::write_val_file(t), 0);
    ASSERT_EQ(storage::release_table(t), 0);
    ASSERT_TRUE(fs::exists(dir_.path() / "PARTS.VAL"));
  }
  // PARTS viewed and taken into Edit, then Right from the record-number
  // column to record 1's first field.
  void edit_parts() {
    keys({kKeyF10, kKeyEnter});
    type("PARTS");
    keys({kKeyEnter, kKeyF9, kKeyRight});
  }
  void run() {
    if (!started_) {
      started_ = true;
      h_.run_desktop();
    }
    for (int guard = 0; guard < 4 && mode() == modes::kEditMode; ++guard) modes::edit_mode_enter();
  }
  int16_t parts() { return storage::find_open_table(path("PARTS.DB")); }
  // PARTS in Edit on Code, whose lookup table CODES offers help.
  void edit_with_lookup_help() {
    checks({{kCode, views::kCheckLookup, std::string(1, '\2') + path("CODES")}});
    edit_parts();
    run();
    ASSERT_EQ(mode(), modes::kEditMode);
  }
  // The help is over: Edit again, with the edited image current.
  void expect_help_left(int edited) {
    EXPECT_EQ(mode(), modes::kEditMode);
    EXPECT_EQ(vs().current_image_index, edited);
    EXPECT_EQ(views::in_lookup_help(), 0);
  }
  std::vector<uint8_t> field_of(int field, int32_t record) {
    const int16_t t = parts();
    EXPECT_GE(t, 0);
    if (t < 0) return {};
    // A record the table lacks has no pointer to read through: the test
    // fails on the move instead of reading through a null record.
    const int moved = storage::goto_record_number(t, record);
    EXPECT_EQ(moved, storage::kMoveDone);
    const uint8_t* r = moved == storage::kMoveDone ? storage::refresh_record_pointer(t) : nullptr;
    if (!r) return {};
    const storage::FieldDescriptor& f = storage::open_table_entry(t)->fields[size_t(field) - 1];
    return std::vector<uint8_t>(r + f.offset, r + f.offset + f.width);
  }
  std::string text_of(int field, int32_t record) {
    const std::vector<uint8_t> v = field_of(field, record);
    if (v.empty()) return {};
    return std::string(reinterpret_cast<const char*>(v.data()), strnlen(reinterpret_cast<const char*>(v.data()), v.size()));
  }
  static std::vector<uint8_t> short_value(int16_t n) {
    std::vector<uint8_t> v(2);
    storage::store_short(n, v.data());
    return v;
  }
  bool has_message(int n, const std::vector<std::string>& inserts = {}) const {
    for (const test_support::CapturedMessage& m : h_.messages())
      if (m.number == n && (inserts.empty() || m.inserts == inserts)) return true;
    return false;
  }
  int current_column() const { return vs().images[size_t(vs().current_image_index)].current_column; }
  bool started_ = false;
};

TEST_F(FieldEntryRoad, ValuesTypedIntoFieldsAreStoredInTheTable) {
  edit_parts();
  type("AB9");
  keys({kKeyEnter});
  type("42");
  keys({kKeyEnter});
  type("boxed");
  keys({kKeyDown});
  run();
  ASSERT_EQ(mode(), modes::kEditMode);
  EXPECT_EQ(text_of(kCode, 1), "AB9");
  EXPECT_EQ(field_of(kQty, 1), short_value(42));
  EXPECT_EQ(text_of(kNote, 1), "boxed");
  EXPECT_EQ(text_of(kNote, 2), "") << "Down left the field for the next record";
  EXPECT_EQ(vs().images[size_t(vs().current_image_index)].current_record, 2);

  // DO-IT! keeps them: the table in Main mode holds what was typed, and
  // its undo log is gone.
  keys({kKeyF2});
  run();
  ASSERT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(text_of(kCode, 1), "AB9");
  EXPECT_EQ(field_of(kQty, 1), short_value(42));
  EXPECT_EQ(text_of(kNote, 1), "boxed");
  EXPECT_EQ(modes::undo_table_of(parts()), -1);
  storage::TableCheckReport report;
  const platform::Status s = storage::table_check(parts(), &report);
  EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
  EXPECT_EQ(report.records, 1u) << "the blank record at the end goes at DO-IT!";
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(FieldEntryRoad, AValueBelowTheLowestKeepsTheUserInTheFieldAndTheTableAsItWas) {
  checks({{kQty, views::kCheckLow, "5"}, {kQty, views::kCheckHigh, "50"}});
  edit_parts();
  keys({kKeyRight});
  type("3");
  keys({kKeyEnter});
  run();
  ASSERT_EQ(mode(), modes::kEditMode);
  EXPECT_TRUE(has_message(286, {"5", "50"}));
  EXPECT_EQ(field_of(kQty, 1), std::vector<uint8_t>(2, 0));
  EXPECT_EQ(current_column(), kQty) << "the refused value keeps the user in the field";

  // Corrected, the value goes in and Enter moves on.
  keys({kKeyDelChar});
  type("7");
  keys({kKeyEnter});
  run();
  EXPECT_EQ(field_of(kQty, 1), short_value(7));
  EXPECT_EQ(current_column(), kNote);
}

TEST_F(FieldEntryRoad, ABlankRequiredFieldCannotBeLeftByAnArrowKey) {
  checks({{kNote, views::kCheckRequired, ""}});
  edit_parts();
  keys({kKeyRight, kKeyRight, kKeyLeft});
  run();
  ASSERT_EQ(mode(), modes::kEditMode);
  EXPECT_TRUE(has_message(103));
  EXPECT_EQ(current_column(), kNote);
  EXPECT_EQ(text_of(kNote, 1), "");

  // A value typed lets the user go.
  type("kept");
  keys({kKeyLeft});
  run();
  EXPECT_EQ(text_of(kNote, 1), "kept");
  EXPECT_EQ(current_column(), kQty);
}

TEST_F(FieldEntryRoad, ABlankFieldWithADefaultTakesItWhenLeft) {
  checks({{kNote, views::kCheckDefault, "spare"}});
  edit_parts();
  keys({kKeyRight, kKeyRight, kKeyDown});
  run();
  ASSERT_EQ(mode(), modes::kEditMode);
  EXPECT_EQ(text_of(kNote, 1), "spare");
  EXPECT_EQ(vs().images[size_t(vs().current_image_index)].current_record, 2);
}

TEST_F(FieldEntryRoad, ALookupFillsTheRelatedFieldsAndRefusesAnUnknownCode) {
  checks({{kCode, views::kCheckLookup, std::string(1, '\1') + path("CODES")}});
  edit_parts();
  type("ZZ9");
  keys({kKeyEnter});
  run();
  ASSERT_EQ(mode(), modes::kEditMode);
  EXPECT_TRUE(has_message(kMsgNotInLookup));
  EXPECT_EQ(text_of(kCode, 1), "");
  EXPECT_EQ(current_column(), kCode);

  keys({kKeyDelChar, kKeyDelChar, kKeyDelChar});
  type("CD2");
  keys({kKeyEnter});
  run();
  EXPECT_EQ(text_of(kCode, 1), "CD2");
  EXPECT_EQ(text_of(kNote, 1), "from lk C");
}

}  // namespace

namespace {

TEST_F(FieldEntryRoad, InFormViewTheFormsFieldsAreCheckedAndStoredToo) {
  checks({{kQty, views::kCheckLow, "5"}});
  keys({kKeyF10, kKeyEnter});
  type("PARTS");
  keys({kKeyEnter, kKeyF9, kKeyF7});
  type("AB9");
  keys({kKeyEnter});
  type("3");
  keys({kKeyEnter});
  run();
  ASSERT_EQ(mode(), modes::kEditMode);
  ASSERT_EQ(vs().form_view_flag, 1) << "F7 shows the form";
  EXPECT_EQ(views::field_editor().context, views::kEditFormField);
  EXPECT_EQ(text_of(kCode, 1), "AB9");
  EXPECT_TRUE(has_message(229, {"5"}));
  EXPECT_EQ(field_of(kQty, 1), std::vector<uint8_t>(2, 0));

  keys({kKeyDelChar});
  type("12");
  keys({kKeyEnter});
  run();
  EXPECT_EQ(field_of(kQty, 1), short_value(12));
}


// Validity checks as a user defines them from the Edit menu: ValCheck,
// Define on a field picked with Enter (the current one, or another one moved
// to in the pick; Esc at the pick ends the command), a lookup table and a lowest value given through the
// dialog's prompts and menus, values refused and accepted, DO-IT! writing
// the .VAL file, the checks in force again when Edit starts anew, and Clear
// taking a field's checks away.
class ValCheckRoad : public FieldEntryRoad {
 protected:
  // The Edit menu's ValCheck, then one of its commands by its letter; the
  // field is picked next.
  void valcheck(char command) { keys({kKeyF10, 'V', command}); }
  void turns() { desk_turns(); }
  int messages_numbered(int n) const {
    int count = 0;
    for (const test_support::CapturedMessage& m : h_.messages()) count += m.number == n ? 1 : 0;
    return count;
  }
  bool text_shown(const std::string& text) const {
    for (const std::string& s : h_.shown_texts())
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  const views::FieldCheck* check_of(int field) {
    const std::vector<views::FieldCheck>* c = views::field_checks(parts());
    return c && size_t(field) <= c->size() ? &(*c)[size_t(field) - 1] : nullptr;
  }
};

TEST_F(ValCheckRoad, ChecksDefinedInEditAreKeptByDoItAndInForceWhenEditStartsAgain) {
  // PARTS viewed, F9, Right to the first field; Define on it (Enter):
  // TableLookup, the table typed, just the current field without help.
  keys({kKeyF10, kKeyEnter});
  type("PARTS");
  keys({kKeyEnter, kKeyF9, kKeyRight});
  valcheck('D');
  keys({kKeyEnter, 'T'});
  type("CODES");
  keys({kKeyEnter, 'J', 'P'});
  turns();
  ASSERT_EQ(mode(), modes::kEditMode);
  ASSERT_NE(check_of(kCode), nullptr);
  EXPECT_TRUE(views::field_has_lookup(*check_of(kCode)));
  EXPECT_TRUE(views::lookup_kind_current_only(*check_of(kCode)));
  EXPECT_TRUE(text_shown("Table lookup recorded"));

  // A lowest value for Qty, moved to in the pick: a text that is no number
  // is refused and asked again, then 5 is recorded.
  valcheck('D');
  keys({kKeyRight, kKeyEnter, 'L'});
  type("abc");
  keys({kKeyEnter});
  keys({kKeyBackspace, kKeyBackspace, kKeyBackspace});
  type("5");
  keys({kKeyEnter});
  turns();
  EXPECT_TRUE(text_shown("Please provide a value of the correct type"));
  EXPECT_TRUE(text_shown("Low value recorded"));
  ASSERT_NE(check_of(kQty), nullptr);
  EXPECT_EQ(check_of(kQty)->low, short_value(5));

  // The checks hold in the edit they were defined in: an unknown code is
  // refused and keeps the user in the field; a known one goes in.
  keys({kKeyLeft});
  type("ZZ9");
  keys({kKeyEnter});
  turns();
  EXPECT_EQ(messages_numbered(kMsgNotInLookup), 1);
  EXPECT_EQ(text_of(kCode, 1), "");
  EXPECT_EQ(current_column(), kCode);
  keys({kKeyDelChar, kKeyDelChar, kKeyDelChar});
  type("CD2");
  keys({kKeyEnter});
  type("3");
  keys({kKeyEnter});
  turns();
  EXPECT_EQ(text_of(kCode, 1), "CD2");
  EXPECT_EQ(field_of(kQty, 1), std::vector<uint8_t>(2, 0)) << "3 is below the lowest value";
  EXPECT_EQ(current_column(), kQty);
  keys({kKeyDelChar});
  type("7");
  keys({kKeyEnter});
  turns();
  EXPECT_EQ(field_of(kQty, 1), short_value(7));

  // DO-IT! writes the checks to the table's .VAL file.
  keys({kKeyF2});
  turns();
  ASSERT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(text_of(kCode, 1), "CD2");
  ASSERT_TRUE(fs::exists(dir_.path() / "PARTS.VAL"));

  // Edit again: the file's checks are read and refuse as before.
  keys({kKeyF9, kKeyDown, kKeyCtrlHome, kKeyRight});
  type("ZZ9");
  keys({kKeyEnter});
  turns();
  ASSERT_EQ(mode(), modes::kEditMode);
  EXPECT_EQ(messages_numbered(kMsgNotInLookup), 2);
  ASSERT_NE(check_of(kQty), nullptr);
  EXPECT_EQ(check_of(kQty)->low, short_value(5));
  EXPECT_EQ(text_of(kCode, 2), "");

  // Esc at Clear's pick leaves Qty's checks; Clear on Qty (Enter) takes
  // them away: 3 now goes in.
  keys({kKeyDelChar, kKeyDelChar, kKeyDelChar});
  type("AB1");
  keys({kKeyEnter});
  valcheck('C');
  keys({kKeyEsc});
  turns();
  ASSERT_EQ(mode(), modes::kEditMode);
  EXPECT_FALSE(text_shown("Validity checks removed from field"));
  EXPECT_EQ(check_of(kQty)->low, short_value(5));
  EXPECT_EQ(current_column(), kQty);
  EXPECT_FALSE(h_.find_text("Clear all").found()) << "Esc closed the menus";
  EXPECT_FALSE(h_.find_text("press").found()) << "the instruction left the menu line";
  // F10 at the pick goes back to the mode's menu: ValCheck and Clear are
  // chosen there without another F10.
  valcheck('C');
  keys({kKeyF10});
  turns();
  ASSERT_EQ(mode(), modes::kEditMode);
  EXPECT_FALSE(text_shown("Validity checks removed from field"));
  EXPECT_EQ(check_of(kQty)->low, short_value(5));
  keys({'V', 'C', kKeyEnter});
  type("3");
  keys({kKeyEnter});
  turns();
  EXPECT_TRUE(text_shown("Validity checks removed from field"));
  EXPECT_TRUE(views::field_check_is_empty(*check_of(kQty)));
  EXPECT_EQ(text_of(kCode, 2), "AB1");
  EXPECT_EQ(field_of(kQty, 2), short_value(3));
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace

namespace {

// F1 on a field whose lookup table offers help: the lookup table's image,
// the cursor keys moving in it, F2 taking the record under the cursor into
// the field, Esc leaving with the field as it was; then the edited image is
// current again, and the lookup image gone.
TEST_F(FieldEntryRoad, LookupHelpShowsTheLookupTableAndF2TakesTheRecordUnderTheCursor) {
  edit_with_lookup_help();
  const int images = vs().image_count, edited = vs().current_image_index;
  struct Case {
    const char* name;
    std::vector<int> keys;
    const char* want;
  };
  const Case cases[] = {
      {"Esc leaves without a value", {kKeyF1, kKeyDown, kKeyEsc}, ""},
      {"F2 on the first record", {kKeyF1, kKeyF2}, "AB1"},
      {"Down then F2: the second record", {kKeyF1, kKeyDown, kKeyF2}, "CD2"},
      {"End, Up, F2: back to the first", {kKeyF1, kKeyEnd, kKeyUp, kKeyF2}, "AB1"},
      {"an unlisted key beeps and the session goes on", {kKeyF1, kKeyDown, 'x', kKeyF2}, "CD2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vs().images[size_t(edited)].record_changed = 0;
    for (int k : c.keys) keys({k});
    run();
    expect_help_left(edited);
    EXPECT_EQ(vs().image_count, images) << "the lookup image is gone";
    EXPECT_EQ(text_of(kCode, 1), c.want);
    EXPECT_EQ(vs().images[size_t(edited)].record_changed, *c.want ? 1 : 0);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

// The lookup help's other keys: Ctrl-Z searches the lookup table for a
// value typed, Alt-Z searches again from there, F2 then takes the record
// they reached; F10 opens Main mode's menu, whose commands run as there.
TEST_F(FieldEntryRoad, LookupHelpSearchesWithCtrlZAndAltZAndF10ReachesTheMenu) {
  edit_with_lookup_help();
  const int images = vs().image_count, edited = vs().current_image_index;
  struct Case {
    const char* name;
    std::vector<int> before;  // after F1 and Right (onto Code)
    const char* typed;        // into the search prompt, when one opens
    std::vector<int> after;   // up to F2
    const char* want;
  };
  const Case cases[] = {
      {"Ctrl-Z finds the second code", {kKeyCtrlZ}, "CD2", {kKeyEnter, kKeyF2}, "CD2"},
      {"Ctrl-Z on a value the table lacks stays", {kKeyCtrlZ}, "ZZ9", {kKeyEnter, kKeyF2}, "AB1"},
      {"Alt-Z finds the next match after Ctrl-Z's", {kKeyCtrlZ}, "..", {kKeyEnter, kKeyAltZ, kKeyF2}, "CD2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keys({kKeyF1, kKeyRight});
    for (int k : c.before) keys({k});
    if (c.typed) type(c.typed);
    for (int k : c.after) keys({k});
    run();
    expect_help_left(edited);
    EXPECT_EQ(vs().image_count, images) << "the lookup image is gone";
    EXPECT_EQ(text_of(kCode, 1), c.want);
  }
  // A menu command that puts another image in front ends the help without
  // a value: the lookup image goes, the new image stays.
  const std::string before = text_of(kCode, 1);
  keys({kKeyF1, kKeyDown, kKeyF10});
  type("V");
  type("CODES");
  keys({kKeyEnter});
  run();
  expect_help_left(edited);
  ASSERT_EQ(vs().image_count, images + 1);
  for (int i = 0; i < vs().image_count; ++i) EXPECT_NE(vs().images[size_t(i)].kind, views::kImageLookupHelp) << i;
  EXPECT_EQ(text_of(kCode, 1), before) << "no value was taken";
  EXPECT_TRUE(h_.internal_errors().empty());
}

// While a script's WAIT keeps the menus away, F10 in the lookup help opens
// no menu: the keys after it still move in the lookup table.
TEST_F(FieldEntryRoad, LookupHelpF10OpensNoMenuWhileTheWaitKeepsItAway) {
  edit_with_lookup_help();
  const int edited = vs().current_image_index;
  ui::UiServices& u = ui::ui_services();
  int (*const flag_before)() = u.ui_wait_flag;
  u.ui_wait_flag = [] { return 2; };  // a WAIT without menus
  keys({kKeyF1, kKeyF10, kKeyDown, kKeyF2});
  run();
  u.ui_wait_flag = flag_before;
  expect_help_left(edited);
  EXPECT_EQ(text_of(kCode, 1), "CD2") << "Down moved in the lookup table, not in a menu";
}

// With all corresponding fields filled, F2 in the lookup help fills the
// fields of the same name too.
TEST_F(FieldEntryRoad, LookupHelpThatFillsAllTakesTheFieldsOfTheSameName) {
  checks({{kCode, views::kCheckLookup, std::string(1, '\3') + path("CODES")}});
  edit_parts();
  keys({kKeyF1, kKeyDown, kKeyF2});
  run();
  ASSERT_EQ(mode(), modes::kEditMode);
  EXPECT_EQ(text_of(kCode, 1), "CD2");
  EXPECT_EQ(text_of(kNote, 1), "from lk C");
  EXPECT_EQ(field_of(kQty, 1), std::vector<uint8_t>(2, 0)) << "CODES has no Qty";
  EXPECT_EQ(views::in_lookup_help(), 0);
}

}  // namespace
