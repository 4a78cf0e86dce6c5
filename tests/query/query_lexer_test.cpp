// tests/query/query_lexer_test.cpp: the query field lexer, as a table of
// (field type, text) and the tokens it reads, its errors, and the token table.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "query/qbe_token.h"
#include "tests/query/query_test_support.h"
#include "vm/dates.h"

namespace {

using namespace query_test;

// Each token as "code" or "code:value".
std::string describe(const query::CompileState& cs) {
  // The value follows the number only for tokens that carry one. Each kind keeps it in a different
  // member, and the members of other kinds say nothing about the current token.
  std::string s = std::to_string(cs.token);
  char buf[64];
  switch (cs.token) {
    case query::kTokText:
    case query::kTokPattern:
      return s + ":" + std::string(query::text_at(cs, cs.text_value));
    case query::kTokElement:
      // An element's pool entry starts with a flag byte, 1 when the name was followed by "!", and
      // the zero-ended name comes after it. So _x1! reads as "7!:x1" and _x as "7:x".
      return s + (cs.text_pool[cs.text_value] == 1 ? "!:" : ":") +
             reinterpret_cast<const char*>(cs.text_pool + cs.text_value + 1);
    case query::kTokShort:
      return s + ":" + std::to_string(cs.short_value);
    case query::kTokDate:
    case query::kTokLong:
      return s + ":" + std::to_string(cs.whole_value);
    case query::kTokCurrency:
    case query::kTokNumber:
      // The %g form drops trailing zeros, so 12.50 is listed as 12.5 and 1e3 as 1000.
      std::snprintf(buf, sizeof buf, "%g", cs.real_value);
      return s + ":" + buf;
    default:
      return s;
  }
}

class Lexer : public QueryTest {
 protected:
  // The tokens of a text, or "#n" for the query error that ended it.
  std::string lex(uint8_t type, const std::string& text) {
    // A new state for each text, so no token or pool text carries over from one case to the next.
    auto cs = std::make_unique<query::CompileState>();
    query::compile_state_reset(*cs);
    query::qbe_lex_start(*cs, text, type);
    std::string out;
    try {
      // The bound stops a lexer that never reaches its end token. The longest case has eleven
      // tokens; a text with more than twenty would be cut here without an error.
      for (int i = 0; i < 20; ++i) {
        query::qbe_next_token(*cs);
        if (cs->token == query::kTokEnd) break;
        if (!out.empty()) out += " | ";
        out += describe(*cs);
      }
    } catch (const query::QueryAbort&) {
      // The tokens read before the error are dropped, and the number comes from the run's error
      // record, not from the exception.
      return "#" + std::to_string(run().error.message);
    }
    return out;
  }
};

// Expected day numbers come from the date routine, so the tables need no literal day counts.
int32_t day(int y, int m, int d) { return vm::date_from_ymd(y, m, d); }

struct LexCase {
  const char* name;
  uint8_t type;
  std::string text;
  std::string tokens;
};

// The same characters give different tokens by field type: 123 is a text in an A field and a long
// in a date field. In an S field 32767 is still a short, but 40000 does not fit 16 bits and
// becomes a number.
TEST_F(Lexer, ReadsTextsByTheFieldsType) {
  const LexCase cases[] = {
      {"two words in an A field are one text", kA, "smith jones", "1:smith jones"},
      {"or between blanks splits two texts", kA, "a or b", "1:a | 48 | 1:b"},
      {"OR in any case", kA, "a OR b", "1:a | 48 | 1:b"},
      {"or inside a word stays text", kA, "oregon road", "1:oregon road"},
      {"a comma ends an A text", kA, "smith, jones", "1:smith | 47 | 1:jones"},
      {"blanks before a comma belong to no text", kA, "smith  ,x", "1:smith | 47 | 1:x"},
      {"delimiters inside an A text", kA, "smith-jones/x", "1:smith-jones/x"},
      {"a memo text runs on as an A text", kM, "hello world", "1:hello world"},
      {"digits in an A field are text", kA, "123", "1:123"},
      {"5..9 in an N field is a pattern", kN, "5..9", "8:5..9"},
      {"an at sign makes a pattern", kA, "j@nes", "8:j@nes"},
      {"a pattern ends before or", kA, "a.. or ..b", "8:a.. | 48 | 8:..b"},
      {"a keyword before a pattern", kA, "like a..b", "57 | 8:a..b"},
      {"quotes inside a pattern are removed", kA, "\"a,b\"..", "8:a,b.."},
      {"a quoted a..b is plain text", kA, "\"a..b\"", "1:a..b"},
      {"a backslash in quotes takes the next", kA, "\"a\\\"b\"", "1:a\"b"},
      {"40000 in an S field stays the number", kS, "40000", "6:40000"},
      {"32767 in an S field is a short", kS, "32767", "3:32767"},
      {"a fraction in an S field is a number", kS, "5.5", "6:5.5"},
      {"a number in a currency field", kCur, "12.50", "5:12.5"},
      {"an exponent makes a real", kN, "1e3", "6:1000"},
      {"a date in a date field", kD, "1/1/90", "2:" + std::to_string(day(1990, 1, 1))},
      {"digits in a date field are a long", kD, "123", "9:123"},
      {"a date range is a pattern", kD, "1/1/90..", "8:1/1/90.."},
      {"a number and a quote are text", kN, "5\"x\"", "1:5 | 1:x"},
      {"a non-letter ends an N-field text", kN, "ab:", "1:ab | 1::"},
      {"an element", kA, "_x", "7:x"},
      {"an element with !", kA, "_x1!", "7!:x1"},
      {"comparisons", kN, "<=5 <6 >=7 >8 =9",
       "108 | 6:5 | 106 | 6:6 | 107 | 6:7 | 105 | 6:8 | 109 | 6:9"},
      {"operators", kN, "(5+6)*7-8/9",
       "76 | 6:5 | 49 | 6:6 | 77 | 51 | 6:7 | 50 | 6:8 | 52 | 6:9"},
      {"change to", kA, "change to smith", "44 | 1:smith"},
      {"changeto", kA, "CHANGETO smith", "44 | 1:smith"},
      {"keywords in any case", kA, "CaLc FAST blank Today", "45 | 45 | 10 | 20"},
      {"a word that sorts between keywords", kA, "cat", "1:cat"},
      {"summaries", kN, "count all sum unique", "27 | 74 | 33 | 75"},
  };
  for (const LexCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lex(c.type, c.text), c.tokens);
  }
}

