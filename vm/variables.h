// vm/variables.h: ZIR variables by name: the two hash tables, scope levels,
// assignment, reading, removal, RETVAL, procedure entry and return, RELEASE
// VARS ALL. Entries live in the code heap (layout: vm/var_entry_internal.h)
// and are named by their 32-bit code-heap offsets; any allocation may move
// them, so callers find them again by name after heap_compacted.
#pragma once
#include <cstdint>
#include <string_view>

#include "vm/value_cell.h"

namespace vm {

// Clears both tables and the level globals; computes the RETVAL bucket.
void variables_reset();
uint8_t var_name_hash(std::string_view name);

}  // namespace vm
