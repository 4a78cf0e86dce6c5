// tests/storage/collation_test.cpp: the table-driven compare on a synthetic
// set, the built sets of the four orders, the stamps, and the resource source.
#include "storage/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "storage/storage_state.h"
#include "tests/storage/storage_fixture.h"

namespace {

using namespace storage;

// A synthetic set: every byte stands for itself and weighs twice its value;
// 0x82 is equivalent to "e" and weighs just above it; 0xE1 expands to "ss";
// the lower-case table folds A to Z.
CollationSet synthetic_set() {
  // Value-initialization zeroes the tables, and only A to Z get a lower-case entry below. The
  // folded pairs therefore rely on a zero entry leaving the byte as it is: "ABC" against "abc"
  // comes out equal although 'a' itself has no entry.
  CollationSet s{};
  for (int c = 0; c < 256; ++c) {
    s.expansion[c] = static_cast<uint16_t>(c);
    // Doubling keeps the ASCII weights even (0 to 254), which leaves an odd gap after each one.
    // Bytes from 128 up all share 255, so a character that should sort among the letters needs a
    // weight of its own.
    s.weight[c] = static_cast<uint8_t>(c < 128 ? 2 * c : 255);
  }
  s.expansion[0x82] = 'e';
  // 'e' is 101, so this weight is 203, between 'e' at 202 and 'f' at 204.
  s.weight[0x82] = static_cast<uint8_t>(2 * 'e' + 1);
  s.expansion[0xE1] = 's' | ('s' << 8);
  for (int c = 'A'; c <= 'Z'; ++c) s.lower[c] = static_cast<uint8_t>(c + 32);
  return s;
}

// The comparison is checked for exactly -1, 0 or 1, not just for its sign. The strings carry their
// length because some of them hold a NUL.
struct PairCase { const char* name; std::string a; std::string b; bool nocase; int want; };
// Expansions decide first and weights only break a tie. "s\x82a" against "seb" meets 203 against
// 202 at the second character, but the later 'a' before 'b' overrules that and gives -1. An
// expanded 0xE1 leaves no tie-break behind: with 'a' after it, it equals "ssa" exactly, despite
// its weight of 255. In the last two rows both sides are two bytes long, yet 0xE1 alone uses up
// "ss", so the byte after it is left over; a zero there counts as equal, an 'x' as greater.
const PairCase kPairs[] = {
  {"equal",                     "abc",           "abc",          false, 0},
  {"empty",                     "",              "",             false, 0},
  {"first difference",          "abc",           "abd",          false, -1},
  {"prefix is less",            "ab",            "abc",          false, -1},
  {"longer is greater",         "abc",           "ab",           false, 1},
  {"equivalents tie-break",     "se",            "s\x82",        false, -1},
  {"tie-break reversed",        "s\x82",         "se",           false, 1},
  {"later difference wins",     "s\x82" "a",     "seb",          false, -1},
  {"expansion equals its pair", "\xE1" "a",      "ssa",          false, 0},
  {"expansion against more",    "\xE1",          "st",           false, -1},
  {"pending expansion greater", "\xE1",          "s",            false, 1},
  {"other side pending",        "s",             "\xE1",         false, -1},
  {"case counts",               "ABC",           "abc",          false, -1},
  {"case folded",               "ABC",           "abc",          true,  0},
  {"folded then ordered",       "ABD",           "abc",          true,  1},
  {"folded prefix",             "AB",            "abc",          true,  -1},
  {"trailing zeros are equal",  std::string("\xE1\0", 2), "ss",  false, 0},
  {"trailing non-zero greater", std::string("\xE1x", 2),  "ss",  false, 1},
};

TEST(Collation, TableDrivenCompareOnASyntheticSet) {
  CollationSet set = synthetic_set();
  for (const auto& c : kPairs) {
    SCOPED_TRACE(c.name);
    // The compare takes unsigned bytes. Plain char may be signed, and codes such as 0xE1 index
    // tables of 256 entries.
    auto p = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
    EXPECT_EQ(collate_compare_counted(set, p(c.a), c.a.size(), p(c.b), c.b.size(), c.nocase), c.want);
    // Swapping the arguments must negate the result, which also exercises a pending expansion and
    // a pending tie-break on the other side.
    EXPECT_EQ(collate_compare_counted(set, p(c.b), c.b.size(), p(c.a), c.a.size(), c.nocase), -c.want);
  }
}

struct StampCase { bool ascii; int code; uint8_t counter; int want; };
// Each order adds a fixed amount to the counter, modulo 255, while ascii returns the counter
// unchanged whatever the code. Codes 0 and 1 add the same 184 as code 2: 182 + 184 = 366, less 255
// is 111. Code 3 adds 242 and code 4 adds 232, so counters 13 and 23 reach exactly 255 and wrap to
// 0.
constexpr StampCase kStamps[] = {
  {true, 0, 182, 182},  {true, 3, 182, 182},
  {false, 0, 182, 111}, {false, 1, 182, 111}, {false, 2, 0, 184},
  {false, 3, 182, 169}, {false, 3, 13, 0},
  {false, 4, 182, 159}, {false, 4, 23, 0},
};

TEST(Collation, StampForEachOrderCode) {
  for (const auto& c : kStamps) {
    SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.counter));
    EXPECT_EQ(sort_order_stamp(c.counter, c.ascii, c.code), c.want);
  }
  // The stamp is the counter plus the order's two stamp bytes.
  for (SortOrder o : {SortOrder::Intl, SortOrder::Swedfin, SortOrder::Nordan40}) {
    uint8_t first, second;
    sort_order_stamp_bytes(o, &first, &second);
    // 254 makes the sum pass 255, so the modulo is tested as well as the plain addition.
    for (int counter : {0, 1, 100, 254})
      EXPECT_EQ(sort_order_stamp(static_cast<uint8_t>(counter), false, sort_order_code_of(o)),
                (counter + first + second) % 255);
    SortOrder back;
    // The first stamp byte is also the order's code in a table, so it must lead back to the same
    // order.
    ASSERT_TRUE(sort_order_from_table_code(first, &back));
    EXPECT_EQ(back, o);
  }
  SortOrder none;
  EXPECT_FALSE(sort_order_from_table_code(7, &none));
}

