// vm/field_text_fuzz.cpp: fuzz preset only (clang, -fsanitize=fuzzer,address):
// field texts from import files and typed input. The first byte picks the
// field type, the mode and the number punctuation; a value that parses must
// store, read back as text and show in every display layout without
// running off a buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vm/convert.h"
#include "vm/format_date.h"
#include "vm/number_text.h"
#include "vm/vm_state.h"

namespace {

int quiet(int, const std::string_view*, size_t) { return 0; }
void quiet_internal(int) {}
const vm::VmMessageOps kQuiet = {quiet, quiet_internal};

constexpr int kTypes[] = {vm::kFieldAlpha, vm::kFieldDate, vm::kFieldShort, vm::kFieldCurrency,
                          vm::kFieldNumber, vm::kFieldLong, vm::kFieldMemo, 7};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  vm::vm_state().msg = &kQuiet;
  int type = kTypes[data[0] & 7];
  int mode = (data[0] >> 3) % 3;
  vm::vm_state().format.number_format_setting = (data[0] >> 5) & 1;
  char buf[128] = {};
  size_t n = size - 1 < sizeof buf - 1 ? size - 1 : sizeof buf - 1;
  std::memcpy(buf, data + 1, n);
  if (vm::parse_field_text(buf, sizeof buf, type, mode) != 0 || mode == 0) return 0;
  if (type == vm::kFieldCurrency || type == vm::kFieldNumber) {
    double x;
    std::memcpy(&x, buf, 8);
    std::string out;
    for (int w : {0, 1, 12, 255}) {
      for (int d : {0, 2, 15}) {
        (void)vm::format_number(x, &out, vm::format_word_number(w, d, 0, 0, 0x7F, d % 5, d == 2), -1);
        if (w != 0 && out.size() > static_cast<size_t>(w)) std::abort();
        (void)vm::format_currency(x, &out, vm::format_word_currency(w, d, w % 4, 0, 0x0F, d % 5, true));
      }
    }
    vm::number_to_text_general(x, &out);
    vm::currency_to_text_general(x, &out);
  } else if (type == vm::kFieldDate) {
    int32_t day;
    std::memcpy(&day, buf, 4);
    std::string out;
    for (int style = 1; style <= 13; ++style) (void)vm::format_date(day, &out, vm::format_word_date(0, 0, 3, style));
  }
  char stored[128];
  std::memcpy(stored, buf, sizeof stored);
  if (vm::value_from_text(stored, sizeof stored, type, false) != 0) std::abort();
  (void)vm::value_to_text(stored, sizeof stored, type, 1);
  return 0;
}
