// vm/whole_text.h: the whole text of a text or long-string cell, read from
// the string heap, the code, a conversion buffer or the swap file.
#pragma once
#include <string>

#include "vm/value_cell.h"

namespace vm {

bool cell_is_text_class(const ValueCell& c);  // text (1) or long string (31)
// 0 with the text (a blank cell gives ""), or 1 after the swap file's
// message. Other cells give their general text (vm/value_text.h).
int cell_whole_text(const ValueCell& c, const char* buf, std::string* out);

}  // namespace vm
