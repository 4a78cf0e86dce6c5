// tests/tools/table_structure_test.cpp: field lists read from a structure
// table, the table made from a structure image, a creation that fails part
// way, and blank records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "modes/modes_state.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "tests/storage/failing_ops.h"
#include "tests/tools/tools_desk.h"
#include "tests/tools/record_texts.h"
#include "tests/views/table_view_support.h"
#include "tools/table_creation.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::pair<std::string, std::string>>;

// Follows a table from its structure rows to its files. A row's name and type text is checked into
// a type code, width and key mark; the rows together are read as a field list with its own rules
// on key order, repeated names and record length; the list then becomes a table. Case tables drive
// the checks, and a refusal must also bring its message. The last tests build from a structure
// image on the desktop and break a creation part way by swapping the global file operations.
struct SpecCase {
  const char* name;
  const char* type;
  int want;
  uint8_t code, width;
  bool key;
  const char* message;  // "" none
};
// The star may stand before or after the length. Memo and blob widths are the typed length plus
// 10, so M240 gives 250 and B12 gives 22, still within the one-byte width. A256 and A300 would
// become 0 and 44 in a byte, so the range has to be judged on the full number. In refused and
// empty rows the code, width and key columns are not compared.
const SpecCase kSpecCases[] = {
    {"Name", "A1", tools::kSpecOk, 1, 1, false, ""},
    {"Name", "A255*", tools::kSpecOk, 1, 255, true, ""},
    {"Name", "A*12", tools::kSpecOk, 1, 12, true, ""},
    {"Name", "A0", tools::kSpecRefused, 0, 0, false, "Length of alphanumeric field must be between 1 and 255"},
    {"Name", "A256", tools::kSpecRefused, 0, 0, false, "Length of alphanumeric field must be between 1 and 255"},
    {"Name", "A300", tools::kSpecRefused, 0, 0, false, "Length of alphanumeric field must be between 1 and 255"},
    {"Name", "A", tools::kSpecRefused, 0, 0, false, "Enter the length of the alphanumeric field; for example A12"},
    {"Memo", "M240", tools::kSpecOk, 12, 250, false, ""},
    {"Memo", "M241", tools::kSpecRefused, 0, 0, false, "Length of memo field must be between 1 and 240"},
    {"Memo", "M", tools::kSpecRefused, 0, 0, false, "Enter the length of the mem field; for example M12"},
    {"Pic", "B12", tools::kSpecOk, 13, 22, false, ""},
    {"Pic", "B0", tools::kSpecRefused, 0, 0, false, "Length of blob field must be between 1 and 240"},
    {"Qty", "N*", tools::kSpecOk, 6, 8, true, ""},
    {"Price", "$", tools::kSpecOk, 5, 8, false, ""},
    {"Day", "D", tools::kSpecOk, 2, 4, false, ""},
    {"Count", "S", tools::kSpecOk, 3, 2, false, ""},
    {"Name", "x", tools::kSpecRefused, 0, 0, false, "Wrong field type specified"},
    {"Name", "a12", tools::kSpecRefused, 0, 0, false, "Wrong field type specified"},
    {"Name", "", tools::kSpecRefused, 0, 0, false, "No field type specified"},
    {"", "A5", tools::kSpecRefused, 0, 0, false, "No field name specified for field number"},
    {"", "", tools::kSpecEmpty, 0, 0, false, ""},
};

class TableStructure : public tools_test::ToolsDesk {
 protected:
  // A structure table of the rows (name, type text), open.
  int16_t structure(const Rows& rows) {
    int16_t t = -1;
    // Five characters for the type are enough for the longest text used, "A255*". The table has no
    // key, so blank rows and repeated names can be stored in the order given. EXPECT is used
    // because ASSERT cannot appear in a function that returns a value.
    EXPECT_EQ(tools::create_table_file(db("STRUCT.DB"), {{1, 25, "Field Name"}, {1, 5, "Field Type"}}, 0, &t), 0);
    for (const auto& [name, type] : rows) {
      const std::vector<uint8_t> r = tools_test::record_from_texts(t, {name, type});
      EXPECT_EQ(storage::append_record(t, r.data()), 0);
    }
    // Handed over open: the caller releases it, and does so before the next call makes STRUCT.DB
    // again.
    return t;
  }
  // Empty when nothing was shown, as back() on an empty list is undefined.
  std::string last_text() { return h_.shown_texts().empty() ? "" : h_.shown_texts().back(); }
  int last_message() { return h_.messages().empty() ? 0 : h_.messages().back().number; }
};

