// tests/compiler/statement_test.cpp: the statement compiler's dispatch on
// the first token, the keyword classes, the table-driven argument parser
// and the handlers of the statement table: source to the code it writes
// (markers shown by their opcode alone), the statement markers' fields, and
// the errors with their texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/statement.h"
#include "tests/compiler/statement_support.h"

namespace {

using stmt_test::compile;
using stmt_test::listing;

class Statement : public ::testing::Test {
 protected:
  void SetUp() override { stmt_test::use_built_vocabulary(); }
};

struct CodeCase {
  const char* source;
  const char* want;  // the listing without the end (64h marker, 21h)
};

std::string main_listing(const std::string& source, bool memory = false) {
  const auto r = compile(source, memory);
  if (!r.error.empty()) return r.error;
  if (r.code.size() < 9) return "short code";
  return listing(r.code, 0, r.code.size() - 9);
}

void expect_listings(const std::vector<CodeCase>& cases) {
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(main_listing(c.source), c.want);
  }
}

TEST_F(Statement, FirstTokenChoosesTheStatement) {
  expect_listings({
      // Counted texts hold their NUL.
      {"{Unknown Choice}\n", "1D 18 0F 55 6E 6B 6E 6F 77 6E 20 43 68 6F 69 63 65 00"},
      {"\"abc\"\n", "1D 1B 04 61 62 63 00"},
      {"x = 1\n", "1D 24 03 01 00 24 3B 02 58 00 3A 05"},
      // A word followed by "=" is a variable even when it is a keyword.
      {"print = 1\n", "1D 24 03 01 00 24 3B 06 50 52 49 4E 54 00 3A 05"},
      {"a[2] = 1\n", "1D 24 03 01 00 24 23 02 00 24 5B 02 41 00 3A 09"},
      {"[Total] = 5\n", "1D 03 05 00 01 06 54 6F 74 61 6C 00 27"},
      {"f(1, 2)\n", "1D 03 02 00 03 01 00 1F 02 00 00"},
      {"f()\n", "1D 1F 00 00 00"},
      {"ENTER\n", "1D 19 0D"},
      {"HOME\n", "1D 1A B9 FF"},
      // F1 to F40 have no records and are key statements all the same; HELP
      // is F1's record.
      {"HELP\n", "1D 1A C5 FF"},
      {"F1\n", "1D 1A C5 FF"},
      {"F10\n", "1D 1A BC FF"},
      {"f11\n", "1D 1A AC FF"},
      {"F40\nF2\n", "1D 1A 8F FF 1D 1A C4 FF"},
      {"F41 = 1\n", "1D 24 03 01 00 24 3B 04 46 34 31 00 3A 05"},
      {"F1 = 1\n", "1D 24 03 01 00 24 3B 03 46 31 00 3A 05"},
  });
}

TEST_F(Statement, DispatchErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"x\n", "E74  @1"},
      {"5\n", "E74  @1"},
      {"x 5\n", "E74  @1"},
      {"{Open\n", "E73  @1"},
      {"f(1, 2\n", "E78  @1"},
  };
  for (const auto& [source, want] : cases) {
    SCOPED_TRACE(source);
    EXPECT_EQ(compile(source).error, want);
  }
}

TEST_F(Statement, KeywordClassesAndDescriptors) {
  expect_listings({
      {"CANVAS ON\n", "1D 5E 01"},
      {"CANVAS OFF\n", "1D 5E 00"},
      {"CURSOR BOX\n", "1D 58 03"},
      {"SETUIMODE FULLSCREEN\n", "1D D6 03 BA"},
      // The clear codes: 0 to the end of the view, 1 to the end of the row.
      {"CLEAR EOS\n", "1D 4A 00"},
      {"CLEAR EOL\n", "1D 4A 01"},
      // An optional choice without its word: 255, and the token stays.
      {"CLEAR\nx = 1\n", "1D 4A FF 1D 24 03 01 00 24 3B 02 58 00 3A 05"},
      {"BEEP\n", "1D 45"},
      {"SOUND 440 100\n", "1D 03 64 00 03 B8 01 EE"},
      {"? 1, 2\n", "1D 03 02 00 03 01 00 3C 02"},
      {"?? \"a\"\n", "1D 01 02 61 00 3D 01"},
      {"@ 1, 2\n", "1D 03 02 00 03 01 00 3E"},
      {"ARRAY a[10]\n", "1D 03 0A 00 08 02 41 00 44"},
      {"DYNARRAY d[]\n", "1D 08 02 44 00 5D"},
      {"WRITELIB \"lib\" p1, p2\n", "1D 08 03 50 32 00 08 03 50 31 00 01 04 6C 69 62 00 22 00 02"},
      {"CREATELIB \"lib\"\n", "1D 01 04 6C 69 62 00 22 01 00"},
      {"CREATELIB \"lib\" SIZE 300\n", "1D 03 2C 01 01 04 6C 69 62 00 22 01 01"},
      {"INFOLIB \"lib\"\n", "1D 01 04 6C 69 62 00 22 02 00"},
  });
}

