// vm/number_digits_internal.h: the digit text that the number and currency
// layouts share: significant digits without sign or point, and P, the
// position of the point counted in digits from the left (0 or negative below
// 1). Internal to vm/.
#pragma once
#include <string>

#include "vm/number_text.h"

namespace vm {

struct DigitText {
  std::string d;  // the digits
  int p = 0;      // digits before the point
  bool negative = false;
};

// The first `count` significant digits of |x| (x not zero, finite), rounded
// correctly at kSignificantDigits and padded with "0" past it.
DigitText digits_of_number(double x, int count);
// The number layouts' digit text: `count` (at most 17) significant digits
// of |x| (x not zero, finite) as the double arithmetic gives them: |x|
// scaled by a power of ten in one double operation to `count` digits
// before the point, then rounded half up to a whole number. The layout then
// cuts this text once to its decimals. The scaling's own rounding is what
// makes 9.995 (stored just below) read 9995000000000000, and
// 2.302585092994046 read 2302585092994046.
DigitText digits_of_number_scaled(double x, int count);
// The decimal text of |v|.
DigitText digits_of_integer(int64_t v);
// Adds 1 to the first n digits with carries; a carry past the first digit
// gives "1" and zeros and raises p. The text keeps n digits.
void digits_round_up(DigitText* t, size_t n);
bool digits_any_nonzero(const std::string& s, size_t from);
// The magnitude beyond which, or below which (when not zero), the layouts
// turn scientific.
bool number_wants_scientific(double x, int flags);

}  // namespace vm
