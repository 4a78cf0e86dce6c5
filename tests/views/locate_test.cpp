// tests/views/locate_test.cpp: LOCATE on the current image of the headless
// desktop (the program's wiring and the built resource file) over tables
// of 10,000 records written by the storage engine: one unkeyed without an
// index, one keyed with a maintained index; values and patterns in each
// match mode and direction, the record found, the result, RETVAL and the
// image's locate state.
#include "views/locate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/secondary_index.h"
#include "storage/stored_value.h"
#include "storage/table_check.h"
#include "storage/value_match_record.h"
#include "storage/table_open.h"
#include "tests/views/table_view_support.h"
#include "views/form_instances.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/views_state.h"
#include "vm/value_cell.h"
#include "vm/value_fetch.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace {

// Stock: Code (A8, "C00001".., the key of the keyed table), Grp (a short
// number, (i * 7) % 100 for the i-th record from 0) and Name (A12, "Name<n>").
const storage::NewTable kUnkeyed{{{1, 8, "Code"}, {3, 2, "Grp"}, {1, 12, "Name"}}, 0};
// The last number counts the leading fields that form the key: 0 for the unkeyed table, 1 here for
// Code, and 2 in the Kind and Seq table further down.
const storage::NewTable kKeyed{{{1, 8, "Code"}, {3, 2, "Grp"}, {1, 12, "Name"}}, 1};
constexpr int kRecords = 10000;
// Field numbers start at 1. The record number column is one past the last real field, so it has no
// bytes in the record.
constexpr uint8_t kCode = 1, kGrp = 2, kName = 3, kRecordColumn = 4;

// Code is at offset 0, Grp at 8 and Name at 10. Record i + 1 gets the code with that number, and
// the five padded digits make key order equal record order, so the expected record numbers hold
// for both tables.
void fill(int i, uint8_t* r) {
  char code[16];
  std::snprintf(code, sizeof code, "C%05d", i + 1);
  std::memcpy(r, code, std::strlen(code));
  storage::store_short(int16_t((i * 7) % 100), r + 8);
  const std::string name = "Name" + std::to_string(i + 1);
  std::memcpy(r + 10, name.data(), name.size());
}

// Padded with zeros to the field's full width, since a value is handed over at the size the field
// has in the record; longer text is cut.
std::vector<uint8_t> alpha(const std::string& s, size_t width) {
  std::vector<uint8_t> v(width, 0);
  std::memcpy(v.data(), s.data(), std::min(s.size(), width));
  return v;
}
// Uses the same store_short as fill, so the bytes compare equal to those in the record.
std::vector<uint8_t> grp(int16_t g) {
  std::vector<uint8_t> v(2);
  storage::store_short(g, v.data());
  return v;
}
// Unlike a value, a pattern is not sized to its field: it keeps at least one zero after the text
// and is at least 12 bytes long.
std::vector<uint8_t> pattern(const std::string& s) {
  std::vector<uint8_t> v(s.begin(), s.end());
  v.resize(std::max<size_t>(s.size() + 1, 12), 0);
  return v;
}

// PLAIN.DB is added first and becomes image 0, KEYED.DB becomes image 1; the image numbers in the
// cases depend on that order. Each table is released before its image is added, and the index on
// Grp is built while the keyed table is still held.
class Locate : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    const int16_t u = views_test::make_table(db("PLAIN.DB"), kUnkeyed, kRecords, fill);
    (void)storage::release_table(u);
    const int16_t k = views_test::make_keyed_table(db("KEYED.DB"), kKeyed, kRecords, fill);
    storage::NewIndex ix;
    ix.fields = {kGrp};
    ix.maintained = true;
    int16_t x = -1, y = -1;
    ASSERT_EQ(storage::build_secondary_index(k, ix, false, &x, &y), storage::kBuildDone);
    (void)storage::release_table(k);
    ASSERT_EQ(views::add_table_image(db("PLAIN.DB")), views::kAddDone);
    ASSERT_EQ(views::add_table_image(db("KEYED.DB")), views::kAddDone);
  }
  // Image 0 (unkeyed) or 1 (keyed) made current on record `at`, field f current.
  static int16_t use(int image, uint8_t field, int32_t at) {
    // The starting point is written straight into the state: the record goes into the image, but
    // the current field belongs to the open table's entry.
    views::ViewsState& v = views::views_state();
    v.current_image_index = int16_t(image);
    v.images[size_t(image)].current_record = at;
    const int16_t t = v.images[size_t(image)].table_slot;
    storage::open_table_entry(t)->current_field = field;
    return t;
  }
  // This is the table's own cursor, a separate value from the image's current_record that use()
  // sets.
  static int32_t table_record(int16_t t) { return storage::open_table_entry(t)->record_number; }
  // A missing RETVAL or one of another type comes back as a text that equals neither "True" nor
  // "False", so a failed comparison shows what was there.
  static std::string retval() {
    char buf[vm::kTextBufSize] = {};
    bool blank = false;
    uint16_t type = 0;
    if (vm::variable_read("RETVAL", 0, buf, &blank, &type) != 0) return "<none>";
    if (type != vm::kTypeLogical) return "<type " + std::to_string(type) + ">";
    // A logical value is read as a 16-bit number; copying the bytes avoids assuming that the
    // buffer is aligned for it.
    int16_t v;
    std::memcpy(&v, buf, 2);
    return v ? "True" : "False";
  }
};

