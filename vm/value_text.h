// vm/value_text.h: values as text: cells, raw typed values and logicals, in
// the forms messages, keys and conversions use. Numbers are written without
// any locale.
#pragma once
#include <cstdint>
#include <string>

#include "vm/value_cell.h"

namespace vm {

// A raw typed value (native bytes; text NUL-ended) as text; blank gives "".
// 0, or 1 after message 458 for a type with no text.
int typed_value_to_text(uint16_t type, const void* raw, bool blank, std::string* out);
// A cell as text; cut limits a text to 255 characters. 0 or 1 after 458.
int cell_to_text(const ValueCell& c, const char* buf, bool cut, std::string* out);
const char* logical_to_text(int style, bool v);

}  // namespace vm
