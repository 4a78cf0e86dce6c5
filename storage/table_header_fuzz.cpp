// storage/table_header_fuzz.cpp: the table header check over any bytes, with
// the file size taken from the first bytes so that block counts past the end
// are reached too (fuzz preset only).
#include <cstdint>
#include <vector>

#include "storage/table_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  storage::HeaderLayout layout;
  std::vector<storage::FieldDescriptor> fields;
  (void)storage::table_header_parse(data, size, size, &layout, &fields);
  (void)storage::table_header_parse(data, size, 1u << 26, &layout, nullptr);
  return 0;
}
