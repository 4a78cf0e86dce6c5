// views/val_file.h: the part of a table's validity-check file (.VAL) that the
// conversion to the 4.0 format rewrites: the 53-byte head, and three fields
// of each check entry. Layout: the table atop views/val_file.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/status.h"

namespace views {

constexpr size_t kValHeadSize = 53;          // check entries start here
constexpr size_t kValEntryLookupWord = 4;    // entry offsets of the fields conversion rewrites
constexpr size_t kValEntryZeroWord = 8;
constexpr size_t kValEntryText = 28;
constexpr size_t kValEntryTextSize = 80;
constexpr size_t kValEntryTouchedEnd = kValEntryText + kValEntryTextSize;
constexpr uint8_t kValTakeOverMark = 9;      // byte 1: take the file over for the table's current stamp

struct ValHead {
  uint8_t stamp = 0;              // the table header's byte 46 when written
  uint8_t mark = 0;               // kValTakeOverMark after conversion
  uint8_t check_count = 0;        // number of check entries
  uint32_t header_value_96 = 0;   // the table header's 32-bit value at 96 (conversion)
  uint16_t field_count_plus_1 = 0;
};

platform::Status val_head_decode(std::span<const uint8_t> bytes, ValHead* out);
// Writes the head as conversion leaves it: mark 9, bytes 9-52 cleared.
void val_head_encode_converted(const ValHead& h, uint8_t out[kValHeadSize]);

// The fields of one check entry that conversion rewrites, at entry_offset
// (53 for the first). The entry must lie inside bytes.
struct ValEntryTouched {
  uint32_t lookup_word = 0;  // at +4
  uint32_t zero_word = 0;    // at +8
  const uint8_t* text = nullptr;  // the 80 bytes at +28, inside the caller's buffer
};
platform::Status val_entry_read(std::span<const uint8_t> bytes, size_t entry_offset, ValEntryTouched* out);
platform::Status val_entry_rewrite(std::span<uint8_t> bytes, size_t entry_offset, uint32_t lookup_word,
                                   uint32_t zero_word, std::span<const uint8_t> text);

}  // namespace views
