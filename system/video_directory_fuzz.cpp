// system/video_directory_fuzz.cpp: fuzz target of the screen-driver
// directory check. The first two bytes choose the adapter and the driver.
#include <cstddef>
#include <cstdint>

#include "system/video_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  (void)sys::video_check_driver_directory(data + 2, size - 2, data[0] & 7, data[1]);
  return 0;
}