TEST_F(Statement, KeywordClassErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"CANVAS\n", "E75 OFF, ON @1"},
      {"CANVAS MAYBE\n", "E75 OFF, ON @1"},
      {"SOUND 440\n", "E60  @1"},
      {"SOUND 440 IF\n", "E60 IF @1"},
      {"ARRAY a 10]\n", "E58 [ @1"},
      {"SLEEP\n", "E60  @1"},
  };
  for (const auto& [source, want] : cases) {
    SCOPED_TRACE(source);
    EXPECT_EQ(compile(source).error, want);
  }
}

// A marker: opcode, the first token's position (3 bytes), the statement's
// length (low byte of the next statement's request offset less the
// position's), the line (3 bytes).
TEST_F(Statement, MarkersHoldPositionLengthAndLine) {
  const auto r = compile("x = 1\n\n  y = 22\nz = 3\n");
  ASSERT_EQ(r.error, "");
  const auto& c = r.code;
  std::vector<std::vector<int>> markers;
  for (size_t at = 0; at < c.size(); at += 1 + stmt_test::operand_bytes(c, at))
    if (stmt_test::is_marker(c[at]))
      markers.push_back({c[at], c[at + 1] | c[at + 2] << 8 | c[at + 3] << 16, c[at + 4], stmt_test::marker_line(c, at)});
  const std::vector<std::vector<int>> want = {
      {0x1D, 0, 5, 1},   // "x = 1": the next token is asked for at offset 5
      {0x1D, 9, 6, 3},   // the blank line counts one; "  y = 22" starts at 7 + 2
      {0x1D, 16, 5, 4},
      {0x64, 20, 0, 4},  // the end: the last token's place
  };
  EXPECT_EQ(markers, want);
}

TEST_F(Statement, AModeFirstLineWritesItsNumberFirst) {
  expect_listings({
      {";MODE 3\nx = 1\n", "9B 03 1D 24 03 01 00 24 3B 02 58 00 3A 05"},
      {";mode   12 and a comment\n\nBEEP\n", "9B 0C 1D 45"},
      {"; MODE 3\nBEEP\n", "1D 45"},
      {";MODE\nBEEP\n", "1D 45"},
      {"BEEP\n;MODE 3\n", "1D 45"},
  });
  // The mode line counts: the statement after it is on line 2.
  const auto r = compile(";MODE 3\nx = 1\n");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(stmt_test::marker_line(r.code, 2), 2);
}

TEST_F(Statement, EventKindsByName) {
  const auto& t = compiler::compiler_state().vocabulary.keywords;
  const std::pair<const char*, int> cases[] = {
      {"MOUSE", 0}, {"key", 1}, {"Message", 2}, {"IDLE", 3}, {"TRIGGER", -1}, {"", -1}, {"KEYS", -1}};
  for (const auto& [name, want] : cases) EXPECT_EQ(compiler::event_kind_from_name(t, name), want) << name;
}

TEST_F(Statement, CallsListEachNameOnceWithItsFirstLine) {
  const auto r = compile("f(1)\ng()\nf(2)\n");
  ASSERT_EQ(r.error, "");
  const auto& e = compiler::compiler_state().compile.emit;
  EXPECT_EQ(e.called, (std::vector<std::string>{"F", "G"}));
  EXPECT_EQ(e.called_line, (std::vector<int>{0, 1}));
}

std::vector<std::string> g_shown;

