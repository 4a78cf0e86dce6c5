// storage/collation_source_fuzz.cpp: the collation tables' source reader and
// the table-driven compare over whatever tables it accepts (fuzz preset only).
#include <cstdint>
#include <string_view>

#include "storage/collation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint8_t entry[storage::kCollationSetSize * storage::kCollationSetCount];
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)storage::collation_parse_source(text, entry);
  // Any 1,536 bytes the set reader accepts must compare without running off.
  storage::CollationSet set;
  if (size >= storage::kCollationSetSize && storage::collation_decode_set(data, size, &set).ok()) {
    const uint8_t* rest = data + storage::kCollationSetSize;
    size_t n = size - storage::kCollationSetSize;
    (void)storage::collate_compare_counted(set, rest, n / 2, rest + n / 2, n - n / 2, false);
    (void)storage::collate_compare_counted(set, rest, n / 2, rest + n / 2, n - n / 2, true);
  }
  return 0;
}
