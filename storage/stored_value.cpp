// storage/stored_value.cpp: the in-place converters of stored value forms.
// The forms are written atop storage/stored_value.h.
#include "storage/stored_value.h"

#include <cstring>

namespace storage {

namespace {

// Converts native little-endian integers and doubles to the stored byte forms and back. All
// integer converters run through one pair of helpers that reverse the bytes and flip the sign bit,
// while doubles have a pair of their own. The converters overwrite their buffer; the functions
// returning a value leave the caller's stored bytes unchanged.
void reverse(uint8_t* p, size_t n) {
  for (size_t i = 0, j = n - 1; i < j; ++i, --j) {
    uint8_t t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
}

// The short 5 goes from 05 00 to 00 05 to 80 05, and -1 ends as 7F FF, so -1 sorts first.
void integer_to_stored(uint8_t* p, size_t n) {
  reverse(p, n);
  p[0] ^= 0x80;
}

// The sign bit must be flipped before reversing, while it is still in byte 0. Blank 00 00 comes
// out as -32768.
void stored_to_integer(uint8_t* p, size_t n) {
  p[0] ^= 0x80;
  reverse(p, n);
}

}  // namespace

void short_to_stored(uint8_t* p) { integer_to_stored(p, 2); }
void stored_to_short(uint8_t* p) { stored_to_integer(p, 2); }
void long_to_stored(uint8_t* p) { integer_to_stored(p, 4); }
void stored_to_long(uint8_t* p) { stored_to_integer(p, 4); }

// 70000 (0x00011170) becomes 91 70 80 01. With the low half first, byte comparison does not order
// these counts.
void short_pair_to_stored(uint8_t* p) {
  short_to_stored(p);
  short_to_stored(p + 2);
}

// Takes the two bytes as a little-endian load gives them: 80 05 arrives as 0x0580, is swapped to
// 0x8005 and yields 5.
int16_t stored_short_value(uint16_t word) {
  uint16_t be = static_cast<uint16_t>((word >> 8) | (word << 8));
  return static_cast<int16_t>(be ^ 0x8000);
}

int32_t stored_short_pair_value(uint32_t word) {
  // The cast to uint16_t stops a low half of 0x8000 or more from spreading its sign over the high
  // half.
  uint16_t low = static_cast<uint16_t>(stored_short_value(static_cast<uint16_t>(word & 0xFFFF)));
  uint16_t high = static_cast<uint16_t>(stored_short_value(static_cast<uint16_t>(word >> 16)));
  return static_cast<int32_t>(static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16));
}

int32_t stored_long_value(const uint8_t* p) {
  uint8_t b[4];
  std::memcpy(b, p, 4);
  stored_to_long(b);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

void double_to_stored(uint8_t* p) {
  // Native little-endian: the sign bit is the top bit of byte 7.
  if (p[7] == 0x80 && p[6] == 0 && p[5] == 0 && p[4] == 0 && p[3] == 0 && p[2] == 0 && p[1] == 0 && p[0] == 0)
    p[7] = 0;  // -0.0 becomes +0.0
  // Inverting every bit makes larger negative magnitudes sort lower: -1.0 starts 40 0F, 1.0 starts
  // BF F0.
  if (p[7] & 0x80) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(~p[i]);
  } else {
    p[7] ^= 0x80;
  }
  reverse(p, 8);
}

// A clear top bit marks a negative. Blank takes that branch too and turns into eight FF bytes, a
// NaN, so blankness must be tested on the stored bytes.
void stored_to_double(uint8_t* p) {
  if (p[0] < 0x80) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(~p[i]);
  } else {
    p[0] &= 0x7F;
  }
  reverse(p, 8);
}

void store_short(int16_t v, uint8_t out[2]) {
  uint16_t u = static_cast<uint16_t>(v);
  out[0] = static_cast<uint8_t>(u & 0xFF);
  out[1] = static_cast<uint8_t>(u >> 8);
  short_to_stored(out);
}

void store_long(int32_t v, uint8_t out[4]) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
  long_to_stored(out);
}

void store_double(double v, uint8_t out[8]) {
  std::memcpy(out, &v, 8);  // the native bytes; the host is little-endian
  double_to_stored(out);
}

double stored_double_value(const uint8_t* p) {
  uint8_t b[8];
  std::memcpy(b, p, 8);
  stored_to_double(b);
  double v;
  std::memcpy(&v, b, 8);
  return v;
}

bool stored_is_blank(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

// An offset inside an entry rounds down: 25 with entries of 10 bytes sums two. The size test also
// keeps the division from meeting zero.
uint32_t block_record_total(const uint8_t* entries, size_t offset, size_t entry_size) {
  if (entry_size < 4) return 0;
  uint32_t total = 0;
  for (size_t e = 0; e < offset / entry_size; ++e) {
    const uint8_t* c = entries + e * entry_size + entry_size - 4;
    uint32_t word = static_cast<uint32_t>(c[0]) | (static_cast<uint32_t>(c[1]) << 8) |
                    (static_cast<uint32_t>(c[2]) << 16) | (static_cast<uint32_t>(c[3]) << 24);
    total += static_cast<uint32_t>(stored_short_pair_value(word));
  }
  return total;
}

}  // namespace storage
