// tests/storage/value_match_record_test.cpp: fields of a record against
// values: numbers as numbers, text over its width, memo by its inline part,
// the mismatch direction on key fields, and the same through an open table.
#include "storage/value_match_record.h"

#include <gtest/gtest.h>

#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "tests/storage/key_test_support.h"
#include "tests/storage/record_support.h"

namespace storage_test {
namespace {

using namespace storage;
using key_test::Bytes;
using key_test::join;

constexpr uint8_t kMemo = static_cast<uint8_t>(FieldTypeCode::Memo);

// 1 long(4) @0 key, 2 alpha(6) @4 key, 3 number(8) @10, 4 memo(15) @18
struct Layout {
  FieldDescriptor f[4] = {};
  Layout() {
    // Each offset is the sum of the widths before it: 0, 4, 4+6=10, 10+8=18. kRecord joins its
    // parts in the same order and widths, so they land on these fields and the record is 33 bytes
    // long. A changed width here has to be changed there too.
    f[0] = {key_test::kLong, 4, 0, "", 0, 3};
    f[1] = {key_test::kAlpha, 6, 4, "", 0, 3};
    f[2] = {key_test::kNumber, 8, 10, "", 0, 3};
    f[3] = {kMemo, 15, 18, "", 0, 3};
  }
};

Bytes lng(int32_t v) { Bytes b(4); store_long(v, b.data()); return b; }
Bytes num(double v) { Bytes b(8); store_double(v, b.data()); return b; }
// Pads with zero bytes up to w and cuts longer text there, so text that fills the width has no
// terminator.
Bytes txt(const char* s, size_t w) { Bytes b(w, 0); for (size_t i = 0; s[i] && i < w; ++i) b[i] = static_cast<uint8_t>(s[i]); return b; }
// Builds the 15-byte field: inline text in bytes 0 to 4, location in 5 to 8, length in 9 to 12,
// both low byte first. Location 0x1000FF is stored as FF 00 10 00. The location is written over
// the text, so inline text past five characters is lost.
Bytes memo(const char* inline_text, uint32_t location, uint32_t length) {
  Bytes b = txt(inline_text, 15);
  for (int i = 0; i < 4; ++i) b[5 + i] = static_cast<uint8_t>(location >> (8 * i));
  for (int i = 0; i < 4; ++i) b[9 + i] = static_cast<uint8_t>(length >> (8 * i));
  return b;
}

const Bytes kRecord = join({lng(7), txt("smith", 6), num(2.5), memo("hi", 0, 2)});

TEST(FieldValueEquals, ByTypeTable) {
  Layout L;
  struct Case { const char* name; int field; Bytes value; size_t length; bool want; };
  // The prefix row passes length 2, so "smx" is compared as "sm" and equals "smith". The memo
  // values are zero in bytes 9 to 12 where the record holds length 2, so the equal row passes only
  // if those bytes are left out of the comparison.
  const Case cases[] = {
    {"long equal", 0, lng(7), 4, true},
    {"long differs", 0, lng(8), 4, false},
    {"text equal", 1, txt("smith", 6), 6, true},
    {"text case matters", 1, txt("SMITH", 6), 6, false},
    {"text prefix length", 1, txt("smx", 6), 2, true},
    {"number equal", 2, num(2.5), 8, true},
    {"number differs", 2, num(2.25), 8, false},
    {"blank number is not zero", 2, Bytes(8, 0), 8, false},
    {"inline memo equal", 3, txt("hi", 15), 15, true},
    {"inline memo differs", 3, txt("ho", 15), 15, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(field_value_equals(L.f[c.field], c.value.data(), c.length, kRecord.data()), c.want);
  }
}

TEST(MemoOutsideLength, OnlyAValueLongerThanItsInlinePart) {
  struct Case { const char* name; uint32_t location; uint32_t length; uint32_t want; };
  const Case cases[] = {
    {"blank", 0, 0, 0},
    {"inline length, no location", 0, 3, 0},
    {"no location though long", 0xFF, 40, 0},          // bytes 1 to 3 zero: in the record only
    {"fits the inline part", 0x1000FF, 5, 0},
    {"longer than the inline part", 0x1000FF, 6, 6},   // width 15 leaves 5 inline bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes m = memo("", c.location, c.length);
    // The pointer starts at the location word, past the inline bytes, while 15 is still the width
    // of the whole field.
    EXPECT_EQ(memo_outside_length(m.data() + 5, 15), c.want);
  }
  Layout L;
  // The inline part equals the value in full, but the length of 300 says that more text lies
  // outside the record, so the fields must not count as equal.
  const Bytes outside = join({lng(7), txt("smith", 6), num(2.5), memo("hello", 0x1000FF, 300)});
  const Bytes value = txt("hello", 15);
  EXPECT_FALSE(field_value_equals(L.f[3], value.data(), 15, outside.data()));
}

TEST(RecordFieldsMatch, ListedFieldsAtTheirWidths) {
  Layout L;
  struct Case { const char* name; std::vector<uint8_t> numbers; Bytes values; bool want; };
  // Field numbers start at 1 and the values lie packed in the order of the list: {3, 1} reads
  // eight bytes for f[2], then four for f[0]. An empty list matches, and number 5 fails against a
  // table of four fields.
  const Case cases[] = {
    {"number then long", {3, 1}, join({num(2.5), lng(7)}), true},
    {"second differs", {3, 1}, join({num(2.5), lng(6)}), false},
    {"text alone", {2}, txt("smith", 6), true},
    {"no fields", {}, {}, true},
    {"field outside the table", {5}, Bytes(8, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(record_fields_match(kRecord.data(), L.f, 4, c.values.data(), c.numbers.data(),
                                  static_cast<int>(c.numbers.size())), c.want);
  }
}

TEST(RecordKeyMatches, DirectionOnlyForKeyFields) {
  Layout L;
  struct Case { const char* name; Bytes values; int count; bool equal; uint8_t direction; };
  // Here count takes the leading fields in order. The direction tells where the value lies
  // relative to the record: 1 above, 255 below. The row with -2 against 7 expects 255, so the sign
  // has to count.
  const Case cases[] = {
    {"all three equal", join({lng(7), txt("smith", 6), num(2.5)}), 3, true, 0},
    {"value above the key field", join({lng(9)}), 1, false, 1},
    {"value below the key field", join({lng(-2)}), 1, false, 255},
    {"text key above", join({lng(7), txt("taylor", 6)}), 2, false, 1},
    {"text key below", join({lng(7), txt("adams", 6)}), 2, false, 255},
    {"non-key field differs: no direction", join({lng(7), txt("smith", 6), num(9)}), 3, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Of the 4 fields the first 2 are keys, which is why 9 against 2.5 in the third field is
    // unequal without a direction.
    const KeyMatch m = record_key_matches(kRecord.data(), L.f, 4, 2, c.values.data(), c.count);
    EXPECT_EQ(m.equal, c.equal);
    EXPECT_EQ(m.direction, c.direction);
  }
  // With no key fields, even 9 against 7 in the first field gives no direction.
  const KeyMatch unkeyed = record_key_matches(kRecord.data(), L.f, 4, 0, lng(9).data(), 1);
  EXPECT_FALSE(unkeyed.equal);
  EXPECT_EQ(unkeyed.direction, 0);
}

class TableMatchTest : public TableTest {};

TEST_F(TableMatchTest, TheCurrentRecordOfAnOpenTable) {
  const std::string p = make("M.DB", small_keyed_table());  // Id alpha(10) key, Qty short(2)
  int16_t t = -1;
  ASSERT_EQ(open_table_default(p, &t), 0);
  const uint8_t given[] = {2};
  const Bytes qty = [] { Bytes b(2); store_short(5, b.data()); return b; }();
  // The table is still empty, so both calls have to report a mismatch without a record to compare.
  EXPECT_FALSE(record_matches_fields(t, qty.data(), given, 1));  // no record yet
  EXPECT_FALSE(key_matches_values(t, txt("b", 10).data(), 1).equal);
  for (const char* id : {"a", "b", "c"}) {
    Record r(table_record_size(t), '\0');
    put_alpha(&r, 0, 10, id);
    // Each record gets the same quantity, so a match on that field can't tell which record is
    // current; the key checks below do that.
    put_short(&r, 10, 5);
    ASSERT_EQ(keyed_write_record(t, bytes(r)), 0);
  }
  ASSERT_EQ(first_record(t), 0);
  // The middle record has a neighbour on both sides, so "c" and "a" can probe both directions. The
  // checks that follow rely on the table staying on it.
  ASSERT_EQ(next_record(t), 0);  // on "b"
  EXPECT_TRUE(record_matches_fields(t, qty.data(), given, 1));
  EXPECT_TRUE(key_matches_values(t, txt("b", 10).data(), 1).equal);
  EXPECT_EQ(key_matches_values(t, txt("c", 10).data(), 1).direction, 1);
  EXPECT_EQ(key_matches_values(t, txt("a", 10).data(), 1).direction, 255);
  // The same values matched a moment ago, so the false result comes from the table number -1.
  EXPECT_FALSE(record_matches_fields(-1, qty.data(), given, 1));
}

}  // namespace
}  // namespace storage_test
