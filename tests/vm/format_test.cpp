// tests/vm/format_test.cpp: the format word, case conversion, alignment,
// format_date and ZIR FORMAT (display-format family).
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "tests/vm/vm_test_support.h"
#include "vm/dates.h"
#include "vm/format_date.h"
#include "vm/format_word.h"
#include "vm/number_text.h"
#include "vm/numbers.h"
#include "vm/vm_state.h"

namespace {

using namespace vm;

class Format : public vm_test::VmTest {};

TEST_F(Format, WordFieldsRoundTripThroughTheBuilders) {
  // Each field gets a distinctive nonzero value, so a field that spills into its neighbour's bits
  // shows up in one of the getters.
  FormatWord w = format_word_number(200, 15, kAlignCentre, kCaseInitial, 0x5F, 4, true);
  EXPECT_EQ(format_kind(w), kKindNumber);
  EXPECT_EQ(format_width(w), 200);
  EXPECT_EQ(format_decimals(w), 15);
  EXPECT_EQ(format_alignment(w), kAlignCentre);
  EXPECT_EQ(format_case(w), kCaseInitial);
  EXPECT_EQ(format_flags(w), 0x5F);
  EXPECT_EQ(format_sign_style(w), 4);
  EXPECT_TRUE(format_strip(w));
  // Pins the packed layout as a whole, which the getters alone cannot do if builder and getter
  // change together. The width 200 is the byte C8 and the flags 5F are the low byte.
  EXPECT_EQ(w, 0xEFC8F45Fu);
  FormatWord d = format_word_date(12, kAlignLeft, kCaseUpper, 13);
  EXPECT_EQ(format_kind(d), kKindDate);
  EXPECT_EQ(format_date_style(d), 13);
  // The style 13 of a date word must not be read back as decimals, nor as the strip flag.
  EXPECT_EQ(format_decimals(d), 0);
  EXPECT_FALSE(format_strip(d));
  FormatWord s = format_word_short(5, 0, 0, 0, 2, false);
  EXPECT_EQ(format_kind(s), kKindShort);
  EXPECT_EQ(format_decimals(s), 0);
  EXPECT_EQ(format_kind(format_word_alpha(3, 0, 0)), kKindAlpha);
  EXPECT_EQ(format_kind(format_word_currency(3, 2, 0, 0, 0, 0, false)), kKindCurrency);
}

// With the setting on, the number, currency and short builders OR in 0x20, the same bit that the
// item EI sets, so 0x04 becomes 0x24. The alpha builder leaves its flags at 0.
TEST_F(Format, NumericBuildersAddInternationalUnderTheNumberSetting) {
  EXPECT_EQ(format_flags(format_word_number(5, 0, 0, 0, 0x04, 0, false)), 0x04);
  vm_state().format.number_format_setting = 1;
  EXPECT_EQ(format_flags(format_word_number(5, 0, 0, 0, 0x04, 0, false)), 0x24);
  EXPECT_EQ(format_flags(format_word_currency(5, 0, 0, 0, 0, 0, false)), 0x20);
  EXPECT_EQ(format_flags(format_word_short(5, 0, 0, 0, 0, false)), 0x20);
  EXPECT_EQ(format_flags(format_word_alpha(5, 0, 0)), 0);
}

struct CaseRow {
  const char* name;
  const char* in;
  int text_case;
  const char* want;
};

// The accent rows pair 82 with 90, 84 with 8E and 86 with 8F. For the initial case, whatever is
// not a plain letter starts a new word, including digits and accented letters, so "4th" gives
// "4Th". When adding rows, note that a \x escape swallows every hex digit after it, so the next
// character must not be one.
const CaseRow kCases[] = {
    {"upper accents", "\x82\x84\x86 abc", kCaseUpper, "\x90\x8E\x8F ABC"},
    {"lower accents", "\x90\x8E\x8F ABC", kCaseLower, "\x82\x84\x86 abc"},
    {"other high bytes stay", "\x81\x9A", kCaseUpper, "\x81\x9A"},
    {"as it is", "aBc", kCaseAsIs, "aBc"},
    {"initial after blank", "the old mill", kCaseInitial, "The Old Mill"},
    {"initial after apostrophe", "o'neil", kCaseInitial, "O'Neil"},
    {"initial after hyphen", "jean-luc", kCaseInitial, "Jean-Luc"},
    {"initial after digit", "4th", kCaseInitial, "4Th"},
    {"initial after accented letter", "\x82t\x82", kCaseInitial, "\x82T\x82"},
    {"initial keeps other capitals", "mcDONALD", kCaseInitial, "McDONALD"},
};

TEST_F(Format, CaseConversionTable) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string s = c.in;
    apply_case(&s, c.text_case);
    EXPECT_EQ(s, c.want);
  }
}

