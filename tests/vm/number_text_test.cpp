// tests/vm/number_text_test.cpp: the number layouts of format_number,
// format_short and format_long and the general forms (display-format family).
#include "vm/number_text.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/vm/vm_test_support.h"
#include "vm/numbers.h"
#include "vm/value_text.h"
#include "vm/vm_state.h"

namespace {

using namespace vm;

// One row holds the parts of a format word, the override given to format_number(), and the
// expected text and return code. In the rows, code 0 means nothing was lost, 1 that the field was
// filled with stars, and 2 that digits were dropped.
struct NumberCase {
  const char* name;
  double x;
  int width, decimals, flags, style, text_case, align;
  bool strip;
  int override_;
  const char* want;
  int code;
};

// Where the width is above 0, the expected text is exactly that many characters long, stars and
// blanks included. Flags combine by bits: 0x28 is the separators of 0x08 with the international
// marks of 0x20. Override -1 spends the free width on decimals, so 3.14159265 in 8 places gives
// 3.141593 although the word asks for two; override -2 keeps a point with no decimals, as in 12
// giving "12.".
constexpr NumberCase kNumbers[] = {
    {"style 2 negative", -5, 6, 2, 0, 2, 0, 0, false, 0, "(5.00)", 0},
    {"style 2 positive", 5, 6, 2, 0, 2, 0, 0, false, 0, " 5.00 ", 0},
    {"style 0 negative", -5, 6, 2, 0, 0, 0, 0, false, 0, " -5.00", 0},
    {"style 1 positive", 5, 6, 2, 0, 1, 0, 0, false, 0, " +5.00", 0},
    {"style 1 negative", -5, 6, 2, 0, 1, 0, 0, false, 0, " -5.00", 0},
    {"style 3 positive", 5, 7, 2, 0, 3, 0, 0, false, 0, " 5.00DB", 0},
    {"style 3 negative", -5, 7, 2, 0, 3, 0, 0, false, 0, " 5.00CR", 0},
    {"style 3 lower case", -5, 7, 2, 0, 3, 2, 0, false, 0, " 5.00cr", 0},
    {"style 4 positive", 5, 7, 2, 0, 4, 0, 0, false, 0, " 5.00  ", 0},
    {"style 4 negative", -5, 7, 2, 0, 4, 0, 0, false, 0, " 5.00CR", 0},
    {"zero in style 3 is blanks", 0, 6, 2, 0, 3, 0, 0, false, 0, "      ", 0},
    {"zero in style 4 is blanks", 0, 6, 2, 0, 4, 0, 0, false, 0, "      ", 0},
    {"zero with decimals", 0, 6, 2, 0, 0, 0, 0, false, 0, "  0.00", 0},
    {"zero fill half", 0.5, 8, 2, 0x40, 0, 0, 0, false, 0, "00000.50", 0},
    {"zero fill below a tenth", 0.05, 8, 2, 0x40, 0, 0, 0, false, 0, "00000.05", 0},
    {"star fill", 12.5, 8, 2, 0x02, 0, 0, 0, false, 0, "***12.50", 0},
    {"blank fill below a tenth", 0.05, 6, 2, 0x01, 0, 0, 0, false, 0, "   .05", 0},
    {"dollar star fill keeps one place", 12.5, 8, 2, 0x06, 0, 0, 0, false, 0, " $*12.50", 0},
    {"rounding carries through nines", 9.995, 6, 2, 0, 0, 0, 0, false, 0, " 10.00", 2},
    {"dropped digits give code 2", 1.234, 6, 2, 0, 0, 0, 0, false, 0, "  1.23", 2},
    // Sixteen digits are cut once: 0.1249999999999999 first rounded to
    // fifteen would carry into the cents.
    {"rounds once from sixteen digits", 0.1249999999999999, 5, 2, 0, 0, 0, 0, false, 0, "  .12", 2},
    {"overflow gives width stars", 1234567, 6, 0, 0, 0, 0, 0, false, 0, "******", 1},
    {"width 0 gives P stars", 1234, 0, 0, 0, 0, 0, 0, false, 0, "****", 1},
    {"separators", 1234567.5, 12, 1, 0x08, 0, 0, 0, false, 0, " 1,234,567.5", 0},
    {"international separators", 1234567.5, 12, 1, 0x28, 0, 0, 0, false, 0, " 1.234.567,5", 0},
    {"no leading zero below one", 0.25, 5, 2, 0, 0, 0, 0, false, 0, "  .25", 0},
    {"strip trailing zeros", 2.5, 6, 3, 0, 0, 0, 0, true, 0, "   2.5", 0},
    {"strip of a whole value drops the point", 3, 6, 3, 0, 0, 0, 0, true, 0, "     3", 0},
    {"left alignment", 2.5, 6, 1, 0, 0, 0, 2, false, 0, "2.5   ", 0},
    {"rounds to zero", 0.001, 5, 2, 0, 0, 0, 0, false, 0, "  .00", 2},
    {"half rounds up with no decimals", 0.5, 3, 0, 0, 0, 0, 0, false, 0, "  1", 2},
    {"explicit point with no decimals", 12, 4, 0, 0, 0, 0, 0, false, -2, " 12.", 0},
    {"fit width of a whole value", 3, 8, 2, 0, 0, 0, 0, false, -1, "3.000000", 0},
    {"fit width keeps the decimals when no room", 123456789, 8, 2, 0, 0, 0, 0, false, -1, "********", 1},
    {"explicit point on zero with no decimals", 0, 3, 0, 0, 0, 0, 0, false, -2, "  0", 0},
    {"fit width gives the room left", 3.14159265, 8, 2, 0, 0, 0, 0, false, -1, "3.141593", 2},
    {"scientific by flag", 1234.5, 12, 2, 0x10, 0, 1, 0, false, 0, "   1.23E+003", 2},
    {"scientific lower case", 1234.5, 12, 2, 0x10, 0, 0, 0, false, 0, "   1.23e+003", 2},
    {"scientific negative exponent", -0.00012, 10, 1, 0x10, 0, 1, 0, false, 0, " -1.2E-004", 0},
    {"scientific zero", 0, 10, 1, 0x10, 0, 1, 0, false, 0, "  0.0E+000", 0},
    {"scientific too narrow", 1234.5, 6, 2, 0x10, 0, 1, 0, false, 0, "******", 1},
    {"scientific above the fixed range", 1e18, 10, 0, 0, 0, 1, 0, false, 0, "    1E+018", 0},
    {"scientific below the fixed range", 2e-16, 10, 0, 0, 0, 1, 0, false, 0, "    2E-016", 0},
};

class NumberText : public vm_test::VmTest {};

// An infinity has no digits to lay out, so only the width decides how many stars appear: five for
// width 5, and a single one for width 0, even with flag 0x10 set.
TEST_F(NumberText, InfiniteValuesOverflow) {
  const double inf = std::numeric_limits<double>::infinity();
  std::string out;
  EXPECT_EQ(format_number(inf, &out, format_word_number(5, 2, 0, 0, 0, 0, false), 0), kFormatOverflow);
  EXPECT_EQ(out, "*****");
  EXPECT_EQ(format_number(-inf, &out, format_word_number(0, 2, 0, 0, 0x10, 0, false), 0), kFormatOverflow);
  EXPECT_EQ(out, "*");
  EXPECT_EQ(format_currency(inf, &out, format_word_currency(4, 2, 1, 0, 0, 0, false)), kFormatOverflow);
  EXPECT_EQ(out, "****");
}

// Plain text takes no override argument, so the two decimals of the word stand: 3.14159 becomes
// 3.14 with code 2. A blank is not an overflow; it returns 0 and fills the six places with blanks.
TEST_F(NumberText, PlainTextIgnoresTheOverrideAndBlankIsWidthBlanks) {
  std::string out;
  FormatWord w = format_word_number(6, 2, 0, 0, 0, 0, false);
  EXPECT_EQ(number_to_text_plain(3.14159, &out, w), 2);
  EXPECT_EQ(out, "  3.14");
  EXPECT_EQ(number_to_text_plain(blank_number(), &out, w), 0);
  EXPECT_EQ(out, "      ");
}

TEST_F(NumberText, FormatNumberTable) {
  for (const auto& c : kNumbers) {
    SCOPED_TRACE(c.name);
    // The arguments run in another order than the members of the row: alignment and text case come
    // before flags and style. They are plain ints here, so a swapped pair would still compile.
    FormatWord w = format_word_number(c.width, c.decimals, c.align, c.text_case, c.flags, c.style, c.strip);
    std::string out;
    EXPECT_EQ(format_number(c.x, &out, w, c.override_), c.code);
    EXPECT_EQ(out, c.want);
  }
}

}  // namespace

