// views/val_file.cpp: the .VAL fields that conversion to the 4.0 format
// reads and rewrites. All integers little-endian.
//
// Head, as the conversion leaves it:
//   offset  size  meaning
//   0       1     stamp: the table header's byte 46
//   1       1     9: take the file over for the table's current stamp
//   2       1     number of check entries (read, kept)
//   3       4     the table header's 32-bit value at 96
//   7       2     field count + 1
//   9       44    cleared
//   53      ...   check entries
//
// Check entry, the fields rewritten (offsets from the entry's start):
//   4       4     lookup-table word
//   8       4     zero word
//   28      80    text (the lookup table's name)
#include "views/val_file.h"

#include <cstring>

#include "platform/little_endian.h"

namespace views {

using platform::Code;
using platform::fail;
using platform::Status;

Status val_head_decode(std::span<const uint8_t> bytes, ValHead* out) {
  if (bytes.size() < kValHeadSize) return fail(Code::Corrupt, "validity-check head is short");
  out->stamp = bytes[0];
  out->mark = bytes[1];
  out->check_count = bytes[2];
  out->header_value_96 = platform::le_get_u32(bytes.data() + 3);
  out->field_count_plus_1 = platform::le_get_u16(bytes.data() + 7);
  return {};
}

void val_head_encode_converted(const ValHead& h, uint8_t out[kValHeadSize]) {
  std::memset(out, 0, kValHeadSize);
  out[0] = h.stamp;
  out[1] = kValTakeOverMark;
  out[2] = h.check_count;
  platform::le_put_u32(out + 3, h.header_value_96);
  platform::le_put_u16(out + 7, h.field_count_plus_1);
}

namespace {

bool entry_fits(size_t total, size_t entry_offset) {
  return entry_offset >= kValHeadSize && entry_offset <= total && total - entry_offset >= kValEntryTouchedEnd;
}

}  // namespace

Status val_entry_read(std::span<const uint8_t> bytes, size_t entry_offset, ValEntryTouched* out) {
  if (!entry_fits(bytes.size(), entry_offset)) return fail(Code::Corrupt, "check entry runs past the end");
  const uint8_t* e = bytes.data() + entry_offset;
  out->lookup_word = platform::le_get_u32(e + kValEntryLookupWord);
  out->zero_word = platform::le_get_u32(e + kValEntryZeroWord);
  out->text = e + kValEntryText;
  return {};
}

Status val_entry_rewrite(std::span<uint8_t> bytes, size_t entry_offset, uint32_t lookup_word, uint32_t zero_word,
                         std::span<const uint8_t> text) {
  if (!entry_fits(bytes.size(), entry_offset)) return fail(Code::Corrupt, "check entry runs past the end");
  if (text.size() > kValEntryTextSize) return fail(Code::TooLong, "check text longer than its field");
  uint8_t* e = bytes.data() + entry_offset;
  platform::le_put_u32(e + kValEntryLookupWord, lookup_word);
  platform::le_put_u32(e + kValEntryZeroWord, zero_word);
  std::memset(e + kValEntryText, 0, kValEntryTextSize);
  if (!text.empty()) std::memcpy(e + kValEntryText, text.data(), text.size());
  return {};
}

}  // namespace views
