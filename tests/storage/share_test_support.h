// tests/storage/share_test_support.h: reading a directory lock file from the
// test's side (layout atop storage/share/lock_file.cpp), independently of
// the engine's own reader.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace share_test {

inline std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A member's table dump: "key qty" per line.
inline std::map<std::string, int> read_dump(const std::filesystem::path& p) {
  std::map<std::string, int> out;
  std::ifstream in(p);
  std::string k;
  int q;
  while (in >> k >> q) out[k] = q;
  return out;
}

inline uint16_t u16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

// Follows forwarding blocks (size -3) from block: where the run stands now.
inline size_t current_block(const std::string& b, size_t block) {
  for (int hop = 0; hop < 100 && u16(b, block * 1024 + 2) == 0xFFFD; ++hop) block = u16(b, block * 1024 + 6);
  return block;
}

// The lock area of table-list entry index, as its bytes (empty when missing).
inline std::string area_of(const std::string& b, size_t index) {
  if (b.size() < 1024) return {};
  size_t list = current_block(b, u16(b, 242));
  size_t entry = list * 1024 + 6 + 20 * index;
  if (list == 0 || entry + 20 > b.size()) return {};
  size_t area = current_block(b, u16(b, entry));
  size_t size = u16(b, area * 1024 + 2);
  if ((area + size) * 1024 > b.size()) return {};
  return b.substr(area * 1024, size * 1024);
}

}  // namespace share_test