namespace {

using namespace vm;

// Unlike a number row, this has no override and no text case; the test passes 0 for the case.
struct CurrencyCase {
  const char* name;
  double x;
  int width, decimals, align, flags, style;
  bool strip;
  const char* want;
  int code;
};

// Currency text ends in a blank that counts towards the width: "  $1,234.50 " is twelve
// characters. Star-filled overflow has no such blank, and left alignment without strip does not
// pad to the width at all. Strip blanks the zeros in place, so the digits of 2.5 stay where those
// of 2.50 would be. A value a hair below a cent, such as 1.23999999999999, counts as 1.24 with
// code 0, yet 0.100000000000001 reports a dropped digit.
constexpr CurrencyCase kCurrency[] = {
    {"dollar and separators", 1234.5, 12, 2, 1, 0x0C, 0, false, "  $1,234.50 ", 0},
    {"international", 1234.5, 12, 2, 1, 0x2C, 0, false, "  $1.234,50 ", 0},
    {"style 0 negative", -5, 0, 2, 1, 0, 0, false, "-5.00 ", 0},
    {"style 1 negative", -5, 0, 2, 1, 0, 1, false, "-5.00 ", 0},
    {"style 1 positive", 5, 0, 2, 1, 0, 1, false, "+5.00 ", 0},
    {"style 2 negative", -5, 0, 2, 1, 0, 2, false, "(5.00) ", 0},
    {"style 2 positive", 5, 0, 2, 1, 0, 2, false, "5.00  ", 0},
    {"style 3 negative", -5, 0, 2, 1, 0, 3, false, "5.00CR ", 0},
    {"style 3 positive", 5, 0, 2, 1, 0, 3, false, "5.00DB ", 0},
    {"style 4 negative", -5, 0, 2, 1, 0, 4, false, "5.00CR ", 0},
    {"style 4 positive", 5, 0, 2, 1, 0, 4, false, "5.00 ", 0},
    {"star fill is no overflow", 5, 10, 2, 1, 0x02, 0, false, "*****5.00 ", 0},
    {"zero fill after the dollar", 12.5, 10, 2, 1, 0x44, 0, false, "$00012.50 ", 0},
    {"blank fill", 12.5, 8, 2, 1, 0x01, 0, false, "  12.50 ", 0},
    {"strip right", 2.5, 8, 2, 1, 0, 0, true, "   2.5  ", 0},
    {"strip of a whole value blanks the point", 3, 8, 2, 1, 0, 0, true, "   3    ", 0},
    {"strip left", 2.5, 8, 2, 2, 0, 0, true, " 2.5    ", 0},
    {"left without strip adds nothing", 2.5, 8, 2, 2, 0, 0, false, "2.50 ", 0},
    {"default alignment", 2.5, 8, 2, 0, 0, 0, false, "   2.50 ", 0},
    {"default alignment of a negative", -2.5, 8, 2, 0, 0, 0, false, "  -2.50 ", 0},
    {"centre", 2.5, 10, 2, 3, 0, 0, false, "   2.50   ", 0},
    {"rounding", 2.567, 0, 2, 1, 0, 0, false, "2.57 ", 2},
    {"just below a boundary", 1.99999999999999, 0, 2, 1, 0, 0, false, "2.00 ", 0},
    {"just below a cent", 1.23999999999999, 0, 2, 1, 0, 0, false, "1.24 ", 0},
    {"just below a cent, negative", -1.23999999999999, 0, 2, 1, 0, 0, false, "-1.24 ", 0},
    {"strip centre", 2.5, 10, 2, 3, 0, 0, true, "   2.5    ", 0},
    {"strip with separators", 1234.5, 12, 2, 1, 0x08, 0, true, "   1,234.5  ", 0},
    {"a fifteenth digit is a real digit", 0.100000000000001, 0, 2, 1, 0, 0, false, ".10 ", 2},
    {"below one has no integer digit", 0.5, 0, 2, 1, 0, 0, false, ".50 ", 0},
    {"zero", 0, 0, 2, 1, 0, 0, false, "0.00 ", 0},
    {"rounded to zero", 0.001, 0, 2, 1, 0, 0, false, ".00 ", 2},
    {"rounded to zero with no decimals", 0.3, 0, 0, 1, 0, 0, false, "0 ", 2},
    {"rounded up to one", 0.6, 0, 0, 1, 0, 0, false, "1 ", 2},
    {"no decimals", 12.4, 0, 0, 1, 0, 0, false, "12 ", 2},
    {"overflow", 123456.78, 6, 2, 1, 0, 0, false, "******", 1},
    {"scientific", 1e20, 0, 2, 1, 0, 0, false, "1.00e+20 ", 0},
    {"scientific small", -1.5e-20, 0, 2, 1, 0, 0, false, "-1.50e-20 ", 0},
    {"scientific zero by flag", 0, 0, 2, 1, 0x10, 0, false, "0.00e+00 ", 0},
    {"scientific right aligned", 1e20, 12, 2, 1, 0, 0, false, "   1.00e+20 ", 0},
    {"scientific too wide", 1e20, 6, 2, 1, 0, 0, false, "******", 1},
};

class CurrencyText : public vm_test::VmTest {};

// The text and the return code are both checked, because rows such as 2.567 and 1.99999999999999
// both round up but differ in code: 2 for the first, 0 for the second.
TEST_F(CurrencyText, FormatCurrencyTable) {
  for (const auto& c : kCurrency) {
    SCOPED_TRACE(c.name);
    std::string out;
    FormatWord w = format_word_currency(c.width, c.decimals, c.align, 0, c.flags, c.style, c.strip);
    EXPECT_EQ(format_currency(c.x, &out, w), c.code);
    EXPECT_EQ(out, c.want);
  }
}

// The one reading of a format word that the number and currency layouts
// share: alignment, width, decimals, kind, and the punctuation the
// international flag turns round, in every layout.
TEST_F(CurrencyText, NumberFormatStateAndItsPunctuation) {
  // Holds a format word and the state that set_number_format_state() should read out of it, before
  // any value is formatted.
  struct Case {
    const char* name;
    FormatWord w;
    bool right;
    int width, decimals, kind;
    char thousands, point;
  };
  // Default alignment does not count as right aligned. The last row sets 0x20 without 0x08, and
  // the marks still change places, so the swap does not depend on separators being asked for.
  const Case cases[] = {
      {"currency, right", format_word_currency(12, 2, kAlignRight, 0, 0x08, 0, false), true, 12, 2, kKindCurrency, ',', '.'},
      {"currency, international", format_word_currency(12, 2, kAlignRight, 0, 0x28, 0, false), true, 12, 2,
       kKindCurrency, '.', ','},
      {"number, left", format_word_number(9, 3, kAlignLeft, 0, 0, 0, false), false, 9, 3, kKindNumber, ',', '.'},
      {"number, default alignment, international", format_word_number(0, 0, 0, 0, 0x20, 0, false), false, 0, 0,
       kKindNumber, '.', ','},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NumberFormatState n = set_number_format_state(c.w);
    EXPECT_EQ(n.right_aligned, c.right);
    EXPECT_EQ(n.width, c.width);
    EXPECT_EQ(n.decimals, c.decimals);
    EXPECT_EQ(n.kind, c.kind);
    EXPECT_EQ(n.thousands, c.thousands);
    EXPECT_EQ(n.point, c.point);
  }
  // A which of 0 sends the row through format_currency(), anything else through format_number()
  // with no override.
  struct Text { const char* name; int which; double x; FormatWord w; const char* want; };
  const Text texts[] = {
      {"currency", 0, 1234567.5, format_word_currency(14, 2, kAlignRight, 0, 0x28, 0, false), " 1.234.567,50 "},
      {"number", 1, 1234.25, format_word_number(10, 2, kAlignRight, 0, 0x28, 0, false), "  1.234,25"},
      {"scientific number", 1, 1e20, format_word_number(0, 2, kAlignRight, 0, 0x20, 0, false), "1,00e+020"},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.name);
    std::string out;
    // The return codes are dropped on purpose: these rows check only that the swapped marks reach
    // the finished text, including the point of a scientific number.
    if (t.which == 0) (void)format_currency(t.x, &out, t.w);
    else (void)format_number(t.x, &out, t.w, 0);
    EXPECT_EQ(out, t.want);
  }
}

