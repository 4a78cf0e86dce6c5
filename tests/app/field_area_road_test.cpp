// tests/app/field_area_road_test.cpp: the field editor's area on a table
// view is the column's, whatever the field's type and however long its
// text, through the program's wiring and the built resource file: in field
// view a value that fits the column stays whole in view, and typing into a
// number or currency column scrolls inside it, leaving the column's right
// line and the other columns and rows as they were; once the record is
// posted the row shows the value as its column shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modes/edit_mode.h"
#include "modes/main_mode.h"
#include "storage/record.h"
#include "storage/stored_value.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/modes/main_mode_support.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace {

using namespace modes::main_keys;

constexpr uint8_t kAlpha = 1, kCurrency = 5, kNumber = 6;
constexpr char kColumnLine = char(0xB3);  // the row's separator in CP437
constexpr int kFirstRecordRow = 3;        // screen row of record 1: the menu bar, the frame, the heading

// The row of the screen as it stood when the input ran out, the editor
// still holding the field.
std::string row_at_input_end(const test_support::DesktopHarness& h, int row) {
  const std::vector<std::string>& rows = h.screen_at_input_end();
  return size_t(row) < rows.size() ? rows[size_t(row)] : std::string();
}

// The columns where a row holds the separator line.
std::vector<size_t> lines_of(const std::string& row) {
  std::vector<size_t> at;
  for (size_t i = 0; i < row.size(); ++i)
    if (row[i] == kColumnLine) at.push_back(i);
  return at;
}

struct TypedColumn {
  const char* what;
  int rights;     // Right presses from the record-number column
  int field;
  const char* typed;
  double posted;  // the value the record holds afterwards
};

class FieldArea : public modes_test::MainModeDesk {
 protected:
  // PARCELS: Ref, Weight (number), Received (number), Cost (currency);
  // three records alike, so that their rows differ in the record number only.
  void make_parcels() {
    const std::string p = (dir_.path() / "PARCELS.DB").string();
    ASSERT_TRUE(storage::table_create(
                    p, {{{kAlpha, 6, "Ref"}, {kNumber, 8, "Weight"}, {kNumber, 8, "Received"}, {kCurrency, 8, "Cost"}},
                        0})
                    .ok());
    int16_t t = -1;
    ASSERT_EQ(storage::open_table_default(p, &t), storage::kOpenOk);
    for (int i = 0; i < 3; ++i) {
      std::vector<uint8_t> r(storage::table_record_size(t), 0);
      std::memcpy(r.data(), "P1", 2);
      storage::store_double(12.5, r.data() + 6);
      storage::store_double(1616, r.data() + 14);
      storage::store_double(100.25, r.data() + 22);
      ASSERT_GE(storage::append_record(t, r.data()), 0);
    }
    ASSERT_EQ(storage::release_table(t), 0);
  }
  double stored(int field, int32_t record) {
    const int16_t t = table_named("PARCELS.DB");
    EXPECT_GE(t, 0);
    if (t < 0 || storage::goto_record_number(t, record) != storage::kMoveDone) return -1;
    const storage::FieldDescriptor& f = storage::open_table_entry(t)->fields[size_t(field) - 1];
    return storage::stored_double_value(storage::refresh_record_pointer(t) + f.offset);
  }
  // PARCELS in Edit, the column's value of record 1 typed on.
  void edit_and_type(const TypedColumn& c) {
    make_parcels();
    view("PARCELS");
    keys({kKeyF9});
    for (int i = 0; i < c.rights; ++i) keys({kKeyRight});
    type(c.typed);
  }
  static int mode() { return sys::system_state().startup.interface_mode; }
};

// "Delivery rules" (14 characters) in a column of 31: End in field view
// keeps it whole, the cursor just after it.
TEST_F(FieldArea, FieldViewKeepsAValueThatFitsTheColumnWholeAtEnd) {
  view_table(1);  // NOTES
  keys({kKeyRight, kKeyDown, kKeyCtrlF, kKeyEnd});
  h_.keep_screen_at_input_end();
  h_.run_desktop();
  const std::string row = row_at_input_end(h_, kFirstRecordRow + 1);
  const size_t at = row.find("Delivery rules");
  ASSERT_NE(at, std::string::npos) << row;
  EXPECT_EQ(row.substr(at - 2, 2), "  ") << "the value starts where the column shows it";
  EXPECT_EQ(row.find("elivery rules"), at + 1) << row;
  EXPECT_TRUE(h_.internal_errors().empty());
}

const TypedColumn kTypedColumns[] = {
    {"Number", 2, 2, "123456789", 12.5123456789},
    {"Currency", 4, 4, "987654321", 100.25987654321},
};

class TypedColumns : public FieldArea, public ::testing::WithParamInterface<TypedColumn> {};
INSTANTIATE_TEST_SUITE_P(Kinds, TypedColumns, ::testing::ValuesIn(kTypedColumns),
                         [](const ::testing::TestParamInfo<TypedColumn>& i) { return std::string(i.param.what); });

// Typing past the column's width scrolls inside the column: the record's
// row keeps every separator line where the other rows have it, and outside
// the edited column it reads as the untouched row below.
TEST_P(TypedColumns, TypingPastTheColumnsWidthStaysInsideItsLines) {
  const TypedColumn& c = GetParam();
  edit_and_type(c);
  h_.keep_screen_at_input_end();
  h_.run_desktop();
  ASSERT_EQ(mode(), modes::kEditMode);
  const std::string edited = row_at_input_end(h_, kFirstRecordRow), other = row_at_input_end(h_, kFirstRecordRow + 1);
  const std::vector<size_t> at = lines_of(other);
  ASSERT_GT(at.size(), size_t(c.rights)) << other;
  EXPECT_EQ(lines_of(edited), at) << edited << "\n" << other;
  // The rows differ in the record number and the edited column alone.
  const size_t from = at[size_t(c.rights) - 1], to = at[size_t(c.rights)];
  EXPECT_EQ(edited.substr(at[0], from - at[0]), other.substr(at[0], from - at[0])) << "left of the column";
  EXPECT_EQ(edited.substr(to, at.back() - to), other.substr(to, at.back() - to)) << "right of the column";
  const std::string inside = edited.substr(from + 1, to - from - 1), typed(c.typed);
  EXPECT_NE(inside.find(typed.substr(typed.size() - 6)), std::string::npos) << "the text's end in view: " << inside;
  EXPECT_TRUE(h_.internal_errors().empty());
}

// After DO-IT! the record holds the value and its row shows it as a fresh
// drawing of the table does: nothing of the editor's scrolled text is left.
TEST_P(TypedColumns, AfterDoItTheRowShowsTheValueAsItsColumnDoes) {
  const TypedColumn& c = GetParam();
  edit_and_type(c);
  keys({kKeyF2});
  h_.run_desktop();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_NEAR(stored(c.field, 1), c.posted, 1e-9);
  const std::string shown = h_.row_text(kFirstRecordRow);
  EXPECT_EQ(lines_of(h_.row_bytes(kFirstRecordRow)), lines_of(h_.row_bytes(kFirstRecordRow + 1))) << shown;
  views::redraw_image(views::views_state().current_image_index);
  EXPECT_EQ(shown, h_.row_text(kFirstRecordRow)) << "the row as the column draws it";
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace
