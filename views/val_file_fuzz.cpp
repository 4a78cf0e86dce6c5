// views/val_file_fuzz.cpp: .VAL heads and entries from outside bytes: no
// crash, and a converted head reads back what it was given.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "views/val_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  views::ValHead h;
  if (!views::val_head_decode(bytes, &h).ok()) return 0;
  uint8_t out[views::kValHeadSize];
  views::val_head_encode_converted(h, out);
  views::ValHead back;
  if (!views::val_head_decode(out, &back).ok() || back.check_count != h.check_count ||
      back.header_value_96 != h.header_value_96 || back.field_count_plus_1 != h.field_count_plus_1)
    std::abort();
  views::ValEntryTouched e;
  (void)views::val_entry_read(bytes, views::kValHeadSize, &e);
  if (size > views::kValHeadSize) (void)views::val_entry_read(bytes, views::kValHeadSize + data[2], &e);
  return 0;
}