TEST_F(TableStructure, EachRowIsCheckedByItsTypeText) {
  for (const SpecCase& c : kSpecCases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.type);
    // Texts pile up over the whole loop, so each case is judged by growth from this count.
    const size_t shown = h_.shown_texts().size();
    tools::FieldSpec f;
    ASSERT_EQ(tools::validate_field_spec(c.name, c.type, &f), c.want);
    if (c.want == tools::kSpecOk) {
      EXPECT_EQ(f.type, c.code);
      EXPECT_EQ(f.width, c.width);
      EXPECT_EQ(f.key, c.key);
      EXPECT_EQ(f.name, c.name);
    }
    if (*c.message) {
      // Without this a stale text could pass: A256 and A300 expect the same words, so the second
      // would match the first one's message.
      ASSERT_GT(h_.shown_texts().size(), shown);
      EXPECT_EQ(last_text(), c.message);
    } else {
      // Accepted rows and wholly empty ones must stay silent.
      EXPECT_EQ(h_.shown_texts().size(), shown);
    }
  }
}

// One structure table and the verdict on it. The last two members have defaults because a refused
// list is never asked for its fields or keys.
struct ListCase {
  const char* what;
  Rows rows;
  int want;
  int message;     // numbered message of a refusal, 0 none
  size_t fields = 0;  // of an accepted list
  int keys = 0;
};

TEST_F(TableStructure, FieldListsAreRefusedOnTheirFirstFault) {
  // Five fields of 255 make 1275, so a last field of 75 brings the keyed record to exactly 1350
  // and one of 76 to 1351.
  const std::string a255 = "A255";
  const ListCase cases[] = {
      {"keys first", {{"Id", "A5*"}, {"Name", "A20"}}, tools::kSpecOk, 0, 2, 1},
      {"key after a plain field", {{"Id", "A5"}, {"Code", "A5*"}}, tools::kSpecRefused, tools::kMsgKeyFieldsFirst},
      {"a blank row ends the keys", {{"A", "A5*"}, {"", ""}, {"B", "A5*"}}, tools::kSpecRefused,
       tools::kMsgKeyFieldsFirst},
      {"a blank row is no field", {{"A", "A5"}, {"", ""}, {"B", "N"}, {"", ""}}, tools::kSpecOk, 0, 2, 0},
      {"a name twice in other case", {{"Name", "A5"}, {"NAME", "N"}}, tools::kSpecRefused, tools::kMsgFieldNameTwice},
      {"nothing but blank rows", {{"", ""}, {"", ""}}, tools::kSpecRefused, tools::kMsgNoFields},
      {"keyed 1350", {{"K", "A255*"}, {"A", a255}, {"B", a255}, {"C", a255}, {"D", a255}, {"E", "A75"}},
       tools::kSpecOk, 0, 6, 1},
      {"keyed 1351", {{"K", "A255*"}, {"A", a255}, {"B", a255}, {"C", a255}, {"D", a255}, {"E", "A76"}},
       tools::kSpecRefused, tools::kMsgKeyedRecordTooLong},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each pass makes STRUCT.DB anew, so no rows carry over from the case before.
    const int16_t t = structure(c.rows);
    std::vector<storage::NewField> fields;
    // Starts at -1, a count no list can have, so an accepted list that leaves it unset is noticed.
    int keys = -1;
    const size_t before = h_.messages().size();
    EXPECT_EQ(tools::read_field_list(t, &fields, &keys), c.want);
    if (c.message) {
      // Makes sure that the refusal brought a message of its own and that the number compared next
      // is not left from an earlier case.
      ASSERT_GT(h_.messages().size(), before);
      EXPECT_EQ(last_message(), c.message);
    } else {
      EXPECT_EQ(fields.size(), c.fields);
      EXPECT_EQ(keys, c.keys);
    }
    ASSERT_EQ(storage::release_table(t), 0);
  }
}

TEST_F(TableStructure, UnkeyedRecordsUpTo4000) {
  // 15 x 255 + 175 = 4000 is taken and 4001 is refused. No field has a star, so the keyed limit of
  // 1350 does not come into it.
  for (const auto& [last, want] : {std::pair<std::string, int>{"A175", tools::kSpecOk}, {"A176", tools::kSpecRefused}}) {
    SCOPED_TRACE(last);
    Rows rows;
    // The numbered names keep the fields distinct; a repeated name would be refused for a
    // different reason.
    for (int i = 0; i < 15; ++i) rows.emplace_back("F" + std::to_string(i), "A255");  // 3825
    rows.emplace_back("Last", last);
    const int16_t t = structure(rows);
    std::vector<storage::NewField> fields;
    int keys = 0;
    EXPECT_EQ(tools::read_field_list(t, &fields, &keys), want);
    if (want != tools::kSpecOk) {
      EXPECT_EQ(last_message(), tools::kMsgRecordTooLong);
    }
    ASSERT_EQ(storage::release_table(t), 0);
  }
}

