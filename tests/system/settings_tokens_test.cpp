// tests/system/settings_tokens_test.cpp: the settings file's tokenisers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/cnf.h"
#include "system/settings.h"
#include "system/settings_tokens.h"
#include "system/system_state.h"
#include "tests/system/system_fixture.h"

namespace {

// Feeds small texts to the settings file's tokenisers and checks what they return and where they
// stop. The line reader hands out one line at a time, and the token functions then each take a
// piece from a cursor over such a line. Because the next token starts where the last one ended,
// the cursor position is checked beside the value wherever it matters. The closing tests turn sort
// and network names into codes and store them in the parameter block, which needs the messages
// loaded by their fixture.
std::vector<std::string> all_lines(std::string_view text, int* line_number = nullptr) {
  sys::SettingsLineReader r{text};
  std::vector<std::string> out;
  std::string_view line;
  while (sys::settings_read_line(r, &line)) out.emplace_back(line);
  if (line_number) *line_number = r.line_number;
  return out;
}

struct LinesCase {
  const char* name;
  std::string text;
  std::vector<std::string> want;
};
// A line holds at most 200 characters: "A=" and 198 of the 250 letters are kept, and the other 52
// are thrown away rather than returned as a line of their own.
const LinesCase kLines[] = {
    {"empty file", "", {}},
    {"comments and empty lines skipped", "; a\n\n  ;b\n\t\nA=1\n", {"A=1"}},
    {"leading blanks and tabs dropped", " \t A=1\n", {"A=1"}},
    {"CR before LF dropped", "A=1\r\nB=2\r\n", {"A=1", "B=2"}},
    {"last line without newline", "A=1\nB=2", {"A=1", "B=2"}},
    {"trailing blanks kept", "A=1  \n", {"A=1  "}},
    {"a lone CR line is empty", "\r\nA=1\n", {"A=1"}},
    {"overlong line cut, rest not a line", "A=" + std::string(250, 'x') + "\nB=2\n",
     {"A=" + std::string(198, 'x'), "B=2"}},
};

TEST(SettingsReadLine, SkipsCommentsAndCuts) {
  for (const auto& c : kLines) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(all_lines(c.text), c.want);
  }
}

TEST(SettingsReadLine, CountsEveryLineRead) {
  int n = 0;
  all_lines("; c\n\nA=1\nB=2\n", &n);
  // Two lines come back but four are counted, because the comment and the empty line also move the
  // number on.
  EXPECT_EQ(n, 4);
}

struct KeywordCase {
  const char* line;
  // The range limits which keywords may match: SYSTEM is found from 3 to 6 but not from 0 to 3.
  int first, end;
  int want;
  size_t pos_after;
};
// The cursor moves past the letters even when no keyword matches, so a caller that wants to try
// another range must start from the old position. It stops before blanks and the equals sign, as
// in "nettype =6", where it rests at 7.
constexpr KeywordCase kKeywords[] = {
    {"SORT=US", 0, 3, sys::kKeywordSort, 4},
    {"nettype =6", 0, 3, sys::kKeywordNetType, 7},
    {"country=1", 0, 3, sys::kKeywordCountry, 7},
    {"SYSTEM=x", 0, 3, -1, 6},
    {"SYSTEM=x", 3, 6, sys::kKeywordSystem, 6},
    {"UserName=x", 3, 6, sys::kKeywordUserName, 8},
    {"SORT=US", 3, 6, -1, 4},
    {"SORTS=US", 0, 3, -1, 5},
    {"SO RT=US", 0, 3, -1, 2},
    {"2SORT", 0, 6, -1, 0},
};

TEST(SettingsKeywordIndex, FindsKeywordsInTheRangeOnly) {
  for (const auto& c : kKeywords) {
    SCOPED_TRACE(c.line);
    sys::SettingsCursor cur{c.line};
    EXPECT_EQ(sys::settings_keyword_index(cur, c.first, c.end), c.want);
    EXPECT_EQ(cur.pos, c.pos_after);
  }
}

// The name is put in upper case and cut at 20 letters. The cursor then stands on the 21st letter,
// not on the equals sign.
TEST(SettingsNameToken, StopsAtTwentyLetters) {
  std::string line = std::string(25, 'a') + "=1";
  sys::SettingsCursor cur{line};
  EXPECT_EQ(sys::settings_name_token(cur), std::string(20, 'A'));
  EXPECT_EQ(cur.pos, 20u);
}

struct NumberCase {
  const char* text;
  int64_t want;
  size_t pos_after;
};
// With no digit the answer is -1 and the cursor stays put. Leading zeros count towards the 20
// digits read. 5000000K is 5120000000, past a 32-bit word, so it saturates, yet all 8 characters
// are still consumed.
constexpr NumberCase kNumberTokens[] = {
    {"42", 42, 2},
    {"42 rest", 42, 2},
    {"8K", 8192, 2},
    {"3M", 3145728, 2},
    {"3m", 3, 1},  // the suffix is upper case only here
    {"x", -1, 0},
    {"", -1, 0},
    {"00000000000000000007", 7, 20},
    {"000000000000000000071", 7, 20},  // a 21st digit is not read
    {"99999999999", 4294967295, 11},
    {"5000000K", 4294967295, 8},
};