TEST(Collation, AnUnknownOrderCodeIsInternalError440) {
  storage_reset_for_tests();
  // Codes just above and below the valid 0 to 4 both give -1, which no real stamp can equal, since
  // stamps are not negative.
  EXPECT_EQ(sort_order_stamp(1, false, 5), -1);
  EXPECT_EQ(storage_state().last_internal_error, 440);
  EXPECT_EQ(sort_order_stamp(1, false, -1), -1);
}

TEST(Collation, AnIndexMadeUnderIntlIsOutOfDateUnderAscii) {
  storage_reset_for_tests();
  ASSERT_FALSE(collation_install(false, 1, nullptr, 0).ok());  // built-in tables
  int made = sort_order_stamp_in_force(182);
  // 182 + 184 = 366, so the stamp is 111. Under ascii the same counter stamps as 182, and that
  // difference is what marks the index as out of date.
  EXPECT_EQ(made, (182 + 184) % 255);
  (void)collation_install(true, 0, nullptr, 0);
  EXPECT_NE(sort_order_stamp_in_force(182), made);
}

// Sorts words through the operations of the order in force.
std::vector<std::string> sorted(std::vector<std::string> words, bool nocase = false) {
  const CollateOps& ops = collate_ops();
  // The sort must be stable: words that compare equal keep their input order, so the expected
  // lists are fully determined. The operations take NUL-terminated strings, hence c_str().
  std::stable_sort(words.begin(), words.end(), [&](const std::string& a, const std::string& b) {
    return (nocase ? ops.compare_nocase(a.c_str(), b.c_str()) : ops.compare(a.c_str(), b.c_str())) < 0;
  });
  return words;
}

