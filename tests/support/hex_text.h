// tests/support/hex_text.h: bytes as the tests compare them, two upper-case
// hexadecimal digits a byte, separated by single blanks ("1C 08 FF").
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace test_support {

inline std::string hex(const uint8_t* p, size_t n) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    out += b;
  }
  return out;
}

}  // namespace test_support
