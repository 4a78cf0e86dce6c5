// tests/storage/table_header_test.cpp: new headers against fixtures written by
// hand from the layout, the header check's refusals, and the block-size rule.
#include "storage/table_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/table_create.h"
#include "tests/storage/table_test_support.h"

namespace {

using namespace storage;
using storage_test::HexAt;
using storage_test::hex_fixture;

// T.DB keyed on an alpha(10) "Id", then a short "Qty"; sort order "ascii".
// 2 fields: field pairs at 120, 12 zero bytes of words, name at 136, field
// names at 215, field numbers at 222, "ascii" at 226, contents end at 232.
std::vector<uint8_t> keyed_db_fixture() {
  // Two-byte values are stored low byte first, so "0C00" is 12 (alpha 10 plus short 2) and "E800"
  // is 232. A field added here moves everything behind the field pairs: the name, the field names,
  // the field numbers and the sort order name, and with them the lengths at 81, 102 and 110.
  std::vector<uint8_t> h = hex_fixture(2048, {
    {0, "0C00 0008 00 02"},          // record 12, header 2048, keyed, 2 KB blocks
    {33, "0200 0100 00FF00FF 00"},   // 2 fields, 1 key field, v9 cipher place, ascii
    {45, "B6 B5"},                   // change counter 182, new-table mark 181
    {48, "7C000000 78000000"},       // B + 2n and B, where a writer once kept addresses
    {57, "09"},
    {62, "1F 0F"},                   // all rights
    {81, "E800"},                    // contents 232
    {86, "20 00 09 01 09 01"},
    {100, "03"},                     // fields + 1
    {102, "8600"},                   // names end at 222 = 88 + 134
    {110, "8A00"},                   // "ascii" at 226 = 88 + 138
    {106, "B5 01 01 01"},
    {112, "01000000 00000000"},      // change stamps 1 and 0
    {120, "010A 0302"},              // alpha 10, short 2
    {222, "0100 0200"},              // field numbers
  });
  // The table name has 79 bytes, 136 to 214, enough for 78 characters and a NUL. That is why the
  // field names start at 215 however short the name is.
  storage_test::put_text(&h, 136, "T.DB");
  storage_test::put_text(&h, 215, "Id");
  // 215 + 2 letters + 1 NUL = 218; the names are packed with no padding.
  storage_test::put_text(&h, 218, "Qty");
  storage_test::put_text(&h, 226, "ascii");
  return h;
}

// T.PX over the key of the two-field table: record 10 + 6, 1 key field,
// its pair at 88, the name at 2n + 92 = 96, contents 2n + 171 = 175.
std::vector<uint8_t> keyed_px_fixture() {
  // The one field pair here is the key's, but the offsets still count the two fields of the table:
  // the name is at 2 × 2 + 92 = 96, and its 79 bytes end at 175, which is the AF at 81. No field
  // names follow it.
  std::vector<uint8_t> h = hex_fixture(2048, {
    {0, "1000 0008 01 02"},
    {30, "0100"},
    {33, "0100 0000"},
    {41, "00"},
    {44, "B6 01"},                   // stamp of counter 182 under ascii; 1
    {52, "58000000"},                // 88, where a writer once kept an address
    {57, "09"},
    {73, "01"},
    {81, "AF00"},
    {88, "010A"},
  });
  storage_test::put_text(&h, 96, "T.PX");
  return h;
}

// A version 4 unkeyed table (88-byte fixed part): one number field "N".
std::vector<uint8_t> v4_fixture() {
  // With an 88-byte fixed part and one field, the pair ends at 90, 8 bytes precede the table name
  // at 98, and its 79 bytes put the field name at 177. The two 1 KB blocks claimed at 12 mean a
  // parse needs a file size of at least 2048 + 2 × 1024 = 4096.
  std::vector<uint8_t> h = hex_fixture(2048, {
    {0, "0800 0008 02 01"},          // record 8, header 2048, unkeyed, 1 KB blocks
    {6, "03000000 0200 0200 0100 0200"},  // 3 records, 2 in use, 2 in file, first 1, last 2
    {33, "0100 0000 00000000"},
    {45, "B6"}, {57, "04"}, {73, "01000000"},
    {81, "0000"},                    // 0: 2048
    {88, "0608"},
  });
  storage_test::put_text(&h, 98, "OLD.DB");
  storage_test::put_text(&h, 177, "N");
  return h;
}

// The builder is given a full path while the fixture holds just "T.DB", so this also pins that the
// directory part stays out of the header. The sizes are compared first, because the loop indexes
// both vectors by the length of the expected one.
TEST(TableHeader, NewDataHeaderMatchesTheHandWrittenFixture) {
  std::vector<uint8_t> got;
  ASSERT_TRUE(table_build_data_header("/some/dir/T.DB", storage_test::small_keyed_table(), &got).ok());
  std::vector<uint8_t> want = keyed_db_fixture();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "offset " << i;
}

// The builder takes the whole table's spec, not just its key, since the index header's offsets
// depend on the table's field count.
TEST(TableHeader, NewPrimaryIndexHeaderMatchesTheHandWrittenFixture) {
  std::vector<uint8_t> got;
  ASSERT_TRUE(table_build_primary_header("T.PX", storage_test::small_keyed_table(), &got).ok());
  std::vector<uint8_t> want = keyed_px_fixture();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "offset " << i;
}

// Rulings pinned: u16 102 is 115 + 6n + the names with their NULs (the end
// of the names less 88), u16 110 that plus 2n (the sort order name less 88),
// 104-105 stay 0 and 106-109 carry 181,1,1,1; a .PX gives 2n + 171 at 81, n
// the table's field count.
TEST(TableHeader, RulingsOnContestedBytes) {
  std::vector<uint8_t> db, px;
  storage::NewTable t = storage_test::every_type_table();
  ASSERT_TRUE(table_build_data_header("E.DB", t, &db).ok());
  ASSERT_TRUE(table_build_primary_header("E.PX", t, &px).ok());
  const int n = static_cast<int>(t.fields.size());
  int names = 0;
  // The 1 added to each length is the NUL after the name; "Id" and "Qty" would give 3 + 4 = 7.
  for (const storage::NewField& f : t.fields) names += static_cast<int>(f.name.size()) + 1;
  // For the two-field fixture the same sums give 115 + 12 + 7 = 134 (0x86) here and 115 + 16 + 7 =
  // 138 (0x8A) below.
  EXPECT_EQ(hdr_u16(db.data(), 102), 115 + 6 * n + names);
  EXPECT_EQ(hdr_u16(db.data(), 110), 115 + 8 * n + names);
  // The stored value counts from offset 88, so 88 is added back before the text is read.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(db.data()) + 88 + hdr_u16(db.data(), 110)), "ascii");
  EXPECT_EQ(hdr_u16(db.data(), 104), 0);
  EXPECT_EQ(db[106], 181);
  EXPECT_EQ(hdr_u16(px.data(), kHdrContentsLength), 2 * n + 171);
}

// One case for each header shape: a 120-byte fixed part with field names, and an 88-byte one with
// and without them. The index field comes back with an empty name because its header stores none,
// and the zero contents length of the version 4 header comes back as 2048.
TEST(TableHeader, FixturesParseWithTheirFields) {
  struct Case { const char* name; std::vector<uint8_t> bytes; int fixed; int fields; int contents; bool data;
                std::vector<std::string> names; std::vector<uint16_t> offsets; };
  const Case cases[] = {
    {"v9 keyed data", keyed_db_fixture(), 120, 2, 232, true, {"Id", "Qty"}, {0, 10}},
    {"v9 primary index", keyed_px_fixture(), 88, 1, 175, false, {""}, {0}},
    {"v4 unkeyed data", v4_fixture(), 88, 1, 2048, true, {"N"}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderLayout L;
    std::vector<FieldDescriptor> f;
    // The third argument is the size of the whole file, apart from the bytes at hand. One megabyte
    // leaves room for the blocks the version 4 fixture claims, so only the header itself is
    // judged.
    platform::Status s = table_header_parse(c.bytes.data(), c.bytes.size(), 1 << 20, &L, &f);
    ASSERT_TRUE(s.ok()) << s.what;
    EXPECT_EQ(L.fixed, c.fixed);
    EXPECT_EQ(L.field_count, c.fields);
    EXPECT_EQ(L.contents, c.contents);
    EXPECT_EQ(L.data, c.data);
    ASSERT_EQ(f.size(), c.names.size());
    for (size_t i = 0; i < f.size(); ++i) {
      EXPECT_EQ(std::string(f[i].name), c.names[i]);
      EXPECT_EQ(f[i].offset, c.offsets[i]);
      EXPECT_EQ(f[i].rights, 3);
    }
  }
}

// Builder and reader are checked against each other here, so a mistake they share would pass; the
// handwritten fixtures are what tie both to the layout. The file size given equals the header's,
// as a new table has no blocks yet.
TEST(TableHeader, EveryFieldTypeRoundTripsThroughTheReader) {
  storage::NewTable t = storage_test::every_type_table();
  std::vector<uint8_t> db;
  ASSERT_TRUE(table_build_data_header("E.DB", t, &db).ok());
  HeaderLayout L;
  std::vector<FieldDescriptor> f;
  ASSERT_TRUE(table_header_parse(db.data(), db.size(), db.size(), &L, &f).ok());
  ASSERT_EQ(f.size(), t.fields.size());
  uint16_t off = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(f[i].type, t.fields[i].type);
    EXPECT_EQ(f[i].width, t.fields[i].width);
    EXPECT_EQ(f[i].offset, off);
    EXPECT_EQ(std::string(f[i].name), t.fields[i].name);
    // Offsets are not stored in the header: each is the sum of the widths before it, and after the
    // last field the sum must be the record size.
    off = static_cast<uint16_t>(off + f[i].width);
  }
  EXPECT_EQ(hdr_u16(db.data(), kHdrRecordSize), off);
  std::vector<std::string> names;
  for (const auto& nf : t.fields) names.push_back(nf.name);
  EXPECT_EQ(L.names_end, header_fields_end(8, names));
  EXPECT_EQ(L.contents, header_contents_length(8, names, "ascii"));
}

// A patch to the valid keyed fixture and the exact message it must cause. The second patch is for
// damage that would otherwise break another rule first.
struct Damage {
  const char* name; int offset; std::vector<uint8_t> bytes; const char* what;
  int offset2 = 0; std::vector<uint8_t> bytes2 = {};   // a second patch when one is needed
};

// Values are low byte first: {0x61, 0xEA} is 60001 and {0x2C, 1} is 300. Turning "Qty" into a type
// 4 field of width 4 also needs the record size raised to 10 + 4 = 14, so that the widths still
// add up. The 26-letter name fills 215 to 240, past the old end at 232, so the contents length is
// moved to 256; otherwise the name would count as cut off instead of too long.
const Damage kDamages[] = {
  {"file type 9",                 4,   {9},          "unknown file type"},
  {"version 5",                   57,  {5},          "unknown header version"},
  {"block size 0",                5,   {0},          "block size out of range"},
  {"block size 5",                5,   {5},          "block size out of range"},
  {"record size 0",               0,   {0, 0},       "record size is zero"},
  {"record size 13",              0,   {13, 0},      "field widths do not add up to the record size"},
  {"header size 0",               2,   {0, 0},       "header size not a multiple of 2048"},
  {"header size 2047",            2,   {0xFF, 0x07}, "header size not a multiple of 2048"},
  {"byte 60 set",                 60,  {1},          "data table with byte 60 set"},
  {"no fields",                   33,  {0, 0},       "field count out of range"},
  {"256 fields",                  33,  {0, 1},       "field count out of range"},
  {"300 fields",                  33,  {0x2C, 1},    "field count out of range"},
  {"3 key fields of 2",           35,  {3, 0},       "more key fields than fields"},
  {"contents 60001",              81,  {0x61, 0xEA}, "header contents too long"},
  {"contents past header size",   81,  {0x01, 0x08}, "header contents past the header size"},
  {"contents inside fixed part",  81,  {100, 0},     "header contents shorter than the fixed part"},
  {"contents cut into field pairs", 81, {122, 0},    "field table past the header contents"},
  {"contents cut before names",   81,  {200, 0},     "table name past the header contents"},
  {"contents cut inside a name",  81,  {220, 0},     "field name past the header contents"},
  {"field type 7",                120, {7},          "field type or width not valid"},
  {"field type 4 in a data table", 122, {4, 4},      "four-byte integer field in a data table", 0, {14, 0}},
  {"short of width 3",            122, {3, 3},       "field type or width not valid"},
  {"alpha of width 0",            121, {0},          "field type or width not valid"},
  {"field name of 26",            215, std::vector<uint8_t>(26, 'a'), "field name too long", 81, {0, 1}},
  {"more blocks in use",          10,  {1, 0},       "more blocks in use than in the file"},
  {"first block past the end",    14,  {1, 0},       "block number past the end of the file"},
  {"last block past the end",     16,  {1, 0},       "block number past the end of the file"},
  {"free list past the end",      77,  {1, 0},       "block number past the end of the file"},
  {"blocks past the file's end",  12,  {3, 0},       "file shorter than its blocks"},
};

// Every row starts from a fresh fixture, so damage does not pile up. The message is compared as
// well as the code, since all rows share the code Corrupt and a row could otherwise pass for the
// wrong reason.
TEST(TableHeader, DamagedHeadersAreRefused) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    std::vector<uint8_t> h = keyed_db_fixture();
    for (size_t i = 0; i < d.bytes.size(); ++i) h[static_cast<size_t>(d.offset) + i] = d.bytes[i];
    for (size_t i = 0; i < d.bytes2.size(); ++i) h[static_cast<size_t>(d.offset2) + i] = d.bytes2[i];
    HeaderLayout L;
    // The file size leaves room for the header and two 2 KB blocks, 6144 bytes, so the row
    // claiming three blocks (8192) is refused. No field list is asked for, yet the field rows must
    // still fail: the checks may not depend on that output.
    platform::Status s = table_header_parse(h.data(), h.size(), 2048 + 2 * 2048, &L, nullptr);
    EXPECT_EQ(s.code, platform::Code::Corrupt);
    EXPECT_STREQ(s.what, d.what);
  }
}

