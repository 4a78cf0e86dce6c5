// tests/storage/table_index_create_test.cpp: the names of new secondary
// index files and their headers against fixtures written by hand.
#include "storage/table_index_create.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "storage/storage_state.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "tests/storage/table_fixture.h"

namespace {

using namespace storage;
using storage_test::TableTest;

// The parent in most tests is the small keyed table: field 1 is the alpha(10) key "Id" and field 2
// the short "Qty". Field numbers in a NewIndex count from 1.
class IndexCreate : public TableTest {
 protected:
  // EXPECT is used because ASSERT needs a function returning void. A failed open therefore does
  // not stop the test, which goes on with whatever number t holds.
  int16_t open_t() {
    int16_t t = -1;
    EXPECT_EQ(open_table_default(make("T.DB"), &t), kOpenOk);
    return t;
  }
};

// The request reads: field 2, maintained, not case-insensitive, label "qty". Both headers come
// from one call, and the loops report the first offset that differs.
TEST_F(IndexCreate, SingleFieldMaintainedHeadersMatchTheFixtures) {
  int16_t t = open_t();
  NewIndex ix{{2}, true, false, "qty"};
  std::vector<uint8_t> x, y;
  ASSERT_TRUE(secondary_index_headers(t, ix, "T.X02", "T.Y02", &x, &y).ok());
  std::vector<uint8_t> wx = storage_test::x_index_fixture(), wy = storage_test::y_index_fixture();
  ASSERT_EQ(x.size(), wx.size());
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(x[i], wx[i]) << ".X offset " << i;
  ASSERT_EQ(y.size(), wy.size());
  for (size_t i = 0; i < y.size(); ++i) ASSERT_EQ(y[i], wy[i]) << ".Y offset " << i;
}

// The .Y file has one field fewer than the .X file. Its record size is its field widths plus 6: a
// maintained index on "Qty" gives 2 + 10 + 6 = 18, the composite one 2 + 10 + 10 + 6 = 28. "Id"
// appears twice there, once as an indexed field and once as the table's key.
TEST_F(IndexCreate, FieldsOfEachKindOfIndex) {
  int16_t t = open_t();
  struct Case { const char* name; NewIndex ix; uint8_t type; std::vector<std::string> x_names; int y_fields; uint16_t y_record; };
  const Case cases[] = {
    {"single, maintained", {{2}, true, false, "a"}, 5, {"Sec Key", "Id", "Hint"}, 2, 18},
    {"single, plain", {{2}, false, false, "a"}, 3, {"Sec Key", "Tup No", "Blk Num", "Tup Offset"}, 3, 14},
    {"case-insensitive", {{1}, false, true, "a"}, 6, {"Sec Key", "Tup No", "Blk Num", "Tup Offset"}, 3, 22},
    {"composite, maintained", {{2, 1}, true, false, "a"}, 8, {"Qty", "Id", "Id", "Hint"}, 3, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> x, y;
    ASSERT_TRUE(secondary_index_headers(t, c.ix, "T.XG0", "T.YG0", &x, &y).ok());
    EXPECT_EQ(x[kHdrFileType], c.type);
    HeaderLayout L;
    std::vector<FieldDescriptor> f;
    ASSERT_TRUE(table_header_parse(x.data(), x.size(), x.size(), &L, &f).ok());
    ASSERT_EQ(f.size(), c.x_names.size());
    for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(std::string(f[i].name), c.x_names[i]);
    EXPECT_EQ(x[kHdrCaseFlag], c.ix.case_insensitive ? 1 : 0);
    // L and f are used again for the .Y header, so the count below holds only if the parser
    // replaces the old fields and does not append to them.
    ASSERT_TRUE(table_header_parse(y.data(), y.size(), y.size(), &L, &f).ok());
    EXPECT_EQ(static_cast<int>(f.size()), c.y_fields);
    EXPECT_EQ(hdr_u16(y.data(), kHdrRecordSize), c.y_record);
  }
}

// A plain index on one field is named after the field number; a case-insensitive one takes a
// composite slot even with a single field.
TEST_F(IndexCreate, NamesFollowTheFieldOrTheFirstFreeCompositeSlot) {
  int16_t t = open_t();
  EXPECT_EQ(platform::path_file_part(secondary_index_name(t, NewIndex{{2}, false, false, "a"})), "T.X02");
  EXPECT_EQ(platform::path_file_part(secondary_index_name(t, NewIndex{{2}, false, true, "a"})), "T.XG0");
  // The .X file alone does not use up the slot, so G0 is offered again. Once the .Y file exists
  // too, the next name is G1.
  storage_test::spit(path("T.XG0"), "x");
  EXPECT_EQ(platform::path_file_part(secondary_index_name(t, NewIndex{{1, 2}, false, false, "a"})), "T.XG0");
  storage_test::spit(path("T.YG0"), "y");
  EXPECT_EQ(platform::path_file_part(secondary_index_name(t, NewIndex{{1, 2}, false, false, "a"})), "T.XG1");
}

// The slots run from G0 to YF: 19 letters × 16 digits = 304, each filled with both of its files.
TEST_F(IndexCreate, AllCompositeNamesTakenIsRefused) {
  int16_t t = open_t();
  const char kDigits[] = "0123456789ABCDEF";
  for (char letter = 'G'; letter <= 'Y'; ++letter)
    for (int d = 0; d < 16; ++d) {
      std::string tail = std::string(1, letter) + kDigits[d];
      storage_test::spit(path(("T.X" + tail).c_str()), "x");
      storage_test::spit(path(("T.Y" + tail).c_str()), "y");
    }
  // Running out is reported by an empty name, with the reason left in last_failure; creating the
  // index must then give up with -1.
  EXPECT_EQ(secondary_index_name(t, NewIndex{{1, 2}, false, false, "a"}), "");
  EXPECT_STREQ(storage_state().last_failure.what, "Out of secondary index table name in kafileop 1261");
  int16_t x = 0, y = 0;
  EXPECT_EQ(create_secondary_index(t, "ascii", NewIndex{{1, 2}, false, false, "a"}, &x, &y), -1);
}

// The same request as in the fixture test, now taken through to disk. The file is read while the
// index is still open, so the header must have been written by the time the call returns, with
// nothing after it.
TEST_F(IndexCreate, CreatedFilesOpenAsTablesOfTheirParents) {
  int16_t t = open_t();
  int16_t x = -1, y = -1;
  ASSERT_EQ(create_secondary_index(t, "ascii", NewIndex{{2}, true, false, "qty"}, &x, &y), 0);
  EXPECT_EQ(owner_table(x), t);
  EXPECT_EQ(owner_table(y), t);
  std::string on_disk = storage_test::slurp(path("T.X02"));
  std::vector<uint8_t> want = storage_test::x_index_fixture();
  EXPECT_TRUE(on_disk == std::string(want.begin(), want.end()));
}

// An index may have up to 16 fields: every count makes an .X and a .Y that
// open as tables, whose fields are those asked for, plain or maintained.
TEST_F(IndexCreate, IndexesOfUpTo16FieldsOpenWithTheirFields) {
  // 17 fields are needed because field 1 is the key and the widest index covers fields 2 to 17.
  NewTable spec;
  for (int i = 0; i < 17; ++i) spec.fields.push_back({uint8_t(FieldTypeCode::Short), 2, "F" + std::to_string(i)});
  spec.key_fields = 1;
  int16_t t = -1;
  ASSERT_EQ(open_table_default(make("M.DB", spec), &t), kOpenOk);
  for (bool maintained : {false, true})
    for (int n = 2; n <= 16; ++n) {
      SCOPED_TRACE(std::to_string(n) + (maintained ? " fields, maintained" : " fields"));
      NewIndex ix;
      for (int i = 0; i < n; ++i) ix.fields.push_back(uint8_t(i + 2));
      ix.maintained = maintained;
      ix.label = "L" + std::to_string(n);
      // Each of the 30 rounds takes two more open-table slots from an array set up for 8, so both
      // files are closed at the end of the round.
      int16_t x = -1, y = -1;
      ASSERT_EQ(create_secondary_index(t, "ascii", ix, &x, &y), 0) << storage_state().last_failure.what;
      const int extra = maintained ? 2 : 3;  // the key and "Hint", or the three place fields
      // For 16 fields this makes 19 in a plain .X file and 18 in a maintained one, with one fewer
      // in the .Y file.
      EXPECT_EQ(open_table_entry(x)->header[kHdrFieldCount], n + extra);
      EXPECT_EQ(open_table_entry(y)->header[kHdrFieldCount], n + extra - 1);
      (void)force_close_table(y);
      (void)force_close_table(x);
    }
}

// Field numbers 0 and 3 lie just outside the two-field table, and 17 fields and 26 letters are
// each one past their limit. The other parts of each request are valid, so the message shows which
// rule refused it.
TEST_F(IndexCreate, BadRequestsAreRefused) {
  int16_t t = open_t();
  struct Case { const char* name; NewIndex ix; const char* what; };
  const Case cases[] = {
    {"no fields", {{}, false, false, "a"}, "an index has 1 to 16 fields"},
    {"field 0", {{0}, false, false, "a"}, "indexed field out of range"},
    {"field past the table", {{3}, false, false, "a"}, "indexed field out of range"},
    {"17 fields", {std::vector<uint8_t>(17, 1), false, false, "a"}, "an index has 1 to 16 fields"},
    {"several fields, no label", {{1, 2}, false, false, ""}, "index label empty or too long"},
    {"case-insensitive, no label", {{1}, false, true, ""}, "index label empty or too long"},
    {"label of 26", {{1, 2}, false, false, std::string(26, 'a')}, "index label empty or too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> x, y;
    EXPECT_STREQ(secondary_index_headers(t, c.ix, "T.XG0", "T.YG0", &x, &y).what, c.what);
  }
}

}  // namespace
