// views/form_file_fuzz.cpp: form files from outside bytes: no crash, and an
// accepted form only names offsets, fields and links inside what it was given.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "views/form_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  for (const int fields : {1, 4, 255}) {
    views::FormFileContents c;
    if (*views::form_file_parse(bytes, fields, &c)) continue;
    if (c.page_count < 1 || c.page_count > views::kMaxFormPages || c.entries.size() > size_t(fields) + 1) std::abort();
    for (int p = 0; p < c.page_count; ++p)
      if (c.page_offsets[p] + views::kFormPageHeaderSize > size || c.text_offsets[p] >= size) std::abort();
    for (const views::FormFieldEntry& e : c.entries)
      if (e.field < 1 || e.field > fields + 1) std::abort();
    for (const views::FormDetailRecord& d : c.details) {
      if (d.link_map.size() != 3 * size_t(d.link_count) || d.page < 1 || d.page > c.page_count) std::abort();
      for (size_t k = 0; k < d.link_map.size(); k += 3)
        if (d.link_map[k] < 1 || d.link_map[k] > fields) std::abort();
    }
  }
  return 0;
}