// The same words with the view off give 2.57 with code 2 and six stars with code 1, as the table
// above has them. With it on, digits past the decimals are cut, the text may run past its width,
// and the code is 0 in both cases.
TEST_F(CurrencyText, FieldViewNeitherRoundsNorStars) {
  // The switch sits in the shared VM state and not in the format word, so it changes how an
  // unchanged word is laid out.
  vm_state().format.field_view_active = true;
  std::string out;
  EXPECT_EQ(format_currency(2.567, &out, format_word_currency(0, 2, 1, 0, 0, 0, false)), 0);
  EXPECT_EQ(out, "2.56 ");
  EXPECT_EQ(format_currency(123456.78, &out, format_word_currency(6, 2, 1, 0, 0, 0, false)), 0);
  EXPECT_EQ(out, "123456.78 ");
}

TEST_F(CurrencyText, BlankIsWidthBlanks) {
  // The old content shows that the output is replaced and not appended to. The result is the seven
  // blanks of the width, with no extra trailing one.
  std::string out = "x";
  EXPECT_EQ(format_currency(blank_number(), &out, format_word_currency(7, 2, 1, 0, 0, 0, false)), 0);
  EXPECT_EQ(out, "       ");
}

// One value with both of its general texts, which take no format word and so have no width or
// padding.
struct GeneralCase {
  const char* name;
  double x;
  const char* number;
  const char* currency;
};