TEST_F(TableStructure, TheStructureImageBecomesANewTableAndLeavesTheDesktop) {
  const int16_t t = structure({{"Id", "A5*"}, {"Notes", "M20"}, {"Total", "$"}});
  ASSERT_EQ(views::add_table_image(db("STRUCT.DB")), views::kAddDone);
  // The test's own handle is given up before the build, which receives none and has to find the
  // structure through the desktop's image.
  ASSERT_EQ(storage::release_table(t), 0);
  sys::set_interface_mode(132);  // Create
  int16_t made = -1;
  ASSERT_EQ(tools::build_table_from_structure(db("NEW.DB"), &made), 0);
  // The result is left in the main mode's state as well as returned.
  EXPECT_EQ(modes::modes_state().main.table_status, tools::kCreateDone);
  ASSERT_GE(made, 0);
  const storage::OpenTableEntry* e = storage::open_table_entry(made);
  ASSERT_EQ(e->fields.size(), 3u);
  EXPECT_EQ(std::string(e->fields[1].name), "Notes");
  // M20 is stored with a width of 20 + 10 = 30.
  EXPECT_EQ(e->fields[1].width, 30);
  EXPECT_EQ(tools::key_field_count(made), 1);
  // The memo field brings a .MB file beside the .DB.
  EXPECT_TRUE(fs::exists(dir_.path() / "NEW.MB"));
  EXPECT_EQ(views::views_state().image_count, 0);
  // The build started in mode 132 and on success ends in 128.
  EXPECT_EQ(sys::system_state().startup.interface_mode, 128);
  // A blank record appended to the new table reads back as one all-zero record.
  ASSERT_EQ(tools::append_blank_record(made), 0);
  EXPECT_EQ(storage::table_record_count(made), 1u);
}

TEST_F(TableStructure, ARefusedStructureStaysOnTheDesktopAndMakesNothing) {
  // Each row is valid by itself; only the list as a whole is refused, for the repeated name.
  const int16_t t = structure({{"Id", "A5"}, {"Id", "A5"}});
  ASSERT_EQ(views::add_table_image(db("STRUCT.DB")), views::kAddDone);
  ASSERT_EQ(storage::release_table(t), 0);
  sys::set_interface_mode(132);
  int16_t made = -1;
  EXPECT_EQ(tools::build_table_from_structure(db("NEW.DB"), &made), tools::kSpecRefused);
  EXPECT_FALSE(fs::exists(dir_.path() / "NEW.DB"));
  // The structure's image is still up after the refusal, whereas a successful build takes it down.
  EXPECT_EQ(views::views_state().image_count, 1);
}

TEST_F(TableStructure, ACreationThatFailsPartWayLeavesTheOlderTableWhole) {
  int16_t t = -1;
  // Keyed, so that there is both a .DB and a .PX to be kept whole.
  ASSERT_EQ(tools::create_table_file(db("KEEP.DB"), {{1, 5, "Id"}, {1, 10, "Name"}}, 1, &t), 0);
  const std::vector<uint8_t> r = tools_test::record_from_texts(t, {"A1", "kept"});
  ASSERT_EQ(storage::keyed_write_record(t, r.data()), 0);
  ASSERT_EQ(storage::flush_open_table(t), 0);
  ASSERT_EQ(storage::release_table(t), 0);
  auto bytes = [&](const char* f) {
    std::ifstream in(dir_.path() / f, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  // Taken after the flush and release, so these are the finished files.
  const std::vector<char> db_before = bytes("KEEP.DB"), px_before = bytes("KEEP.PX");
  // The .DB of the new table is written, its .PX is not.
  storage_test::plan() = {storage_test::Fault::Write, 2};
  // Swapped in only now, so that the older table's own writes do not pass through the failing
  // operations.
  storage::storage_state().os = &storage_test::failing_file_ops();
  int16_t made = -1;
  // Other names, widths and types than the older table has, so any part of the new one reaching
  // KEEP.DB would change its bytes.
  EXPECT_EQ(tools::create_table_file(db("KEEP.DB"), {{1, 8, "Other"}, {6, 8, "Qty"}}, 1, &made),
            tools::kCreateFileFailed);
  storage::storage_state().os = &platform::posix_file_ops();
  // Shows that the planned fault caused the failure and not something earlier, such as a bad field
  // list.
  EXPECT_TRUE(storage_test::plan().fired);
  EXPECT_EQ(made, -1);
  EXPECT_EQ(bytes("KEEP.DB"), db_before);
  EXPECT_EQ(bytes("KEEP.PX"), px_before);
  // The unfinished new files must be cleared away too. The iterator does not go down into the
  // private directory.
  for (const auto& f : fs::directory_iterator(dir_.path())) EXPECT_NE(f.path().extension(), ".TMP") << f.path();
  // Equal bytes aside, the kept pair must still open and give its one record.
  ASSERT_EQ(storage::open_table_default(db("KEEP.DB"), &t), storage::kOpenOk);
  EXPECT_EQ(storage::table_record_count(t), 1u);
  EXPECT_EQ(storage::release_table(t), 0);
}

}  // namespace