// def is the alignment used when align is kAlignDefault; in the other rows it differs from align
// where that would expose a mix-up.
struct PadRow {
  const char* name;
  const char* in;
  int align, width, def;
  const char* want;
};

// Centring "ab" in 5 leaves 3 blanks, of which 3 / 2 = 1 goes before and 2 after. A text that is
// too long loses its end even when aligned right, and a width of 0 means no width at all.
constexpr PadRow kPads[] = {
    {"right", "ab", kAlignRight, 5, kAlignLeft, "   ab"},
    {"left", "ab", kAlignLeft, 5, kAlignRight, "ab   "},
    {"centre rounds down before", "ab", kAlignCentre, 5, kAlignLeft, " ab  "},
    {"default used", "ab", kAlignDefault, 4, kAlignRight, "  ab"},
    {"longer is cut", "abcdef", kAlignRight, 3, kAlignRight, "abc"},
    {"width 0 changes nothing", "abc", kAlignRight, 0, kAlignRight, "abc"},
};

TEST_F(Format, PadAlignTable) {
  for (const auto& c : kPads) {
    SCOPED_TRACE(c.name);
    std::string s = c.in;
    pad_align(&s, c.align, c.width, c.def);
    EXPECT_EQ(s, c.want);
  }
  EXPECT_EQ(fill_chars(3, '*'), "***");
  EXPECT_EQ(fill_chars(0, '*'), "");
}

// The three steps work on one string: "abcdef" at width 4 becomes "ABCD", and a shorter text is
// filled on the right when the word names no alignment. With width 0 neither cutting nor padding
// happens, but the case still applies.
TEST_F(Format, FormatTextCutsAppliesCaseAndPadsLeft) {
  std::string s = "abcdef";
  format_text(&s, format_word_alpha(4, 0, kCaseUpper));
  EXPECT_EQ(s, "ABCD");
  s = "ab";
  format_text(&s, format_word_alpha(4, 0, 0));
  EXPECT_EQ(s, "ab  ");
  s = "ab";
  format_text(&s, format_word_alpha(0, kAlignRight, kCaseUpper));
  EXPECT_EQ(s, "AB");
}

