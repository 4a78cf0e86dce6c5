// views/val_file_fuzz.cpp: .VAL files from outside bytes: no crash and no
// read past the bytes; a converted head reads back what it was given; what
// the reader accepts is written again as the same records.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "views/val_file.h"

namespace {

bool same(const views::ValRecord& a, const views::ValRecord& b) {
  return a.field == b.field && a.required == b.required && a.lookup_kind == b.lookup_kind &&
         a.auto_flags == b.auto_flags && a.has_lookup == b.has_lookup && a.lookup_name == b.lookup_name &&
         a.low == b.low && a.high == b.high && a.default_value == b.default_value && a.picture == b.picture;
}

}  // namespace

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
  (void)views::val_entry_read(bytes, views::kValHeadSize + data[2], &e);

  // A table whose field count and widths come from the head's spare bytes.
  std::vector<uint8_t> widths(size_t(data[3] % 12) + 1);
  for (size_t i = 0; i < widths.size(); ++i) widths[i] = uint8_t(data[4 + i % 40] % 40 + 1);
  std::vector<views::ValRecord> records;
  const views::ValParse p = views::val_parse(bytes, data[0], widths, &records);
  if (p != views::ValParse::Read && p != views::ValParse::TakenOver) {
    if (!records.empty()) std::abort();
    return 0;
  }
  std::vector<uint8_t> again;
  if (!views::val_encode(data[0], widths, records, &again)) std::abort();
  std::vector<views::ValRecord> reread;
  if (views::val_parse(again, data[0], widths, &reread) != views::ValParse::Read || reread.size() != records.size())
    std::abort();
  for (size_t i = 0; i < records.size(); ++i)
    if (!same(records[i], reread[i])) std::abort();
  return 0;
}
