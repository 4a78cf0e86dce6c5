// views/image_settings_fuzz.cpp: image settings files from outside bytes: no
// crash and no read past them, and a file that is accepted is written again
// as a file that reads back the same.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "storage/set_file_layout.h"
#include "views/image_settings.h"

namespace {

void check(std::span<const uint8_t> bytes, int field_count) {
  views::SetFileContents s;
  if (!views::set_file_decode(bytes, field_count, &s).ok()) return;
  const std::vector<uint8_t> again = views::set_file_encode(s, "", field_count);
  views::SetFileContents back;
  if (!views::set_file_decode(again, field_count, &back).ok() || back.columns.size() != s.columns.size() ||
      back.has_index != s.has_index || back.index_name != s.index_name || back.stamp != s.stamp ||
      back.record_highlight != s.record_highlight || back.field_highlight != s.field_highlight)
    std::abort();
  for (size_t i = 0; i < s.columns.size(); ++i)
    if (back.columns[i].field != s.columns[i].field || back.columns[i].first != s.columns[i].first ||
        back.columns[i].last != s.columns[i].last || back.columns[i].value_width != s.columns[i].value_width)
      std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  // The field count a whole file of this size would have, and one the first byte picks.
  const size_t fixed = storage::kSetHeaderSize + storage::kSetColumnSize + storage::kSetIndexNameSize;
  if (size >= fixed && (size - fixed) % storage::kSetColumnSize == 0)
    check(bytes, int((size - fixed) / storage::kSetColumnSize));
  if (size > 0) check(bytes, data[0] % 257);
  return 0;
}
