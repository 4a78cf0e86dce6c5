// vm/format_items_fuzz.cpp: fuzz preset only (clang, -fsanitize=fuzzer,address):
// FORMAT item texts written in scripts, applied to a number, a
// currency value, a short, a date, a text and a logical.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vm/format_date.h"
#include "vm/vm_state.h"

namespace {

int quiet(int, const std::string_view*, size_t) { return 0; }
void quiet_internal(int) {}
const vm::VmMessageOps kQuiet = {quiet, quiet_internal};

template <typename T>
vm::ValueCell cell(uint16_t type, T v) {
  vm::ValueCell c{};
  c.type = type;
  vm::cell_put(c, v);
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vm::vm_state().msg = &kQuiet;
  std::string spec(reinterpret_cast<const char*>(data), size);
  spec.resize(std::char_traits<char>::length(spec.c_str()));  // the cell's text ends at a NUL
  vm::FormatItems parsed = vm::format_items_parse(spec);
  if (parsed.width < 0 || parsed.width > 255 || parsed.decimals < 0 || parsed.decimals > 15) std::abort();
  vm::ValueCell spec_cell{};
  spec_cell.type = vm::kTypeText;
  spec_cell.flags = vm::kCellInBuffer;
  vm::ValueCell text = spec_cell;
  const vm::ValueCell values[] = {cell(vm::kTypeNumber, -1234567.891), cell(vm::kTypeCurrency, 0.05),
                                  cell<int16_t>(vm::kTypeShort, -32767), cell<int32_t>(vm::kTypeDate, 728000),
                                  cell<int16_t>(vm::kTypeLogical, 1), text};
  for (const auto& v : values) {
    std::string out;
    (void)vm::format_value_statement(spec_cell, spec.c_str(), v, "some text", &out);
    if (v.type != vm::kTypeLogical && v.type != vm::kTypeText && parsed.width != 0 &&
        out.size() > static_cast<size_t>(parsed.width))
      std::abort();
  }
  return 0;
}
