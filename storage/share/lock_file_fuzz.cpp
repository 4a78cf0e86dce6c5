// storage/share/lock_file_fuzz.cpp: fuzz preset only: the directory lock
// file's reader (header, list, moves and every area) on any bytes.
#include <cstddef>
#include <cstdint>

#include "storage/share/lock_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  (void)storage::share::lock_file_validate(data, static_cast<uint32_t>(size));
  return 0;
}
