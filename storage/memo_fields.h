// storage/memo_fields.h: memo and BLOB fields of records: the length kept in
// the .MB file, releasing, copying between tables and duplicating a field's
// value. A field of width w holds w - 10 leading bytes of the value (NUL
// padded) and then the 10-byte reference tabled atop memo_file_layout.cpp;
// the value lives in the .MB file whenever it is longer than the leading part.
// Field indexes count from 0. Failures record their internal error number in
// storage_state().last_internal_error.
#pragma once
#include <cstdint>

#include "platform/status.h"
#include "storage/memo_file.h"

namespace storage {

constexpr uint32_t kBlobRefBytes = 10;

// The reference of field `field` of open table t's record, or nullptr when
// the field is not a memo or BLOB field.
uint8_t* blob_field_ref(int16_t t, uint8_t* record, int field);
const uint8_t* blob_field_ref(int16_t t, const uint8_t* record, int field);
// The length of the field's value in the .MB file; 0 when blank or inline.
uint32_t blob_field_length(int16_t t, const uint8_t* record, int field);

// blob_field_position: the .MB file position of the field's data.
platform::Status blob_field_position(int16_t t, const uint8_t* record, int field, uint32_t* pos);

// Releases the value the 10 bytes name in t's .MB and clears them; nothing
// for a reference that names no .MB space.
platform::Status blob_free_value(int16_t t, uint8_t* ref);
// Releases every field's value kept in the .MB file.
platform::Status blob_free_record_values(int16_t t, uint8_t* record);

// Copies a memo or BLOB field from a record of one table to a record of
// another, replacing the target field's value (its old .MB space is released).
platform::Status blob_copy_field(const uint8_t* source_record, uint8_t* target_record, int16_t source_table,
                                 int16_t target_table, int source_field, int target_field);
// Gives `copy` (a copy of `record` of the same table) its own .MB space for
// the field's value, leaving the original's untouched.
platform::Status blob_duplicate_field(const uint8_t* record, uint8_t* copy, int16_t t, int field);
// The same from a record of another table whose field has the same width:
// the target field gets the source's bytes and its own copy of the value.
platform::Status copy_blob_field_value(int16_t target_table, uint8_t* target_record, int target_field,
                                       int16_t source_table, const uint8_t* source_record, int source_field);
// A value named by `ref` in the source table's .MB, copied into new space of
// the target table's .MB; *out is the new reference.
platform::Status blob_write_value(int16_t source_table, const BlobRef& ref, int16_t target_table, BlobRef* out);

}  // namespace storage
