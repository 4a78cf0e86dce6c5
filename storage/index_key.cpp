// storage/index_key.cpp: building index keys; the key layout is written atop
// storage/index_key.h.
#include "storage/index_key.h"

#include <cstring>

#include "storage/collation.h"

namespace storage {
namespace {

// Builds index keys by copying field values one after another into the caller's buffer while
// recording each width and type in the key's layout. Records and search values both go through
// key_put, which checks the room, extends the layout and copies or upper-cases the bytes. Each
// build starts by resetting length and layout, and a failure part way leaves the fields put so far
// in the output, so callers must test the status.
bool field_is_alpha(const FieldDescriptor& f) { return f.type == static_cast<uint8_t>(FieldTypeCode::Alpha); }

// Appends one field's bytes and its layout entry. `fold` upper-cases through
// the sort order: a search value over its whole width, a record's value up to
// its first NUL (the rest stays zero, as an unfolded short value would).
platform::Status key_put(KeyOut* out, const FieldDescriptor& f, const uint8_t* src, bool fold, bool whole_width) {
  if (out->length + f.width > out->capacity) return platform::fail(platform::Code::TooLong, "index key too long");
  platform::Status s = key_layout_append(&out->layout, f.width, f.type);
  if (!s.ok()) return s;
  uint8_t* dst = out->bytes + out->length;
  if (!fold) {
    std::memcpy(dst, src, f.width);
  } else {
    std::memset(dst, 0, f.width);
    const CollateOps& ops = collate_ops();
    for (size_t i = 0; i < f.width; ++i) {
      // A stored value of "ab", NUL, "x" in a field of width 4 becomes "AB" and two zeros, so
      // leftovers behind the NUL do not reach the key.
      if (!whole_width && src[i] == 0) break;
      dst[i] = static_cast<uint8_t>(ops.to_upper(src[i]));
    }
  }
  out->length += f.width;
  return {};
}

platform::Status field_at(const KeyTable& table, uint8_t number, const FieldDescriptor** out) {
  // Field numbers start at 1, so 0 must be refused before the subtraction below.
  if (number < 1 || number > table.field_count) return platform::fail(platform::Code::Invalid, "no such field");
  *out = &table.fields[number - 1];
  return {};
}

void key_out_reset(KeyOut* out) {
  out->length = 0;
  out->layout = KeyLayout{};
}

}  // namespace

uint16_t key_layout_width(const KeyLayout& layout, int i) { return layout.entry[i]; }

uint8_t key_layout_type(const KeyLayout& layout, int i) {
  return static_cast<uint8_t>(layout.entry[kKeyLayoutEntries - 1 - i]);
}

// The third field, added when field_count is 2, puts its width in entry 2 and its type in entry
// 253. Stopping at 128 fields keeps the two ends from meeting.
platform::Status key_layout_append(KeyLayout* layout, uint8_t width, uint8_t type) {
  if (layout->field_count >= kKeyFieldsMax) return platform::fail(platform::Code::TooLong, "index key has too many fields");
  layout->entry[layout->field_count] = width;
  layout->entry[kKeyLayoutEntries - 1 - layout->field_count] = type;
  ++layout->field_count;
  return {};
}

platform::Status key_field_layout(const KeyTable& table, const uint8_t* numbers, int count, KeyLayout* layout,
                                  size_t* total) {
  *layout = KeyLayout{};
  *total = 0;
  for (int i = 0; i < count; ++i) {
    const FieldDescriptor* f = nullptr;
    platform::Status s = field_at(table, numbers[i], &f);
    if (s.ok()) s = key_layout_append(layout, f->width, f->type);
    if (!s.ok()) return s;
    *total += f->width;
  }
  return {};
}

platform::Status index_key_from_record(const uint8_t* record, const KeyTable& table, const KeyIndex& index,
                                       KeyOut* out) {
  key_out_reset(out);
  for (int i = 0; i < index.count; ++i) {
    const FieldDescriptor* f = nullptr;
    platform::Status s = field_at(table, index.numbers[i], &f);
    if (!s.ok()) return s;
    // Only alphanumeric fields are folded; changing bytes of other types would change their
    // values.
    s = key_put(out, *f, record + f->offset, !index.case_sensitive && field_is_alpha(*f), false);
    if (!s.ok()) return s;
  }
  if (!index.maintained) return {};
  // The primary key is added unfolded even when the index ignores case, so it holds the record's
  // own key bytes. An unkeyed table has no key fields and adds nothing.
  for (int k = 0; k < table.key_fields && k < table.field_count; ++k) {
    const FieldDescriptor& f = table.fields[k];
    platform::Status s = key_put(out, f, record + f.offset, false, false);
    if (!s.ok()) return s;
  }
  return {};
}

platform::Status index_search_key(const uint8_t* values, const uint8_t* given, int given_count, const KeyTable& table,
                                  const KeyIndex& index, KeyOut* out, uint8_t* used, int* used_count) {
  key_out_reset(out);
  *used_count = 0;
  for (int i = 0; i < index.count; ++i) {
    const uint8_t number = index.numbers[i];
    size_t at = 0;
    int g = 0;
    // Adds up the widths of the values listed before the wanted one. With fields 3 and 1 given,
    // and field 3 four bytes wide, the value of field 1 starts at offset 4.
    for (; g < given_count && given[g] != number; ++g) {
      const FieldDescriptor* before = nullptr;
      platform::Status s = field_at(table, given[g], &before);
      if (!s.ok()) return s;
      at += before->width;
    }
    // A gap ends the key without an error. If the very first index field is not given, the status
    // is still good but *used_count is 0, which search_key in index_search.cpp takes as no key.
    if (g == given_count) break;
    const FieldDescriptor* f = nullptr;
    platform::Status s = field_at(table, number, &f);
    if (s.ok()) s = key_put(out, *f, values + at, !index.case_sensitive && field_is_alpha(*f), true);
    if (!s.ok()) return s;
    used[(*used_count)++] = number;
  }
  return {};
}

// Order counts: 1, 2 passes, while 2, 1 and 1, 3 do not. An empty list passes.
bool fields_are_key_prefix(const uint8_t* numbers, int count, int key_fields) {
  if (count > key_fields) return false;
  for (int i = 0; i < count; ++i)
    if (numbers[i] != i + 1) return false;
  return true;
}

}  // namespace storage
