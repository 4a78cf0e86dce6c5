// tests/storage/stored_value_test.cpp: stored value forms: the fixed vectors,
// round trips, and the order property (bytes compare as values compare).
#include "storage/stored_value.h"

#include <gtest/gtest.h>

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

struct ShortCase { int16_t v; Bytes stored; };
const ShortCase kShorts[] = {
  {-1, {0x7F, 0xFF}}, {0, {0x80, 0x00}}, {1, {0x80, 0x01}}, {32767, {0xFF, 0xFF}},
  {-32767, {0x00, 0x01}}, {kBlankShort, {0x00, 0x00}}, {256, {0x81, 0x00}},
};

TEST(StoredValue, ShortVectors) {
  for (const auto& c : kShorts) {
    SCOPED_TRACE(c.v);
    uint8_t b[2];
    store_short(c.v, b);
    EXPECT_EQ(Bytes(b, b + 2), c.stored);
    EXPECT_EQ(stored_short_value(static_cast<uint16_t>(b[0] | (b[1] << 8))), c.v);
    stored_to_short(b);
    EXPECT_EQ(static_cast<int16_t>(b[0] | (b[1] << 8)), c.v);
  }
}

struct LongCase { int32_t v; Bytes stored; };
const LongCase kLongs[] = {
  {0, {0x80, 0, 0, 0}}, {-1, {0x7F, 0xFF, 0xFF, 0xFF}}, {693596, {0x80, 0x0A, 0x95, 0x5C}},
  {INT32_MAX, {0xFF, 0xFF, 0xFF, 0xFF}}, {kBlankLong, {0, 0, 0, 0}},
};

TEST(StoredValue, LongVectors) {
  for (const auto& c : kLongs) {
    SCOPED_TRACE(c.v);
    uint8_t b[4];
    store_long(c.v, b);
    EXPECT_EQ(Bytes(b, b + 4), c.stored);
    EXPECT_EQ(stored_long_value(b), c.v);
  }
}

struct DoubleCase { double v; Bytes stored; };
const DoubleCase kDoubles[] = {
  {1.0, {0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
  {-1.0, {0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  {0.0, {0x80, 0, 0, 0, 0, 0, 0, 0}},
  {-0.0, {0x80, 0, 0, 0, 0, 0, 0, 0}},  // one value, one form
  {2.5, {0xC0, 0x04, 0, 0, 0, 0, 0, 0}},
};

TEST(StoredValue, DoubleVectors) {
  for (const auto& c : kDoubles) {
    SCOPED_TRACE(c.v);
    uint8_t b[8];
    store_double(c.v, b);
    EXPECT_EQ(Bytes(b, b + 8), c.stored);
    EXPECT_EQ(stored_double_value(b), c.v);
  }
}

TEST(StoredValue, CountsAreTwoStoredShortsLowFirst) {
  uint8_t b[4];
  uint32_t n = 70000;
  std::memcpy(b, &n, 4);
  short_pair_to_stored(b);
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{0x91, 0x70, 0x80, 0x01}));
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
  struct TotalCase { size_t offset; uint32_t want; };
  const TotalCase cases[] = {{0, 0}, {7, 0}, {8, 70000}, {16, 70005}, {23, 70005}, {24, 70006}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(block_record_total(block.data(), c.offset, 8), c.want);
  }
}

int sign(int v) { return (v > 0) - (v < 0); }
template <class T> int order(T a, T b) { return (a > b) - (a < b); }

// Blank (all zero) is the least value of every type.
struct Value { bool blank; double v; };
int value_order(const Value& a, const Value& b) {
  if (a.blank || b.blank) return (!a.blank) - (!b.blank);
  return order(a.v, b.v);
}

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
double draw_long(std::mt19937_64& r) {
  int32_t v = static_cast<int32_t>(r());
  return v == kBlankLong ? 0 : v;
}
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
  std::mt19937_64 rng(seed);
  check_order_property("short", 2, rng, [](double v, uint8_t* o) { store_short(static_cast<int16_t>(v), o); }, draw_short);
  check_order_property("long", 4, rng, [](double v, uint8_t* o) { store_long(static_cast<int32_t>(v), o); }, draw_long);
  check_order_property("double", 8, rng, [](double v, uint8_t* o) { store_double(v, o); }, draw_double);
}

TEST(StoredValue, RoundTripsRestoreTheNativeBytes) {
  unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
  std::mt19937_64 rng(seed + 1);
  for (int i = 0; i < 5000; ++i) {
    uint8_t b[8], keep[8];
    uint64_t bits = rng();
    std::memcpy(b, &bits, 8);
    std::memcpy(keep, b, 8);
    short_to_stored(b);
    stored_to_short(b);
    long_to_stored(b + 2);
    stored_to_long(b + 2);
    ASSERT_EQ(std::memcmp(b, keep, 8), 0);
    double d;
    std::memcpy(&d, &bits, 8);
    if (std::isnan(d) || d == 0.0) continue;
    double_to_stored(b);
    stored_to_double(b);
    ASSERT_EQ(std::memcmp(b, keep, 8), 0) << d;
  }
}

}  // namespace
