// storage/share/net_file_fuzz.cpp: fuzz preset only: the network control
// file's reader (header and slots) on any bytes.
#include <cstddef>
#include <cstdint>

#include "storage/share/net_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  (void)storage::share::net_file_validate(data, static_cast<uint32_t>(size));
  return 0;
}
