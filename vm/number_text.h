// vm/number_text.h: numbers, currency values and integers as display text
// through a format word (vm/format_word.h): digit generation and rounding,
// the fixed and scientific layouts, the separate currency layout and the
// general forms used where no format is given. The layouts are written atop
// vm/number_text.cpp and vm/currency_text.cpp.
#pragma once
#include <cstdint>
#include <string>

#include "vm/format_word.h"

namespace vm {

// Results of the formatters.
constexpr int kFormatDone = 0;
constexpr int kFormatOverflow = 1;  // the field holds stars
constexpr int kFormatRounded = 2;   // non-zero digits were rounded away

// Decimals overrides of format_number.
constexpr int kDecimalsFitWidth = -1;  // the decimals become the room left in the width
constexpr int kDecimalsExplicit = -2;  // decimals were given explicitly: the point is always shown

// Significant digits the cell texts and the currency layout are built from.
// A double carries 15.95 decimal digits, so the 16th is noise of the binary
// expansion: with it 0.29 is 0.2899999999999999 and 9.995 is
// 9.994999999999999. Those digits are a correct rounding to 15 places (the
// 16th position, where a layout asks for one, is "0"). The number layouts
// take their 16 digits from the double arithmetic instead
// (vm/number_digits_internal.h) and cut them once to their decimals: a
// second rounding of a 15-digit text showed 2.302585092994046 as
// 2.3025850929941.
constexpr int kSignificantDigits = 15;

int format_number(double x, std::string* out, FormatWord w, int decimals_override);
int number_to_text_plain(double x, std::string* out, FormatWord w);
int format_short(int16_t v, std::string* out, FormatWord w);
int format_long(int32_t v, std::string* out, FormatWord w);
int format_currency(double x, std::string* out, FormatWord w);

// ".5" for 0.5, "0" for 0, "1E+020" for 1e20.
void number_to_text_general(double x, std::string* out);
// ".50" for 0.5.
void currency_to_text_general(double x, std::string* out);
// Decimal text; the blank short gives an empty text.
void short_to_text(int16_t v, std::string* out);
// Trailing and leading blanks removed; without keep_zero a "0" directly
// before "." goes too.
void trim_number_text(std::string* s, bool keep_zero);

}  // namespace vm
