// vm/numbers.h: number conversions with a defined result everywhere, and the
// native blank markers of numbers, shorts and dates (day numbers: vm/dates.h).
// Casting an out-of-range double to an integer is undefined in C++, so every
// such conversion in vm/ goes through these helpers: NaN and values outside
// the target range give the type's lowest value, which for 32 bits is also
// the blank date and long (the result a DOS compiler's truncation gave).
#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vm {

// The number at the start of text ("2.5", "1e3", "-.5"), read the same way
// under every locale (strtod follows LC_NUMERIC, which the terminal's locale
// may set to a decimal comma); 0 when none, +-HUGE_VAL past the range.
inline double number_from_text(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  double v = 0;
  const auto r = std::from_chars(p, end, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large, or too small to be other than 0: the digits say which.
    const char* e = p;
    while (e < r.ptr && *e != 'e' && *e != 'E') ++e;
    const bool tiny = e < r.ptr && e + 1 < r.ptr && e[1] == '-';
    v = tiny ? 0.0 : HUGE_VAL;
  } else if (r.ec != std::errc()) {
    v = 0;
  }
  return negative ? -v : v;
}

constexpr int16_t kBlankShort = -32768;
constexpr int32_t kBlankDate = INT32_MIN;

// Toward zero; NaN or out of range gives INT32_MIN.
inline int32_t number_to_i32(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(x);
}
// Toward zero; NaN or out of range gives -32768.
inline int16_t number_to_i16(double x) {
  if (!(x > -32769.0 && x < 32768.0)) return INT16_MIN;
  return static_cast<int16_t>(x);
}
inline double truncate_number(double x) { return std::trunc(x); }

// An eight-byte number or currency is blank when all its bytes are 0xFF;
// that pattern is a NaN, so it is tested by bits, never by comparison.
inline bool number_bytes_blank(const uint8_t* p) {
  for (int i = 0; i < 8; ++i)
    if (p[i] != 0xFF) return false;
  return true;
}
inline bool number_is_blank(double x) {
  uint8_t b[8];
  std::memcpy(b, &x, 8);
  return number_bytes_blank(b);
}
inline double blank_number() {
  uint8_t b[8];
  std::memset(b, 0xFF, 8);
  double x;
  std::memcpy(&x, b, 8);
  return x;
}

}  // namespace vm
