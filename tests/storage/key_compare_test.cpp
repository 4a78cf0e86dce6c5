// tests/storage/key_compare_test.cpp: key comparison per type and sort order,
// the prefix length rule, stored numbers, the text compares, and the order
// property: keys compare as the values they were built from.
#include "storage/key_compare.h"

#include <gtest/gtest.h>

#include "tests/support/random_seed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "storage/collation.h"
#include "storage/stored_value.h"
#include "storage/storage_state.h"
#include "tests/storage/key_test_support.h"

namespace {

using namespace storage;
using namespace key_test;

// A stored number is eight bytes in the form store_double writes. That form differs from all zero
// bytes even for 0.0: the tests below use eight zero bytes as the blank and expect it to sort
// under num(0).
Bytes num(double v) { Bytes b(8); store_double(v, b.data()); return b; }
Bytes lng(int32_t v) { Bytes b(4); store_long(v, b.data()); return b; }
Bytes shrt(int16_t v) { Bytes b(2); store_short(v, b.data()); return b; }
// Text is padded with NULs to the field width and cut when longer, so text("abc", 5) is a, b, c,
// NUL, NUL. The min keeps the copy inside both the string and the buffer; text that fills the
// width has no terminator.
Bytes text(const std::string& s, size_t width) { Bytes b(width, 0); std::memcpy(b.data(), s.data(), std::min(width, s.size())); return b; }

// Fields are appended in key order, so each one starts where the one before it ends. The check is
// an EXPECT because an ASSERT returns without a value and cannot stand in a function that returns
// a layout.
KeyLayout layout_of(std::initializer_list<std::pair<uint8_t, uint8_t>> fields) {  // (width, type)
  KeyLayout l;
  for (auto [w, t] : fields) EXPECT_TRUE(key_layout_append(&l, w, t).ok());
  return l;
}

// The sort order is global state, so everything is reset first and no order from an earlier case
// or test carries over. A failed ASSERT here leaves only this helper; the calling test goes on.
void install(bool ascii, uint8_t code) {
  storage_reset_for_tests();
  uint8_t entry[kCollationSetSize * kCollationSetCount];
  collation_build_entry(entry);
  ASSERT_TRUE(collation_install(ascii, code, entry, sizeof entry).ok());
}

TEST(CompareStoredNumbers, BlankBelowEverythingAndEqualsBlank) {
  const Bytes blank(8, 0);
  struct Case { const char* name; Bytes a, b; int want; };
  // Above 2^53 neighbouring doubles are 2 apart, so the 2^53+2 case differs from its partner by
  // the smallest step there is and fails if the compare rounds or allows a tolerance. The -0 case
  // has two zeros with different sign bits that must still be equal.
  const Case cases[] = {
    {"blank = blank", blank, blank, 0},
    {"blank < -huge", blank, num(-1e300), -1},
    {"blank < 0", blank, num(0), -1},
    {"5 > blank", num(5), blank, 1},
    {"-1 < 1", num(-1), num(1), -1},
    {"2.5 = 2.5", num(2.5), num(2.5), 0},
    {"2^53 = 2^53", num(9007199254740992.0), num(9007199254740992.0), 0},
    {"1e300 = 1e300", num(1e300), num(1e300), 0},
    {"2^53 < 2^53+2", num(9007199254740992.0), num(9007199254740994.0), -1},
    {"-0 = 0", num(-0.0), num(0.0), 0},
    {"-3 > -4", num(-3), num(-4), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compare_stored_numbers(c.a.data(), c.b.data()), c.want);
  }
}

TEST(CompareFieldByType, TextThroughTheSortOrderOthersAsBytes) {
  install(false, 1);  // intl: case is secondary, so "apple" and "Apple" stay ordered
  struct Case { const char* name; uint8_t type; Bytes a, b; int want; };
  // The long case relies on the stored form putting -5 below 3 byte by byte; plain two's
  // complement would start with 0xFB or 0xFF and sort above. The abX / abY pair differs at its
  // third byte, which the full width of 8 still reaches.
  const Case cases[] = {
    {"alpha: intl puts apple before Zebra", kAlpha, text("apple", 8), text("Zebra", 8), -1},
    {"alpha: equal", kAlpha, text("same", 8), text("same", 8), 0},
    {"alpha: shorter first", kAlpha, text("ab", 8), text("abc", 8), -1},
    {"memo text like alpha", 12, text("apple", 8), text("Zebra", 8), -1},
    {"long as bytes", kLong, lng(-5), lng(3), -1},
    {"short as bytes", kShort, shrt(300), shrt(2), 1},
    {"number as bytes", kNumber, num(1.5), num(1.5), 0},
    {"width stops the compare", kAlpha, text("abX", 8), text("abY", 8), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compare_field_by_type(c.a.data(), c.b.data(), c.type, c.a.size()), c.want);
  }
  // The same pair as in the last case, now with a width of 2: only "ab" is compared, so the X and
  // Y no longer count.
  const Bytes x = text("abX", 8), y = text("abY", 8);
  EXPECT_EQ(compare_field_by_type(x.data(), y.data(), kAlpha, 2), 0);
  // Installing the ascii order turns the first case round: apple against Zebra gave -1 under intl
  // and gives 1 here, which shows that the answer follows the installed order and not just the
  // bytes passed in.
  install(true, 0);
  const Bytes a = text("apple", 8), z = text("Zebra", 8);
  EXPECT_EQ(compare_field_by_type(a.data(), z.data(), kAlpha, 8), 1);  // ascii: 'Z' < 'a'
}

TEST(CompareKeyFields, StopsAtTheGivenLength) {
  install(true, 0);
  // The fields take 4, 6 and 8 bytes, so they start at offsets 0, 4 and 10 and the whole key is 18
  // bytes. The lengths in the cases are chosen against these offsets: 10 ends exactly after the
  // text, 5 ends one byte into it.
  const KeyLayout l = layout_of({{4, kLong}, {6, kAlpha}, {8, kNumber}});
  const Bytes a = join({lng(7), text("smith", 6), num(1)});
  const Bytes b = join({lng(7), text("smith", 6), num(2)});
  const Bytes c = join({lng(7), text("jones", 6), num(0)});
  struct Case { const char* name; const Bytes* x; const Bytes* y; size_t length; int want; };
  // Keys a and b differ only in the number at offset 10, a and c already in the text at offset 4.
  // A length of 40 is more than the 18 bytes the keys have, and the number must still decide.
  const Case cases[] = {
    {"whole key differs in the last field", &a, &b, 18, -1},
    {"two fields cover 10 bytes: equal", &a, &b, 10, 0},
    {"first field only", &a, &c, 4, 0},
    {"second field decides", &a, &c, 10, 1},
    {"length inside the second field", &a, &c, 5, 1},   // 's' > 'j'
    {"zero length", &a, &c, 0, 0},
    {"length past the last field", &a, &b, 40, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // With the last argument false, case counts, and compare_key_bytes must give the same answer.
    // Swapping the keys must flip the sign, which also catches a compare that is right in one
    // direction only; for 0 both directions agree.
    EXPECT_EQ(compare_key_fields(k.x->data(), k.y->data(), k.length, l, false), k.want);
    EXPECT_EQ(compare_key_bytes(k.x->data(), k.y->data(), k.length, l), k.want);
    EXPECT_EQ(compare_key_fields(k.y->data(), k.x->data(), k.length, l, false), -k.want);
  }
}

TEST(CompareKeyFields, CaseInsensitiveOnlyWhenAsked) {
  for (bool ascii : {true, false}) {
    SCOPED_TRACE(ascii ? "ascii" : "intl");
    install(ascii, 1);
    const KeyLayout l = layout_of({{6, kAlpha}, {2, kShort}});
    const Bytes upper = join({text("SMITH", 6), shrt(1)});
    const Bytes lower = join({text("smith", 6), shrt(1)});
    const Bytes lower2 = join({text("smith", 6), shrt(2)});
    // Only inequality is checked, since which of SMITH and smith comes first is up to the sort
    // order and the loop runs this under two of them.
    EXPECT_NE(compare_key_fields(upper.data(), lower.data(), 8, l, false), 0);
    EXPECT_NE(compare_key_bytes(upper.data(), lower.data(), 8, l), 0);
    EXPECT_EQ(compare_key_fields(upper.data(), lower.data(), 8, l, true), 0);
    // With case ignored the texts tie, so the compare has to go on to the short, where 1 is below
    // 2. A compare that stopped at the folded text would return 0.
    EXPECT_EQ(compare_key_fields(upper.data(), lower2.data(), 8, l, true), -1);
  }
}

TEST(CompareKeyPrefix, WalksTheTablesKeyFields) {
  install(true, 0);
  // The descriptors give type, width and offset: the long at 0, five bytes of text at 4, the short
  // at 9, 11 bytes in all. Unlike a KeyLayout, the offset is written out here and must match the
  // order in which join lays down the parts.
  FieldDescriptor f[3] = {};
  f[0] = {kLong, 4, 0, "", 0, 3};
  f[1] = {kAlpha, 5, 4, "", 0, 3};
  f[2] = {kShort, 2, 9, "", 0, 3};
  // The text puts a before b while the shorts, 9 and 1, put it after. A compare that skipped the
  // text or let a later field override it would return the wrong sign.
  const Bytes a = join({lng(1), text("abc", 5), shrt(9)});
  const Bytes b = join({lng(1), text("abd", 5), shrt(1)});
  // Two limits apply, the number of key fields and the length in bytes, and the tighter one wins.
  // Length 9 covers the long and the text, so 'c' against 'd' decides; length 4 ends after the
  // equal longs.
  EXPECT_EQ(compare_key_prefix(a.data(), b.data(), f, 2, 9), -1);
  EXPECT_EQ(compare_key_prefix(a.data(), b.data(), f, 2, 4), 0);
  EXPECT_EQ(compare_key_prefix(b.data(), a.data(), f, 3, 11), 1);
  EXPECT_EQ(compare_key_prefix(a.data(), b.data(), f, 1, 11), 0);  // only one key field
}

TEST(CompareText, NocaseAndCountedForms) {
  struct Case { const char* a; const char* b; int nocase; };
  // The exact difference of the folded bytes is expected, not just its sign. '[' lies between the
  // upper and lower case letters, so '[' - 'a' is -6 and shows that folding goes to lower case;
  // against 'A' it would be 26. The byte 0x81 must be read unsigned, giving 129 - 97 = 32, where a
  // signed char would make the result negative.
  const Case cases[] = {{"abc", "ABC", 0}, {"abc", "abd", 'c' - 'd'}, {"a", "", 'a'}, {"", "", 0},
                        {"Zed", "zee", 'd' - 'e'}, {"[", "a", '[' - 'a'}, {"\x81", "a", 0x81 - 'a'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(compare_text_nocase(c.a, c.b), c.nocase);
  }
  EXPECT_EQ(compare_text_n("abcX", "abcY", 3), 0);
  EXPECT_NE(compare_text_n("abcX", "abcY", 4), 0);
  EXPECT_EQ(compare_text_n("ab\0X", "ab\0Y", 4), 0);  // equal through the NUL
  EXPECT_NE(compare_text_n("ab", "AB", 2), 0);
  EXPECT_EQ(compare_text_n("a", "b", 0), 0);
}

TEST(FieldOrder, PlainBytesOnlyWhileTheAsciiOrderIsInForce) {
  storage_reset_for_tests();
  EXPECT_TRUE(collate_plain_bytes());  // nothing installed: the ascii operations
  // The flag follows the ascii argument and not the code: code 3 is plain with ascii and not plain
  // without it. The first element spells out the tuple type because the braced ones after it
  // cannot be used to deduce it.
  for (auto [ascii, code, plain] : {std::tuple<bool, uint8_t, bool>{true, 0, true}, {false, 1, false}, {false, 3, false},
                                    {false, 4, false}, {true, 3, true}}) {
    SCOPED_TRACE(std::to_string(ascii) + " code " + std::to_string(code));
    install(ascii, code);
    EXPECT_EQ(collate_plain_bytes(), plain);
    // No fields are passed, so the flag can come only from the order in force.
    EXPECT_EQ(field_order_of(nullptr, 0).plain, plain);
  }
}

// The plain compare must answer what the ascii order's prefix compare does.
TEST(FieldOrder, PlainTextCompareIsTheAsciiPrefixCompare) {
  install(true, 0);
  struct Case { const char* name; std::string a, b; size_t n; int want; };
  // Strings with NULs inside are built with an explicit length, since a plain literal would be cut
  // at the first NUL. The 0x80 case splits its literal because a following a or b would be read as
  // part of the hex escape. Several cases run past eight bytes to catch word-wise mistakes: in ff
  // 01 against 01 ff the first byte must win, though in a little-endian word the second would
  // weigh more.
  const Case cases[] = {
    {"equal", std::string("abc\0\0", 5), std::string("abc\0\0", 5), 5, 0},
    {"first byte", "b", "a", 1, 1},
    {"last byte of the width", "abcd", "abce", 4, -1},
    {"difference past the width", "abcd", "abce", 3, 0},
    {"shorter text first", std::string("ab\0", 3), "abc", 3, -1},
    {"bytes after a common NUL do not count", std::string("ab\0X", 4), std::string("ab\0Y", 4), 4, 0},
    {"upper case before lower", "Zebra", "apple", 5, -1},
    {"high bytes above ASCII", "\x81", "z", 1, 1},
    {"zero width", "a", "b", 0, 0},
    {"difference in the second eight bytes", "abcdefghijklmnoX", "abcdefghijklmnoY", 16, -1},
    {"difference in the tail past eight bytes", "abcdefghiX", "abcdefghiY", 10, -1},
    {"a NUL in the first eight ends both texts", std::string("abc\0\0\0\0\0\0\0X", 11),
     std::string("abc\0\0\0\0\0\0\0Y", 11), 11, 0},
    {"difference before a NUL of the same eight", std::string("abXd\0\0\0\0\0", 9),
     std::string("abYd\0\0\0\0\0", 9), 9, -1},
    {"a NUL on one side only", std::string("ab\0cdefgh", 9), "abzcdefgh", 9, -1},
    {"bytes compare unsigned", "\xff\x01\x01\x01\x01\x01\x01\x01\x01", "\x01\xff\x01\x01\x01\x01\x01\x01\x01", 9, 1},
    {"0x80 bytes are not NULs", "\x80\x80\x80\x80\x80\x80\x80\x80" "a", "\x80\x80\x80\x80\x80\x80\x80\x80" "b", 9, -1},
    {"a 0x01 byte above a NUL", std::string("a\0\x01\x01\x01\x01\x01\x01X", 9),
     std::string("a\0\x01\x01\x01\x01\x01\x01Y", 9), 9, 0},
  };
  const CollateOps& ops = collate_ops();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* a = reinterpret_cast<const uint8_t*>(c.a.data());
    const auto* b = reinterpret_cast<const uint8_t*>(c.b.data());
    // One expected value is held against both compares, so a case passes only when the plain
    // compare and the ascii operations agree with each other as well as with the table.
    EXPECT_EQ(compare_text_plain(a, b, c.n), c.want);
    EXPECT_EQ(compare_text_plain(b, a, c.n), -c.want);
    EXPECT_EQ(ops.compare_prefix(c.a.data(), c.b.data(), c.n), c.want);
  }
}

// Stored non-alpha values compare as their bytes do, whatever their width
// (the common widths take a word compare): the first differing byte decides,
// unsigned, from the first byte on.
TEST(FieldOrder, StoredBytesCompareAsMemcmpAtEveryWidth) {
  struct Case { const char* what; std::vector<uint8_t> a, b; int want; };
  // The number in each name is the width. In the first case a little-endian load would give 0xff01
  // against 0x0002 and the wrong answer, so the first byte has to be the most significant. In the
  // 0xff case a signed word compare would put the larger value first.
  const Case cases[] = {
      {"2: the first byte decides", {0x01, 0xff}, {0x02, 0x00}, -1},
      {"4: the last byte decides", {0x80, 0, 0, 2}, {0x80, 0, 0, 1}, 1},
      {"4: bytes are unsigned", {0xff, 0, 0, 0}, {0x7f, 0xff, 0xff, 0xff}, 1},
      {"8: equal", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, 0},
      {"8: the middle decides", {1, 2, 3, 5, 0, 0, 0, 0}, {1, 2, 3, 4, 9, 9, 9, 9}, 1},
      {"3: an odd width", {0, 0, 1}, {0, 0, 2}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(compare_stored_bytes(c.a.data(), c.b.data(), c.a.size()), c.want);
    EXPECT_EQ(compare_stored_bytes(c.b.data(), c.a.data(), c.a.size()), -c.want);
  }
  std::mt19937 rng(test_support::test_seed("stored bytes"));
  for (size_t width : {1u, 2u, 3u, 4u, 6u, 8u, 10u}) {
    for (int i = 0; i < 2000; ++i) {
      uint8_t a[10], b[10];
      for (size_t j = 0; j < width; ++j) {
        a[j] = static_cast<uint8_t>(rng() % 3);  // few values: equal runs are common
        // The sum is 0 to 2 or 253 to 255, so b can match a's small bytes or lie far above them,
        // which exposes signed byte compares.
        b[j] = static_cast<uint8_t>(rng() % 3 + 253 * (rng() % 2));  // high bytes too
      }
      // memcmp promises only the sign of its result, so it is brought down to -1, 0 or 1 before
      // the exact comparison.
      const int want = std::memcmp(a, b, width);
      ASSERT_EQ(compare_stored_bytes(a, b, width), want == 0 ? 0 : want < 0 ? -1 : 1) << "width " << width;
    }
  }
}

TEST(FieldOrder, ComparesTheFieldsUnderTheOrderInForce) {
  FieldDescriptor f[3] = {};
  f[0] = {kAlpha, 6, 0, "", 0, 3};
  f[1] = {kLong, 4, 6, "", 0, 3};
  f[2] = {kAlpha, 4, 10, "", 0, 3};
  // The later fields pull against the earlier ones. Under intl the text puts apple before Zebra
  // while the longs, 5 and 1, say the opposite; apple and apple9 tie on the text, and their longs
  // and last texts disagree. Each expected sign therefore shows which field decided.
  const Bytes apple = join({text("apple", 6), lng(5), text("x", 4)});
  const Bytes zebra = join({text("Zebra", 6), lng(1), text("x", 4)});
  const Bytes apple9 = join({text("apple", 6), lng(9), text("a", 4)});
  struct Case { const char* name; bool ascii; const Bytes* a; const Bytes* b; int length; int want; };
  const Case cases[] = {
    {"ascii: Z before a", true, &apple, &zebra, 14, 1},
    {"intl: apple before Zebra", false, &apple, &zebra, 14, -1},
    {"second field decides", true, &apple, &apple9, 14, -1},
    {"second field decides under intl", false, &apple9, &apple, 14, 1},
    {"first field only", true, &apple, &apple9, 6, 0},
    {"third field left out", false, &apple, &apple9, 10, -1},
    {"zero length", true, &apple, &zebra, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The order is installed before field_order_of is called, because what that returns depends on
    // the order in force at the time.
    install(c.ascii, 1);
    const FieldOrder o = field_order_of(f, 3);
    EXPECT_EQ(field_order_compare(o, c.a->data(), c.b->data(), c.length), c.want);
    EXPECT_EQ(field_order_compare(o, c.b->data(), c.a->data(), c.length), -c.want);
    // compare_key_prefix works from the same descriptors and must agree with the prepared order at
    // every length, including 0.
    EXPECT_EQ(compare_key_prefix(c.a->data(), c.b->data(), f, 3, static_cast<size_t>(c.length)), c.want);
  }
}

TEST(ByteList, FindsOnlyAmongTheFirstN) {
  // The last element is 0 to show that zero is an ordinary value and not an end mark: it is found
  // once the count reaches 4. The 9 sits at index 2, so a count of 2 must miss it.
  const uint8_t list[] = {3, 7, 9, 0};
  EXPECT_TRUE(byte_list_contains(7, list, 3));
  EXPECT_FALSE(byte_list_contains(9, list, 2));
  EXPECT_FALSE(byte_list_contains(3, list, 0));
  EXPECT_TRUE(byte_list_contains(0, list, 4));
}

// Random (long, text, number) keys: sorting by compare_key_fields gives the
// order of the values themselves, field by field, under each sort order.
TEST(CompareKeyFields, KeysSortAsTheirValues) {
  const unsigned seed = test_support::test_seed("key order");
  std::mt19937 rng(seed);
  struct Row { int32_t l; std::string s; double d; short sh; Bytes key; };
  for (auto [ascii, code] : {std::pair<bool, uint8_t>{true, 0}, {false, 1}, {false, 3}, {false, 4}}) {
    SCOPED_TRACE(code);
    install(ascii, code);
    const CollateOps& ops = collate_ops();
    // The date field holds the row number and differs in every row. The compare below uses length
    // 19, which is 4 + 5 + 8 + 2 and stops just before it, so rows with equal values still compare
    // as equal.
    const KeyLayout l = layout_of({{4, kLong}, {5, kAlpha}, {8, kNumber}, {2, kShort}, {4, kDate}});
    std::vector<Row> rows;
    const char letters[] = {'a', 'B', 'b', 'z', '\x8E', '\x84', 'A'};
    for (int i = 0; i < 400; ++i) {
      Row r;
      r.l = static_cast<int32_t>(rng() % 5) - 2;
      // Texts have 0 to 4 letters in a field of 5, so blank text occurs and at least one NUL
      // always follows.
      for (int k = static_cast<int>(rng() % 5); k > 0; --k) r.s += letters[rng() % sizeof letters];
      // The values run from -2.25 to 2.25 in steps of 0.75, all exact in binary. The cast to int
      // comes before the subtraction because the generator's result is unsigned and would wrap
      // below zero.
      r.d = static_cast<double>(static_cast<int>(rng() % 7) - 3) * 0.75;
      r.sh = static_cast<short>(static_cast<int>(rng() % 3) - 1);
      r.key = join({lng(r.l), text(r.s, 5), num(r.d), shrt(r.sh), lng(static_cast<int32_t>(i))});
      rows.push_back(r);
    }
    auto by_value = [&ops](const Row& a, const Row& b) {
      if (a.l != b.l) return a.l < b.l;
      // Text goes through the installed order, since std::string's own compare knows only byte
      // order and would be wrong for the intl codes.
      const int c = ops.compare_prefix(a.s.c_str(), b.s.c_str(), 5);
      if (c != 0) return c < 0;
      if (a.d != b.d) return a.d < b.d;
      return a.sh < b.sh;
    };
    // Nothing is sorted here: each row is compared with its neighbour in the order of generation,
    // 399 pairs for each sort order.
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
      const Row& a = rows[i];
      const Row& b = rows[i + 1];
      const int got = compare_key_fields(a.key.data(), b.key.data(), 19, l, false);
      // by_value answers only "less", so it is asked both ways round; when neither row is less the
      // keys must compare as 0.
      const int want = by_value(a, b) ? -1 : by_value(b, a) ? 1 : 0;
      ASSERT_EQ(got, want) << "rows " << i << " and " << i + 1;
    }
  }
}

}  // namespace
