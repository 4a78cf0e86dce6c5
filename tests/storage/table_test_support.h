// tests/storage/table_test_support.h: header fixtures written by hand from
// the header layout (offset, bytes) and the small tables the table tests share.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "storage/table_create.h"

namespace storage_test {

struct HexAt { int offset; const char* hex; };  // hex: pairs of digits, spaces ignored

// A zeroed buffer of `size` bytes with each run of bytes put at its offset.
inline std::vector<uint8_t> hex_fixture(size_t size, std::initializer_list<HexAt> runs) {
  std::vector<uint8_t> out(size, 0);
  for (const HexAt& r : runs) {
    size_t at = static_cast<size_t>(r.offset);
    for (const char* p = r.hex; *p; ) {
      if (*p == ' ') { ++p; continue; }
      char two[3] = {p[0], p[1], 0};
      out.at(at++) = static_cast<uint8_t>(std::strtoul(two, nullptr, 16));
      p += 2;
    }
  }
  return out;
}

// Text bytes at an offset (the names inside a header).
inline void put_text(std::vector<uint8_t>* h, int offset, const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) h->at(static_cast<size_t>(offset) + i) = static_cast<uint8_t>(s[i]);
}

// Keyed on an alpha Id of 10, then a short Qty: 12-byte records.
inline storage::NewTable small_keyed_table() { return {{{1, 10, "Id"}, {3, 2, "Qty"}}, 1}; }

// One field of every type a data table holds.
inline storage::NewTable every_type_table() {
  return {{{1, 20, "Name"}, {2, 4, "Born"}, {3, 2, "Count"}, {5, 8, "Price"}, {6, 8, "Rate"},
           {12, 20, "Notes"}, {13, 30, "Picture"}, {4, 4, "Serial"}},
          2};
}

}  // namespace storage_test
