// vm/variables.cpp: the name tables and scope rules of ZIR variables.
// Entry layout: vm/var_entry_internal.h.
#include "vm/variables.h"

#include "vm/var_entry_internal.h"
#include "vm/vm_state.h"

namespace vm {

namespace {
char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
}  // namespace

uint8_t var_name_hash(std::string_view name) {
  uint16_t sum = 0;
  for (char c : name) sum = static_cast<uint16_t>(sum + static_cast<int8_t>(fold(c)));
  // A negative sum is widened with its sign, then divided unsigned.
  uint32_t widened = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(sum)));
  return static_cast<uint8_t>(widened % vm_state().config.bucket_count);
}

void variables_reset() {
  VmState& s = vm_state();
  VariableState& v = s.vars;
  v = VariableState{};
  v.buckets.assign(s.config.bucket_count, 0);
  v.element_buckets.assign(s.config.bucket_count, 0);
  v.retval_bucket = var_name_hash("RETVAL");
}

}  // namespace vm
