// storage/value_match_record.h: whether fields of a record equal given
// values, as locates and key searches test them. Values lie one after
// another at their fields' widths, in stored form; the memo reference at the
// end of a memo field is described atop the memo file reader.
#pragma once
#include <cstddef>
#include <cstdint>

#include "storage/table_header.h"

namespace storage {

// How a stored field value reads as text (dates by the date format,
// currency with two decimals): a service of the value layer above storage,
// installed at start-up. Null: only alphanumeric fields can be matched
// against patterns.
struct ValueTextHooks {
  // The stored value of a field of `type` and `width` becomes its text in
  // out (room `size`, NUL-terminated): 0, or -1.
  int (*value_to_text)(const uint8_t* stored, uint8_t type, uint8_t width, char* out, size_t size);
};

// The result of comparing a record's leading fields with values.
struct KeyMatch {
  bool equal = false;
  // At the first difference in a key field of a keyed table: 1 when the
  // value is above the field, 255 when below; 0 otherwise.
  uint8_t direction = 0;
};

// The length of a memo value kept in the memo file, 0 when it is blank or
// lives in the record only. `ref` is the field's last ten bytes.
uint32_t memo_outside_length(const uint8_t* ref, uint8_t width);

// One field of a record against one value: numbers and currency as numbers,
// alphanumeric as text over `length` bytes (equal through a NUL), memo by its
// inline text, every other type byte for byte over its width.
// A memo kept in the memo file is read from open table `table`'s .MB and is
// equal when its whole value is the text; with no table (-1) it never
// compares equal, its text not being in the record.
bool field_value_equals(const FieldDescriptor& f, const uint8_t* value, size_t length, const uint8_t* record,
                        int16_t table = -1);

// The listed fields (1-based numbers) of a record against values laid out at
// the fields' widths. False as well for a field number outside the table.
bool record_fields_match(const uint8_t* record, const FieldDescriptor* fields, int field_count, const uint8_t* values,
                         const uint8_t* numbers, int count, int16_t table = -1);

// The first `count` fields of a record against values; key_fields is the
// table's primary-key field count (0 unkeyed).
KeyMatch record_key_matches(const uint8_t* record, const FieldDescriptor* fields, int field_count, int key_fields,
                            const uint8_t* values, int count, int16_t table = -1);

// The listed fields shown as text against patterns (storage/value_match.h)
// laid out at the fields' widths, each a text ended by a NUL or the width;
// letter case is ignored. A memo matches on its text in the record; one
// kept in the memo file is searched in table `table`'s .MB (with no table,
// -1, it does not match). A blank pattern after one that holds "@" matches
// nothing.
bool record_fields_match_pattern(const uint8_t* record, const FieldDescriptor* fields, int field_count,
                                 const uint8_t* patterns, const uint8_t* numbers, int count, int16_t table = -1);

// The same over the current record of open table t; no current record never
// matches.
bool record_matches_fields(int16_t t, const uint8_t* values, const uint8_t* numbers, int count);
KeyMatch key_matches_values(int16_t t, const uint8_t* values, int count);
bool record_matches_pattern(int16_t t, const uint8_t* patterns, const uint8_t* numbers, int count);

}  // namespace storage
