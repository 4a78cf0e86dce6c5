// tests/compiler/lexer_test.cpp: the token stream of each construct, the
// reading of lines (line ends, counted lengths, comments, the directive,
// Ctrl-Z), the argument-kind-3 look-ahead and every lexical error.
#include "compiler/lexer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "compiler/builtin_names.h"
#include "vm/dates.h"

namespace {

using compiler::CompileAbort;
using compiler::CompileState;
using compiler::SourceKind;

// A small vocabulary: SUM is built-in 0 (40h), UPPER 23 (ECh), SUBSTR 12 (4Dh).
const compiler::BuiltinNames& fixture_builtins() {
  // Built once and kept for the whole run, because the lexer is handed its address. "sum" is given
  // in lower case on purpose: SUM has to be found however the list or the source spells it.
  static compiler::BuiltinNames table = [] {
    const std::pair<std::string_view, int> names[] = {{"sum", 0}, {"UPPER", 23}, {"SUBSTR", 12}};
    compiler::BuiltinNames t;
    EXPECT_TRUE(compiler::builtin_names_from_list(names, &t).ok());
    return t;
  }();
  return table;
}

// Turns the current token into text a test can compare: its number, then the value for those that
// carry one. Numbers go through std::to_string and so show six decimals, as in "4:1500.000000".
std::string render(const CompileState& cs) {
  const compiler::LexState& L = cs.lex;
  switch (L.token) {
    case compiler::kTokString:
    case compiler::kTokWord:
      return std::to_string(L.token) + ":" + std::string(compiler::lex_token_text(cs));
    case compiler::kTokShort: return "3:" + std::to_string(L.short_value);
    case compiler::kTokNumber: return "4:" + std::to_string(L.number);
    case compiler::kTokDate: return "5:" + std::to_string(L.day);
    default: return std::to_string(L.token);
  }
}

// Tokens up to the end, each rendered; "error N@line:column" when the lexer
// raised a compile error.
std::vector<std::string> drain(CompileState& cs) {
  std::vector<std::string> out;
  try {
    // The bound keeps a lexer that stops advancing from hanging the test; "}" is such a source,
    // giving an empty word again and again.
    for (int guard = 0; guard < 1000; ++guard) {
      compiler::lex_next_token(cs);
      if (cs.lex.token == compiler::kTokEnd) return out;
      out.push_back(render(cs));
    }
    out.push_back("runaway");
  } catch (const CompileAbort&) {
    // Tokens read before the error stay in the list, so a case can check both what was accepted
    // and where reading stopped.
    const auto& d = cs.diagnostics.back();
    out.push_back("error " + std::to_string(d.number) + "@" + std::to_string(d.line) + ":" +
                  std::to_string(d.column));
  }
  return out;
}

std::vector<std::string> lex_memory(std::string_view text, uint8_t argument_kind = 1) {
  CompileState cs;
  // The true makes line feeds blanks, so a source of several lines reads as one run of tokens.
  compiler::lex_begin_memory(cs, text, true, &fixture_builtins());
  cs.lex.argument_kind = argument_kind;
  return drain(cs);
}

std::vector<std::string> lex_file(std::string_view text) {
  CompileState cs;
  // Goes through the line reader, which is where line ends, the directive, Ctrl-Z and the line
  // limit are handled.
  compiler::lex_begin_stream(cs, text, SourceKind::File, &fixture_builtins());
  return drain(cs);
}

using Tokens = std::vector<std::string>;

std::string day_text(int y, int m, int d) {
  // The expected day comes from the date module, so these tests check that the lexer agrees with
  // it, not a particular day number.
  return "5:" + std::to_string(vm::date_from_ymd(y, m, d));
}

struct TokenCase {
  const char* source;
  Tokens want;
};

// Numbers: 32767 is the largest that stays a short (3), and 32768 becomes a floating number (4). A
// leading zero does not mean octal, so 012 is 12. In "7e" no exponent digits follow, so the e is
// given back and read as a word. "->" is one token (257) when its signs touch; with a blank
// between them they are minus (23) and greater (26).
TEST(Lexer, TokenStreamOfEachConstruct) {
  // Escapes take up to three decimal digits and keep the low byte: \065 is 65, 'A', and \3000 is
  // 300 - 256 = 44, a comma, followed by a plain 0. \N works like \n, and an unknown escape such
  // as \q gives its letter. A built-in's name gets its code just when "(" follows: sum(x) starts
  // with 64, while "sum + 1" starts with the word SUM. Matching takes whole words, so neither SUB
  // nor SUMMIT counts.
  const TokenCase cases[] = {
      {"A<>B", {"8:A", "31", "8:B"}},
      {"A->B", {"8:A", "257", "8:B"}},
      {"a - >b", {"8:A", "23", "26", "8:B"}},
      {"a>=b<=c<d>e=f", {"8:A", "27", "8:B", "29", "8:C", "28", "8:D", "26", "8:E", "30", "8:F"}},
      {"12", {"3:12"}},
      {"32767", {"3:32767"}},
      {"32768", {"4:32768.000000"}},
      {"012", {"3:12"}},
      {"1.5e3", {"4:1500.000000"}},
      {"2E-2", {"4:0.020000"}},
      {"7e", {"3:7", "8:E"}},
      {".5", {"4:0.500000"}},
      {"10.", {"4:10.000000"}},
      {"\"\\065\\q\"", {"1:Aq"}},
      {"\"a\\tb\\N\\\\\\\"\"", {"1:a\tb\n\\\""}},
      {"\"\\3000\"", {"1:\x2c" "0"}},
      {"\"mixed Case\"", {"1:mixed Case"}},
      {"\"\"", {"1:"}},
      {"?", {"8:?"}},
      {"??", {"8:??"}},
      {"???", {"8:??", "8:?"}},
      {"@x", {"8:@", "8:X"}},
      {"and Or NOT true False", {"32", "33", "34", "6", "7"}},
      {"android oral", {"8:ANDROID", "8:ORAL"}},
      {"{+-*/()[],:", {"264", "22", "23", "24", "25", "259", "258", "261", "262", "260", "263"}},
      {"x = #", {"8:X", "30", "266"}},
      {"a#b", {"8:A#B"}},
      {"sum(x)", {"64", "259", "8:X", "258"}},
      {"Upper (x)", {"236", "259", "8:X", "258"}},
      {"sum + 1", {"8:SUM", "22", "3:1"}},
      {"summit(1)", {"8:SUMMIT", "259", "3:1", "258"}},
      {"sub(1)", {"8:SUB", "259", "3:1", "258"}},
      {"x;comment", {"8:X"}},
      {"x\n  y", {"8:X", "8:Y"}},
      {"a\tb", {"8:A", "8:B"}},
      {"}", {"8:", "8:", "8:"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Tokens got = lex_memory(c.source);
    // "}" yields an empty word without advancing: show only the first three.
    if (got.size() > 3 && std::string_view(c.source) == "}") got.resize(3);
    EXPECT_EQ(got, c.want);
  }
}

TEST(Lexer, DigitsTheDateParserAcceptsAreDates) {
  // The order belongs to the date module, not to the CompileState, so the test sets it itself.
  // With it 3/15/1990 reads month first.
  vm::date_set_order(2);
  EXPECT_EQ(lex_memory("3/15/1990"), Tokens{day_text(1990, 3, 15)});
  EXPECT_EQ(lex_memory("15-Mar-90 + 1"), (Tokens{day_text(1990, 3, 15), "22", "3:1"}));
  // Without a year the digits are no date, and the text falls back to 3, a division sign and 15.
  EXPECT_EQ(lex_memory("3/15"), (Tokens{"3:3", "25", "3:15"}));
}

TEST(Lexer, BuiltinNameOnTheNextLineStillCounts) {
  // The search for "(" passes line ends, blank lines and comments. When it finds something else,
  // as with x in the last case, the position goes back and x is still delivered as its own token.
  EXPECT_EQ(lex_file("sum\n  (1)\n"), (Tokens{"64", "259", "3:1", "258"}));
  EXPECT_EQ(lex_file("sum ; a comment\n\n(1)\n"), (Tokens{"64", "259", "3:1", "258"}));
  EXPECT_EQ(lex_file("sum\nx\n"), (Tokens{"8:SUM", "8:X"}));
}

TEST(Lexer, WithoutAVocabularyNoWordIsABuiltin) {
  CompileState cs;
  compiler::lex_begin_memory(cs, "sum(1)", false, nullptr);
  EXPECT_EQ(drain(cs), (Tokens{"8:SUM", "259", "3:1", "258"}));
}

TEST(Lexer, ArgumentKindThreeTurnsALoneNumberIntoAWord) {
  const struct {
    const char* source;
    Tokens want;
  } cases[] = {
      {"1990", {"1:1990"}},
      {"1990 x", {"1:1990", "8:X"}},
      {"1990 + 1", {"3:1990", "22", "3:1"}},
      {"1990 = 1", {"3:1990", "30", "3:1"}},
      {"1990 <> 1", {"3:1990", "31", "3:1"}},
      {"1990 AND x", {"3:1990", "32", "8:X"}},
      {"1990 NOT x", {"3:1990", "34", "8:X"}},
      {"1.5", {"1:1.5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(lex_memory(c.source, 3), c.want);
  }
  // The same source under kind 1 stays a number, so the change comes from the kind alone.
  EXPECT_EQ(lex_memory("1990", 1), Tokens{"3:1990"});
}

TEST(Lexer, LookAheadRestoresThePositionAcrossLines) {
  CompileState cs;
  compiler::lex_begin_stream(cs, "1990\nnext 5\n", SourceKind::File, &fixture_builtins());
  cs.lex.argument_kind = 3;
  compiler::lex_next_token(cs);
  EXPECT_EQ(render(cs), "1:1990");
  EXPECT_EQ(cs.lex.line_number, 1);
  EXPECT_EQ(cs.lex.column, 0);
  compiler::lex_next_token(cs);
  EXPECT_EQ(render(cs), "8:NEXT");
  EXPECT_EQ(cs.lex.line_number, 2);
}

TEST(Lexer, KindThreeStopsAfterAnOperatorIsSeen) {
  CompileState cs;
  compiler::lex_begin_memory(cs, "1990 2000 +", false, nullptr);
  cs.lex.argument_kind = 3;
  compiler::lex_next_token(cs);
  EXPECT_EQ(render(cs), "3:1990");  // the look-ahead of 2000 met "+"
  // Meeting an operator sets the kind to 1, and going back to the old position does not undo that,
  // so the numbers after it are read as numbers.
  EXPECT_EQ(cs.lex.argument_kind, 1);
}

TEST(Lexer, CommentBlankAndDirectiveLines) {
  // The directive works in either case and also in the middle of a line, but needs a blank or tab
  // after it; ";KVCx" is a plain comment. Ctrl-Z ends the whole source, not just its line. A
  // carriage return ends a line before a line feed, but alone in the middle it stays in the word.
  // Literals are split after \x1a because C++ would take the following b as another hex digit.
  const TokenCase cases[] = {
      {"\n   \n; note\n\tx\n", {"8:X"}},
      {";kvc x = 1\n", {"8:X", "30", "3:1"}},
      {";KVC\tx\n", {"8:X"}},
      {";KVCx = 1\ny\n", {"8:Y"}},
      {";KV x\ny\n", {"8:Y"}},
      {"a ;KVC b\n", {"8:A", "8:B"}},
      {"a\x1a" "b\nc\n", {"8:A"}},
      {"a\n\x1a" "b\nc\n", {"8:A"}},
      {"a\r\nb\rc\n", {"8:A", "8:B\rC"}},
      {"\"open\n\"", {"error 88@1:0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(lex_file(c.source), c.want);
  }
}

TEST(Lexer, CountedLengthsAndOffsetsFollowTheLineEnds) {
  // "ab" CR LF counts 3, "cde" LF counts 4, "\tf" then a lone CR at the end counts 2.
  CompileState cs;
  compiler::lex_begin_stream(cs, "ab\r\ncde\n\tf\r", SourceKind::File, nullptr);
  const struct {
    const char* text;
    int line;
    uint32_t line_offset;
    uint16_t counted;
    uint16_t column;
  } want[] = {{"8:AB", 1, 0, 3, 0}, {"8:CDE", 2, 3, 4, 0}, {"8:F", 3, 7, 2, 1}};
  for (const auto& w : want) {
    SCOPED_TRACE(w.text);
    compiler::lex_next_token(cs);
    EXPECT_EQ(render(cs), w.text);
    EXPECT_EQ(cs.lex.line_number, w.line);
    EXPECT_EQ(cs.lex.line_offset, w.line_offset);
    EXPECT_EQ(cs.lex.counted_length, w.counted);
    EXPECT_EQ(cs.lex.column, w.column);
  }
  compiler::lex_next_token(cs);
  EXPECT_EQ(cs.lex.token, compiler::kTokEnd);
}

TEST(Lexer, RequestOffsetIsTakenBeforeBlanks) {
  CompileState cs;
  compiler::lex_begin_stream(cs, "x\n  y  z\n", SourceKind::File, nullptr);
  compiler::lex_next_token(cs);  // X
  compiler::lex_next_token(cs);  // Y: asked for at the end of line 1
  EXPECT_EQ(cs.lex.request_offset, 1u);
  compiler::lex_next_token(cs);  // Z: asked for just after Y
  EXPECT_EQ(cs.lex.request_offset, 2u + 3u);
  EXPECT_EQ(cs.lex.column, 5);
}

TEST(Lexer, LineReadingReportsEachLineWhenAskedForOne) {
  CompileState cs;
  compiler::lex_begin_stream(cs, "a\n\n;c\n", SourceKind::File, nullptr);
  // With 1 as argument the reader stops at blank and comment lines too, which reading tokens
  // passes over. It returns 0 for a line and -1 at the end, where the line number stays at the
  // last line.
  EXPECT_EQ(compiler::lex_read_line(cs, 1), 0);
  EXPECT_EQ(compiler::lex_read_line(cs, 1), 0);
  EXPECT_EQ(compiler::lex_line_is_empty(cs), 1);
  EXPECT_EQ(compiler::lex_read_line(cs, 1), 0);
  EXPECT_EQ(compiler::lex_line_is_empty(cs), 1);
  EXPECT_EQ(compiler::lex_read_line(cs, 1), -1);
  EXPECT_EQ(cs.lex.line_number, 3);
  CompileState memory;
  compiler::lex_begin_memory(memory, "x", false, nullptr);
  // A memory source has no further lines to fetch, so the reader reports the end at once.
  EXPECT_EQ(compiler::lex_read_line(memory, 0), -1);
}

TEST(Lexer, MemorySourceEndsAtSemicolonOrALineFeedUnlessFeedsAreBlanks) {
  CompileState cs;
  compiler::lex_begin_memory(cs, "a ; b", false, nullptr);
  EXPECT_EQ(drain(cs), Tokens{"8:A"});
  // The same state is begun again after it reached its end, so beginning has to put the position
  // back to the start of the new text.
  compiler::lex_begin_memory(cs, "a\nb", false, nullptr);
  EXPECT_EQ(drain(cs), Tokens{"8:A"});
  compiler::lex_begin_memory(cs, "a\nb", true, nullptr);
  EXPECT_EQ(drain(cs), (Tokens{"8:A", "8:B"}));
}

TEST(Lexer, BracketNames) {
  const struct {
    const char* source;
    int mode;
    int result;
    const char* text;
    // The result is 2 when the name runs up to "]" and 1 when "(" or "->" cuts it short. The
    // ending character is not consumed, which is what this field checks. Blanks before "]" are
    // dropped from the name, and its case is kept, unlike that of an ordinary word.
    char left;
  } cases[] = {
      {"Amount  ]", 0, 2, "Amount", ']'},
      {"Orders(2)->Total]", 1, 1, "Orders", '('},
      {"Orders->Total]", 0, 1, "Orders", '-'},
      {"a-b ]", 2, 2, "a-b", ']'},
      {"]", 2, 2, "", ']'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    CompileState cs;
    compiler::lex_begin_memory(cs, c.source, false, nullptr);
    EXPECT_EQ(compiler::lex_bracket_name(cs, c.mode), c.result);
    EXPECT_EQ(compiler::lex_token_text(cs), c.text);
    EXPECT_EQ(cs.lex.memory[cs.lex.pos], c.left);
  }
}

TEST(Lexer, BracketNameErrors) {
  const struct {
    std::string source;
    int mode;
    // Mode 2 refuses the "(" and "->" at which the other modes stop with 1. Names may have 127
    // characters; blanks after them do not count, so 127 and three blanks still pass. 0 means that
    // no error was raised.
    int error;
  } cases[] = {
      {"name", 0, 58},  // "Expected ]"
      {"Orders(2)]", 2, 81},
      {"Orders->x]", 2, 81},
      {"a[b]", 0, 81},
      {"a{b]", 0, 81},
      {"a}b]", 0, 81},
      {"a)b]", 0, 81},
      {std::string(127, 'n') + "]", 0, 0},
      {std::string(128, 'n') + "]", 0, 81},
      {std::string(127, 'n') + "   ]", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    CompileState cs;
    compiler::lex_begin_memory(cs, c.source, false, nullptr);
    int error = 0;
    try {
      compiler::lex_bracket_name(cs, c.mode);
    } catch (const CompileAbort&) {
      error = cs.diagnostics.back().number;
    }
    EXPECT_EQ(error, c.error);
  }
}

TEST(Lexer, LexicalErrors) {
  const struct {
    const char* name;
    std::string source;
    // Columns in the errors are those of the token's first character: an unterminated text after
    // "x " reports 2, not the place where the source ran out. Texts and words may have 255
    // characters, and numbers fewer than 200 digits.
    Tokens want;
  } cases[] = {
      {"255-character string", "\"" + std::string(255, 's') + "\"", {"1:" + std::string(255, 's')}},
      {"256-character string", "\"" + std::string(256, 's') + "\"", {"error 88@1:0"}},
      {"255-character word", std::string(255, 'w'), {"8:" + std::string(255, 'W')}},
      {"256-character word", "x " + std::string(256, 'w'), {"8:X", "error 88@1:2"}},
      {"unterminated string", "x \"abc", {"8:X", "error 88@1:2"}},
      {"backslash at the end", "\"abc\\", {"error 88@1:0"}},
      {"199 digits", std::string(199, '1'), {"4:" + std::to_string(std::strtod(std::string(199, '1').c_str(), nullptr))}},
      {"200 digits", std::string(200, '1'), {"error 74@1:0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CompileState cs;
    compiler::lex_begin_memory(cs, c.source, false, nullptr);
    // In the usual 256-byte pool a case with several long texts could meet error 630 before the
    // limit under test.
    cs.lex.pool.assign(compiler::kFilePoolSize, '\0');  // room for the long texts
    EXPECT_EQ(drain(cs), c.want);
  }
}

// A decimal-comma locale (as a terminal's may be) changes nothing: the
// lexer reads "2.5" as two and a half. Skipped where the machine has no such
// locale (CI installs de_DE.UTF-8).
TEST(Lexer, NumbersReadTheSameUnderADecimalCommaLocale) {
  // Copied into a string because the pointer setlocale returns may be overwritten by the next
  // call.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale here";
  struct Case { const char* text; double value; };
  // Values are compared exactly, so the lexer must reach the same double as the C++ literal. 1e999
  // is too large and becomes infinity instead of an error. The whole numbers are above 32767 so
  // that they too go through the floating path.
  const Case cases[] = {{"2.5", 2.5}, {"0.125", 0.125}, {"1.5E-2", 0.015}, {"1e3", 1000}, {"123456", 123456},
                        {"32768", 32768}, {"1e999", HUGE_VAL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CompileState cs;
    compiler::lex_begin_memory(cs, c.text, true, &fixture_builtins());
    compiler::lex_next_token(cs);
    EXPECT_EQ(cs.lex.token, compiler::kTokNumber);
    EXPECT_EQ(cs.lex.number, c.value);
  }
  // The locale belongs to the whole process and would reach later tests. The loop uses EXPECT,
  // which carries on after a failure, so this line is still reached.
  std::setlocale(LC_ALL, before.c_str());
}

// A line is long enough for the longest text literal with its statement,
// and a long comment is dropped, not refused; a line longer than that is
// refused whole, and a word or text of 256 characters stays error 88.
TEST(Lexer, LongLinesAreRefusedNotSplit) {
  // 510 backslashes in the source are 255 escaped ones, so the line holds twice the characters of
  // the resulting text, which is just at its limit.
  const std::string word(255, 'x'), text(255, 't'), escaped(510, '\\');
  const std::string comment = " ; " + std::string(2000, 'c');
  const std::string too_long(compiler::kLineMax + 1, 'y');
  struct Case { const char* what; std::string source; Tokens tokens; };
  const Case cases[] = {
      {"a 255-character word", word + "\r\n", {"8:" + std::string(255, 'X')}},
      {"a 255-character text in a statement", "s = \"" + text + "\"\n", {"8:S", "30", "1:" + text}},
      {"255 escaped backslashes", "s = \"" + escaped + "\"\n", {"8:S", "30", "1:" + std::string(255, '\\')}},
      {"a long comment after a statement", "a" + comment + "\nb\n", {"8:A", "8:B"}},
      {"a long comment line", comment + "\nb\n", {"8:B"}},
      {"a semicolon in a text is no comment", "s = \"" + std::string(1100, ';') + "\"\n", {"error 88@1:0"}},
      {"a line too long", "a\n" + too_long + "\n", {"8:A", "error 88@2:0"}},
      {"a 256-character word", std::string(256, 'w') + "\n", {"error 88@1:0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lex_file(c.source), c.tokens);
  }
}

TEST(Lexer, FullTokenPoolIsError630) {
  // The memory pool holds 256 bytes: 64 words of three letters and a NUL.
  std::string source;
  // Three letters and a NUL take 4 bytes, and 64 * 4 = 256 fills the pool to its last byte. The
  // next word fails at column 256, since its text is preceded by 64 groups of four characters.
  for (int i = 0; i < 64; ++i) source += "abc ";
  EXPECT_EQ(lex_memory(source).size(), 64u);
  Tokens got = lex_memory(source + "d");
  ASSERT_EQ(got.size(), 65u);
  EXPECT_EQ(got.back(), "error 630@1:256");
  CompileState cs;
  compiler::lex_begin_memory(cs, source + "d", false, nullptr);
  for (int i = 0; i < 64; ++i) compiler::lex_next_token(cs);
  // The source and position stay as they are; the reset just makes room, and the word that failed
  // above now fits.
  compiler::lex_pool_reset(cs);
  compiler::lex_next_token(cs);
  EXPECT_EQ(render(cs), "8:D");
}

}  // namespace
