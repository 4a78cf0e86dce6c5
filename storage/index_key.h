// storage/index_key.h: building index keys from records and from search
// values, and the layout that describes a key's fields.
//
// Key bytes (the front of a .X entry):
//   offset                size            meaning
//   0                     width of f1     first indexed field, stored form
//   ...                   ...             the other indexed fields, index order
//   sum of the widths     primary width   maintained index: the record's primary-key
//                                         bytes (its leading key fields)
// Alphanumeric values of a case-insensitive index are upper-cased through the
// sort order: a record's value up to its first NUL (the rest stays zero), a
// search value over its whole width.
//
// KeyLayout: 256 16-bit entries; the width of field i is entry i, its type
// (FieldTypeCode) entry 255 - i, so a key has at most 128 fields. Each build
// fills its own layout, so a build inside another leaves the outer one whole.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/status.h"
#include "storage/table_header.h"

namespace storage {

constexpr int kKeyLayoutEntries = 256;
constexpr int kKeyFieldsMax = kKeyLayoutEntries / 2;

struct KeyLayout {
  uint16_t entry[kKeyLayoutEntries] = {};  // widths from the front, types from the back
  int field_count = 0;                     // entries filled from each end
};

uint16_t key_layout_width(const KeyLayout& layout, int i);
uint8_t key_layout_type(const KeyLayout& layout, int i);
// Appends one field; Code::TooLong past 128 fields.
platform::Status key_layout_append(KeyLayout* layout, uint8_t width, uint8_t type);

// What a key build needs of a table: its field descriptors and how many of
// the leading ones form the primary key (0 for an unkeyed table).
struct KeyTable {
  const FieldDescriptor* fields = nullptr;
  int field_count = 0;
  int key_fields = 0;
};

// An index definition: field numbers (1-based, in index order) and options.
struct KeyIndex {
  const uint8_t* numbers = nullptr;
  int count = 0;
  bool case_sensitive = true;
  bool maintained = false;  // entries carry the record's primary key
};

// A key under construction in the caller's buffer.
struct KeyOut {
  uint8_t* bytes = nullptr;
  size_t capacity = 0;
  size_t length = 0;
  KeyLayout layout;
};

// Widths and types of a field list; the total width into *total.
platform::Status key_field_layout(const KeyTable& table, const uint8_t* numbers, int count, KeyLayout* layout,
                                  size_t* total);

// The key of a record for an index: its fields in index order, then for a
// maintained index of a keyed table the primary-key bytes. Code::Invalid for
// a field number outside the table, Code::TooLong when the key does not fit.
platform::Status index_key_from_record(const uint8_t* record, const KeyTable& table, const KeyIndex& index,
                                       KeyOut* out);

// A search key for an index from values given for some fields: `given`
// lists the field numbers and `values` holds their values one after another
// at the fields' widths. The index's fields are taken in index order up to
// the first one not given, so only a leading part of the index forms a key.
// The fields taken go to used[] (room for kKeyFieldsMax), their number to
// *used_count.
platform::Status index_search_key(const uint8_t* values, const uint8_t* given, int given_count, const KeyTable& table,
                                  const KeyIndex& index, KeyOut* out, uint8_t* used, int* used_count);

// Whether the field numbers are exactly 1, 2, ..., count and count does not
// exceed the table's key fields.
bool fields_are_key_prefix(const uint8_t* numbers, int count, int key_fields);

}  // namespace storage
