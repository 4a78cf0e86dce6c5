// tests/storage/stored_value_test.cpp: stored value forms: the fixed vectors,
// round trips, and the order property (bytes compare as values compare).
#include "storage/stored_value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace storage;
using Bytes = std::vector<uint8_t>;

// One table per type: the value, its stored bytes; every row is stored and
// read back through the type's converters.
template <class T> struct VectorCase { T v; Bytes stored; };

template <class T, size_t W>
void check_vectors(const std::vector<VectorCase<T>>& cases, void (*store)(T, uint8_t*), T (*value)(const uint8_t*)) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    uint8_t b[W];
    store(c.v, b);
    EXPECT_EQ(Bytes(b, b + W), c.stored);
    EXPECT_EQ(value(b), c.v);
  }
}

// Builds the word low byte first, as a little-endian load of the stored bytes would: stored 1 is
// 80 01 and is passed as 0x0180.
int16_t short_value_of(const uint8_t* b) { return stored_short_value(static_cast<uint16_t>(b[0] | (b[1] << 8))); }
// Converts a copy, since stored_to_short rewrites its buffer. The result is then native, low byte
// first: 80 01 becomes 01 00, which reads as 1.
int16_t short_in_place(const uint8_t* b) {
  uint8_t c[2] = {b[0], b[1]};
  stored_to_short(c);
  return static_cast<int16_t>(c[0] | (c[1] << 8));
}
void store_short_ptr(int16_t v, uint8_t* o) { store_short(v, o); }
void store_long_ptr(int32_t v, uint8_t* o) { store_long(v, o); }
void store_double_ptr(double v, uint8_t* o) { store_double(v, o); }