// "\x92ro" is "AEro" under intl, so it sorts before "\x8Epfel"; "Strasse" and
// "Stra\xE1e" compare equal (the stable sort keeps their order).
// Code page 437 (865 for nordan40): 8E Ä, 84 ä, 8F Å, 86 å, 99 Ö, 94 ö,
// 92 Æ, 91 æ, 9D Ø, 9B ø, 81 ü, E1 ß, 82 é.
struct OrderCase { const char* name; bool ascii; uint8_t code; std::vector<std::string> want; };
// Some literals are split because a hex escape runs on through every hex digit: without the break,
// the "be" of "\x81" "ber" and the "e" after \xE1 would become part of the escape.
const std::vector<std::string> kWords = {"Zebra", "apple", "\x8E" "pfel", "Apple", "\x8F" "sa", "\x99" "l",
                                         "\x92" "ro", "yacht", "\x81" "ber", "zoo", "Strasse", "Stra\xE1" "e", "Strat"};
// In ascii plain byte values decide, so "Strat" comes before "Stra\xE1e" (0x74 against 0xE1).
// Under intl the accented letters sort with their base letters, and 0x81 falls before "yacht".
// Swedfin and nordan40 put 0x81 with the y words instead and move four letters behind Z, in
// different sequences: 8F, 8E, 92, 99 for swedfin and 8E, 92, 99, 8F for nordan40.
const OrderCase kOrders[] = {
  {"ascii", true, 0, {"Apple", "Strasse", "Strat", "Stra\xE1" "e", "Zebra", "apple", "yacht", "zoo",
                      "\x81" "ber", "\x8E" "pfel", "\x8F" "sa", "\x92" "ro", "\x99" "l"}},
  {"intl", false, 1, {"\x92" "ro", "\x8E" "pfel", "Apple", "apple", "\x8F" "sa", "\x99" "l", "Strasse",
                      "Stra\xE1" "e", "Strat", "\x81" "ber", "yacht", "Zebra", "zoo"}},
  {"swedfin", false, 3, {"Apple", "apple", "Strasse", "Stra\xE1" "e", "Strat", "yacht", "\x81" "ber", "Zebra",
                         "zoo", "\x8F" "sa", "\x8E" "pfel", "\x92" "ro", "\x99" "l"}},
  {"nordan40", false, 4, {"Apple", "apple", "Strasse", "Stra\xE1" "e", "Strat", "yacht", "\x81" "ber", "Zebra",
                          "zoo", "\x8E" "pfel", "\x92" "ro", "\x99" "l", "\x8F" "sa"}},
};

TEST(Collation, WordListsSortAsEachOrderSays) {
  for (const auto& c : kOrders) {
    SCOPED_TRACE(c.name);
    storage_reset_for_tests();
    uint8_t entry[kCollationSetSize * kCollationSetCount];
    collation_build_entry(entry);
    // The whole entry holds every set one after another, and the install picks the one that the
    // order code calls for.
    ASSERT_TRUE(collation_install(c.ascii, c.code, entry, sizeof entry).ok());
    EXPECT_STREQ(sort_order_name(), c.name);
    EXPECT_EQ(sorted(kWords), c.want);
  }
}

TEST(Collation, TheOrdersOwnSetAloneServesAsWell) {
  storage_reset_for_tests();
  uint8_t set[kCollationSetSize];
  collation_build_set(SortOrder::Swedfin, set);
  // With the length of just one set, the bytes are taken as the set of the requested order and not
  // as the start of a full entry.
  ASSERT_TRUE(collation_install(false, 3, set, sizeof set).ok());
  EXPECT_GT(collate_ops().compare("\x8F" "sa", "zoo"), 0);  // after Z in swedfin
}

