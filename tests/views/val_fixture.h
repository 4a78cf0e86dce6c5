// tests/views/val_fixture.h: a hand-written .VAL file with every kind of
// check, for a table of the fields Code A5, Qty S, When D and Phone A8.
#pragma once
#include <cstdint>
#include <vector>

#include "views/val_file.h"

namespace val_fixture {

// Fields: Code A5, Qty S, When D, Phone A8.
inline const std::vector<uint8_t> kWidths = {5, 2, 4, 8};
constexpr uint8_t kStamp = 0xB5;

inline std::vector<uint8_t> fixture() {
  std::vector<uint8_t> f = {kStamp, 0, 4};
  f.resize(53, 0);
  const uint8_t code[28] = {0, 0, 1, 3 + 4 * 6, 0, 0, 0, 1};  // required; fill all with help; auto fill and lookup
  f.insert(f.end(), code, code + 28);
  const char name[80] = "LOOKUP";
  f.insert(f.end(), name, name + 80);
  const uint8_t qty[28] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'o', 27, 0, 0, 'o', 27};
  f.insert(f.end(), qty, qty + 28);
  for (uint8_t b : {0x80, 0x05, 0x80, 0x64}) f.push_back(b);  // low 5, high 100
  const uint8_t when[28] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'o', 27};
  f.insert(f.end(), when, when + 28);
  for (int i = 0; i < 4; ++i) f.push_back(0);  // default: today
  const uint8_t phone[28] = {3, 9, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'o', 27, 0};
  f.insert(f.end(), phone, phone + 28);
  const char pic[] = "###-####";
  f.insert(f.end(), pic, pic + 9);
  return f;
}

inline std::vector<views::ValRecord> fixture_records() {
  std::vector<views::ValRecord> r(4);
  r[0].field = 0;
  r[0].required = 1;
  r[0].lookup_kind = 3;
  r[0].auto_flags = 6;
  r[0].has_lookup = true;
  r[0].lookup_name = "LOOKUP";
  r[1].field = 1;
  r[1].low = {0x80, 0x05};
  r[1].high = {0x80, 0x64};
  r[2].field = 2;
  r[2].default_value = {0, 0, 0, 0};
  r[3].field = 3;
  r[3].auto_flags = 1;
  r[3].picture = "###-####";
  return r;
}

}  // namespace val_fixture