// The number form drops a zero before the point and keeps thirteen significant digits of a long
// fraction, while a fifteen-digit whole number stays complete. The currency form has two decimals,
// so 1e-15 shrinks to .00, but it leaves them off the fifteen-digit value. Zero is .00 here, where
// format_currency() writes 0.00.
constexpr GeneralCase kGeneral[] = {
    {"half", 0.5, ".5", ".50"},
    {"zero", 0, "0", ".00"},
    {"big", 1e20, "1E+020", "1.00e+020"},
    {"third", 1.0 / 3, ".3333333333333", ".33"},
    {"whole", 1234.5, "1234.5", "1234.50"},
    {"negative", -2.25, "-2.25", "-2.25"},
    {"negative below one", -0.5, "-.5", "-.50"},
    {"the cent that binary misses", 0.29, ".29", ".29"},
    {"tiny", 1e-15, "1E-015", ".00"},
    {"fifteen digits", 123456789012345, "123456789012345", "123456789012345"},
    {"the natural log of ten rounds once", 2.302585092994046, "2.302585092994", "2.30"},
};

// The same string takes both results in turn, so the second call must replace what the first one
// left.
TEST_F(CurrencyText, GeneralFormsTable) {
  for (const auto& c : kGeneral) {
    SCOPED_TRACE(c.name);
    std::string out;
    number_to_text_general(c.x, &out);
    EXPECT_EQ(out, c.number);
    currency_to_text_general(c.x, &out);
    EXPECT_EQ(out, c.currency);
  }
}

