// storage/key_compare.h: comparing index keys field by field, stored numbers,
// and the plain text compares used for equality tests. The key byte layout
// is described in storage/index_key.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "storage/index_key.h"

namespace storage {

// 0 equal, 1 first greater, -1 first smaller. A blank value (all eight bytes
// zero) compares as bytes, so it lies below every other value and equals
// another blank; otherwise both are decoded and compared as numbers, so two
// equal numbers are equal whatever their magnitude.
int compare_stored_numbers(const uint8_t* a, const uint8_t* b);

// Alphanumeric (1) and memo (12) through the sort order's compare of at most
// `width` characters; every other type byte by byte. Answers -1, 0 or 1.
int compare_field_by_type(const uint8_t* a, const uint8_t* b, uint8_t type, size_t width);

// Walks the layout: 0, or the first non-zero field comparison (-1 or 1).
// Stops after the field that brings the covered width to `length`; a length
// that ends inside a field compares only that field's leading bytes, so no
// byte at or past `length` is read. `nocase` chooses the sort order's
// case-insensitive compare for alphanumeric fields (a search through a
// case-insensitive index).
int compare_key_fields(const uint8_t* a, const uint8_t* b, size_t length, const KeyLayout& layout, bool nocase);
// The same, always case-sensitive.
int compare_key_bytes(const uint8_t* a, const uint8_t* b, size_t length, const KeyLayout& layout);

// Two records over a table's key fields (the first `key_fields` descriptors),
// stopping once `length` bytes are covered.
int compare_key_prefix(const uint8_t* record_a, const uint8_t* record_b, const FieldDescriptor* fields, int key_fields,
                       size_t length);

// A-Z folded to lower case; 0 when equal, else a's byte minus b's byte
// (unsigned, after folding) at the first difference. A NUL ends each text.
int compare_text_nocase(const char* a, const char* b);
// 0 when the first n characters are equal, or equal up to and including a
// NUL; otherwise the difference at the first unequal byte. For equality only.
int compare_text_n(const char* a, const char* b, size_t n);

// Whether `value` is among the first n bytes of list.
bool byte_list_contains(uint8_t value, const uint8_t* list, size_t n);

}  // namespace storage