TEST(Collation, UnderAsciiSmallLettersFollowCapitals) {
  storage_reset_for_tests();
  (void)collation_install(true, 0, nullptr, 0);
  const CollateOps& ops = collate_ops();
  EXPECT_GT(ops.compare("a", "Z"), 0);
  // Byte values put 'a' (97) after 'Z' (90); folding both to one case restores the alphabetical
  // order.
  EXPECT_LT(ops.compare_nocase("a", "Z"), 0);
  EXPECT_EQ(ops.compare_bytes_nocase("ABC", "abc", 3), 0);
  EXPECT_EQ(ops.compare_prefix("abcX", "abcY", 3), 0);
  // The first three characters fold to the same letters, so the fourth decides: 'a' before 'b'.
  EXPECT_LT(ops.compare_prefix_nocase("ABCa", "abcb", 4), 0);
  EXPECT_EQ(ops.to_upper('q'), 'Q');
  // Under ascii only the ASCII letters have case, so 0x84 comes back unchanged although the other
  // orders map it to 0x8E.
  EXPECT_EQ(ops.to_upper(0x84), 0x84);
  EXPECT_EQ(ops.to_lower('Q'), 'q');
}

struct CaseMapCase { uint8_t code; int c; int upper; int lower; };
// The mapping need not be reversible: 0xA0 goes up to a plain 'A', whose lower case is 'a'. 0x9B
// has a capital only under code 4, where it is a letter of code page 865; under code 1 it stays as
// it is.
constexpr CaseMapCase kCaseMaps[] = {
  {1, 'a', 'A', 'a'}, {1, 'A', 'A', 'a'}, {1, 0x84, 0x8E, 0x84}, {1, 0x8E, 0x8E, 0x84}, {1, 0x82, 0x90, 0x82},
  {1, 0xA0, 'A', 0xA0}, {1, 0xE1, 0xE1, 0xE1}, {1, '1', '1', '1'}, {4, 0x9B, 0x9D, 0x9B}, {4, 0x9D, 0x9D, 0x9B},
  {1, 0x9B, 0x9B, 0x9B},
};

TEST(Collation, CaseMappingFollowsTheCharacterSet) {
  for (const auto& c : kCaseMaps) {
    SCOPED_TRACE(c.c);
    storage_reset_for_tests();
    (void)collation_install(false, c.code, nullptr, 0);
    EXPECT_EQ(collate_ops().to_upper(c.c), c.upper);
    EXPECT_EQ(collate_ops().to_lower(c.c), c.lower);
  }
}

TEST(Collation, TheTableDrivenOperationsAgreeWithEachOther) {
  storage_reset_for_tests();
  (void)collation_install(false, 1, nullptr, 0);
  const CollateOps& ops = collate_ops();
  EXPECT_EQ(ops.compare_nocase("\x8E" "PFEL", "\x84" "pfel"), 0);
  EXPECT_NE(ops.compare("\x8E" "PFEL", "\x84" "pfel"), 0);
  EXPECT_EQ(ops.compare_prefix("apple", "applf", 4), 0);
  EXPECT_LT(ops.compare_prefix("apple", "applf", 5), 0);
  EXPECT_EQ(ops.compare_bytes("ab\0\0", "ab\0\0", 4), 0);
  // The given length counts and zeros do not end the compare, so the third byte decides: 0 against
  // 'c'.
  EXPECT_LT(ops.compare_bytes("ab\0\0", "abc\0", 4), 0);
  EXPECT_EQ(ops.compare_prefix_nocase("APPLE", "applf", 4), 0);
  EXPECT_EQ(ops.compare("Strasse", "Stra\xE1" "e"), 0);
  // 0xE1 expands, so the left side reads as "Strasse", a proper prefix of the right side, and a
  // prefix is less.
  EXPECT_LT(ops.compare("Stra\xE1" "e", "Strasset"), 0);
}

TEST(Collation, BuiltSetsRoundTripThroughTheEntryLayout) {
  for (size_t i = 0; i < kCollationSetCount; ++i) {
    SCOPED_TRACE(i);
    uint8_t bytes[kCollationSetSize], again[kCollationSetSize];
    // The cast relies on the order values running from 0 without gaps, in the sequence of the sets
    // in the entry.
    collation_build_set(static_cast<SortOrder>(i), bytes);
    CollationSet set;
    ASSERT_TRUE(collation_decode_set(bytes, sizeof bytes, &set).ok());
    collation_encode_set(set, again);
    EXPECT_EQ(std::memcmp(bytes, again, kCollationSetSize), 0);
    // The last 256 of a set's 1536 bytes stay zero.
    EXPECT_TRUE(std::all_of(bytes + 1280, bytes + 1536, [](uint8_t b) { return b == 0; }));
    // Every weight is used once: the order is total.
    std::vector<int> seen(256, 0);
    for (int c = 0; c < 256; ++c) ++seen[set.weight[c]];
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
  }
}