TEST(SettingsNumberToken, DigitsSuffixAndSaturation) {
  for (const auto& c : kNumberTokens) {
    SCOPED_TRACE(c.text);
    sys::SettingsCursor cur{c.text};
    EXPECT_EQ(sys::settings_number_token(cur), c.want);
    EXPECT_EQ(cur.pos, c.pos_after);
  }
}

struct TextCase {
  const char* name;
  std::string line;
  bool ok;
  std::string want;
};
// The limit of 100 applies to the finished text, not to its source: 200 backslashes shrink to 100
// and pass.
const TextCase kTextTokens[] = {
    {"plain", "abc def", true, "abc"},
    {"quoted keeps blanks", "\"a b\" c", true, "a b"},
    {"unclosed quote runs to the end", "\"a b", true, "a b"},
    {"doubled backslash", "C:\\\\DIR\\\\", true, "C:\\DIR\\"},
    {"single backslash kept", "C:\\DIR", true, "C:\\DIR"},
    {"tab ends it", "ab\tcd", true, "ab"},
    {"empty", "", true, ""},
    {"100 characters", std::string(100, 'k'), true, std::string(100, 'k')},
    {"101 characters refused", std::string(101, 'k'), false, ""},
    {"100 after unescaping", std::string(200, '\\'), true, std::string(100, '\\')},
};

TEST(SettingsTextToken, QuotesBackslashesAndLimit) {
  for (const auto& c : kTextTokens) {
    SCOPED_TRACE(c.name);
    sys::SettingsCursor cur{c.line};
    // Starts non-empty to show that the output is overwritten, both by an empty value and by a
    // refusal.
    std::string out = "junk";
    EXPECT_EQ(sys::settings_text_token(cur, &out), c.ok);
    EXPECT_EQ(out, c.want);
  }
}

class SettingsNames : public test_support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    // One nameless item is enough here, as these tests use codes and messages and look up no item
    // by name.
    test_support::load_items({{"", 0, 0}});
    test_support::load_messages({{664, 2, 0, "sort? #?$"}, {665, 2, 0, "net?"}});
  }
};

TEST_F(SettingsNames, SortNamesIgnoringCase) {
  struct Case { const char* name; int code; };
  for (Case c : {Case{"US", 0}, Case{"england", 1}, Case{"Europe", 2}, Case{"SWEDEN", 3}, Case{"finland", 3},
                 Case{"Denmark", 4}, Case{"NORWAY", 4}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::settings_sort_code(c.name), c.code);
  }
  // Checked before the bad names, as the count keeps adding up: the valid names open no box, and
  // the four bad ones bring it to 4.
  EXPECT_EQ(sys::system_state().box.boxes_opened, 0);
  // The whole name must match, so a shortened name, a longer one and a trailing blank are all
  // refused.
  for (const char* bad : {"", "USA", "SWEDE", "NORWAY "}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(sys::settings_sort_code(bad), -1);
  }
  EXPECT_EQ(sys::system_state().box.boxes_opened, 4);
}

TEST_F(SettingsNames, NetworkNamesIgnoringCase) {
  // Goes from code to name and back, which also shows that no two of the nine codes share a name.
  for (int t = 0; t <= 8; ++t) {
    std::string name = sys::settings_net_type_name(t);
    // The cast matters because std::tolower is undefined for a negative char.
    for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    SCOPED_TRACE(name);
    EXPECT_EQ(sys::settings_net_type(name), t);
  }
  EXPECT_STREQ(sys::settings_net_type_name(9), "");
  EXPECT_EQ(sys::settings_net_type("TOKENRING"), -1);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "net?");
}

TEST_F(SettingsNames, StoreKeywordNumberWritesOnlySortAndNetType) {
  // Runs first, while the block is still all zeros, so that the scan of its 60 words can prove
  // that COUNTRY writes nothing.
  sys::store_keyword_number(sys::kKeywordCountry, 46);
  for (unsigned off = 0; off < 240; off += 4) EXPECT_EQ(sys::param_word(off), 0u) << off;
  sys::store_keyword_number(sys::kKeywordSort, 4);
  // A failed lookup's -1 is stored as it is and reads back as all ones.
  sys::store_keyword_number(sys::kKeywordNetType, -1);
  EXPECT_EQ(sys::param_word(sys::kParamSortCode), 4u);
  EXPECT_EQ(sys::param_word(sys::kParamNetType), 0xFFFFFFFFu);
}

}  // namespace