// Both spellings must give token 44. Only the one without "to" shows message 655, so the notice
// does not stop the field from being read.
TEST_F(Lexer, ChangeWithoutToIsNoticedAndStillChangeto) {
  EXPECT_EQ(lex(kA, "change smith"), "44 | 1:smith");
  ASSERT_EQ(qlog().messages.size(), 1u);
  EXPECT_EQ(qlog().messages[0], 655);
  // Emptied so that the check below sees only what the second text reports.
  qlog() = QueryLog{};
  EXPECT_EQ(lex(kA, "change to smith"), "44 | 1:smith");
  EXPECT_TRUE(qlog().messages.empty());
}

struct LexErrorCase {
  const char* name;
  uint8_t type;
  std::string text;
  int message;
};

// Each text must stop with its own message and with a place. Two of them fail after a valid start:
// the quote inside a pattern, and the underscore that is followed by a blank instead of a name.
TEST_F(Lexer, ErrorsEndTheFieldAtItsPlace) {
  const LexErrorCase cases[] = {
      {"leading backslash", kA, "\\abc", 33},
      {"unclosed quote", kA, "\"abc", 34},
      {"unclosed quote in a pattern", kA, "a..\"b", 34},
      {"an underscore alone", kA, "_", 35},
      {"an underscore and a blank", kA, "_ x", 35},
      {"an array variable", kA, "~list[1]", 294},
      {"an unknown variable", kA, "~nosuch", 17},
  };
  for (const LexErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lex(c.type, c.text), "#" + std::to_string(c.message));
    EXPECT_TRUE(run().error.located);
  }
}

