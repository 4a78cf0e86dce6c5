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
  std::vector<uint8_t> field_of(int field, int32_t record) {
    const int16_t t = parts();
    EXPECT_GE(t, 0);
    if (t < 0) return {};
    EXPECT_EQ(storage::goto_record_number(t, record), storage::kMoveDone);
    const storage::FieldDescriptor& f = storage::open_table_entry(t)->fields[size_t(field) - 1];
    const uint8_t* r = storage::refresh_record_pointer(t);
    return std::vector<uint8_t>(r + f.offset, r + f.offset + f.width);
  }
  std::string text_of(int field, int32_t record) {
    const std::vector<uint8_t> v = field_of(field, record);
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
  EXPECT_TRUE(has_message(217));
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

}  // namespace
