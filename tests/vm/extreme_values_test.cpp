// tests/vm/extreme_values_test.cpp: values at the edges of what the machine
// holds, pushed through the date calendar and parser and the number and
// currency layouts (display-format family): the first and last day numbers,
// years of one or many digits, the largest and smallest doubles, negative
// zero and every width up to 255.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <string>

#include "tests/vm/vm_test_support.h"
#include "vm/dates.h"
#include "vm/format_date.h"
#include "vm/format_word.h"
#include "vm/number_text.h"

namespace {

using namespace vm;

class Extremes : public vm_test::VmTest {};

struct ExtremeDay {
  const char* name;
  int32_t number;
  int32_t year;
  int month, day;
};

// The far rows were worked out with 400-year cycles of 146,097 days.
constexpr ExtremeDay kExtremeDays[] = {
    {"day 0 is the eve of the year 1", 0, 0, 12, 31},
    {"first day", 1, 1, 1, 1},
    {"first day of the year 2", 366, 2, 1, 1},
    {"first day past four-digit years", 3652060, 10000, 1, 1},
    {"largest day number", INT32_MAX, 5879611, 7, 11},
    {"day before the largest", INT32_MAX - 1, 5879611, 7, 10},
};

TEST(ExtremeDates, CalendarHoldsAtBothEnds) {
  for (const auto& c : kExtremeDays) {
    SCOPED_TRACE(c.name);
    int32_t y = -1;
    int m = -1, d = -1;
    ASSERT_EQ(date_to_ymd(c.number, &y, &m, &d), 0);
    EXPECT_EQ(y + 1900, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
    if (c.year >= 1 && c.number > 0 && c.number < INT32_MAX - 400) {
      EXPECT_EQ(date_from_ymd(c.year, c.month, c.day), c.number);
    }
  }
}

struct ExtremeDateText {
  const char* text;
  int result;
  int32_t number;  // checked when result > 0
};

constexpr ExtremeDateText kExtremeTexts[] = {
    {"12/31/9999", 10, 3652059},
    // Years below 100 are 19xx however many digits they are written with.
    {"1/1/1", 5, 693961},
    {"1/1/0001", 8, 693961},
    {"1/1/99", 6, 729755},
    {"2/29/1900", -5, 0},
    {"2/29/2000", 9, 730179},
    // A minus is no part of an m/d/y date: the year is missing, so 1900.
    {"1/1/-5", 4, 693596},
    {"1/1/4294967297", -5, 0},
    {"99999999999/1/1", -6, 0},
    {"0/1/1990", -4, 0},
    {"1/32/1990", -5, 0},
    // Day and month digits past what an int holds must not wrap into range.
    {"1/99999999999999999999/1990", -5, 0},
    {"1/4294967301/1990", -5, 0},
    {"4294967297/1/1990", -6, 0},
    {"1/00000000000000000005/1990", 27, 726472},
};

TEST_F(Extremes, ExtremeDateTextsParseOrAreRefused) {
  for (const auto& c : kExtremeTexts) {
    SCOPED_TRACE(c.text);
    int32_t n = -7;
    EXPECT_EQ(date_from_text(c.text, &n), c.result);
    EXPECT_EQ(n, c.result > 0 ? c.number : -7);
  }
}

TEST_F(Extremes, FarDatesFitTheirWidth) {
  for (int style = 1; style <= 13; ++style) {
    for (int32_t day : {1, 3652060, INT32_MAX}) {
      SCOPED_TRACE(std::to_string(style) + " " + std::to_string(day));
      std::string out;
      vm_test::log().clear();
      EXPECT_EQ(format_date(day, &out, format_word_date(12, 1, 0, style)), 0);
      EXPECT_EQ(out.size(), 12u);
      EXPECT_TRUE(vm_test::log().numbers.empty());
    }
  }
  std::string out;
  ASSERT_EQ(format_date(INT32_MAX, &out, format_word_date(20, 1, 0, 8)), 0);
  EXPECT_EQ(out, "        7/11/5879611");
}

constexpr double kEdgeNumbers[] = {DBL_MAX, -DBL_MAX, 5e-324, -1e-300, 1e15, 999999999999999.75,
                                   -999.995, 0.29, -0.0, 123456789012345.6};

// Whatever the value, a field of width w is exactly w characters: the text
// padded, or w stars. Never one character more.
TEST_F(Extremes, NumberFieldsAreExactlyTheirWidth) {
  const int kFlagSets[] = {0, 0x01, 0x02, 0x04 | 0x08, 0x10, 0x20 | 0x08 | 0x40};
  for (double x : kEdgeNumbers) {
    for (int width = 1; width <= 255; width += (width < 30 ? 1 : 37)) {
      for (int style = 0; style <= 4; ++style) {
        for (int flags : kFlagSets) {
          for (int decimals : {0, 2, 15}) {
            SCOPED_TRACE(std::to_string(x) + " w" + std::to_string(width) + " s" + std::to_string(style) + " f" +
                         std::to_string(flags) + " d" + std::to_string(decimals));
            std::string out;
            int code = format_number(x, &out, format_word_number(width, decimals, 0, 0, flags, style, false), 0);
            ASSERT_EQ(out.size(), static_cast<size_t>(width));
            if (code == kFormatOverflow) {
              EXPECT_EQ(out, std::string(static_cast<size_t>(width), '*'));
            }
            code = format_currency(x, &out, format_word_currency(width, decimals, 1, 0, flags, style, false));
            ASSERT_EQ(out.size(), static_cast<size_t>(width));
            if (code == kFormatOverflow) {
              EXPECT_EQ(out, std::string(static_cast<size_t>(width), '*'));
            }
          }
        }
      }
    }
  }
}

// Negative zero has no sign to show: every layout writes it as zero.
TEST_F(Extremes, NegativeZeroShowsAsZero) {
  for (int style = 0; style <= 4; ++style) {
    for (int flags : {0, 0x04, 0x40, 0x10}) {
      SCOPED_TRACE(std::to_string(style) + " " + std::to_string(flags));
      std::string plus, minus;
      FormatWord w = format_word_number(9, 2, 0, 0, flags, style, false);
      EXPECT_EQ(format_number(-0.0, &minus, w, 0), format_number(0.0, &plus, w, 0));
      EXPECT_EQ(minus, plus);
      w = format_word_currency(9, 2, 0, 0, flags, style, false);
      EXPECT_EQ(format_currency(-0.0, &minus, w), format_currency(0.0, &plus, w));
      EXPECT_EQ(minus, plus);
    }
  }
}

struct GeneralEdge {
  double x;
  const char* want;
};

constexpr GeneralEdge kGeneralEdges[] = {
    {DBL_MAX, "1.7976931348623E+308"},
    {-DBL_MAX, "-1.7976931348623E+308"},
    {5e-324, "4.9406564584125E-324"},
    {1e-5, ".00001"},
    // At 1e-14 the fixed form still holds, and 13 decimals round it away.
    {1e-14, "0"},
    {9e-15, "9E-015"},
    {1e79, "1E+079"},
    {-0.0, "0"},
};

TEST_F(Extremes, GeneralFormAtTheEdgesOfDoubles) {
  for (const auto& c : kGeneralEdges) {
    SCOPED_TRACE(c.want);
    std::string out;
    number_to_text_general(c.x, &out);
    EXPECT_EQ(out, c.want);
  }
}

TEST_F(Extremes, AlphaWidthStopsAt255) {
  for (size_t length : {254u, 255u, 256u, 300u, 0u}) {
    for (int align = 0; align <= 3; ++align) {
      SCOPED_TRACE(std::to_string(length) + " " + std::to_string(align));
      std::string s(length, 'a');
      format_text(&s, format_word_alpha(255, align, 1));
      ASSERT_EQ(s.size(), 255u);
      EXPECT_EQ(s.find_first_not_of("A "), std::string::npos);
      EXPECT_EQ(static_cast<size_t>(std::count(s.begin(), s.end(), 'A')), std::min<size_t>(length, 255));
    }
  }
}

}  // namespace
