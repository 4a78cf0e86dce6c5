// tests/storage/value_match_test.cpp: the wildcard matcher: tables of edge
// cases, quoting, "@" in the text, MATCH captures, long backtracking inputs,
// and a random comparison against a plain exhaustive matcher.
#include "storage/value_match.h"

#include <gtest/gtest.h>

#include "tests/support/random_seed.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "storage/collation.h"
#include "storage/storage_state.h"

namespace {

using namespace storage;

// Used by the plain and the quoted table alike. Rows of the plain table must stay free of quote
// characters, because its test expects the same answer from match_pattern and match_text.
struct MatchCase { const char* pattern; const char* text; bool want; };

// Dot pairs are taken from the left. "a...b" is therefore a run followed by a literal dot: it
// matches "a.b" with an empty run and rejects "ab". "a....b" is two pairs, which may both match
// nothing. An "@" in the text stands for whatever single character the pattern has there, as in
// "abc" against "a@c".
const MatchCase kPlainMatches[] = {
  {"..", "", true},        {"..", "anything", true}, {"a..c", "ABC", true},   {"a..c", "AC", true},
  {"a..c", "AXYZC", true}, {"a..c", "AXYZ", false},  {"a..c", "XAC", false},  {"@@", "ab", true},
  {"@@", "a", false},      {"@@", "abc", false},     {"a@", "a", false},      {"a@", "ab", true},
  {"", "", true},          {"", "a", false},         {"a", "", false},        {"abc", "ABC", true},
  {"abc", "abd", false},   {"abc", "a@c", true},     {"abc", "@@@", true},    {"a.b", "a.b", true},
  {"a.b", "axb", false},   {"a...b", "a.b", true},   {"a...b", "ab", false},  {"a....b", "ab", true},
  {"..a", "bba", true},    {"..a", "bab", false},    {"a..", "a", true},      {"a..", "b", false},
  {"..b..", "abc", true},  {"..b..", "acc", false},  {"@..@", "ab", true},    {"@..@", "a", false},
  {"..x@", "axbxc", true}, {"..x@", "axbx", false},  {"a..b..c", "aXbYc", true}, {"a..b..c", "acb", false},
};

TEST(MatchPattern, EdgeCasesTable) {
  for (const auto& c : kPlainMatches) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    EXPECT_EQ(match_pattern(c.pattern, c.text), c.want);
    EXPECT_EQ(match_text(c.pattern, c.text), c.want);  // no quotes: the same answer
  }
}

// Quoting takes the special meaning from "." and "@", but letters still match in either case. A
// quoted dot also doesn't match an "@" in the text, and it doesn't pair with an unquoted dot
// beside it. A quote without a partner is an ordinary character.
const MatchCase kQuotedMatches[] = {
  {"\"..\"", "..", true},       {"\"..\"", "ab", false},       {"\"..\"", "", false},
  {"\"..\"", "@@", false},      {"\"@\"", "@", true},          {"\"@\"", "x", false},
  {"\"A\"b", "ab", true},       {"x\"..\"..", "x..yz", true},  {"x\"..\"..", "xyz", false},
  {"a\"", "a\"", true},         {"\"a\"\"", "a\"", true},      {"\"a", "\"A", true},
  {"\"\"", "", true},           {"\".\".", "..", true},        {"\".\".", "ab", false},
  {"a\"b\"c", "abc", true},     {"..\"@\"", "xy@", true},      {"..\"@\"", "xyz", false},
};

TEST(MatchText, QuotedPartsAreLiteralAndOnlyPairsCount) {
  for (const auto& c : kQuotedMatches) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    EXPECT_EQ(match_text(c.pattern, c.text), c.want);
  }
}

