// tests/compiler/keywords_test.cpp: the keyword table of resource entry 3,
// keyword lookup, reserved words and key names.
#include "compiler/keywords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using compiler::KeywordTable;

// A fixture vocabulary: statements, key records of both widths, and a key
// record named like a function key past F40.
KeywordTable fixture() {
  // Written out of alphabetical order: decoding refuses unsorted names, so the table built from
  // this list must have sorted them before it is encoded. Key values above 7FFFh stand for
  // negative codes: FFB9h is -71 and FFB0h is -80.
  const compiler::KeywordSource records[] = {
      {"WHILE", 0x30, 3, 12},    {"ENTER", 0x1A, 20, 13},   {"ESC", 0x1A, 20, 27},
      {"HOME", 0x1A, 40, 0xFFB9}, {"F41", 0x1A, 40, 0xFF00}, {"CLEAR", 0x40, 48, 0},
      {"F0", 0x1A, 20, 7},        {"DOWN", 0x1A, 40, 0xFFB0}, {"ECHO", 0x41, 96, 4},
  };
  const std::string_view reserved[] = {"ON", "OFF", "NORMAL", "FAST"};
  KeywordTable t;
  EXPECT_TRUE(compiler::keyword_table_from_list(records, reserved, {0x01, 0xFB, 0, 1, 254}, &t).ok());
  return t;
}

// Entry 3 bytes for a table, as the resource builder lays them out.
std::vector<uint8_t> encode(const KeywordTable& t) {
  std::vector<uint8_t> out;
  // Words are written low byte first, so 501 becomes F5 01, the bytes the damaged-entry test uses.
  auto u16 = [&](size_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  u16(t.records.size());
  std::string pool;
  for (const auto& r : t.records) {
    // The offset is taken before the name is appended, so it marks the name's first byte. With
    // CLEAR first at 0, its five letters and NUL put DOWN at 6.
    u16(pool.size());
    out.insert(out.end(), {r.opcode, r.klass});
    u16(r.value);
    pool += r.name + '\0';
  }
  u16(pool.size());
  out.insert(out.end(), pool.begin(), pool.end());
  u16(t.first_letter);
  u16(t.last_letter);
  for (uint16_t f : t.first_record) u16(f);
  // The count of reserved words takes one byte, unlike the other counts here, which take two.
  out.push_back(uint8_t(t.reserved.size()));
  std::string words;
  for (const auto& w : t.reserved) {
    u16(words.size());
    words += w + '\0';
  }
  u16(words.size());
  out.insert(out.end(), words.begin(), words.end());
  u16(t.arguments.size());
  out.insert(out.end(), t.arguments.begin(), t.arguments.end());
  return out;
}

TEST(Keywords, LookupFindsEveryRecordAndNothingElse) {
  const KeywordTable t = fixture();
  for (size_t i = 0; i < t.records.size(); ++i) EXPECT_EQ(compiler::keyword_lookup(t, t.records[i].name), int(i));
  // Near misses: a prefix and an extension of WHILE, letters before the first and after the last
  // name, lower case, which lookup does not fold, and "E", a letter that has records but no name
  // of its own.
  for (const char* w : {"", "WHIL", "WHILES", "A", "Z", "while", "E"})
    EXPECT_EQ(compiler::keyword_lookup(t, w), compiler::kNoKeyword) << w;
}

TEST(Keywords, ReservedWordsByNumber) {
  const KeywordTable t = fixture();
  EXPECT_EQ(compiler::reserved_word_name(t, 0), "ON");
  EXPECT_EQ(compiler::reserved_word_name(t, 3), "FAST");
  EXPECT_EQ(compiler::reserved_word_name(t, 4), "");
  EXPECT_EQ(compiler::reserved_word_name(t, -1), "");
}

TEST(Keywords, KeyNamesBothWays) {
  const KeywordTable t = fixture();
  const struct {
    const char* name;
    // F1 to F10 follow -58 - n and F11 to F40 follow -73 - n, so F10 is -68 and F11 is -84. F0 and
    // F41 fall outside that rule and take their values from the fixture's records: 7, and FF00h
    // read as -256. WHILE gives 0 because its record is not a key.
    int code;
  } cases[] = {{"F1", -59}, {"f10", -68}, {"F11", -84}, {"F40", -113}, {"F41", -256}, {"F0", 7},
               {"ENTER", 13}, {"HOME", -71}, {"DOWN", -80}, {"WHILE", 0}, {"NOTHING", 0}, {"F", 0}, {"F100", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compiler::key_code_from_name(t, c.name), c.code);
  }
  // The way back knows just the names held in records: -59 is empty because the fixture has no F1
  // record. -256 is empty too, although F41 carries that value.
  const struct {
    int code;
    const char* name;
  } back[] = {{13, "ENTER"}, {27, "ESC"}, {7, "F0"}, {-71, "HOME"}, {-80, "DOWN"},
              {-59, ""},     {1, ""},     {0, ""},    {32, ""},      {-255, ""}, {-256, ""}};
  for (const auto& c : back) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(compiler::key_name_from_code(t, c.code), c.name);
  }
  EXPECT_EQ(t.key_names.size(), compiler::kKeyNameEntries);
}

TEST(Keywords, DecodeReadsWhatTheBuilderWrites) {
  const KeywordTable t = fixture();
  KeywordTable back;
  ASSERT_TRUE(compiler::keyword_table_decode(encode(t), &back).ok());
  ASSERT_EQ(back.records.size(), t.records.size());
  for (size_t i = 0; i < t.records.size(); ++i) {
    EXPECT_EQ(back.records[i].name, t.records[i].name);
    EXPECT_EQ(back.records[i].klass, t.records[i].klass);
    EXPECT_EQ(back.records[i].value, t.records[i].value);
  }
  EXPECT_EQ(back.reserved, t.reserved);
  EXPECT_EQ(back.arguments, t.arguments);
  EXPECT_EQ(compiler::key_code_from_name(back, "HOME"), -71);
}

TEST(Keywords, DecodeRefusesDamagedEntries) {
  const std::vector<uint8_t> good = encode(fixture());
  auto with = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> b = good;
    b[at] = v;
    return b;
  };
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  // Start of the name pool: the count word, nine records of six bytes and the pool's size word, 2
  // + 54 + 2 = 58. The 9 must follow the number of fixture records. Putting 'Z' there turns CLEAR
  // into ZLEAR, which sorts after DOWN.
  const size_t pool_at = 2 + 6 * 9 + 2;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    // Byte 3 is the high half of the first record's name offset, so F0h moves it to F000h, far
    // beyond the pool. The 501 case is two bytes long and must still report the record limit, so
    // the count is checked before the sizes are added up.
    const char* what;
  } cases[] = {
      {"empty", {}, "keyword table: parts do not add up to its size"},
      {"a byte short", std::vector<uint8_t>(good.begin(), good.end() - 1),
       "keyword table: parts do not add up to its size"},
      {"a byte too many", longer, "keyword table: parts do not add up to its size"},
      {"501 records", {0xF5, 0x01}, "keyword table: more than 500 records"},
      {"name offset outside", with(3, 0xF0), "keyword table: a name outside its pool"},
      {"names out of order", with(pool_at, 'Z'), "keyword table: names not sorted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeywordTable t;
    const platform::Status s = compiler::keyword_table_decode(c.bytes, &t);
    EXPECT_EQ(s.code, platform::Code::Corrupt);
    EXPECT_STREQ(s.what, c.what);
  }
}

}  // namespace
