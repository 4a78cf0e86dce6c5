// tests/storage/table_cipher_test.cpp: the step, unit and memo-page
// transforms undo each other for every key and place, differ where the
// keying says they must, and stay pinned by golden vectors (the constant
// tables are part of the file format); the check value and known values.
#include "storage/table_cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/storage/storage_fixture.h"

namespace {

using namespace storage;

// Checks the ciphers at three sizes: a 256-byte step under a four-byte step key, a 1024-byte unit
// whose keying also takes its number and the block size, and runs of memo steps under the key
// alone. The transforms work in place, so a round trip keeps the plain bytes and ciphers a copy;
// noise() makes reproducible input from a seed. The remaining tests cover deriving a key from a
// password and the list of known keys held in the storage state.
std::vector<uint8_t> noise(size_t n, uint32_t seed) {
  std::string s = storage_test::pattern_bytes(n, seed);
  return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(TableCipher, StepRoundTripsForEveryKeyByte) {
  const std::vector<uint8_t> plain = noise(kCipherPiece, 3);
  for (int k = 0; k < 256; ++k) {
    // Each key byte in turn takes every value; the others vary with it.
    for (int place = 0; place < 4; ++place) {
      StepKey key{{static_cast<uint8_t>(k * 7), static_cast<uint8_t>(k * 13), static_cast<uint8_t>(k * 29),
                   static_cast<uint8_t>(k * 31)}};
      // The products wrap at 256 (k = 40 gives 24 for 40 × 7); the byte at `place` is then
      // overwritten with k itself, so each of the four places meets all 256 values.
      key.k[place] = static_cast<uint8_t>(k);
      std::vector<uint8_t> buf = plain;
      encipher_step(key, buf.data());
      // A transform that did nothing would pass the round trip, so a change is required too.
      ASSERT_NE(buf, plain) << k << " " << place;
      decipher_step(key, buf.data());
      ASSERT_EQ(buf, plain) << k << " " << place;
    }
  }
}

TEST(TableCipher, UnitsRoundTripForEveryBlockSizeAndUnitNumber) {
  const uint8_t key[4] = {0x9a, 0x21, 0x05, 0xee};
  const std::vector<uint8_t> plain = noise(kCipherUnit, 5);
  for (int kb = 1; kb <= 4; ++kb) {
    // Units count from 1, and 1100 runs past the point where the number no longer fits a byte.
    for (uint32_t unit = 1; unit <= 1100; ++unit) {
      std::vector<uint8_t> buf = plain;
      // The result tells the unit's place within its block: with kb 2, units 1 and 3 answer 4 and
      // units 2 and 4 answer 8.
      EXPECT_EQ(encipher_unit(key, buf.data(), unit, kb), static_cast<int>(((unit - 1) % kb) * 4 + 4));
      ASSERT_NE(buf, plain);
      decipher_unit(key, buf.data(), unit, kb);
      ASSERT_EQ(buf, plain) << "kb " << kb << " unit " << unit;
    }
  }
}

TEST(TableCipher, SamePlainUnitAtTwoPlacesEnciphersDifferently) {
  const uint8_t key[4] = {1, 2, 3, 4};
  const std::vector<uint8_t> plain(kCipherUnit, 0x41);
  struct Case { uint32_t a, b; int kb; };
  // The pairs part the two influences: 1 and 2 with kb 2 share a block, 1 and 5 with kb 4 are both
  // first in their blocks, and 255 and 256 sit at a byte boundary.
  const Case cases[] = {{1, 2, 1}, {1, 2, 2}, {2, 3, 4}, {1, 5, 4}, {255, 256, 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> x = plain, y = plain;
    encipher_unit(key, x.data(), c.a, c.kb);
    encipher_unit(key, y.data(), c.b, c.kb);
    EXPECT_NE(x, y) << c.a << " vs " << c.b;
  }
  // Within one unit the four pieces are keyed apart too.
  std::vector<uint8_t> x = plain;
  encipher_unit(key, x.data(), 1, 1);
  EXPECT_NE(std::memcmp(x.data(), x.data() + kCipherPiece, kCipherPiece), 0);
}

TEST(TableCipher, MemoStepsOfEqualPlainTextAreEqualAndRoundTrip) {
  const uint8_t key[4] = {0x34, 0x2d, 0x54, 0x15};
  std::vector<uint8_t> page(4096, 0x20);
  encrypt_blocks_with_key(key, page.data(), static_cast<uint32_t>(page.size()));
  // Place plays no part here: the first and the fourth 256 bytes of blanks come out alike.
  EXPECT_EQ(std::memcmp(page.data(), page.data() + 3 * kCipherPiece, kCipherPiece), 0);
  EXPECT_NE(page[0], 0x20);
  for (int k0 = 0; k0 < 256; k0 += 17) {
    const uint8_t k[4] = {static_cast<uint8_t>(k0), static_cast<uint8_t>(255 - k0), 0, 0};
    std::vector<uint8_t> plain = noise(1024, static_cast<uint32_t>(k0)), buf = plain;
    encrypt_blocks_with_key(k, buf.data(), static_cast<uint32_t>(buf.size()));
    ASSERT_NE(buf, plain);
    // Despite its name, table_cipher_block is the inverse of encrypt_blocks_with_key.
    table_cipher_block(k, buf.data(), static_cast<uint32_t>(buf.size()));
    ASSERT_EQ(buf, plain);
  }
}

TEST(TableCipher, EmptyPasswordGivesZeroAndOthersNever) {
  uint8_t k[4] = {9, 9, 9, 9};
  password_key("", k);
  EXPECT_EQ(k[0] | k[1] | k[2] | k[3], 0);
  std::mt19937 rng(1234);
  SCOPED_TRACE("seed 1234");
  for (int i = 0; i < 5000; ++i) {
    std::string pw(1 + rng() % 40, ' ');
    for (char& c : pw) c = static_cast<char>(rng() % 256);
    password_key(pw, k);
    // Asks for more than a non-zero key: bytes 2 and 3 may not both be 0.
    ASSERT_TRUE(k[2] != 0 || k[3] != 0) << i;
  }
}

// Golden vectors: a change of the constant tables or of the key places makes
// every existing enciphered file unreadable, and these fail.
TEST(TableCipher, GoldenVectors) {
  struct Case { const char* password; uint8_t want[4]; };
  const Case keys[] = {
    {"a", {0xf7, 0x6a, 0xb1, 0xf0}},
    {"secret", {0x34, 0x2d, 0x54, 0x15}},
    {"Duvuvav 4", {0xa5, 0x43, 0xc8, 0x9c}},
    {"password with spaces and more than thirty characters", {0xb6, 0x77, 0xbf, 0xeb}},
  };
  for (const Case& c : keys) {
    uint8_t k[4];
    password_key(c.password, k);
    EXPECT_EQ(std::memcmp(k, c.want, 4), 0) << c.password;
  }
  uint8_t piece[kCipherPiece] = {};
  encipher_step(StepKey{{0, 0, 0, 0}}, piece);
  const uint8_t step_want[8] = {0xcd, 0x2a, 0xc2, 0xa5, 0x41, 0xe8, 0x31, 0xa5};
  EXPECT_EQ(std::memcmp(piece, step_want, 8), 0);

  const uint8_t key[4] = {0x12, 0x34, 0x56, 0x78};
  uint8_t unit[kCipherUnit];
  for (int i = 0; i < 1024; ++i) unit[i] = static_cast<uint8_t>(i);
  // With 2 KB blocks, unit 7 is the first half of the fourth block.
  encipher_unit(key, unit, 7, 2);
  const uint8_t unit_head[8] = {0x86, 0x68, 0x4e, 0x4b, 0x59, 0x47, 0xd3, 0x3f};
  const uint8_t unit_last[8] = {0xbc, 0xf2, 0x52, 0x5a, 0xb2, 0xf5, 0x70, 0xe9};
  EXPECT_EQ(std::memcmp(unit, unit_head, 8), 0);
  // 768 = 3 × 256, the start of the last piece; all four pieces had the same plain bytes, as i
  // wraps at 256.
  EXPECT_EQ(std::memcmp(unit + 768, unit_last, 8), 0);

  uint8_t memo[512];
  for (int i = 0; i < 512; ++i) memo[i] = static_cast<uint8_t>(i * 7);
  encrypt_blocks_with_key(key, memo, 512);
  const uint8_t memo_want[8] = {0x64, 0x53, 0xe5, 0xe3, 0xd0, 0x0f, 0x10, 0x28};
  EXPECT_EQ(std::memcmp(memo, memo_want, 8), 0);
}

class KnownPasswords : public storage_test::StorageTest {};

TEST_F(KnownPasswords, AddFindRemoveAndFullBuffer) {
  storage_state().tables.known_password_bytes = 12;  // room for three
  const uint8_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8}, c[4] = {9, 9, 9, 9}, d[4] = {7, 7, 7, 7};
  EXPECT_EQ(find_known_password(a), -1);
  add_known_password(a);
  add_known_password(b);
  add_known_password(c);
  EXPECT_EQ(find_known_password(b), 1);
  EXPECT_EQ(storage_state().last_message, 0);
  // The list is full at 12 bytes: the fourth key raises message 554 and is not stored.
  add_known_password(d);
  EXPECT_EQ(storage_state().last_message, 554);
  EXPECT_EQ(find_known_password(d), -1);
  remove_known_password(a);
  EXPECT_EQ(find_known_password(a), -1);
  EXPECT_EQ(find_known_password(b), 0);  // the gap is closed
  EXPECT_EQ(find_known_password(c), 1);
  remove_known_password(d);              // not there: nothing changes
  // known_passwords is a flat byte array: two keys of four bytes are left.
  EXPECT_EQ(storage_state().tables.known_passwords.size(), 8u);
}

}  // namespace