TEST(MatchText, StripQuotesMarksTheQuotedCharacters) {
  struct Case { const char* pattern; const char* out; const char* literal; };
  // The marks line up with the output, one per character kept. In the row with three quotes the
  // first two form a pair around "a"; the third has no partner, so it stays in the output with
  // mark 0, giving marks 100.
  const Case cases[] = {
    {"ab", "ab", "00"}, {"a\"b\"c", "abc", "010"}, {"\"..\"x", "..x", "110"}, {"a\"b", "a\"b", "000"},
    {"\"a\"\"b", "a\"b", "100"}, {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::string p = c.pattern;
    // Stripping can't lengthen the pattern, so its size is enough; the extra element keeps the
    // buffers non-empty for an empty pattern.
    std::vector<char> out(p.size() + 1, 0);
    std::unique_ptr<bool[]> lit(new bool[p.size() + 1]());
    // Starts away from zero so that the empty pattern shows whether the count is really set.
    size_t n = 99;
    strip_pattern_quotes(p, out.data(), lit.get(), &n);
    EXPECT_EQ(std::string(out.data(), n), c.out);
    std::string marks;
    for (size_t i = 0; i < n; ++i) marks += lit[i] ? '1' : '0';
    EXPECT_EQ(marks, c.literal);
  }
}

TEST(IsPattern, DotPairsOrAtAnywhere) {
  struct Case { const char* text; bool want; };
  // Quotes are not looked at here: dots inside a quoted part still make the text a pattern. The
  // two dots must be adjacent, so "a.b" is none.
  const Case cases[] = {{"a..", true}, {"@b", true}, {"a.b", false}, {"", false}, {"x\"..\"", true}, {".", false},
                        {"...", true}, {"abc@", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_pattern(c.text), c.want);
  }
}

// Many runs against a long text that cannot match must still finish quickly
// (a backtracking matcher would try an exponential number of splits).
TEST(MatchPattern, ManyRunsAgainstLongTextsStayLinear) {
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "..a";
  pattern += "..b";
  // Each of the 40 runs could stop at thousands of places, and the mismatch shows only at the
  // final "b". No time is measured, so a matcher that tries all the splits would show as a test
  // that doesn't finish.
  const std::string no_b(20000, 'a');
  EXPECT_FALSE(match_pattern(pattern, no_b));
  EXPECT_TRUE(match_pattern(pattern, no_b + "b"));
  EXPECT_FALSE(match_pattern("a..b..c", std::string(5000, 'a') + std::string(5000, 'b')));
  EXPECT_TRUE(match_pattern("a..b..c", std::string(5000, 'a') + std::string(5000, 'b') + "c"));
}

class MatchCaptures : public ::testing::Test {
 protected:
  void SetUp() override { storage_reset_for_tests(); }
};

// The length of slots is also the number of slots handed to the matcher, so a row with more
// entries than captures tests the unused ones.
struct CaptureCase { const char* pattern; const char* text; bool want; std::vector<std::string> slots; };

// In "..@" against "abc" the run can't stop early, because "@" takes exactly one character and the
// text must be used up: the run gets "ab" and "@" gets "c".
const CaptureCase kCaptureCases[] = {
  {"..-..", "12-345", true, {"12", "345"}},
  {"@..", "xyz", true, {"x", "yz"}},
  {"@..", "xyz", true, {"x", "yz", "", ""}},          // slots past the captures are empty
  {"..b..", "abcbd", true, {"a", "cbd"}},              // the earliest run is the shortest
  {"..", "", true, {""}},
  {"a@c", "AbC", true, {"b"}},                        // the original text, not its upper-cased copy
  {"..-..", "12345", false, {"keep", "keep"}},         // no match leaves the slots alone
  {"\"@\"..", "@rest", true, {"rest"}},                 // a quoted "@" captures nothing
  {"..x..", "axbxc", true, {"a", "bxc"}},
  {"..@", "abc", true, {"ab", "c"}},
};

TEST_F(MatchCaptures, HandOutTheMatchedParts) {
  for (const auto& c : kCaptureCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    std::vector<std::array<char, kMatchSlotSize>> slots(c.slots.size());
    // The filler tells a slot that was left alone from one that was set to an empty string.
    for (auto& s : slots) std::snprintf(s.data(), kMatchSlotSize, "keep");
    // The arrays lie one after another in the vector, each kMatchSlotSize characters long, which
    // gives the row layout the matcher takes.
    auto* raw = reinterpret_cast<char(*)[kMatchSlotSize]>(slots.data());
    EXPECT_EQ(match_pattern_with_captures(c.pattern, c.text, raw, static_cast<int>(slots.size())), c.want);
    for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(std::string(slots[i].data()), c.slots[i]) << "slot " << i;
  }
}

TEST_F(MatchCaptures, ZeroSlotsIsAPlainMatch) {
  EXPECT_TRUE(match_pattern_with_captures("a..", "abc", nullptr, 0));
  EXPECT_FALSE(match_pattern_with_captures("b..", "abc", nullptr, 0));
}

// The exhaustive reference: every split tried, the first run shortest first;
// it yields the captures of the first match found in that order.
bool reference(const std::string& p, size_t pi, const std::string& t, size_t ti, std::vector<Capture>* caps) {
  if (pi == p.size()) return ti == t.size();
  if (pi + 1 < p.size() && p[pi] == '.' && p[pi + 1] == '.') {
    // Adjacent pairs are folded into one run with one capture. From "..." the first two dots are
    // consumed and the third is left as a literal.
    size_t after = pi;
    while (after + 1 < p.size() && p[after] == '.' && p[after + 1] == '.') after += 2;
    // Growing the length from 0 makes the first success the one with the shortest early run, and
    // the captures compared below depend on this order.
    for (size_t len = 0; ti + len <= t.size(); ++len) {
      const size_t mark = caps->size();
      // Pushed before the recursion so that an earlier part of the pattern comes first in the
      // list; the resize after a failed try drops it again.
      caps->push_back({static_cast<uint16_t>(ti), static_cast<uint16_t>(len)});
      if (reference(p, after, t, ti + len, caps)) return true;
      caps->resize(mark);
    }
    return false;
  }
  if (ti == t.size()) return false;
  const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(p[pi])));
  const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(t[ti])));
  if (!(a == b || p[pi] == '@' || t[ti] == '@')) return false;
  const size_t mark = caps->size();
  // Only an "@" in the pattern captures. One in the text matches a letter without adding an entry.
  if (p[pi] == '@') caps->push_back({static_cast<uint16_t>(ti), 1});
  if (reference(p, pi + 1, t, ti + 1, caps)) return true;
  caps->resize(mark);
  return false;
}