// A blank short becomes an empty text, not blanks, since there is no width to fill. The lowest
// value tested as a real number is -32767.
TEST_F(CurrencyText, ShortToTextAndTrim) {
  std::string out = "x";
  short_to_text(kBlankShort, &out);
  EXPECT_EQ(out, "");
  short_to_text(-32767, &out);
  EXPECT_EQ(out, "-32767");
  struct Row {
    // With keep true, only the surrounding blanks go and the zero before the point stays.
    const char* in;
    bool keep;
    const char* want;
  } rows[] = {{"  0.50  ", false, ".50"}, {"  0.50  ", true, "0.50"}, {"0", false, "0"},
              {"   ", false, ""},       {"-0.5", false, "-0.5"},    {"0,5", false, ",5"}};
  // trim_number_text() edits its argument in place, hence the copy. A leading zero goes only when
  // a point or comma follows it directly at the start: "0" alone is kept, and so is the zero in
  // "-0.5".
  for (const auto& r : rows) {
    std::string s = r.in;
    trim_number_text(&s, r.keep);
    EXPECT_EQ(s, r.want) << r.in;
  }
}

// The general forms have no format word to carry the international flag, so the comma comes from
// this setting in the VM state. The thousands stay without separators.
TEST_F(CurrencyText, GeneralFormsFollowTheNumberFormatSetting) {
  vm_state().format.number_format_setting = 1;
  std::string out;
  currency_to_text_general(1234.5, &out);
  EXPECT_EQ(out, "1234,50");
}

