// vm/record_field_value.h: one field value of a table pushed onto the value
// stack, for the interpreter's field references and the query evaluator
// alike: by the field's type, a memo's text (a long one through the swap
// file), "Blob" for the large fields that have no text.
#pragma once
#include <cstdint>

namespace vm {

// Mode 1: the field's stored bytes as a record holds them; mode 2: a native
// value. Length 0 pushes a blank of the type. A memo (type 12) in mode 1 is
// the whole field (leading text and reference) of open table `table`, read
// from its .MB under the value's lock when it does not fit the record; in
// mode 2 its bytes are its text.
constexpr int kFieldValueLocked = -2;  // the memo value's lock could not be had: nothing pushed or shown
// The new cell's index, -1 after a message, or kFieldValueLocked.
int push_record_field_value(int16_t table, int field, uint8_t type, const uint8_t* bytes, uint32_t length,
                            int mode);

}  // namespace vm