// Result 0 means found, 1 not found, and 2 that the value is missing and the table stands on the
// next greater one.
struct Case {
  const char* what;
  int image;         // 0 without an index, 1 keyed with an index on Grp
  uint8_t field;     // the current field
  int32_t at;        // the image's record before
  views::LocateArgs args;
  int result;
  int32_t record;    // where the table stands afterwards (0: not checked)
};

views::LocateArgs args(int mode, int direction, bool is_pattern, int count, std::vector<uint8_t> values) {
  views::LocateArgs a;
  a.mode = mode;
  a.direction = direction;
  a.pattern = is_pattern;
  a.count = count;
  a.values = std::move(values);
  return a;
}

// Several values are packed end to end in field order with nothing between them, so a Code and a
// Grp make 8 + 2 = 10 bytes.
std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(Locate, ByValueAndByPatternInEachMatchModeWithAndWithoutAnIndex) {
  using namespace views;
  // Grp repeats every 100 records, so 42 is held by records 7, 107, 207 and so on up to 9907.
  // Onward in mode 0 may return the starting record, while mode 1 by value moves past it: from
  // record 7 the first gives 7, the second 107. A pattern goes in record order even on the indexed
  // field: "4@" gives record 7 (42), not record 21, which holds the smaller 40. In mode 4 the
  // largest Grp is 99, first at record 58 and last at 9958.
  const Case cases[] = {
      // Mode 0, one value: the first record holding it (i * 7 % 100 == 42 first at i = 6).
      {"mode 0 value, scan", 0, kGrp, 1, args(0, 0, false, 1, grp(42)), 0, 7},
      {"mode 0 value, index", 1, kGrp, 1, args(0, 0, false, 1, grp(42)), 0, 7},
      {"mode 0 value on the key field", 1, kCode, 1, args(0, 0, false, 1, alpha("C05000", 8)), 0, 5000},
      {"mode 0 value nowhere", 0, kGrp, 1, args(0, 0, false, 1, grp(100)), 1, 0},
      {"mode 0 value nowhere, index", 1, kGrp, 1, args(0, 0, false, 1, grp(100)), 1, 0},
      // Onward: the current record itself first, then the ones after it.
      {"mode 0 onward finds the current record again", 0, kGrp, 7, args(0, 1, false, 1, grp(42)), 0, 7},
      {"mode 0 onward, index: the current record again", 1, kGrp, 7, args(0, 1, false, 1, grp(42)), 0, 7},
      {"mode 0 onward from the next record", 0, kGrp, 8, args(0, 1, false, 1, grp(42)), 0, 107},
      {"mode 0 onward from the next record, index", 1, kGrp, 8, args(0, 1, false, 1, grp(42)), 0, 107},
      // Patterns: "@" one character, ".." any run, letters in either case.
      {"pattern on an alpha field", 0, kName, 1, args(0, 0, true, 1, pattern("name12..")), 0, 12},
      {"pattern on the key field: the first in key order", 1, kCode, 1, args(0, 0, true, 1, pattern("C0@9..")), 0, 900},
      {"pattern onward", 0, kName, 13, args(0, 1, true, 1, pattern("Name12..")), 0, 120},
      {"pattern matching nothing", 1, kName, 1, args(0, 0, true, 1, pattern("Nom..")), 1, 0},
      {"pattern on a number field", 1, kGrp, 1, args(0, 0, true, 1, pattern("9@")), 0, 14},
      // Several values: fields 1..n.
      {"two values, scan", 0, kCode, 1, args(0, 0, false, 2, concat(alpha("C00107", 8), grp(42))), 0, 107},
      {"two values, the key", 1, kCode, 1, args(0, 0, false, 2, concat(alpha("C00107", 8), grp(42))), 0, 107},
      {"two values that no record holds", 1, kCode, 1, args(0, 0, false, 2, concat(alpha("C00107", 8), grp(41))), 1,
       0},
      // Mode 1: through the index's order.
      {"mode 1 on the key", 1, kCode, 1, args(1, 0, false, 1, alpha("C09999", 8)), 0, 9999},
      {"mode 1 onward from the key found: the next record's key differs", 1, kCode, 9999,
       args(1, 1, false, 1, alpha("C09999", 8)), 1, 0},
      {"mode 1 onward on the key from a record that does not hold it", 1, kCode, 20,
       args(1, 1, false, 1, alpha("C09999", 8)), 1, 0},
      {"mode 1 without an index", 0, kCode, 1, args(1, 0, false, 1, alpha("C09999", 8)), 0, 9999},
      {"mode 1 on the indexed field", 1, kGrp, 1, args(1, 0, false, 1, grp(42)), 0, 7},
      {"mode 1 onward in index order", 1, kGrp, 7, args(1, 1, false, 1, grp(42)), 0, 107},
      {"mode 1 onward from a record without the value", 1, kGrp, 300, args(1, 1, false, 1, grp(42)), 0, 307},
      {"mode 1 onward past the last holding it", 1, kGrp, 9907, args(1, 1, false, 1, grp(42)), 1, 0},
      {"mode 1 backward", 0, kGrp, 500, args(1, -1, false, 1, grp(42)), 0, 407},
      {"mode 1 pattern, no index", 0, kName, 1, args(1, 0, true, 1, pattern("Name99@@")), 0, 9900},
      {"mode 1 pattern on the indexed field", 1, kGrp, 1, args(1, 0, true, 1, pattern("4@")), 0, 7},
      {"mode 1 pattern onward", 1, kName, 9901, args(1, 1, true, 1, pattern("Name99@@")), 0, 9901},
      // Mode 2: the nearest greater when the value is missing.
      {"mode 2 exact on the key", 1, kCode, 1, args(2, 0, false, 1, alpha("C05000", 8)), 0, 5000},
      {"mode 2 missing key: the next greater", 1, kCode, 1, args(2, 0, false, 1, alpha("C050005", 8)), 2, 5001},
      // Modes 3 and 4: the index's first and last entry.
      {"mode 3 on the key", 1, kCode, 500, args(3, 0, false, 1, {}), 0, 1},
      {"mode 4 on the key", 1, kCode, 500, args(4, 0, false, 1, {}), 0, kRecords},
      {"mode 3 on the indexed field", 1, kGrp, 500, args(3, 0, false, 1, {}), 0, 1},
      {"mode 4 on the indexed field: the last of the largest value", 1, kGrp, 500, args(4, 0, false, 1, {}), 0, 9958},
      {"mode 3 without an index", 0, kGrp, 500, args(3, 0, false, 1, {}), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sets image, field and record afresh, so a case does not depend on where the one before it
    // left the table.
    const int16_t t = use(c.image, c.field, c.at);
    EXPECT_EQ(locate_search(c.args), c.result);
    if (c.record) {
      EXPECT_EQ(table_record(t), c.record);
      // The record found holds what was asked.
      if (c.result == 0 && !c.args.pattern && c.args.mode <= 2 && !c.args.values.empty()) {
        // One value is compared with the current field, several with fields 1 to n, the same
        // choice the search makes. Patterns and modes 3 and 4 are left out because they carry no
        // value the record must equal.
        std::vector<uint8_t> fields;
        if (c.args.count == 1) fields = {c.field};
        else
          for (int i = 1; i <= c.args.count; ++i) fields.push_back(uint8_t(i));
        EXPECT_TRUE(storage::record_matches_fields(t, c.args.values.data(), fields.data(), c.args.count));
      }
    }
    // Result 2 gives False although the table has moved: "C050005" sorts between C05000 and
    // C05001, so the table stands on record 5001 while RETVAL says the value was not found.
    EXPECT_EQ(retval(), c.result == 0 ? "True" : "False");
    // Here result 2 counts with success: the state is 0 for results 0 and 2, and 2 for a plain
    // miss.
    EXPECT_EQ(views_state().images[size_t(c.image)].locate_state, c.result == 0 || c.result == 2 ? 0 : 2);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(Locate, TheRecordNumberColumnIsRefusedWith205) {
  for (int image : {0, 1}) {
    SCOPED_TRACE(image);
    // Compared with the count after the search, this shows that exactly one message was added.
    const size_t before = h_.messages().size();
    (void)use(image, kRecordColumn, 3);
    EXPECT_EQ(views::locate_search(args(0, 0, false, 1, grp(1))), views::kLocateNotFound);
    ASSERT_EQ(h_.messages().size(), before + 1);
    EXPECT_EQ(h_.messages().back().number, views::kMsgLocateRecordNumber);
    EXPECT_EQ(retval(), "False");
  }
}

TEST_F(Locate, BadArgumentsAndAnEmptyTableSearchNothing) {
  // Values longer than their buffer, a mode or direction out of range, more
  // values than fields: -1 without a search.
  const int16_t t = use(0, kGrp, 5);
  const int32_t cursor = table_record(t);
  // Modes run from 0 to 4 and directions from -1 to 1, so 5 and 2 are just outside. The 22 bytes
  // are a full record (8 + 2 + 12), so only the fourth value is too many. The last entry is too
  // short instead: two values need fields 1 and 2, 10 bytes, and it brings 2.
  for (const views::LocateArgs& a :
       {args(0, 0, false, 1, std::vector<uint8_t>(views::kLocateValueBytes + 1, 0)), args(5, 0, false, 1, grp(1)),
        args(0, 2, false, 1, grp(1)), args(0, 0, false, 4, std::vector<uint8_t>(22, 0)),
        args(0, 0, false, 2, grp(1))}) {
    EXPECT_EQ(views::locate_search(a), views::kLocateFailed);
    EXPECT_EQ(table_record(t), cursor);
  }
  // With no records to write, the filler has nothing to do. The table becomes image 2, after the
  // two from SetUp.
  const int16_t e = views_test::make_table(db("EMPTY.DB"), kUnkeyed, 0, [](int, uint8_t*) {});
  (void)storage::release_table(e);
  ASSERT_EQ(views::add_table_image(db("EMPTY.DB")), views::kAddDone);
  (void)use(2, kGrp, 0);
  (void)vm::set_retval_logical(true);
  // RETVAL was set to True just before, so the False below must come from this search and not from
  // an earlier one.
  EXPECT_EQ(views::locate_search(args(0, 0, false, 1, grp(1))), views::kLocateNotFound);
  EXPECT_EQ(retval(), "False");
}

TEST_F(Locate, AFieldWithoutRightsIsNotSearched) {
  const int16_t t = use(0, kName, 3);
  // The fields are stored from 0 but numbered from 1, hence the - 1. Record 9 does hold "Name9",
  // so the missing rights alone explain the miss.
  storage::open_table_entry(t)->fields[kName - 1].rights = 0;
  const size_t before = h_.messages().size();
  EXPECT_EQ(views::locate_search(args(0, 0, false, 1, alpha("Name9", 12))), views::kLocateNotFound);
  ASSERT_EQ(h_.messages().size(), before + 1);
  EXPECT_EQ(h_.messages().back().number, views::kMsgLocateNoRights);
  EXPECT_EQ(retval(), "False");
}

TEST_F(Locate, ALinkedDetailFindsOnlyRecordsOfItsGroup) {
  // The form shown is a master whose detail is the keyed table, now showing
  // records 101 to 200 of it (its group for the master's record).
  views::FormInstance master;
  master.table = views::views_state().images[0].table_slot;
  master.image = 0;
  master.current_record = 1;
  master.details.emplace_back();
  views::FormInstance& detail = master.details[0];
  detail.table = views::views_state().images[1].table_slot;
  detail.image = 1;
  detail.detail_number = 1;
  detail.link_count = 1;
  // First record and count give the range 101 to 200, both ends included.
  detail.group_first = 101;
  detail.group_count = 100;
  detail.current_record = 101;
  views::views_state().form_view_flag = 1;
  // The detail, not its master, is the active form, so LOCATE works on the keyed table within the
  // group.
  views::form_view_state().active_form = &detail;
  const int16_t t = detail.table;
  struct Group {
    const char* what;
    uint8_t field;
    int32_t at;
    views::LocateArgs args;
    int result;
    int32_t record;
  };
  // Grp 42 is held by records 7, 107 and 207, of which only 107 is in the group: onward from 108
  // and backward from 106 both find nothing. "Name1@" fits Name10 to Name19, records that all lie
  // before the group. Grp 0 is held by records 1, 101 and 201, so going backward from 199 reaches
  // 101, the group's first record.
  const Group cases[] = {
      {"a value first held before the group: its first in the group", kGrp, 101, args(0, 0, false, 1, grp(42)), 0,
       107},
      {"onward past the group's last holding it", kGrp, 108, args(0, 1, false, 1, grp(42)), 1, 0},
      {"a key outside the group", kCode, 101, args(1, 0, false, 1, alpha("C00050", 8)), 1, 0},
      {"a key inside it", kCode, 101, args(1, 0, false, 1, alpha("C00150", 8)), 0, 150},
      {"a pattern matched only inside it", kName, 101, args(0, 0, true, 1, pattern("Name1@")), 1, 0},
      {"backward stops at the group's first", kGrp, 106, args(1, -1, false, 1, grp(42)), 1, 0},
      {"backward inside it", kGrp, 199, args(1, -1, false, 1, grp(0)), 0, 101},
  };
  for (const Group& c : cases) {
    SCOPED_TRACE(c.what);
    storage::open_table_entry(t)->current_field = c.field;
    // In the form view the search starts from the form's record, so this is set here instead of
    // the image's record through use().
    detail.current_record = c.at;
    EXPECT_EQ(views::locate_search(c.args), c.result);
    if (c.record) {
      EXPECT_EQ(table_record(t), c.record);
    }
  }
  // The active form points into master, a local of this test, so the pointer must be cleared
  // before the test ends. The loop uses EXPECT rather than ASSERT, so a failed case does not skip
  // this.
  views::views_state().form_view_flag = 0;
  views::form_view_state().active_form = nullptr;
}

TEST_F(Locate, Mode1OnwardOnTheKeyGoesOnOnlyWhileTheNotedRecordStillHoldsTheValue) {
  // Keyed on Kind and Seq: A1 A2 A3 B1 B2 B3.
  const storage::NewTable pairs{{{1, 4, "Kind"}, {3, 2, "Seq"}}, 2};
  // Kind takes the first 4 bytes and Seq follows at offset 4. Record 3 (i = 2) is A3 and record 4
  // (i = 3) is B1.
  const int16_t p = views_test::make_keyed_table(db("PAIRS.DB"), pairs, 6, [](int i, uint8_t* r) {
    r[0] = uint8_t(i < 3 ? 'A' : 'B');
    storage::store_short(int16_t(i % 3 + 1), r + 4);
  });
  (void)storage::release_table(p);
  ASSERT_EQ(views::add_table_image(db("PAIRS.DB")), views::kAddDone);
  struct Step {
    const char* what;
    int32_t at;
    int direction;
    const char* kind;
    int result;
    int32_t record;
  };
  // The order matters to the reader: each onward step starts on the record the step before it
  // found. B is refused from record 1 although record 4 holds it, because onward on the key needs
  // a start that already holds the value. On the indexed Grp field, by contrast, mode 1 from
  // record 300 without the value still reaches 307.
  const Step steps[] = {
      {"the first A down the key", 5, 0, "A", 0, 1},
      {"onward: the next A", 1, 1, "A", 0, 2},
      {"onward again", 2, 1, "A", 0, 3},
      {"past the last A: nothing", 3, 1, "A", 1, 0},
      {"the first A again", 6, 0, "A", 0, 1},
      {"onward for B from a record holding A: nothing", 1, 1, "B", 1, 0},
  };
  for (const Step& c : steps) {
    SCOPED_TRACE(c.what);
    const int16_t t = use(2, 1, c.at);
    // Only Kind is given, the first of the two key fields, so three records share the value and
    // onward has somewhere to go.
    EXPECT_EQ(views::locate_search(args(1, c.direction, false, 1, alpha(c.kind, 4))), c.result);
    if (c.record) {
      EXPECT_EQ(table_record(t), c.record);
    }
  }
}

TEST_F(Locate, TheTablesAreLeftWhole) {
  for (int image : {0, 1}) {
    const int16_t t = use(image, kGrp, 1);
    // Grp 99 exists from record 58 on, so the search succeeds on both tables, by scan on the first
    // and through the index on the second, before the table and its secondary indexes are checked.
    EXPECT_EQ(views::locate_search(args(1, 0, false, 1, grp(99))), views::kLocateFound);
    storage::TableCheckReport report;
    EXPECT_TRUE(storage::table_check(t, &report).ok());
    EXPECT_TRUE(storage::table_check_secondary_indexes(t, &report).ok());
  }
}

}  // namespace
