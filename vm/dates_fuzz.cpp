// vm/dates_fuzz.cpp: fuzz preset only (clang, -fsanitize=fuzzer,address):
// typed date texts from users, scripts and import files. The first byte
// picks the date order; a parsed date must print and parse back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vm/dates.h"
#include "vm/vm_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  vm::date_set_order((data[0] & 1) ? 3 : 2);
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  int32_t day = 0;
  int r = vm::date_from_text(text.c_str(), &day);
  if (r > static_cast<int>(text.size())) std::abort();
  if (r > 0) {
    std::string back;
    for (int style = 1; style <= 13; ++style)
      if (vm::date_to_text(day, &back, style) != 0) std::abort();
    if (vm::date_to_text(day, &back, 8) != 0) std::abort();
    vm::date_set_order(2);
    int32_t again = 0;
    // Style 8 keeps the full year, so it reads back to the same day.
    if (vm::date_from_text(back.c_str(), &again) <= 0 || again != day) std::abort();
  }
  return 0;
}
