// tests/compiler/builtin_names_test.cpp: reading resource entry 2, finding
// names in it, and the fixed built-in opcode map.
#include "compiler/builtin_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using compiler::BuiltinNames;

// Entry 2 bytes for a table, as the resource builder lays them out.
std::vector<uint8_t> encode(const BuiltinNames& t) {
  // The count is a single byte, followed by four bytes for each record: the name's offset in the
  // pool, low byte first, a zero and the built-in's number.
  std::vector<uint8_t> out{uint8_t(t.records.size())};
  std::string pool;
  for (const auto& r : t.records) {
    // The offset is taken before the name is appended, so it points at the name's first byte. With
    // their closing NULs, ABS starts at 0, SQRT at 4 and SUBSTR at 9.
    out.insert(out.end(), {uint8_t(pool.size()), uint8_t(pool.size() >> 8), 0, r.number});
    pool += r.name;
    pool += '\0';
  }
  out.insert(out.end(), {uint8_t(pool.size()), uint8_t(pool.size() >> 8)});
  out.insert(out.end(), pool.begin(), pool.end());
  out.insert(out.end(), {0, 0, 0, 0, t.first_letter, t.last_letter});
  out.insert(out.end(), t.first_record.begin(), t.first_record.end());
  return out;
}

// The list is given unsorted and with one name in lower case, so the builder has to do both the
// sorting and the upper-casing. EXPECT is used because ASSERT cannot stand in a function that
// returns a value.
BuiltinNames sample() {
  const std::pair<std::string_view, int> names[] = {
      {"upper", 23}, {"SUM", 0}, {"SUBSTR", 12}, {"ABS", 1}, {"SQRT", 2}, {"USERNAME", 178}};
  BuiltinNames t;
  EXPECT_TRUE(compiler::builtin_names_from_list(names, &t).ok());
  return t;
}

TEST(BuiltinNames, ListIsSortedAndIndexedByFirstLetter) {
  const BuiltinNames t = sample();
  std::vector<std::string> names;
  for (const auto& r : t.records) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"ABS", "SQRT", "SUBSTR", "SUM", "UPPER", "USERNAME"}));
  EXPECT_EQ(t.first_letter, 'A');
  EXPECT_EQ(t.last_letter, 'U');
  // One entry for each letter from A to U, 21 in all. An entry holds the first record with that
  // letter, or 255 when no name starts with it.
  ASSERT_EQ(t.first_record.size(), size_t('U' - 'A' + 1));
  EXPECT_EQ(t.first_record['A' - 'A'], 0);
  EXPECT_EQ(t.first_record['B' - 'A'], 255);
  EXPECT_EQ(t.first_record['S' - 'A'], 1);
  // ABS is record 0 and the three S names are records 1 to 3, so U begins at 4.
  EXPECT_EQ(t.first_record['U' - 'A'], 4);
}

TEST(BuiltinNames, FindWalksFromTheLetterIndex) {
  const BuiltinNames t = sample();
  const struct {
    const char* word;
    int want;
  } cases[] = {{"ABS", 0}, {"SQRT", 1}, {"SUBSTR", 2}, {"SUM", 3}, {"UPPER", 4}, {"USERNAME", 5},
               {"SUB", -1}, {"SUMS", -1}, {"B", -1}, {"", -1}, {"@", -1}, {"Z", -1}, {"abs", -1}};
  // SUB and SUMS show that neither a prefix nor a longer word matches. B lies inside the index but
  // has no names, @ and Z lie outside it, and "abs" shows that the caller must upper-case the word
  // first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(compiler::builtin_names_find(t, c.word), c.want);
  }
  // A table without records has no index to start from and must still answer -1.
  EXPECT_EQ(compiler::builtin_names_find(BuiltinNames{}, "ABS"), -1);
}

