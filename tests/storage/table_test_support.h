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
           {12, 20, "Notes"}, {13, 30, "Picture"}, {2, 4, "Serial"}},
          2};
}

}  // namespace storage_test

namespace storage_test {

// T.X02, a maintained single-field index on field 2 (Qty) of
// small_keyed_table(): fields "Sec Key" S2, "Id" A10, "Hint" S2; L = 253.
inline std::vector<uint8_t> x_index_fixture() {
  std::vector<uint8_t> h = hex_fixture(2048, {
    {0, "0E00 0008 05 02"},            // record 14, header 2048, type 5, 2 KB
    {21, "02"},                        // indexed field 2
    {33, "0300 0200"},                 // F 3, F - 1 keys; 37-40 stay 0 in index files
    {44, "FF B6 B5 B6"},               // no stamp yet, 182, 181, the table's counter
    {57, "09"}, {73, "01"},
    {81, "FD00"},                      // L 253
    {86, "20 00 09 01 09 01"},
    {100, "04"}, {102, "95"}, {104, "A100"}, {110, "9B"},
    {112, "01000000 01000000"},
    {120, "0302 010A 0302"},
    {237, "0200 0200 0300"},           // base field 2, then 2, 3
  });
  put_text(&h, 142, "T.X02");
  put_text(&h, 221, "Sec Key");
  put_text(&h, 229, "Id");
  put_text(&h, 232, "Hint");
  put_text(&h, 243, "ascii");
  put_text(&h, 249, "Qty");
  return h;
}

// T.Y02 over it: fields S2, A10, record 18; the name at 88 + 6F - 4; L - 8 = 175.
inline std::vector<uint8_t> y_index_fixture() {
  std::vector<uint8_t> h = hex_fixture(2048, {
    {0, "1200 0008 04 02"},
    {30, "0100"},                      // root 1 before any block
    {33, "0200 0000"},
    {44, "B6 01"}, {57, "09"}, {73, "01"},
    {81, "AF00"},
    {104, "5B00"},                     // L - 89 - the label's length (3)
    {112, "01000000 01000000"},
    {88, "0302 010A"},
  });
  put_text(&h, 96, "T.Y02");
  return h;
}

}  // namespace storage_test
