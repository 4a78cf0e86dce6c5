// tests/vm/number_text_test.cpp: the number layouts of format_number,
// format_short and format_long and the general forms (display-format family).
#include "vm/number_text.h"

#include <gtest/gtest.h>

#include "tests/vm/vm_test_support.h"
#include "vm/numbers.h"
#include "vm/vm_state.h"

namespace {

using namespace vm;

struct NumberCase {
  const char* name;
  double x;
  int width, decimals, flags, style, text_case, align;
  bool strip;
  int override_;
  const char* want;
  int code;
};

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

TEST_F(NumberText, FormatNumberTable) {
  for (const auto& c : kNumbers) {
    SCOPED_TRACE(c.name);
    FormatWord w = format_word_number(c.width, c.decimals, c.align, c.text_case, c.flags, c.style, c.strip);
    std::string out;
    EXPECT_EQ(format_number(c.x, &out, w, c.override_), c.code);
    EXPECT_EQ(out, c.want);
  }
}

}  // namespace