// Whole values go through the same flags, styles and return codes as numbers, but the row has no
// decimals to set.
struct IntegerCase {
  const char* name;
  int32_t v;
  int width, flags, style;
  const char* want;
  int code;
};

// A scientific layout has no decimals here, so 1234 is cut to 1e+003 and reports code 2 although
// the input is whole. Overflow works as for numbers: 32000 in three places gives three stars and
// code 1.
constexpr IntegerCase kIntegers[] = {
    {"plain", 42, 5, 0, 0, "   42", 0},
    {"negative in parentheses", -42, 5, 0, 2, " (42)", 0},
    {"separators", 32000, 7, 0x08, 0, " 32,000", 0},
    {"overflow", 32000, 3, 0, 0, "***", 1},
    {"zero", 0, 3, 0, 0, "  0", 0},
    {"scientific", 1234, 10, 0x10, 0, "    1e+003", 2},
};

// The rows go through format_long() with a word built for shorts. The checks after the loop cover
// format_short() and the blank of each width, which gives blanks to the width and code 0.
TEST_F(CurrencyText, IntegersTable) {
  for (const auto& c : kIntegers) {
    SCOPED_TRACE(c.name);
    std::string out;
    FormatWord w = format_word_short(c.width, 0, 0, c.flags, c.style, false);
    EXPECT_EQ(format_long(c.v, &out, w), c.code);
    EXPECT_EQ(out, c.want);
  }
  std::string out;
  EXPECT_EQ(format_short(kBlankShort, &out, format_word_short(4, 0, 0, 0, 0, false)), 0);
  EXPECT_EQ(out, "    ");
  EXPECT_EQ(format_long(kBlankDate, &out, format_word_short(2, 0, 0, 0, 0, false)), 0);
  EXPECT_EQ(out, "  ");
  EXPECT_EQ(format_short(-7, &out, format_word_short(3, 0, 0, 0, 0, false)), 0);
  EXPECT_EQ(out, " -7");
}

}  // namespace

namespace {

// Values turned into text for messages, keys and conversions take the same
// general forms as display does.
struct TypedTextCase { const char* name; uint16_t type; double number; int16_t small; const char* want; };
// 0.5 appears twice with different results: the type alone picks the number form .5 or the
// currency form .50. For a short the value is taken from small, and number is ignored.
constexpr TypedTextCase kTypedTexts[] = {
  {"number half",     vm::kTypeNumber,   0.5,  0,      ".5"},
  {"number 0.29",     vm::kTypeNumber,   0.29, 0,      ".29"},
  {"number 1e20",     vm::kTypeNumber,   1e20, 0,      "1E+020"},
  {"currency half",   vm::kTypeCurrency, 0.5,  0,      ".50"},
  {"short",           vm::kTypeShort,    0,    -32767, "-32767"},
  {"blank short",     vm::kTypeShort,    0,    vm::kBlankShort, ""},
};

// Needs no VM fixture, unlike the tests above.
TEST(TypedValueText, TakesTheGeneralForms) {
  for (const auto& c : kTypedTexts) {
    SCOPED_TRACE(c.name);
    std::string out;
    // The value is passed by address without its size, so the pointer must lead to storage that
    // fits the type: two bytes for a short, a double for a number or currency.
    if (c.type == vm::kTypeShort) {
      ASSERT_EQ(vm::typed_value_to_text(c.type, &c.small, false, &out), 0);
    } else {
      ASSERT_EQ(vm::typed_value_to_text(c.type, &c.number, false, &out), 0);
    }
    EXPECT_EQ(out, c.want);
  }
}

}  // namespace