struct BadSetCase { const char* name; size_t size; int poke_at; uint8_t value; const char* what; };
// Offset 131 is the second byte of the two-byte expansion of 'A' (65). The test also clears the
// byte before it, leaving a NUL followed by 0x73, which the decoder must refuse. A poke_at of -1
// leaves the bytes alone, so only the size is wrong.
const BadSetCase kBadSets[] = {
  {"short",               1535, -1, 0, "collation set shorter than 1536 bytes"},
  {"expansion into NUL",  1536, 2 * 65 + 1, 0x73, "collation expansion into NUL"},
};

TEST(Collation, DamagedSetsAreRefusedAndTheBuiltInOnesServe) {
  for (const auto& c : kBadSets) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> entry(kCollationSetSize * kCollationSetCount);
    collation_build_entry(entry.data());
    // Intl is the second set in the entry, so its bytes start at 1536.
    uint8_t* intl = entry.data() + kCollationSetSize;
    if (c.poke_at >= 0) { intl[c.poke_at] = c.value; intl[c.poke_at - 1] = 0; }
    CollationSet set;
    platform::Status s = collation_decode_set(intl, c.size, &set);
    EXPECT_EQ(s.code, platform::Code::Corrupt);
    EXPECT_STREQ(s.what, c.what);
    storage_reset_for_tests();
    // For the short case the length is 1536 + 1535 = 3071: the first set is complete and intl
    // lacks its last byte.
    EXPECT_FALSE(collation_install(false, 1, entry.data(), c.size == 1535 ? kCollationSetSize + 1535 : entry.size()).ok());
    EXPECT_LT(collate_ops().compare("apple", "Zebra"), 0);  // the built-in intl order
  }
}

TEST(Collation, TheResourceSourceIsTheGeneratorsOutput) {
  // The text is compared character for character, so any change to the generated tables has to be
  // followed by a new resource source.
  std::string file = storage_test::slurp(std::string(DUV_SOURCE_DIR) + "/resources/src/collation_tables.txt");
  EXPECT_EQ(file, collation_source_text())
      << "regenerate resources/src/collation_tables.txt from storage::collation_source_text()";
  uint8_t parsed[kCollationSetSize * kCollationSetCount], built[kCollationSetSize * kCollationSetCount];
  ASSERT_TRUE(collation_parse_source(file, parsed).ok());
  collation_build_entry(built);
  EXPECT_EQ(std::memcmp(parsed, built, sizeof built), 0);
}

struct BadSourceCase { const char* name; std::string text; const char* what; };
// Each text breaks a single rule, except that "twice" also leaves its first set short: the
// repeated name is reported, not the missing bytes. 3074 digits make 1537 bytes, one more than a
// set holds. Empty text passes every line check and fails only when the sets are checked for
// completeness.
const BadSourceCase kBadSources[] = {
  {"empty",          "",                        "collation set missing or short"},
  {"bytes first",    "00\n",                    "collation bytes before a set line"},
  {"unknown set",    "set klingon\n",           "unknown collation set name"},
  {"odd digits",     "set intl\n001\n",         "odd number of hex digits"},
  {"not hex",        "set intl\nzz\n",          "not a hex digit"},
  {"twice",          "set intl\n00\nset intl\n", "collation set given twice"},
  {"too long",       "set intl\n" + std::string(3074, '0') + "\n", "collation set longer than 1536 bytes"},
};

TEST(Collation, TheSourceReaderRefusesBadText) {
  uint8_t out[kCollationSetSize * kCollationSetCount];
  for (const auto& c : kBadSources) {
    SCOPED_TRACE(c.name);
    platform::Status s = collation_parse_source(c.text, out);
    EXPECT_EQ(s.code, platform::Code::Corrupt);
    EXPECT_STREQ(s.what, c.what);
  }
}

}  // namespace
