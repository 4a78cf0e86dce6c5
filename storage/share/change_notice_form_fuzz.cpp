// storage/share/change_notice_form_fuzz.cpp: the form-file probe on any
// bytes must neither crash nor read outside them (fuzz preset only).
#include <cstddef>
#include <cstdint>

#include "storage/share/change_notice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)storage::share::form_bytes_have_marked_region(data, size);
  return 0;
}