// A text pool holding month names in mixed case, so the tests see that the
// names come from the pool and follow the word's case.
std::string_view fake_pool(int n) {
  // "jANUARY" and "MARCH" are spelt unevenly on purpose: the date tests expect "January" and
  // "March", which come out only if the formatter recases the pool's text.
  static const char* kFull[] = {"jANUARY", "February", "MARCH", "April", "May", "June",
                                "July", "August", "September", "October", "November", "December"};
  static const char* kShort[] = {"jAN", "Feb", "MAR", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Month numbers start at 1, so January is kTextFullMonthBase + 1 and lands on index 0.
  if (n > kTextFullMonthBase && n <= kTextFullMonthBase + 12) return kFull[n - kTextFullMonthBase - 1];
  if (n > kTextShortMonthBase && n <= kTextShortMonthBase + 12) return kShort[n - kTextShortMonthBase - 1];
  // A number outside both month ranges yields an empty text.
  return {};
}

// The expected text of one style for three dates: 5 March 1993, 5 January 1905 and 1 January 2005.
struct DateRow {
  int style;
  const char* mar_1993;
  const char* jan_1905;
  const char* jan_2005;
};

// Styles with a two-digit year use it only for the 1900s; 2005 is written in full. The leading
// number is padded with a blank and later numbers with a zero, so style 11 writes 1905 as "
// 5-01-05", where the year 5 leads. Style 2 also pads its day with a blank, after the month name.
constexpr DateRow kDateStyles[] = {
    {1, " 3/05/93", " 1/05/05", " 1/01/2005"},
    {2, "March  5, 1993", "January  5, 1905", "January  1, 2005"},
    {3, " 3/05", " 1/05", " 1/01"},
    {4, " 3/93", " 1/05", " 1/2005"},
    {5, " 5-Mar-93", " 5-Jan-05", " 1-Jan-2005"},
    {6, "Mar 93", "Jan 05", "Jan 2005"},
    {7, " 5-Mar-1993", " 5-Jan-1905", " 1-Jan-2005"},
    {8, " 3/05/1993", " 1/05/1905", " 1/01/2005"},
    {9, " 5.03.93", " 5.01.05", " 1.01.2005"},
    {10, " 5/03/93", " 5/01/05", " 1/01/2005"},
    {11, "93-03-05", " 5-01-05", "2005-01-01"},
    {12, "93.03.05", " 5.01.05", "2005.01.01"},
    {13, " 5/03/1993", " 5/01/1905", " 1/01/2005"},
};

TEST_F(Format, FormatDateEveryStyle) {
  vm_state().format.text_pool = fake_pool;
  const int32_t days[] = {date_from_ymd(1993, 3, 5), date_from_ymd(1905, 1, 5), date_from_ymd(2005, 1, 1)};
  for (const auto& r : kDateStyles) {
    SCOPED_TRACE(r.style);
    const char* want[] = {r.mar_1993, r.jan_1905, r.jan_2005};
    for (int i = 0; i < 3; ++i) {
      std::string out;
      EXPECT_EQ(format_date(days[i], &out, format_word_date(0, 0, 0, r.style)), 0);
      EXPECT_EQ(out, want[i]);
    }
  }
}

TEST_F(Format, FormatDateNameCaseWidthAndAlignment) {
  vm_state().format.text_pool = fake_pool;
  int32_t d = date_from_ymd(1993, 3, 5);
  // The width counts the date's own leading blank: " 3/05/93" has 8 characters, so centring in 12
  // adds 2 on each side. Default alignment is right for dates, where format_text goes left. A
  // width of 5 cuts the end off, leaving " 3/05" with no error.
  struct Row {
    int width, align, text_case, style;
    const char* want;
  } rows[] = {
      {0, 0, kCaseUpper, 5, " 5-MAR-93"},
      {0, 0, kCaseLower, 5, " 5-mar-93"},
      {0, 0, kCaseInitial, 2, "March  5, 1993"},
      {0, 0, kCaseAsIs, 6, "Mar 93"},
      {12, kAlignDefault, 0, 1, "     3/05/93"},
      {12, kAlignRight, 0, 1, "     3/05/93"},
      {12, kAlignLeft, 0, 1, " 3/05/93    "},
      {12, kAlignCentre, 0, 1, "   3/05/93  "},
      {5, kAlignRight, 0, 8, " 3/05"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.want);
    std::string out;
    EXPECT_EQ(format_date(d, &out, format_word_date(r.width, r.align, r.text_case, r.style)), 0);
    EXPECT_EQ(out, r.want);
  }
  std::string out;
  // The pool's "jANUARY" must come out as "January", which takes both raising the first letter and
  // lowering the rest.
  format_date(date_from_ymd(1993, 1, 5), &out, format_word_date(0, 0, 0, 2));
  EXPECT_EQ(out, "January  5, 1993");
}

// No text pool is set in this test, so the month name has to come from format_date itself, and it
// still follows the requested case.
TEST_F(Format, FormatDateFallsBackToOwnNamesWithoutAPool) {
  std::string out;
  format_date(date_from_ymd(1993, 3, 5), &out, format_word_date(0, 0, kCaseUpper, 2));
  EXPECT_EQ(out, "MARCH  5, 1993");
}

TEST_F(Format, FormatDateBlankAndBadInput) {
  std::string out = "x";
  // A blank date is not an error: the result is the width in blanks, 0 is returned and nothing is
  // logged.
  EXPECT_EQ(format_date(kBlankDate, &out, format_word_date(6, 0, 0, 1)), 0);
  EXPECT_EQ(out, "      ");
  EXPECT_TRUE(vm_test::log().numbers.empty());
  // A bad date returns 1 and logs 458, yet the output is still overwritten with blanks to the full
  // width.
  EXPECT_EQ(format_date(-5, &out, format_word_date(4, 0, 0, 1)), 1);
  EXPECT_EQ(out, "    ");
  EXPECT_EQ(vm_test::log().last(), 458);
  vm_test::log().clear();
  // The style table runs from 1 to 13, so 14 and 0 are its nearest neighbours outside. Both are
  // refused with the same 458 as a bad date.
  EXPECT_EQ(format_date(700000, &out, format_word_date(4, 0, 0, 14)), 1);
  EXPECT_EQ(vm_test::log().last(), 458);
  vm_test::log().clear();
  EXPECT_EQ(format_date(700000, &out, format_word_date(4, 0, 0, 0)), 1);
  EXPECT_EQ(vm_test::log().last(), 458);
}

// Trimming drops the padding before the text but keeps inner blanks, as in "January  5, 1993". A
// blank date becomes an empty string.
TEST_F(Format, DateToTextTrimmed) {
  vm_state().format.text_pool = fake_pool;
  std::string out;
  date_to_text_trimmed(date_from_ymd(1993, 3, 5), &out, 1);
  EXPECT_EQ(out, "3/05/93");
  date_to_text_trimmed(date_from_ymd(1993, 3, 5), &out, 5);
  EXPECT_EQ(out, "5-Mar-93");
  date_to_text_trimmed(date_from_ymd(1993, 1, 5), &out, 2);
  EXPECT_EQ(out, "January  5, 1993");
  date_to_text_trimmed(kBlankDate, &out, 1);
  EXPECT_EQ(out, "");
}

TEST_F(Format, DateTextIsValid) {
  int32_t d = 0;
  EXPECT_EQ(date_text_is_valid("3/5/93", &d), 1);
  EXPECT_EQ(d, date_from_ymd(1993, 3, 5));
  // The 7 is a marker: text ending in ".." counts as valid, but the date behind the pointer is
  // left untouched.
  d = 7;
  EXPECT_EQ(date_text_is_valid("3/5/93..", &d), 1);
  EXPECT_EQ(d, 7);
  EXPECT_EQ(date_text_is_valid("13/5/93", &d), 0);
  EXPECT_EQ(date_text_is_valid("abc", &d), 0);
}

// Cells for FORMAT: texts lie in the test's buffers (flag 0x80).
ValueCell text_cell(uint16_t type = kTypeText) {
  ValueCell c{};
  c.type = type;
  c.flags = kCellInBuffer;
  return c;
}
// T decides how the value is stored and must suit the type: int16_t for kTypeShort, int32_t for
// dates, double for numbers. A bare literal such as -42 would deduce int, hence the explicit
// template argument at some calls.
template <typename T>
ValueCell value_cell(uint16_t type, T v) {
  ValueCell c{};
  c.type = type;
  cell_put(c, v);
  return c;
}

std::string run_format(const char* spec, const ValueCell& v, const char* vbuf = nullptr) {
  ValueCell s = text_cell();
  // The preset text makes a call that returns 0 without writing its result visible.
  std::string out = "unchanged";
  // Even a number that does not fit returns 0; the overflow shows only as asterisks in the text.
  EXPECT_EQ(format_value_statement(s, spec, v, vbuf, &out), 0);
  return out;
}

TEST_F(Format, FormatStatementNumbers) {
  // A number too long for its width becomes asterisks instead of being cut: 12345 fits W5 but
  // fills W4 with stars. "W-3" counts as width 0 and gives a single star. "W6.0" keeps the point
  // because decimals were named, even though there are none.
  struct Row {
    const char* spec;
    double x;
    uint16_t type;
    const char* want;
  } rows[] = {
      {"W10.2,E$C", 1234.5, kTypeNumber, " $1,234.50"},
      {"W10.2,E$CI", 1234.5, kTypeNumber, " $1.234,50"},
      {"W10.2,E$C", 1234.5, kTypeCurrency, " $1,234.50"},
      {"W6", 1234567, kTypeNumber, "******"},
      {"W6", 12345, kTypeNumber, " 12345"},
      {"W5", 12345, kTypeNumber, "12345"},
      {"W4", 12345, kTypeNumber, "****"},
      {"W8.2,S(P)", -5, kTypeNumber, "  (5.00)"},
      {"W8.2,SC", -5, kTypeNumber, "  5.00CR"},
      {"W8.2,SD", 5, kTypeNumber, "  5.00DB"},
      {"W8.2,S+", 5, kTypeNumber, "   +5.00"},
      {"W8.2,S+-", 5, kTypeNumber, "    5.00"},
      {"W8.2,EZ", 0.5, kTypeNumber, " 0000.50"},
      {"W8.2,E*BZ*", 2.5, kTypeNumber, " ***2.50"},
      {"W8.2,ESC", 1234.5, kTypeNumber, "1,234.50"},
      {"W10.2,ECS", 1234.5, kTypeNumber, " 1.23e+003"},
      {"W6.0", 12, kTypeNumber, "   12."},
      {"w6,al", 12, kTypeNumber, " 12   "},
      {"W8.2,AC", 1.5, kTypeNumber, "  1.50  "},
      {"W300.2", 1, kTypeNumber, nullptr},
      {"W-3", 1, kTypeNumber, "*"},
      {"W5.20", 1, kTypeNumber, "*****"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.spec);
    std::string out = run_format(r.spec, value_cell(r.type, r.x));
    // A null want stands for a result too long to spell out; only its length is checked, 255 being
    // the limit W300 is held to.
    if (r.want) EXPECT_EQ(out, r.want);
    else EXPECT_EQ(out.size(), 255u);
  }
  // The flag must be down again after the statements have run, or it would still be set for
  // formatting done outside one.
  EXPECT_FALSE(vm_state().format.format_statement_active);
  EXPECT_EQ(run_format("W6", value_cell<int16_t>(kTypeShort, -42)), "   -42");
}

TEST_F(Format, FormatItemsParseLimitsAndLastLetters) {
  // Widths are held to 0 to 255 and decimals to 0 to 15, also for digit strings far too long for
  // an integer. A date style outside 1 to 13 becomes 1. Where letters of one group exclude each
  // other the last one counts, so "ARLC" centres and "E*Z" keeps only 0x40. An unknown item is
  // skipped, while an empty one ends the list: "W5,,AR" never reaches its alignment.
  struct Row {
    const char* spec;
    int width, decimals, alignment, text_case, date_style, flags, sign, logical;
    bool explicit_decimals;
  } rows[] = {
      {"W300", 255, 0, 0, 0, 0, 0, 0, 0, false},
      {"W255", 255, 0, 0, 0, 0, 0, 0, 0, false},
      {"W256", 255, 0, 0, 0, 0, 0, 0, 0, false},
      {"W99999999999999999999999.99999999999999999999", 255, 15, 0, 0, 0, 0, 0, 0, true},
      {"W-99999999999999999999999", 0, 0, 0, 0, 0, 0, 0, 0, false},
      {"D99999999999999999999999", 0, 0, 0, 0, 1, 0, 0, 0, false},
      {"W-4.-2", 0, 0, 0, 0, 0, 0, 0, 0, true},
      {"W7.30", 7, 15, 0, 0, 0, 0, 0, 0, true},
      {"ARLC", 0, 0, 3, 0, 0, 0, 0, 0, false},
      {"aCR", 0, 0, 1, 0, 0, 0, 0, 0, false},
      {"CUL", 0, 0, 0, 2, 0, 0, 0, 0, false},
      {"D20", 0, 0, 0, 0, 1, 0, 0, 0, false},
      {"D0", 0, 0, 0, 0, 1, 0, 0, 0, false},
      {"D5.7", 0, 0, 0, 0, 5, 0, 0, 0, false},
      {"E$", 0, 0, 0, 0, 0, 0x04, 0, 0, false},
      {"E*Z", 0, 0, 0, 0, 0, 0x40, 0, 0, false},
      {"EZB", 0, 0, 0, 0, 0, 0x01, 0, 0, false},
      {"EB*", 0, 0, 0, 0, 0, 0x02, 0, 0, false},
      {"ESC", 0, 0, 0, 0, 0, 0x08, 0, 0, false},
      {"ECS", 0, 0, 0, 0, 0, 0x10, 0, 0, false},
      {"EI", 0, 0, 0, 0, 0, 0x20, 0, 0, false},
      {"S+", 0, 0, 0, 0, 0, 0, 1, 0, false},
      {"S+-", 0, 0, 0, 0, 0, 0, 0, 0, false},
      {"SC", 0, 0, 0, 0, 0, 0, 4, 0, false},
      {"SD", 0, 0, 0, 0, 0, 0, 3, 0, false},
      {"SP", 0, 0, 0, 0, 0, 0, 2, 0, false},
      {"LY", 0, 0, 0, 0, 0, 0, 0, 1, false},
      {"LO", 0, 0, 0, 0, 0, 0, 0, 2, false},
      {"  W5 , AR", 5, 0, 1, 0, 0, 0, 0, 0, false},
      {"W5,,AR", 5, 0, 0, 0, 0, 0, 0, 0, false},
      {"X9,W5", 5, 0, 0, 0, 0, 0, 0, 0, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.spec);
    FormatItems s = format_items_parse(r.spec);
    EXPECT_EQ(s.width, r.width);
    EXPECT_EQ(s.decimals, r.decimals);
    // Separates "W6" from "W6.0": both have 0 decimals, but only the second names them.
    EXPECT_EQ(s.explicit_decimals, r.explicit_decimals);
    EXPECT_EQ(s.alignment, r.alignment);
    EXPECT_EQ(s.text_case, r.text_case);
    EXPECT_EQ(s.date_style, r.date_style);
    EXPECT_EQ(s.flags, r.flags);
    EXPECT_EQ(s.sign_style, r.sign);
    EXPECT_EQ(s.logical_style, r.logical);
  }
}

// Texts about the one-byte width: a width (at most 255) cuts a longer text
// and pads a shorter one; no width leaves the text as it stands.
TEST_F(Format, FormatStatementTextsAroundTheWidthLimit) {
  // want_letters counts the text that survives and want_size includes padding. "W256,AC" with 10
  // letters is held to 255 and gives 10 letters among 245 blanks, while "W0" leaves all 256
  // letters alone.
  struct Row {
    const char* spec;
    size_t length;
    size_t want_letters;
    size_t want_size;
  } rows[] = {
      {"W255", 255, 255, 255}, {"W255", 256, 255, 255}, {"W300", 256, 255, 255},
      {"W255,AR", 254, 254, 255}, {"W256,AC", 10, 10, 255}, {"W0", 256, 256, 256},
      {"", 255, 255, 255},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.spec) + " " + std::to_string(r.length));
    std::string text(r.length, 'q');
    std::string out = run_format(r.spec, text_cell(), text.c_str());
    EXPECT_EQ(out.size(), r.want_size);
    EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), 'q')), r.want_letters);
    // Apart from the text and its blank padding no other character may appear, such as a stray
    // terminator.
    EXPECT_EQ(out.find_first_not_of("q "), std::string::npos);
  }
}