// The token follows the variable's type and not the field's: ~n gives a short in an N field, where
// typed digits would give a number. An empty text gives 10, the same token as the word blank, and
// a text with a blank inside stays one token.
TEST_F(Lexer, VariablesGiveTheirValues) {
  ASSERT_EQ(vm_test::assign_text("who", 0, "smith jones"), 0);
  ASSERT_EQ(vm_test::assign_short("n", 0, 12), 0);
  ASSERT_EQ(vm_test::assign_text("pat", 0, "x..y"), 0);
  ASSERT_EQ(vm_test::assign_text("empty", 0, ""), 0);
  double price = 2.5;
  // The value is passed by address together with its type code, so the variable behind the pointer
  // must have the matching C type.
  ASSERT_EQ(vm::variable_assign("price", 0, vm::kTypeNumber, &price, false), 0);
  int32_t d = day(2000, 2, 29);
  ASSERT_EQ(vm::variable_assign("when", 0, vm::kTypeDate, &d, false), 0);
  EXPECT_EQ(lex(kA, "~who"), "1:smith jones");
  EXPECT_EQ(lex(kN, "~n"), "3:12");
  EXPECT_EQ(lex(kN, "~price"), "6:2.5");
  EXPECT_EQ(lex(kD, "~when"), "2:" + std::to_string(d));
  EXPECT_EQ(lex(kA, "~empty"), "10");
  // A plain variable's value stays a text, even with wildcards in it...
  EXPECT_EQ(lex(kA, "~pat"), "1:x..y");
  // ...but spliced into a pattern its ".." works as a wildcard.
  EXPECT_EQ(lex(kA, "..~pat.."), "8:..x..y..");
  // Inside a pattern a number is spliced in as its digits, so the short 12 becomes the text
  // "12..".
  EXPECT_EQ(lex(kA, "~n.."), "8:12..");
}

// With a run mode set, the same text still fails with 17, but the error has no place in the query,
// and the last message shown is 37 instead.
TEST_F(Lexer, AnUnknownVariableIsUnplacedWhileStatementsRun) {
  vm::vm_state().interp.run_mode = 1;
  EXPECT_EQ(lex(kA, "~nosuch"), "#17");
  EXPECT_FALSE(run().error.located);
  EXPECT_EQ(vm_test::log().last(), 37);  // the variable routine's own message
}

TEST(QbeTokens, TableHoldsEveryCodeOnceWithItsCharacter) {
  int count = 0;
  const query::QbeTokenRow* rows = query::qbe_token_rows(&count);
  // A set keeps each code once, so a size equal to the row count shows that no code appears twice.
  std::set<int> codes;
  for (int i = 0; i < count; ++i) codes.insert(rows[i].code);
  EXPECT_EQ(codes.size(), size_t(count));
  // In the rows with a character it is the one whose ASCII value is the code, as 44 is the comma
  // and 86 is V. Code 28 has none and holds 0.
  struct { int code; char ch; const char* name; } const kKnown[] = {
      {41, ')', "INSERT"}, {42, '*', "DELETE"}, {43, '+', "FIND"}, {44, ',', "CHANGETO"}, {61, '=', "SET"},
      {86, 'V', ""},       {109, 'm', "="},     {110, 'n', "<>"},  {28, 0, "COUNT"},
  };
  for (const auto& k : kKnown) {
    SCOPED_TRACE(k.code);
    const query::QbeTokenRow* r = query::qbe_token_row(k.code);
    // Fatal, because the checks below read through the pointer.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ch, k.ch);
    EXPECT_STREQ(r->name, k.name);
  }
  // The codes have gaps: 4 has no row, and the lookup must answer null instead of a neighbour.
  EXPECT_EQ(query::qbe_token_row(4), nullptr);
  EXPECT_EQ(query::qbe_keyword_lookup("changeto"), 44);
  EXPECT_EQ(query::qbe_keyword_lookup("fast"), 45);
  EXPECT_EQ(query::qbe_keyword_lookup("unique"), 75);
  // A word that is no keyword gives 1, the code of a plain text. "nott" shows that a keyword at
  // its start is not enough.
  EXPECT_EQ(query::qbe_keyword_lookup("nott"), 1);
  EXPECT_EQ(query::qbe_keyword_lookup("5"), 1);
}

}  // namespace
