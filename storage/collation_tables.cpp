// storage/collation_tables.cpp: the collation tables of the four sort orders,
// built from the letters of the character set, and the reader of the tables
// as resource entry 4 holds them.
//
// Entry 4: four sets of 1,536 bytes ("ascii" at 0, "intl" at 0x600, "swedfin"
// at 0xC00, "nordan40" at 0x1200). One set:
//
//   offset  size  meaning
//   0       512   expansion, 256 little-endian u16: < 256 the character stands
//                 for itself; else low byte first and high byte second
//                 character it expands into. Two characters are equivalent
//                 when the low bytes of their entries are equal
//   512     256   weight of each character
//   768     256   upper case of each character (0: itself)
//   1024    256   lower case of each character (0: itself)
//   1280    256   unused (zero)
//
// The sets are built, not typed in: every character gets a group (its base
// letter, or itself), the groups are laid out in sort order and the weight of
// a character is its rank in that layout. Letters of a group sit together,
// the capital first, so equivalent letters differ only in the tie-break.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "storage/collation.h"

namespace storage {

namespace {

// The letters above 127 of code page 437 (and the two of code page 865 that
// "nordan40" adds): base letter, capital or not, the other case.
struct HighLetter {
  uint8_t code;
  char base;          // the plain letter, lower case
  bool capital;
  uint8_t other_case; // 0: none in the character set (upper: the plain capital)
};
constexpr HighLetter kCp437Letters[] = {
  {0x80, 'c', true, 0x87},  {0x81, 'u', false, 0x9A}, {0x82, 'e', false, 0x90}, {0x83, 'a', false, 0},
  {0x84, 'a', false, 0x8E}, {0x85, 'a', false, 0},    {0x86, 'a', false, 0x8F}, {0x87, 'c', false, 0x80},
  {0x88, 'e', false, 0},    {0x89, 'e', false, 0},    {0x8A, 'e', false, 0},    {0x8B, 'i', false, 0},
  {0x8C, 'i', false, 0},    {0x8D, 'i', false, 0},    {0x8E, 'a', true, 0x84},  {0x8F, 'a', true, 0x86},
  {0x90, 'e', true, 0x82},  {0x91, 'a', false, 0x92}, {0x92, 'a', true, 0x91},  {0x93, 'o', false, 0},
  {0x94, 'o', false, 0x99}, {0x95, 'o', false, 0},    {0x96, 'u', false, 0},    {0x97, 'u', false, 0},
  {0x98, 'y', false, 0},    {0x99, 'o', true, 0x94},  {0x9A, 'u', true, 0x81},  {0xA0, 'a', false, 0},
  {0xA1, 'i', false, 0},    {0xA2, 'o', false, 0},    {0xA3, 'u', false, 0},    {0xA4, 'n', false, 0xA5},
  {0xA5, 'n', true, 0xA4},  {0xE1, 's', false, 0},
};
constexpr HighLetter kCp865Letters[] = {{0x9B, 'o', false, 0x9D}, {0x9D, 'o', true, 0x9B}};

constexpr uint8_t kAeSmall = 0x91, kAeCapital = 0x92, kSharpS = 0xE1;
constexpr uint8_t kARingSmall = 0x86, kADiaerSmall = 0x84, kODiaerSmall = 0x94, kOSlashSmall = 0x9B;

struct CharInfo {
  bool letter = false;
  char base = 0;
  bool capital = false;
  uint8_t other_case = 0;
};

std::vector<CharInfo> letters_of(SortOrder order) {
  std::vector<CharInfo> info(256);
  for (int c = 'A'; c <= 'Z'; ++c) info[c] = {true, static_cast<char>(c + 32), true, static_cast<uint8_t>(c + 32)};
  for (int c = 'a'; c <= 'z'; ++c) info[c] = {true, static_cast<char>(c), false, static_cast<uint8_t>(c - 32)};
  if (order == SortOrder::Ascii) return info;
  for (const HighLetter& h : kCp437Letters) info[h.code] = {true, h.base, h.capital, h.other_case};
  if (order == SortOrder::Nordan40)
    for (const HighLetter& h : kCp865Letters) info[h.code] = {true, h.base, h.capital, h.other_case};
  return info;
}

// The group of a letter: its representative character. The Nordic orders
// keep their own letters apart, after Z; "ü" is a "y" there.
uint8_t group_of(SortOrder order, uint8_t c, const CharInfo& ci) {
  if (!ci.letter) return c;
  auto in = [c](std::initializer_list<uint8_t> set) { return std::find(set.begin(), set.end(), c) != set.end(); };
  if (order == SortOrder::Swedfin) {
    if (in({0x86, 0x8F})) return kARingSmall;
    if (in({0x84, 0x8E, 0x91, 0x92})) return kADiaerSmall;
    if (in({0x94, 0x99})) return kODiaerSmall;
    if (in({0x81, 0x9A})) return 'y';
  } else if (order == SortOrder::Nordan40) {
    if (in({0x91, 0x92, 0x84, 0x8E})) return kAeSmall;
    if (in({0x9B, 0x9D, 0x94, 0x99})) return kOSlashSmall;
    if (in({0x86, 0x8F})) return kARingSmall;
    if (in({0x81, 0x9A})) return 'y';
  }
  return static_cast<uint8_t>(ci.base);
}

// Letters that stand for two: "æ" and "Æ" under "intl", "ß" under every
// table-driven order.
uint16_t expansion_of(SortOrder order, uint8_t c) {
  if (order == SortOrder::Ascii) return c;
  if (c == kSharpS) return 's' | ('s' << 8);
  if (order == SortOrder::Intl && c == kAeSmall) return 'a' | ('e' << 8);
  if (order == SortOrder::Intl && c == kAeCapital) return 'A' | ('E' << 8);
  return 0;
}

void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

void collation_build_set(SortOrder order, uint8_t out[kCollationSetSize]) {
  std::memset(out, 0, kCollationSetSize);
  std::vector<CharInfo> info = letters_of(order);
  uint8_t group[256];
  for (int c = 0; c < 256; ++c) group[c] = group_of(order, static_cast<uint8_t>(c), info[c]);

  // The layout: characters below 'A' in byte order, the letter groups a to z,
  // the order's own letters, then every other character in byte order.
  std::vector<uint8_t> groups;
  for (char l = 'a'; l <= 'z'; ++l) groups.push_back(static_cast<uint8_t>(l));
  if (order == SortOrder::Swedfin) groups.insert(groups.end(), {kARingSmall, kADiaerSmall, kODiaerSmall});
  if (order == SortOrder::Nordan40) groups.insert(groups.end(), {kAeSmall, kOSlashSmall, kARingSmall});
  std::vector<uint8_t> layout;
  for (int c = 0; c < 'A'; ++c) layout.push_back(static_cast<uint8_t>(c));
  for (uint8_t g : groups) {
    std::vector<uint8_t> members;
    for (int c = 0; c < 256; ++c)
      if (info[c].letter && group[c] == g) members.push_back(static_cast<uint8_t>(c));
    // The capital of the group's own letter, the letter, then the rest by code.
    auto rank = [&](uint8_t c) { return c == info[g].other_case ? 0 : c == g ? 1 : 2; };
    std::stable_sort(members.begin(), members.end(), [&](uint8_t a, uint8_t b) { return rank(a) < rank(b); });
    layout.insert(layout.end(), members.begin(), members.end());
  }
  for (int c = 'A'; c < 256; ++c)
    if (!info[c].letter) layout.push_back(static_cast<uint8_t>(c));

  uint8_t* weight = out + 512;
  for (size_t i = 0; i < layout.size(); ++i) weight[layout[i]] = static_cast<uint8_t>(i);
  // "ascii" orders by the byte itself: "a" after "Z".
  if (order == SortOrder::Ascii)
    for (int c = 0; c < 256; ++c) weight[c] = static_cast<uint8_t>(c);
  for (int c = 0; c < 256; ++c) {
    uint16_t e = expansion_of(order, static_cast<uint8_t>(c));
    put_u16(out + 2 * c, e ? e : (order == SortOrder::Ascii ? static_cast<uint16_t>(c) : group[c]));
    const CharInfo& ci = info[c];
    if (!ci.letter) continue;
    // Upper case: the other case when the character set has it, else the
    // plain capital of the base letter; lower case only through a pair.
    uint8_t up = 0, low = 0;
    if (!ci.capital) up = ci.other_case ? ci.other_case : static_cast<uint8_t>(std::toupper(ci.base));
    if (ci.capital) low = ci.other_case;
    if (c == kSharpS) up = 0;  // it has no capital
    out[768 + c] = up == c ? 0 : up;
    out[1024 + c] = low == c ? 0 : low;
  }
}

void collation_build_entry(uint8_t out[kCollationSetSize * kCollationSetCount]) {
  for (size_t i = 0; i < kCollationSetCount; ++i)
    collation_build_set(static_cast<SortOrder>(i), out + i * kCollationSetSize);
}

platform::Status collation_decode_set(const uint8_t* bytes, size_t size, CollationSet* out) {
  if (size < kCollationSetSize) return platform::fail(platform::Code::Corrupt, "collation set shorter than 1536 bytes");
  for (int c = 0; c < 256; ++c) {
    uint16_t e = static_cast<uint16_t>(bytes[2 * c] | (bytes[2 * c + 1] << 8));
    // An expansion into NUL would end a text in the middle of a character.
    if (e >= 256 && (e & 0xFF) == 0) return platform::fail(platform::Code::Corrupt, "collation expansion into NUL");
    out->expansion[c] = e;
  }
  std::memcpy(out->weight, bytes + 512, 256);
  std::memcpy(out->upper, bytes + 768, 256);
  std::memcpy(out->lower, bytes + 1024, 256);
  return {};
}

}  // namespace storage