TEST(BuiltinNames, DecodeReadsWhatTheBuilderWrites) {
  const BuiltinNames t = sample();
  BuiltinNames back;
  ASSERT_TRUE(compiler::builtin_names_decode(encode(t), &back).ok());
  ASSERT_EQ(back.records.size(), t.records.size());
  for (size_t i = 0; i < t.records.size(); ++i) {
    EXPECT_EQ(back.records[i].name, t.records[i].name);
    EXPECT_EQ(back.records[i].number, t.records[i].number);
  }
  EXPECT_EQ(back.first_record, t.first_record);
  // Looks a name up in the decoded table, which needs the letter index and the records to agree.
  EXPECT_EQ(compiler::builtin_names_find(back, "SUM"), 3);
}

TEST(BuiltinNames, DecodeRefusesDamagedEntries) {
  const std::vector<uint8_t> good = encode(sample());
  // The count, six records of four bytes and the two-byte pool size come to 27, which is the
  // offset of the A of ABS.
  const size_t pool_at = 1 + 4 * 6 + 2;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* what;
  };
  // Damages a fresh copy, so each case has one wrong byte. Offset 1 is the first record's name
  // offset (the pool has 35 bytes, so 250 is outside), offset 4 is its number, and the last byte
  // is the index entry for U, where 9 is past the six records.
  auto with = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> b = good;
    b[at] = v;
    return b;
  };
  std::vector<uint8_t> extra = good;
  extra.push_back(0);
  const Case cases[] = {
      {"empty", {}, "built-in table: no count"},
      {"count past the end", with(0, 200), "built-in table: records past the end"},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1),
       "built-in table: letter index past the end"},
      {"a byte too many", extra, "built-in table: parts do not add up to its size"},
      {"offset outside the pool", with(1, 250), "built-in table: name offset outside the pool"},
      {"number 179", with(4, 179), "built-in table: built-in number out of range"},
      {"names out of order", with(pool_at, 'Z'), "built-in table: names not sorted"},
      {"empty name", with(pool_at, 0), "built-in table: empty name"},
      {"letter index names no record", with(good.size() - 1, 9), "built-in table: letter index names no record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltinNames t;
    const platform::Status s = compiler::builtin_names_decode(c.bytes, &t);
    EXPECT_EQ(s.code, platform::Code::Corrupt);
    EXPECT_STREQ(s.what, c.what);
  }
}

TEST(BuiltinNames, ListRefusesBadNames) {
  // The two spellings are equal once upper-cased, so they count as one name given twice.
  const std::pair<std::string_view, int> twice[] = {{"ABS", 1}, {"abs", 2}};
  const std::pair<std::string_view, int> empty[] = {{"", 1}};
  const std::pair<std::string_view, int> number[] = {{"X", 179}};
  BuiltinNames t;
  EXPECT_STREQ(compiler::builtin_names_from_list(twice, &t).what, "built-in name given twice");
  EXPECT_STREQ(compiler::builtin_names_from_list(empty, &t).what, "built-in name is empty");
  EXPECT_STREQ(compiler::builtin_names_from_list(number, &t).what, "built-in number out of range");
}

// The map is no plain addition: number 12 gives 4Dh and number 27 gives 4Ch. Numbers outside 0 to
// 178 give 0.
TEST(BuiltinNames, OpcodeMapByNumber) {
  const struct {
    int number;
    uint8_t opcode;
  } cases[] = {{0, 0x40}, {11, 0x4B}, {12, 0x4D}, {23, 0xEC}, {27, 0x4C}, {138, 0xCB},
               {139, 0x99}, {140, 0xCB}, {177, 0xD3}, {178, 0xEA}, {-1, 0}, {179, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(compiler::builtin_opcode(c.number), c.opcode);
  }
  // Every opcode lies in the built-in token range and only CBh repeats.
  std::vector<int> seen(256, 0);
  for (int n = 0; n < compiler::kBuiltinCount; ++n) {
    const uint8_t op = compiler::builtin_opcode(n);
    EXPECT_GE(op, 0x40);
    EXPECT_LE(op, 0xF1);
    ++seen[op];
  }
  // CBh must be seen exactly twice, for numbers 138 and 140. For another opcode the wanted value
  // is 1 if it was seen at all, so the check fails when it was seen more than once.
  for (int op = 0; op < 256; ++op) EXPECT_EQ(seen[op], op == 0xCB ? 2 : seen[op] ? 1 : 0) << op;
}

}  // namespace