// The accepted side of the limit whose refused side, 26 letters, is in kDamages and in
// BadNewTablesAreRefused.
TEST(TableHeader, NamesOfTheLongestLengthAreRead) {
  std::string longest(kFieldNameMax, 'z');
  std::vector<uint8_t> db;
  ASSERT_TRUE(table_build_data_header("L.DB", NewTable{{{1, 5, longest}, {3, 2, longest}}, 0}, &db).ok());
  HeaderLayout L;
  std::vector<FieldDescriptor> f;
  ASSERT_TRUE(table_header_parse(db.data(), db.size(), db.size(), &L, &f).ok());
  // The second name is the one to check, as it is found only if the first was measured to its full
  // length.
  EXPECT_EQ(std::string(f[1].name), longest);
}

TEST(TableHeader, IndexRootPastTheEndIsRefused) {
  std::vector<uint8_t> h = keyed_px_fixture();
  h[30] = 1;
  HeaderLayout ok;
  EXPECT_TRUE(table_header_parse(h.data(), h.size(), 4096, &ok, nullptr).ok());  // an empty tree: not used
  // With this byte set the root block number counts. Block 1 would fit in a 4096-byte file, but
  // the header says the file has 0 blocks, and that count is the limit applied.
  h[32] = 1;
  HeaderLayout L;
  EXPECT_STREQ(table_header_parse(h.data(), h.size(), 4096, &L, nullptr).what, "block number past the end of the file");
}

