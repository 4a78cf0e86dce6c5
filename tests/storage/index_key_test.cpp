// tests/storage/index_key_test.cpp: building record keys and search keys:
// the byte layout, case folding, the maintained primary-key tail, the
// leading-fields rule of search keys, and the limits.
#include "storage/index_key.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/collation.h"
#include "storage/stored_value.h"
#include "storage/storage_state.h"
#include "tests/storage/key_test_support.h"

namespace {

using namespace storage;
using namespace key_test;

// A table of five fields, the first two keyed:
//   1 long(4) @0, 2 alpha(6) @4, 3 alpha(5) @10, 4 short(2) @15, 5 alpha(4) @17
struct Fixture {
  // The table description is built from this member array, so the Fixture has to outlive each use
  // of its table. Five fields, of which the first two are the primary key: bytes 0 to 9 of a
  // record.
  FieldDescriptor f[5] = {};
  KeyTable table;
  Fixture() {
    f[0] = {kLong, 4, 0, "", 0, 3};
    f[1] = {kAlpha, 6, 4, "", 0, 3};
    f[2] = {kAlpha, 5, 10, "", 0, 3};
    f[3] = {kShort, 2, 15, "", 0, 3};
    f[4] = {kAlpha, 4, 17, "", 0, 3};
    table = {f, 5, 2};
  }
};

// 21 bytes: 4 + 6 + 5 + 2 + 4. The numbers go in through the store functions, so they are in
// stored form. "Ab" in the second key field is in mixed case, which lets a test see whether the
// primary key was folded.
Bytes record() {
  Bytes r(21, 0);
  store_long(42, r.data());
  std::memcpy(r.data() + 4, "Ab", 2);
  std::memcpy(r.data() + 10, "smi", 3);
  r[14] = 'x';  // past the NUL: a record's fold stops at the NUL, so this is dropped
  store_short(-3, r.data() + 15);
  std::memcpy(r.data() + 17, "qz", 2);
  return r;
}

// The caller keeps the buffer; the builder fills it and reports the bytes used in length.
KeyOut key_out(uint8_t* buf, size_t capacity) {
  KeyOut out;
  out.bytes = buf;
  out.capacity = capacity;
  return out;
}

// Writes a layout as width/type pairs, so that a whole layout can be compared as one string: "4/1
// 4/4 6/1 " is three fields of 4, 4 and 6 bytes.
std::string layout_text(const KeyLayout& l) {
  std::string s;
  for (int i = 0; i < l.field_count; ++i)
    s += std::to_string(key_layout_width(l, i)) + "/" + std::to_string(key_layout_type(l, i)) + " ";
  return s;
}

struct RecordCase {
  const char* name;
  std::vector<uint8_t> numbers;
  bool case_sensitive, maintained;
  Bytes want;
  const char* layout;
};

TEST(IndexKeyFromRecord, LaysOutFieldsInIndexOrder) {
  storage_reset_for_tests();
  Fixture fx;
  const Bytes r = record();
  // Cuts the wanted bytes out of the record itself, so the test needs no knowledge of how numbers
  // are stored.
  auto part = [&r](size_t off, size_t n) { return Bytes(r.begin() + off, r.begin() + off + n); };
  const Bytes smi_upper = {'S', 'M', 'I', 0, 0};
  // A maintained index on field 5 gives 4 + 4 + 6 = 14 bytes: the field, then both key fields. In
  // the folded maintained case the tail still reads "Ab", since folding reaches the index's own
  // fields and not the primary key.
  const RecordCase cases[] = {
    {"one field as stored", {3}, true, false, part(10, 5), "5/1 "},
    {"case folded up to the NUL", {3}, false, false, smi_upper, "5/1 "},
    {"index order, not table order", {4, 3}, true, false, join({part(15, 2), part(10, 5)}), "2/3 5/1 "},
    {"maintained appends the key fields", {5}, true, true, join({part(17, 4), part(0, 10)}), "4/1 4/4 6/1 "},
    {"folding leaves the primary key alone", {3}, false, true, join({smi_upper, part(0, 10)}), "5/1 4/4 6/1 "},
    {"a non-text field is never folded", {4}, false, false, part(15, 2), "2/3 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t buf[64];
    KeyOut out = key_out(buf, sizeof buf);
    // The index refers to the case's list of numbers, which lives as long as the loop.
    const KeyIndex idx{c.numbers.data(), static_cast<int>(c.numbers.size()), c.case_sensitive, c.maintained};
    ASSERT_TRUE(index_key_from_record(r.data(), fx.table, idx, &out).ok());
    EXPECT_EQ(Bytes(buf, buf + out.length), c.want);
    EXPECT_EQ(layout_text(out.layout), c.layout);
  }
}

// Field numbers count from 1, so with five fields both 0 and 6 are refused. Fields 3 and 4 need 5
// + 2 = 7 bytes: capacity 6 is too short and 7 just enough.
TEST(IndexKeyFromRecord, RefusesBadFieldsAndShortBuffers) {
  Fixture fx;
  const Bytes r = record();
  struct Case { const char* name; std::vector<uint8_t> numbers; size_t capacity; platform::Code want; };
  const Case cases[] = {
    {"field 0", {0}, 64, platform::Code::Invalid},
    {"field past the last", {6}, 64, platform::Code::Invalid},
    {"buffer one byte short", {3, 4}, 6, platform::Code::TooLong},
    {"buffer exactly full", {3, 4}, 7, platform::Code::Ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t buf[64];
    // The capacity given is the case's, smaller than the real array, so the refusal comes from the
    // limit passed in.
    KeyOut out = key_out(buf, c.capacity);
    const KeyIndex idx{c.numbers.data(), static_cast<int>(c.numbers.size()), true, false};
    EXPECT_EQ(index_key_from_record(r.data(), fx.table, idx, &out).code, c.want);
  }
}

// The 129th field is refused and the 128 before it stay readable: the last was appended with i =
// 127, so its width is 128 and its type 127 % 13 + 1 = 11.
TEST(KeyLayout, HoldsAtMost128Fields) {
  KeyLayout l;
  for (int i = 0; i < kKeyFieldsMax; ++i)
    ASSERT_TRUE(key_layout_append(&l, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i % 13 + 1)).ok());
  EXPECT_EQ(key_layout_append(&l, 1, 1).code, platform::Code::TooLong);
  EXPECT_EQ(key_layout_width(l, 127), 128);
  EXPECT_EQ(key_layout_type(l, 127), 127 % 13 + 1);
  EXPECT_EQ(l.entry[255], 1);  // the first field's type sits at the far end
  EXPECT_EQ(l.entry[0], 1);
}

// The layout keeps the order of the numbers passed in, here 2, 4, 1, and the total is 6 + 2 + 4 =
// 12.
TEST(KeyFieldLayout, SumsTheWidths) {
  Fixture fx;
  const uint8_t numbers[] = {2, 4, 1};
  KeyLayout l;
  size_t total = 0;
  ASSERT_TRUE(key_field_layout(fx.table, numbers, 3, &l, &total).ok());
  EXPECT_EQ(total, 12u);
  EXPECT_EQ(layout_text(l), "6/1 2/3 4/4 ");
  const uint8_t bad[] = {2, 9};
  EXPECT_EQ(key_field_layout(fx.table, bad, 2, &l, &total).code, platform::Code::Invalid);
}

// values holds the given fields packed in the order of given, which need not be the index's order;
// used lists the fields that should end up in the key.
struct SearchCase {
  const char* name;
  std::vector<uint8_t> index_fields;
  bool case_sensitive;
  std::vector<uint8_t> given;
  Bytes values;
  Bytes want;
  std::vector<uint8_t> used;
};

// The key takes index fields in order and stops at the first one without a value. With the index
// on (3, 5) and a value for 5 alone, the key is empty, yet the call succeeds. Folding covers the
// full width here, so the 'b' after a NUL becomes 'B', while a record's fold stops at the NUL.
TEST(IndexSearchKey, TakesTheLeadingGivenFieldsInIndexOrder) {
  storage_reset_for_tests();
  Fixture fx;
  const Bytes f3 = {'a', 'b', 0, 0, 0};
  const Bytes f5 = {'c', 'd', 0, 0};
  const SearchCase cases[] = {
    {"values for 5 and 3, index on (3, 5)", {3, 5}, true, {5, 3}, join({f5, f3}), join({f3, f5}), {3, 5}},
    {"value for 5 only: empty key", {3, 5}, true, {5}, f5, {}, {}},
    {"value for 3 only: the leading field", {3, 5}, true, {3}, f3, f3, {3}},
    {"folded over the whole width", {3}, false, {3}, {'a', 0, 'b', 0, 0}, {'A', 0, 'B', 0, 0}, {3}},
    {"extra given fields are ignored", {5}, true, {3, 5}, join({f3, f5}), f5, {5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t buf[64];
    KeyOut out = key_out(buf, sizeof buf);
    uint8_t used[kKeyFieldsMax];
    // Starts at -1 so that a call which doesn't set the count can't pass for an empty key.
    int used_count = -1;
    const KeyIndex idx{c.index_fields.data(), static_cast<int>(c.index_fields.size()), c.case_sensitive, false};
    ASSERT_TRUE(index_search_key(c.values.data(), c.given.data(), static_cast<int>(c.given.size()), fx.table, idx, &out,
                                 used, &used_count).ok());
    EXPECT_EQ(Bytes(buf, buf + out.length), c.want);
    EXPECT_EQ(std::vector<uint8_t>(used, used + used_count), c.used);
    EXPECT_EQ(out.layout.field_count, used_count);
  }
}

// The numbers must run 1, 2, 3 without a gap or a swap and not exceed the key count. An empty list
// passes even for a table without key fields.
TEST(FieldsAreKeyPrefix, OnlyOneTwoThreeUpToTheKeyCount) {
  struct Case { std::vector<uint8_t> numbers; int key_fields; bool want; };
  const Case cases[] = {{{1}, 2, true}, {{1, 2}, 2, true}, {{1, 2, 3}, 2, false}, {{2}, 2, false},
                        {{2, 1}, 2, false}, {{}, 0, true}, {{1}, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.numbers));
    EXPECT_EQ(fields_are_key_prefix(c.numbers.data(), static_cast<int>(c.numbers.size()), c.key_fields), c.want);
  }
}

}  // namespace
