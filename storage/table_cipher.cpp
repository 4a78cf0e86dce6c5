// storage/table_cipher.cpp: the step transform, its unit and memo-page uses,
// the password check value and the run's known check values. Interface and
// the caveat on strength: storage/table_cipher.h.
//
// The three constant tables are part of the file format: changing a byte of
// them makes every enciphered file unreadable. They are generated at compile
// time from fixed seeds by the small generator below, so that the source
// states them in a few lines; tests/storage/table_cipher_test.cpp pins them
// with golden vectors.
#include "storage/table_cipher.h"

#include <array>
#include <cstring>

#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"
#include "storage/table_state.h"

namespace storage {

namespace {

using Table256 = std::array<uint8_t, 256>;

constexpr uint32_t next_random(uint32_t* x) {
  *x = *x * 1664525u + 1013904223u;
  return *x >> 16;
}

// T0 (mixing) and T2 (whitening): any bytes serve.
constexpr Table256 make_noise(uint32_t seed) {
  Table256 t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(next_random(&seed) >> 3);
  return t;
}

// T1 must be a permutation of 0..255: the deciphering step writes through it.
constexpr Table256 make_permutation(uint32_t seed) {
  Table256 t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
  for (int i = 255; i > 0; --i) {
    int j = static_cast<int>(next_random(&seed) % static_cast<uint32_t>(i + 1));
    uint8_t v = t[i]; t[i] = t[j]; t[j] = v;
  }
  return t;
}

constexpr Table256 kT0 = make_noise(0x5a17c3e1u);
constexpr Table256 kT1 = make_permutation(0x0b4d9f27u);
constexpr Table256 kT2 = make_noise(0x93e2016du);

consteval bool is_permutation(const Table256& t) {
  bool seen[256] = {};
  for (uint8_t v : t) { if (seen[v]) return false; seen[v] = true; }
  return true;
}
static_assert(is_permutation(kT1), "T1 must be a permutation");

// The four places of the second buffer of password_key that key its step.
constexpr int kSecondKeyPlaces[4] = {17, 71, 140, 211};

inline uint8_t at(const Table256& t, int i) { return t[static_cast<uint8_t>(i)]; }

// Keys the four pieces of a unit and runs one direction over them.
int unit_transform(const uint8_t key[4], uint8_t* unit, uint32_t unit_number, int units_per_block,
                   void (*step)(const StepKey&, uint8_t*)) {
  if (units_per_block < 1) units_per_block = 1;
  uint32_t u = unit_number - 1;
  uint32_t b = static_cast<uint32_t>(units_per_block);
  StepKey k{{key[0], key[1], static_cast<uint8_t>((u % b) * 4), static_cast<uint8_t>(u / b + 1)}};
  int piece = 0;
  for (; piece < 4; ++piece) {
    step(k, unit + piece * kCipherPiece);
    ++k.k[2];
  }
  return k.k[2];
}

void memo_transform(const uint8_t key[4], uint8_t* buf, uint32_t len, void (*step)(const StepKey&, uint8_t*)) {
  StepKey k{{key[0], key[1], static_cast<uint8_t>(key[0] + 1), static_cast<uint8_t>(key[1] + 1)}};
  for (uint32_t off = 0; off + kCipherPiece <= len; off += kCipherPiece) step(k, buf + off);
}

std::vector<uint8_t>& known() { return storage_state().tables.known_passwords; }

// The memo seam's key lookup: the cipher word of an open table.
bool memo_table_key(int16_t table, uint8_t key[4]) { return table_cipher_word(table, key); }

}  // namespace

void encipher_step(const StepKey& key, uint8_t piece[kCipherPiece]) {
  uint8_t out[kCipherPiece];
  const uint8_t* k = key.k;
  for (int i = 0; i < 256; ++i) {
    uint8_t j = at(kT1, k[3] + i);
    out[i] = static_cast<uint8_t>(piece[j] ^ at(kT0, j + k[0]) ^ at(kT1, i + k[1]) ^ at(kT2, i + k[2]));
  }
  std::memcpy(piece, out, kCipherPiece);
}

void decipher_step(const StepKey& key, uint8_t piece[kCipherPiece]) {
  uint8_t out[kCipherPiece];
  const uint8_t* k = key.k;
  for (int i = 0; i < 256; ++i) {
    uint8_t j = at(kT1, i + k[3]);
    out[j] = static_cast<uint8_t>(piece[i] ^ at(kT2, k[2] + i) ^ at(kT1, k[1] + i) ^ at(kT0, k[0] + j));
  }
  std::memcpy(piece, out, kCipherPiece);
}

int encipher_unit(const uint8_t key[4], uint8_t* unit, uint32_t unit_number, int units_per_block) {
  return unit_transform(key, unit, unit_number, units_per_block, encipher_step);
}

int decipher_unit(const uint8_t key[4], uint8_t* unit, uint32_t unit_number, int units_per_block) {
  return unit_transform(key, unit, unit_number, units_per_block, decipher_step);
}

void encrypt_blocks_with_key(const uint8_t key[4], uint8_t* buf, uint32_t len) {
  memo_transform(key, buf, len, encipher_step);
}

void table_cipher_block(const uint8_t key[4], uint8_t* buf, uint32_t len) {
  memo_transform(key, buf, len, decipher_step);
}

void password_key(std::string_view password, uint8_t out[4]) {
  std::memset(out, 0, 4);
  if (password.empty()) return;
  uint8_t buf[kCipherPiece];
  size_t n = password.size() < kCipherPiece ? password.size() : kCipherPiece;
  for (size_t i = 0; i < kCipherPiece; ++i) buf[i] = static_cast<uint8_t>(password[i % n]);
  encipher_step(StepKey{{buf[0], buf[1], buf[2], buf[3]}}, buf);
  out[0] = buf[0];
  out[1] = buf[1];

  std::memcpy(buf, password.data(), n);
  for (size_t k = n; k < kCipherPiece; ++k) buf[k] = static_cast<uint8_t>(at(kT0, buf[k - n]) ^ k);
  StepKey second{};
  for (int i = 0; i < 4; ++i) second.k[i] = buf[kSecondKeyPlaces[i]];
  encipher_step(second, buf);
  for (size_t i = 0; i < kCipherPiece; i += 2) {
    out[2] ^= buf[i];
    out[3] ^= buf[i + 1];
  }
  if (out[2] == 0 && out[3] == 0) out[2] = 1;
}

int find_known_password(const uint8_t key[4]) {
  const std::vector<uint8_t>& k = known();
  for (size_t i = 0; i + 4 <= k.size(); i += 4)
    if (std::memcmp(&k[i], key, 4) == 0) return static_cast<int>(i / 4);
  return -1;
}

void add_known_password(const uint8_t key[4]) {
  std::vector<uint8_t>& k = known();
  if (k.size() + 4 > storage_state().tables.known_password_bytes) {
    storage_message(554);
    return;
  }
  k.insert(k.end(), key, key + 4);
}

void remove_known_password(const uint8_t key[4]) {
  int i = find_known_password(key);
  if (i < 0) return;
  std::vector<uint8_t>& k = known();
  k.erase(k.begin() + i * 4, k.begin() + i * 4 + 4);
}

void table_cipher_install() {
  MemoCipherHooks& h = storage_state().memo_cipher;
  h.encipher = encrypt_blocks_with_key;
  h.decipher = table_cipher_block;
  h.table_key = memo_table_key;
  h.find_open_table = find_open_table;
}

}  // namespace storage