// The file size stays large throughout, so each refusal has to come from the number of bytes at
// hand. The first round passes no bytes at all, where data() may be null.
TEST(TableHeader, EveryTruncationIsRefusedWithoutReadingPastIt) {
  const std::vector<uint8_t> fixtures[] = {keyed_db_fixture(), keyed_px_fixture(), v4_fixture()};
  for (const std::vector<uint8_t>& full : fixtures) {
    HeaderLayout L;
    // The full header must parse first: it proves the fixture valid and gives the contents length
    // that bounds the cuts. That is 232 and 175 for the version 9 fixtures and the whole 2048 for
    // version 4.
    ASSERT_TRUE(table_header_parse(full.data(), full.size(), 1 << 20, &L, nullptr).ok());
    for (size_t n = 0; n < static_cast<size_t>(L.contents); ++n) {
      // A copy of exactly n bytes: the sanitizers catch any read past it.
      std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
      HeaderLayout out;
      EXPECT_FALSE(table_header_parse(cut.data(), cut.size(), 1 << 20, &out, nullptr).ok()) << n;
    }
  }
}

TEST(TableHeader, BlockSizeRule) {
  struct Case { uint32_t record; bool keyed; int want; };
  // Neighbouring sizes stand on both sides of each step. A keyed table needs room for three
  // records in a block, an unkeyed one for a single record, hence 2041 still gets 2 KB. The limit
  // is tighter than the raw block size: 679 × 3 + 6 = 2043 is below 2048 and still moves to 4 KB.
  const Case data[] = {
    {678, true, 2}, {679, true, 4},      // 678 × 3 + 6 = 2040, 679 × 3 + 6 = 2043
    {2041, false, 2}, {2042, false, 4},
    {12, true, 2}, {4000, false, 4},
  };
  for (const Case& c : data) {
    SCOPED_TRACE(c.record);
    EXPECT_EQ(table_block_kb_for_data(c.record, c.keyed), c.want);
  }
  // Index files can also have 3 KB blocks, where data tables go from 2 straight to 4. The keyed
  // member is only filler here, as the index rule takes just the record size.
  const Case index[] = {{16, false, 2}, {2041, false, 2}, {2042, false, 3}, {3063, false, 3}, {3064, false, 4}};
  for (const Case& c : index) {
    SCOPED_TRACE(c.record);
    EXPECT_EQ(table_block_kb_for_index(c.record), c.want);
  }
}