// The stored form is big-endian with the sign bit flipped: 256 is 0x0100 and is stored as 81 00.
// The flip puts negative numbers below positive ones when bytes are compared, and leaves 00 00 to
// the blank.
const std::vector<VectorCase<int16_t>> kShorts = {
  {-1, {0x7F, 0xFF}}, {0, {0x80, 0x00}}, {1, {0x80, 0x01}}, {32767, {0xFF, 0xFF}},
  {-32767, {0x00, 0x01}}, {kBlankShort, {0x00, 0x00}}, {256, {0x81, 0x00}},
};
const std::vector<VectorCase<int32_t>> kLongs = {
  {0, {0x80, 0, 0, 0}}, {-1, {0x7F, 0xFF, 0xFF, 0xFF}}, {693596, {0x80, 0x0A, 0x95, 0x5C}},
  {INT32_MAX, {0xFF, 0xFF, 0xFF, 0xFF}}, {kBlankLong, {0, 0, 0, 0}},
};
// A positive double has only its sign bit flipped, so 1.0 goes from 3F F0 to BF F0. A negative one
// has all its bits inverted, so BF F0 00 becomes 40 0F FF and larger magnitudes sort lower.
const std::vector<VectorCase<double>> kDoubles = {
  {1.0, {0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
  {-1.0, {0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  {0.0, {0x80, 0, 0, 0, 0, 0, 0, 0}},
  {-0.0, {0x80, 0, 0, 0, 0, 0, 0, 0}},  // one value, one form
  {2.5, {0xC0, 0x04, 0, 0, 0, 0, 0, 0}},
};

TEST(StoredValue, Vectors) {
  check_vectors<int16_t, 2>(kShorts, store_short_ptr, short_value_of);
  check_vectors<int16_t, 2>(kShorts, store_short_ptr, short_in_place);
  check_vectors<int32_t, 4>(kLongs, store_long_ptr, stored_long_value);
  check_vectors<double, 8>(kDoubles, store_double_ptr, stored_double_value);
  // Blank sorts before every value, stored 0.0 after every negative number.
  uint8_t zero[8], minus[8], blank[8] = {};
  store_double(0.0, zero);
  store_double(-1e300, minus);
  EXPECT_LT(std::memcmp(blank, minus, 8), 0);
  EXPECT_LT(std::memcmp(minus, zero, 8), 0);
}

// 70000 is 0x00011170: the low half 0x1170 is stored as 91 70, then the high half 0x0001 as 80 01.
// The low half comes first, so these four bytes don't compare in the order of the counts.
TEST(StoredValue, CountsAreTwoStoredShortsLowFirst) {
  uint8_t b[4];
  uint32_t n = 70000;
  std::memcpy(b, &n, 4);
  short_pair_to_stored(b);
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{0x91, 0x70, 0x80, 0x01}));
  // b[3] is widened before the shift because a byte of 0x80 or more shifted by 24 would not fit in
  // an int.
  uint32_t word = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  EXPECT_EQ(stored_short_pair_value(word), 70000);
}

TEST(StoredValue, BlockRecordTotalSumsTheEntriesBeforeTheOffset) {
  // Three entries of 8 bytes: 2 key bytes, a child, a count.
  const uint32_t counts[] = {70000, 5, 1};
  Bytes block(24, 0);
  for (int i = 0; i < 3; ++i) {
    uint8_t* c = block.data() + i * 8 + 4;
    std::memcpy(c, &counts[i], 4);
    short_pair_to_stored(c);
  }
  // An entry counts only once the offset has passed all 8 of its bytes: offset 7 gives 0 and 8
  // gives 70000, while 23 still gives 70000 + 5 and 24 adds the last 1.
  struct TotalCase { size_t offset; uint32_t want; };
  const TotalCase cases[] = {{0, 0}, {7, 0}, {8, 70000}, {16, 70005}, {23, 70005}, {24, 70006}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(block_record_total(block.data(), c.offset, 8), c.want);
  }
}

// memcmp promises only the sign of its result, so it is cut to -1, 0 or 1 before it is compared
// with an expected order.
int sign(int v) { return (v > 0) - (v < 0); }
template <class T> int order(T a, T b) { return (a > b) - (a < b); }

// Blank (all zero) is the least value of every type.
struct Value { bool blank; double v; };
// With one blank the blank side is less: a blank and b not gives 0 - 1 = -1. Two blanks are equal
// whatever their v holds.
int value_order(const Value& a, const Value& b) {
  if (a.blank || b.blank) return (!a.blank) - (!b.blank);
  return order(a.v, b.v);
}

// Each round draws two values, makes each blank one time in 16 and repeats a's value in b one time
// in 8, so that ties are tested too. A blank is never passed to store; its buffer just stays zero.
template <class Store>
void check_order_property(const char* type, size_t width, std::mt19937_64& rng, Store store,
                          double (*draw)(std::mt19937_64&)) {
  SCOPED_TRACE(type);
  for (int i = 0; i < 20000; ++i) {
    Value a{rng() % 16 == 0, draw(rng)}, b{rng() % 16 == 0, rng() % 8 == 0 ? a.v : draw(rng)};
    uint8_t sa[8] = {}, sb[8] = {};
    if (!a.blank) store(a.v, sa);
    if (!b.blank) store(b.v, sb);
    int bytes = sign(std::memcmp(sa, sb, width));
    ASSERT_EQ(bytes, value_order(a, b)) << a.v << " vs " << b.v << " blank " << a.blank << b.blank;
  }
}

double draw_short(std::mt19937_64& r) { return static_cast<int16_t>(-32767 + static_cast<int>(r() % 65535)); }
// kBlankLong is stored as all zeros, so as a plain value it would tie with a blank where
// value_order expects it to be greater. draw_short avoids the same clash by starting at -32767.
double draw_long(std::mt19937_64& r) {
  int32_t v = static_cast<int32_t>(r());
  return v == kBlankLong ? 0 : v;
}
// Mixes whole numbers from -1000 to 1000, scaled values of widely differing size, raw bit patterns
// (infinities and subnormals included) and both zeros. NaN is replaced because it has no place in
// the order.
double draw_double(std::mt19937_64& r) {
  switch (r() % 4) {
    case 0: return static_cast<double>(static_cast<int64_t>(r() % 2001) - 1000);
    case 1: return (r() % 2 ? -1 : 1) * std::ldexp(static_cast<double>(r() % 1000000), static_cast<int>(r() % 80) - 40);
    case 2: { double d; uint64_t bits = r(); std::memcpy(&d, &bits, 8); return std::isnan(d) ? 0.0 : d; }
    default: return r() % 2 ? -0.0 : 0.0;
  }
}

TEST(StoredValue, BytesCompareAsValuesCompare) {
  unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
  std::printf("seed %u (rerun with --gtest_random_seed=%u)\n", seed, seed);
  // One generator runs through all three checks, so changing the draws of one type changes the
  // values the later types get.
  std::mt19937_64 rng(seed);
  check_order_property("short", 2, rng, [](double v, uint8_t* o) { store_short(static_cast<int16_t>(v), o); }, draw_short);
  check_order_property("long", 4, rng, [](double v, uint8_t* o) { store_long(static_cast<int32_t>(v), o); }, draw_long);
  check_order_property("double", 8, rng, [](double v, uint8_t* o) { store_double(v, o); }, draw_double);
}

// Alpha values are their characters NUL-padded to the width; the empty text
// is blank. Byte order is then the order of the texts as unsigned bytes.
TEST(StoredValue, AlphaBytesCompareAsTextsCompare) {
  unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
  std::mt19937_64 rng(seed + 2);
  constexpr size_t kWidth = 6;
  auto text = [&rng]() {
    std::string t(rng() % (kWidth + 1), '\0');
    // Characters start at 1: a NUL inside a text would look like padding, and "a" and "a" plus NUL
    // would store the same bytes.
    for (char& c : t) c = static_cast<char>(1 + rng() % (rng() % 2 ? 255 : 4));  // often alike
    return t;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string a = text(), b = rng() % 8 ? text() : a;
    uint8_t sa[kWidth] = {}, sb[kWidth] = {};
    std::memcpy(sa, a.data(), a.size());
    std::memcpy(sb, b.data(), b.size());
    // Compares as unsigned because plain char may be signed, which would put 0x80 and above before
    // the ASCII letters, unlike memcmp.
    auto less = [](const std::string& x, const std::string& y) {
      return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
        return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
      });
    };
    int want = less(a, b) ? -1 : less(b, a) ? 1 : 0;
    ASSERT_EQ(sign(std::memcmp(sa, sb, kWidth)), want) << "seed " << seed;
    ASSERT_EQ(stored_is_blank(sa, kWidth), a.empty());
  }
}

TEST(StoredValue, RoundTripsRestoreTheNativeBytes) {
  unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
  std::mt19937_64 rng(seed + 1);
  for (int i = 0; i < 5000; ++i) {
    uint8_t b[8], keep[8];
    uint64_t bits = rng();
    std::memcpy(b, &bits, 8);
    std::memcpy(keep, b, 8);
    // The short takes bytes 0 and 1 and the long bytes 2 to 5. Comparing all eight also shows
    // whether bytes 6 and 7 were left alone.
    short_to_stored(b);
    stored_to_short(b);
    long_to_stored(b + 2);
    stored_to_long(b + 2);
    ASSERT_EQ(std::memcmp(b, keep, 8), 0);
    double d;
    std::memcpy(&d, &bits, 8);
    // Zero is skipped because -0.0 is stored as 0.0 and loses its sign bit, so its native bytes
    // can't come back.
    if (std::isnan(d) || d == 0.0) continue;
    double_to_stored(b);
    stored_to_double(b);
    ASSERT_EQ(std::memcmp(b, keep, 8), 0) << d;
  }
}

}  // namespace
