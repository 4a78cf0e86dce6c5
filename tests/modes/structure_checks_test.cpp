// tests/modes/structure_checks_test.cpp: the structure table of Create and
// Restructure: the type text of a row and the name typed over a row (a
// former field renamed, another row's field moved to the current row).
#include "modes/structure_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modes/field_entry.h"
#include "storage/table_state.h"
#include "tests/modes/field_entry_support.h"

namespace {

using namespace field_entry_test;

// Field numbers handed to commit(). They follow the column order SetUp() gives to show(), counted
// from 1.
constexpr int kName = 1, kType = 2;

struct TypeCase {
  const char* text;
  int message;  // 0 accepted
};

// A length out of range has its own answer for each letter: A takes 1 to 255 and M takes 1 to 240,
// so "A256" gives 151 and "M241" gives 111. A missing length is answered differently again, 109
// for "A" and 487 for "M".
TEST(StructureType, TypeTextsAreAcceptedOrRefusedWithTheirMessage) {
  test_support::DesktopHarness h(100000);
  const std::vector<TypeCase> cases = {
      {"A", 109},   {"A0", 151},  {"A256", 151}, {"A1000000", 151}, {"Ax", 151}, {"M", 487},
      {"M*", 577},  {"M10*", 577}, {"M241", 111}, {"M0", 111},      {"X", 458},  {"", 458},
      {"A255", 0},  {"A1", 0},    {"a20", 0},    {"M240", 0},       {"M1", 0},   {"N", 0},
      {"$xyz", 0},  {"D", 0},     {"S", 0},      {"Nonsense", 0},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The harness keeps its messages across the cases, so each case is judged by growth: exactly
    // one more when refused, none when accepted.
    const size_t before = h.messages().size();
    EXPECT_EQ(modes::check_structure_type_text(c.text), c.message ? -1 : 0);
    if (c.message) {
      ASSERT_EQ(h.messages().size(), before + 1);
      EXPECT_EQ(h.messages().back().number, c.message);
    } else {
      EXPECT_EQ(h.messages().size(), before);
    }
  }
}

// Keeps two lists in step: the table's rows, and the global former names, whose entries start out
// in row order.
class Structure : public EditedTable {
 protected:
  void SetUp() override {
    EditedTable::SetUp();
    show("STRUCT.DB", {{{kA, 25, "Field Name"}, {kA, 5, "Field Type"}}, 0}, 0, 133);
    SetUpRows();
  }
  // The rows of a table of four fields, and its former field names.
  void SetUpRows() {
    // Emptying the table first lets a test call this again between cases. The count is read anew
    // on each pass because every delete shrinks it.
    while (storage::table_record_count(table_) > 0) {
      ASSERT_EQ(storage::first_record(table_), storage::kMoveDone);
      ASSERT_EQ(storage::delete_record(table_), 0);
    }
    for (const auto& [name, type] : std::vector<std::pair<const char*, const char*>>{
             {"Name", "A20"}, {"Qty", "N"}, {"Date", "D"}, {"Notes", "M40"}}) {
      // A row is 30 bytes, the name in the first 25 and the type in the last 5. The zero fill ends
      // both texts: "A20" takes bytes 25 to 27 and leaves 28 and 29 zero.
      std::vector<uint8_t> rec(30, 0);
      std::memcpy(rec.data(), name, std::strlen(name));
      std::memcpy(rec.data() + 25, type, std::strlen(type));
      ASSERT_GE(storage::append_record(table_, rec.data()), 0);
    }
    modes::restructure_names().names.clear();
    for (const char* former : {"Name", "Qty", "Date", "Notes"}) {
      std::array<char, modes::kRestructureNameEntry> entry{};
      std::memcpy(entry.data(), former, std::strlen(former));
      modes::restructure_names().names.push_back(entry);
    }
  }
  // The former names are global and outlive the fixture, so they are emptied here to keep them out
  // of later tests.
  void TearDown() override {
    modes::restructure_names().names.clear();
    EditedTable::TearDown();
  }
  // Gives each row as "name:type". Record numbers run from 1, and strnlen stops at the column
  // width because a text that fills its column has no ending zero.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    const int32_t n = int32_t(storage::table_record_count(table_));
    for (int32_t i = 1; i <= n; ++i) {
      const std::vector<uint8_t> r = record(i);
      out.push_back(std::string(reinterpret_cast<const char*>(r.data()), strnlen(reinterpret_cast<const char*>(r.data()), 25)) +
                    ":" + std::string(reinterpret_cast<const char*>(r.data() + 25), strnlen(reinterpret_cast<const char*>(r.data() + 25), 5)));
    }
    return out;
  }
  std::vector<std::string> former_names() {
    std::vector<std::string> out;
    for (const auto& e : modes::restructure_names().names) out.emplace_back(e.data());
    return out;
  }
};