TEST_F(Statement, ExecuteTextsCallByProcedureNumber) {
  compiler::compiler_state().procedure_number = [](std::string_view name) { return name == "KNOWN" ? 7 : -1; };
  compiler::compiler_state().show_msg = [](int n, std::initializer_list<std::string_view> texts) {
    g_shown.push_back(std::to_string(n) + " " + std::string(texts.size() ? *texts.begin() : ""));
    return 0;
  };
  g_shown.clear();
  EXPECT_EQ(main_listing("known()", true), "1D 1F 00 07 00");
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(compile("unknown()", true).error, "E200 UNKNOWN @1");
  EXPECT_EQ(g_shown, std::vector<std::string>{"199 UNKNOWN"});
  compiler::compiler_state().procedure_number = nullptr;
}

}  // namespace

namespace {

// A vocabulary of one record per form the argument parser knows.
compiler::Vocabulary fixture_vocabulary() {
  static const compiler::KeywordSource kRecords[] = {
      {"NOOP", 6, 0, 59},                     // entry 61 + 6: a do-nothing extension
      {"NOOPTO", 3, 0, 60},                   // entry 61 + 3 through the second sub-dispatch
      {"KEYONE", 0x19, 20, 13},               // a one-byte key
      {"KEYTWO", 0x1A, 40, uint16_t(-71)},    // a two-byte key
      {"OPTIONAL", 0x3D, 0x41, 0},            // one optional operand without a word
      {"INTRODUCED", 0x3D, 0x42, 2},          // a required operand after TO, an optional one after FROM
      {"LISTED", 0x3C, 0x41, 6},              // a list of type 2
      {"PAIR", 0x3E, 0x31, 8},                // a list of type 4, the opcode alone
  };
  std::vector<uint8_t> args;
  for (uint16_t d : {0xFB11, 119 << 8 | 0x01, 43 << 8 | 0x11, 0xFB21, 0xFB41})
    args.insert(args.end(), {uint8_t(d), uint8_t(d >> 8)});
  std::vector<std::string_view> reserved(241, "");
  reserved[43] = "FROM";
  reserved[119] = "TO";
  compiler::Vocabulary v;
  EXPECT_TRUE(compiler::keyword_table_from_list(kRecords, reserved, args, &v.keywords).ok());
  v.menu_choices = {"Ask", "Cancel", "Report"};
  return v;
}

class StatementForms : public ::testing::Test {
 protected:
  void SetUp() override {
    compiler::compiler_reset_for_tests();
    compiler::compiler_use_vocabulary(fixture_vocabulary());
  }
};

TEST_F(StatementForms, EachRecordFormWritesItsBytes) {
  expect_listings({
      {"NOOP\n", "1D FF 03 03"},
      {"NOOPTO TO v\n", "1D 08 02 56 00 FF 03 00"},
      {"KEYONE\n", "1D 19 0D"},
      {"KEYTWO\n", "1D 1A B9 FF"},
      {"OPTIONAL 5\n", "1D 03 05 00 3D 01"},
      // Without its word an optional operand counts only on the keyword's line.
      {"OPTIONAL\nx = 1\n", "1D 3D 00 1D 24 03 01 00 24 3B 02 58 00 3A 05"},
      {"INTRODUCED TO 1\n", "1D 03 01 00 3D 00"},
      {"INTRODUCED TO 1 FROM 2\n", "1D 03 02 00 03 01 00 3D 01"},
      // A list of type 2 ends at a keyword and gives its count.
      {"LISTED 1, 2 KEYONE\n", "1D 03 02 00 03 01 00 3C 02 1D 19 0D"},
      {"PAIR 1, 2\n", "1D 03 02 00 03 01 00 3E"},
      {"{report}\n", "1D 17 02 00"},
      {"{Ask}\n", "1D 17 00 00"},
  });
}

TEST_F(StatementForms, ArgumentErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"INTRODUCED 1\n", "E58 TO @1"},
      {"INTRODUCED TO\n", "E60  @1"},
      {"INTRODUCED TO KEYONE\n", "E60 KEYONE @1"},
      {"INTRODUCED TO 1 FROM\n", "E60  @1"},
      {"LISTED KEYONE\n", "E60 KEYONE @1"},
      {"LISTED 1 2\n", "E59  @1"},
  };
  for (const auto& [source, want] : cases) {
    SCOPED_TRACE(source);
    EXPECT_EQ(compile(source).error, want);
  }
}

}  // namespace