TEST(MatchPattern, AgreesWithAnExhaustiveMatcherOnRandomInputs) {
  const unsigned seed = test_support::test_seed("match");
  std::mt19937 rng(seed);
  // The dot is listed twice to make runs more frequent. Quotes are left out because the reference
  // doesn't know them, and match_pattern can then be held to the same answer as
  // match_text_captures.
  const char pattern_chars[] = {'a', 'b', '.', '.', '@', 'A'};
  const char text_chars[] = {'a', 'b', 'B', '@', '.'};
  for (int round = 0; round < 4000; ++round) {
    std::string p, t;
    // Up to 7 pattern and 8 text characters keep the exhaustive search small enough for 4000
    // rounds.
    const int np = static_cast<int>(rng() % 8), nt = static_cast<int>(rng() % 9);
    for (int i = 0; i < np; ++i) p += pattern_chars[rng() % sizeof pattern_chars];
    for (int i = 0; i < nt; ++i) t += text_chars[rng() % sizeof text_chars];
    SCOPED_TRACE("pattern " + p + " text " + t);
    std::vector<Capture> want;
    const bool expected = reference(p, 0, t, 0, &want);
    CaptureList got;
    ASSERT_EQ(match_text_captures(p, t, &got), expected);
    ASSERT_EQ(match_pattern(p, t), expected);
    // Captures are compared only after a match; what the list holds after a failure is not
    // checked.
    if (!expected) continue;
    ASSERT_EQ(got.count, static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got.part[i].start, want[i].start) << "capture " << i;
      EXPECT_EQ(got.part[i].length, want[i].length) << "capture " << i;
    }
  }
}

}  // namespace