// The builder has to refuse what the reader would refuse, and also records that fit no block: 17
// alphas of 255 make 4335 bytes, more than 4096.
TEST(TableHeader, BadNewTablesAreRefused) {
  struct Case { const char* name; NewTable spec; const char* file; const char* what; };
  const Case cases[] = {
    {"no fields", {{}, 0}, "A.DB", "field count out of range"},
    {"key beyond fields", {{{1, 5, "A"}}, 2}, "A.DB", "more key fields than fields"},
    {"bad width", {{{2, 5, "D"}}, 0}, "A.DB", "field type or width not valid"},
    {"type 14", {{{14, 5, "X"}}, 0}, "A.DB", "field type or width not valid"},
    {"type 4", {{{1, 5, "A"}, {4, 4, "N"}}, 1}, "A.DB", "four-byte integer fields are for index files only"},
    {"long name", {{{1, 5, std::string(26, 'n')}}, 0}, "A.DB", "field name empty or too long"},
    {"empty name", {{{1, 5, ""}}, 0}, "A.DB", "field name empty or too long"},
    {"record over a block", {std::vector<NewField>(17, NewField{1, 255, "A"}), 0}, "A.DB", "record too long for a block"},
    {"file name over 78", {{{1, 5, "A"}}, 0}, "", "table name too long for its header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty file name in a case stands for 76 letters plus ".DB", 79 characters and so one more
    // than the header has room for.
    std::string file = *c.file ? c.file : std::string(76, 'f') + ".DB";
    std::vector<uint8_t> out;
    platform::Status s = table_build_data_header(file, c.spec, &out);
    EXPECT_FALSE(s.ok());
    EXPECT_STREQ(s.what, c.what);
  }
}

}  // namespace
