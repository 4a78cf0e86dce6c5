// vm/program_image_fuzz.cpp: linked program images and executables
// carrying one, from outside bytes: no crash, hang or leak, and whatever
// decodes encodes back to an image that decodes the same.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "vm/program_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  vm::ProgramImage image;
  if (vm::program_image_decode(bytes, &image).ok()) {
    std::vector<uint8_t> again;
    if (vm::program_image_encode(image, &again).ok()) {
      vm::ProgramImage back;
      if (!vm::program_image_decode(again, &back).ok() || back.names != image.names ||
          back.code != image.code || back.object_data != image.object_data)
        std::abort();
    }
  }
  std::span<const uint8_t> inner;
  if (vm::executable_image(bytes, &inner).ok()) (void)vm::program_image_decode(inner, &image);
  return 0;
}
