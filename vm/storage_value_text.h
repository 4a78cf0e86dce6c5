// vm/storage_value_text.h: the text of a stored field value as the table
// engine's pattern matching needs it (dates by the date format, currency
// with two decimals), handed to storage through its swap point
// (storage/value_match_record.h). Text forms: vm/convert.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vm {

// A stored value of a field of `type` (the table's type code) and `width`
// becomes text in out; a blank value is the empty text. 0, or -1 for a type
// without a text form or a text that does not fit.
int storage_value_text(const uint8_t* stored, uint8_t type, uint8_t width, char* out, size_t size);
// Installs storage_value_text as the engine's value-to-text service.
void install_storage_value_text();

}  // namespace vm