// The second rename shows that the entry tracks the field's latest name: it goes from "Name" to
// "Title" to "Heading", still in first place.
TEST_F(Structure, ANewNameOverAFormerFieldRenamesThatField) {
  ASSERT_EQ(commit(kName, "Title", 1), modes::kFieldAccepted);
  EXPECT_EQ(rows(), (std::vector<std::string>{"Title:A20", "Qty:N", "Date:D", "Notes:M40"}));
  EXPECT_EQ(former_names(), (std::vector<std::string>{"Title", "Qty", "Date", "Notes"}));
  // Renamed again, the same field follows.
  ASSERT_EQ(commit(kName, "Heading", 1), modes::kFieldAccepted);
  EXPECT_EQ(former_names(), (std::vector<std::string>{"Heading", "Qty", "Date", "Notes"}));
}

// Row 5 has no entry among the four former names, so typing over it changes the row alone.
TEST_F(Structure, ANameOverANewRowLeavesTheFormerNamesAlone) {
  std::vector<uint8_t> rec(30, 0);
  std::memcpy(rec.data(), "Extra", 5);
  std::memcpy(rec.data() + 25, "S", 1);
  ASSERT_GE(storage::append_record(table_, rec.data()), 0);
  ASSERT_EQ(commit(kName, "Bonus", 5), modes::kFieldAccepted);
  EXPECT_EQ(rows().back(), "Bonus:S");
  EXPECT_EQ(former_names(), (std::vector<std::string>{"Name", "Qty", "Date", "Notes"}));
}

struct MoveCase {
  int32_t current;
  const char* typed;
  std::vector<std::string> rows;
  int32_t record_after;
  const char* shown;
};

// The moved row replaces the one typed over, so four rows become three. "qty" over row 3 puts
// Qty:N in place of Date:D and removes old row 2, which makes the current row 2. "NOTES" over row
// 1 removes row 4, behind it, so the current row stays 1. Case is ignored in the match, and the
// stored spelling is kept.
TEST_F(Structure, AnExistingNameMovesThatFieldsRowToTheCurrentRow) {
  const std::vector<MoveCase> cases = {
      // From a row before the current one: the current row's number drops by one.
      {3, "qty", {"Name:A20", "Qty:N", "Notes:M40"}, 2, "Moving Qty field..."},
      // From a row after it.
      {1, "NOTES", {"Notes:M40", "Qty:N", "Date:D"}, 1, "Moving Notes field..."},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.typed);
    // The case before removed a row, so the four are rebuilt.
    SetUpRows();
    ASSERT_EQ(commit(kName, c.typed, c.current), modes::kFieldAccepted);
    // The table's record number and the image's current record are separate values, and both must
    // follow the move.
    EXPECT_EQ(storage::open_table_entry(table_)->record_number, c.record_after);
    EXPECT_EQ(views::views_state().images[size_t(image_)].current_record, c.record_after);
    EXPECT_EQ(rows(), c.rows);
    EXPECT_TRUE(has_text(c.shown));
  }
}

TEST_F(Structure, TheTypeColumnTakesOnlyFieldTypesInCreateAndRestructure) {
  for (int mode : {132, 133}) {
    SCOPED_TRACE(mode);
    sys::system_state().startup.interface_mode = uint8_t(mode);
    EXPECT_EQ(commit(kType, "A0", 1), modes::kFieldRefused);
    EXPECT_TRUE(has_message(151));
    EXPECT_EQ(rows()[0], "Name:A20");
    EXPECT_EQ(commit(kType, "A255", 1), modes::kFieldAccepted);
    EXPECT_EQ(rows()[0], "Name:A255");
    // The type check itself refuses an empty text with 458, yet committing one is accepted and
    // clears the column.
    EXPECT_EQ(commit(kType, "", 1), modes::kFieldAccepted) << "an empty type is left to DO-IT!";
    EXPECT_EQ(rows()[0], "Name:");
    // Puts back the type that the next mode's pass expects to find after its refused "A0".
    ASSERT_EQ(commit(kType, "A20", 1), modes::kFieldAccepted);
  }
  // Outside them the column is a plain text field.
  sys::system_state().startup.interface_mode = 129;
  // "X" is refused with 458 by the type check, so its acceptance here shows the check depends on
  // the mode.
  EXPECT_EQ(commit(kType, "X", 1), modes::kFieldAccepted);
  EXPECT_EQ(rows()[0], "Name:X");
}

}  // namespace
