// vm/number_digits.cpp: the digit text shared by the number and currency
// layouts (vm/number_digits_internal.h). Digits come from std::to_chars,
// which no locale touches: a correct rounding at kSignificantDigits, or the
// whole number one scaling by a power of ten gives.
#include <charconv>
#include <cmath>

#include "vm/number_digits_internal.h"
#include "vm/number_text.h"

namespace vm {

DigitText digits_of_number(double x, int count) {
  DigitText t;
  t.negative = std::signbit(x) && x != 0;
  int sig = count < kSignificantDigits ? count : kSignificantDigits;
  if (sig < 1) sig = 1;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, sig - 1);
  if (r.ec != std::errc()) {
    t.d.assign(1, '0');
    t.p = 1;
    return t;
  }
  const char* p = buf;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') t.d.push_back(*p);
  int exponent = 0;
  if (p < r.ptr) std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exponent);
  t.p = exponent + 1;
  if (static_cast<int>(t.d.size()) < count) t.d.append(static_cast<size_t>(count) - t.d.size(), '0');
  return t;
}

namespace {

// m times 10^e; one double operation while |e| is at most 22, whose powers
// of ten are exact.
double scale_by_ten(double m, int e) {
  static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  for (; e > 22; e -= 22) m *= 1e22;
  for (; e < -22; e += 22) m /= 1e22;
  return e >= 0 ? m * kTens[e] : m / kTens[-e];
}

}  // namespace

DigitText digits_of_number_scaled(double x, int count) {
  DigitText t;
  t.negative = std::signbit(x) && x != 0;
  const double m = std::fabs(x);
  count = count < 1 ? 1 : count > 17 ? 17 : count;
  const double low = scale_by_ten(1, count - 1), high = scale_by_ten(1, count);
  int p = int(std::floor(std::log10(m))) + 1;
  double y = std::round(scale_by_ten(m, count - p));
  // log10 may miss by one next to a power of ten; a carry may reach one.
  for (int tries = 0; tries < 2 && (y < low || y >= high); ++tries) {
    p += y < low ? -1 : 1;
    y = std::round(scale_by_ten(m, count - p));
  }
  if (y >= high) y = low, ++p;  // 99..9.5 rounded up: "1" and zeros
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(y));
  t.d.assign(buf, r.ptr);
  t.p = p;
  return t;
}

DigitText digits_of_integer(int64_t v) {
  DigitText t;
  t.negative = v < 0;
  t.d = std::to_string(v < 0 ? -v : v);
  t.p = static_cast<int>(t.d.size());
  return t;
}

void digits_round_up(DigitText* t, size_t n) {
  t->d.resize(n, '0');
  for (size_t i = n; i-- > 0;) {
    if (t->d[i] != '9') {
      ++t->d[i];
      return;
    }
    t->d[i] = '0';
  }
  t->d = std::string(1, '1') + t->d;
  ++t->p;
}

bool digits_any_nonzero(const std::string& s, size_t from) {
  for (size_t i = from; i < s.size(); ++i)
    if (s[i] != '0') return true;
  return false;
}

bool number_wants_scientific(double x, int flags) {
  double m = std::fabs(x);
  return (flags & kEditScientific) != 0 || m > 999999999999999.75 || (x != 0 && m < 1e-15);
}

}  // namespace vm