TEST_F(Format, FormatStatementOtherTypes) {
  vm_state().format.text_pool = fake_pool;
  const char abc[] = "abc";
  EXPECT_EQ(run_format("CU", text_cell(), abc), "ABC");
  EXPECT_EQ(run_format("W6,AR", text_cell(), abc), "   abc");
  EXPECT_EQ(run_format("W2", text_cell(), abc), "ab");
  const char empty[] = "";
  EXPECT_EQ(run_format("W4", text_cell(), empty), "    ");
  ValueCell blank = value_cell(kTypeNumber, 0.0);
  // The blank flag outranks the stored 0.0: the result is three blanks, not a zero.
  blank.flags = kCellBlank;
  EXPECT_EQ(run_format("W3.1", blank), "   ");
  int32_t d = date_from_ymd(1993, 3, 5);
  EXPECT_EQ(run_format("D5", value_cell(kTypeDate, d)), " 5-Mar-93");
  EXPECT_EQ(run_format("W10,D5,AL,CU", value_cell(kTypeDate, d)), " 5-MAR-93 ");
  // With no D item, the date style comes from this setting, here 9.
  vm_state().format.date_format_setting = 9;
  EXPECT_EQ(run_format("", value_cell(kTypeDate, d)), " 5.03.93");
  // Without an L item a logical reads True or False. Y and O pick the other word pairs, the last
  // letter winning as in "LYO", and case, width and alignment then apply to the chosen word.
  struct Row {
    const char* spec;
    int16_t v;
    const char* want;
  } logicals[] = {
      {"", 1, "True"}, {"", 0, "False"}, {"LY", 1, "Yes"}, {"LY", 0, "No"},
      {"LO", 1, "On"}, {"LO", 0, "Off"}, {"LYO,W5,AR", 1, "   On"}, {"LY,CU", 1, "YES"},
  };
  for (const auto& r : logicals) {
    SCOPED_TRACE(r.spec);
    EXPECT_EQ(run_format(r.spec, value_cell(kTypeLogical, r.v)), r.want);
  }
  // This type gives an empty text, without even the padding that W5 would ask for.
  EXPECT_EQ(run_format("W5", value_cell<uint32_t>(kTypeVarRef, 0)), "");
}

TEST_F(Format, FormatStatementWithANonTextItemListUsesNoItems) {
  ValueCell spec = value_cell(kTypeNumber, 5.0);
  const char abc[] = "abc";
  std::string out;
  // The item list is a number cell with a null buffer, so it must be judged by its type before any
  // text is read from it.
  EXPECT_EQ(format_value_statement(spec, nullptr, text_cell(), abc, &out), 0);
  EXPECT_EQ(out, "abc");
}

}  // namespace
