// storage/password_aux_fuzz.cpp: the auxiliary password section of a header
// over any bytes, keyed by the header's own cipher word (fuzz preset only).
#include <cstdint>
#include <vector>

#include "storage/password_aux.h"
#include "storage/table_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  storage::AuxSection sec;
  (void)storage::aux_section_locate(data, size, &sec);
  const uint8_t zero[4] = {0, 0, 0, 0};
  const uint8_t* key = size >= static_cast<size_t>(storage::kHdrCipherV9) + 4 ? data + storage::kHdrCipherV9 : zero;
  std::vector<std::vector<uint8_t>> records;
  (void)storage::aux_records_read(data, size, key, &records);
  return 0;
}
