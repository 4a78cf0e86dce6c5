// storage/value_match_record.cpp: field and record equality tests; the
// stored value forms are written atop storage/stored_value.h.
#include "storage/value_match_record.h"

#include <cstring>
#include <string_view>

#include "storage/collation.h"
#include "storage/key_compare.h"
#include "storage/memo_file.h"
#include "storage/memo_search.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "storage/value_match.h"
#include "storage/record.h"
#include "storage/table_open.h"

namespace storage {
namespace {

// Tests fields of a record against values or patterns laid end to end at the fields' widths. The
// equality and key tests go through field_difference, which picks the comparison by field type;
// the pattern test turns fields into upper-cased text for match_text. The wrappers for an open
// table find its current record and pass the table number on, so that a memo kept outside the
// record can be read. The ten bytes here are the reference that closes a memo field.
constexpr uint8_t kMemoRefBytes = 10;

bool is_number_type(uint8_t type) {
  return type == static_cast<uint8_t>(FieldTypeCode::Number) || type == static_cast<uint8_t>(FieldTypeCode::Currency);
}

// Compares one field; `text_length` is how many text bytes count for
// non-number fields (memo: its inline part).
// A memo value kept in the .MB of table t: the text found in it, from its
// start, over its whole length.
bool outside_memo_is(int16_t t, const uint8_t* ref_bytes, std::string_view text) {
  BlobRef ref;
  blob_ref_decode(ref_bytes, &ref);
  uint32_t length = 0;
  // A hit alone could cover only part of the memo, so the matched length and the text must both be
  // as long as the whole value.
  return blob_match_text(t, text, MemoSearchMode::Text, ref, true, &length) == 1 && length == ref.length &&
         text.size() == ref.length;
}

std::string_view text_upto_nul(const uint8_t* p, size_t n) {
  const void* nul = std::memchr(p, 0, n);
  return {reinterpret_cast<const char*>(p), nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : n};
}

// Returns 0 for equal. A nonzero result is not an order for every type: a memo that cannot be
// compared gives a plain 1, so record_key_matches works out the direction separately.
int field_difference(const FieldDescriptor& f, const uint8_t* value, size_t text_length, const uint8_t* record,
                     int16_t table) {
  const uint8_t* field = record + f.offset;
  if (is_number_type(f.type)) return compare_stored_numbers(value, field);
  if (f.type == static_cast<uint8_t>(FieldTypeCode::Memo)) {
    // A narrower field has no room for the reference, and the pointer below would land before the
    // field.
    if (f.width < kMemoRefBytes) return 1;
    const uint8_t* ref = field + f.width - kMemoRefBytes;
    if (memo_outside_length(ref, f.width) != 0)
      return table >= 0 && outside_memo_is(table, ref, text_upto_nul(value, text_length)) ? 0 : 1;
    // Keeps the reference bytes out of the comparison: a memo field 30 wide compares at most 20
    // bytes of text.
    if (text_length > static_cast<size_t>(f.width - kMemoRefBytes)) text_length = f.width - kMemoRefBytes;
  } else if (f.type != static_cast<uint8_t>(FieldTypeCode::Alpha)) {
    // Stored dates, shorts and longs hold zero bytes inside a value (7 is
    // 80 00 00 07): a text compare would stop at the first and call 7 and 9
    // equal, so these compare as bytes over the whole width.
    return compare_field_by_type(value, field, f.type, f.width);
  }
  return compare_text_n(reinterpret_cast<const char*>(value), reinterpret_cast<const char*>(field), text_length);
}

bool current_record(int16_t t, const OpenTableEntry** entry, const uint8_t** record) {
  *entry = open_table_entry(t);
  if (*entry == nullptr) return false;
  *record = refresh_record_pointer(t);
  return *record != nullptr;
}

// Both bytes of the count must lie inside the header; a table with a shorter one counts as
// unkeyed.
int key_field_count(const OpenTableEntry& e) {
  return e.header.size() > static_cast<size_t>(kHdrKeyFields + 1) ? hdr_u16(e.header.data(), kHdrKeyFields) : 0;
}

}  // namespace

uint32_t memo_outside_length(const uint8_t* ref, uint8_t width) {
  // Low byte first. The top byte is widened before the shift because 0x80 or more shifted by 24
  // does not fit in an int.
  const uint32_t length = ref[4] | (ref[5] << 8) | (ref[6] << 16) | (static_cast<uint32_t>(ref[7]) << 24);
  if ((ref[1] | ref[2] | ref[3]) == 0) return 0;
  // A value that fits the inline part is read from the record: at width 30, length 20 gives 0 and
  // length 21 gives 21.
  if (width < kMemoRefBytes || length <= static_cast<uint32_t>(width - kMemoRefBytes)) return 0;
  return length;
}

bool field_value_equals(const FieldDescriptor& f, const uint8_t* value, size_t length, const uint8_t* record,
                        int16_t table) {
  return field_difference(f, value, length, record, table) == 0;
}

bool record_fields_match(const uint8_t* record, const FieldDescriptor* fields, int field_count, const uint8_t* values,
                         const uint8_t* numbers, int count, int16_t table) {
  // The offset adds up widths in the order of the list, not of the table. With widths 10, 4 and 2
  // and numbers 3, 1, the first value is at 0 and the second at 2. An empty list matches.
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    if (numbers[i] < 1 || numbers[i] > field_count) return false;
    const FieldDescriptor& f = fields[numbers[i] - 1];
    if (field_difference(f, values + at, f.width, record, table) != 0) return false;
    at += f.width;
  }
  return true;
}

KeyMatch record_key_matches(const uint8_t* record, const FieldDescriptor* fields, int field_count, int key_fields,
                            const uint8_t* values, int count, int16_t table) {
  KeyMatch m;
  size_t at = 0;
  for (int i = 0; i < count && i < field_count; ++i) {
    const FieldDescriptor& f = fields[i];
    const int d = field_difference(f, values + at, f.width, record, table);
    if (d != 0) {
      // A difference past the key fields leaves direction 0. In a numeric key field, value 9
      // against a stored 7 gives 1, and 5 against 7 gives 255.
      if (i < key_fields) {
        // The direction follows the fields' order, not the equality test.
        const int order = is_number_type(f.type) ? d : compare_field_by_type(values + at, record + f.offset, f.type, f.width);
        m.direction = order > 0 ? 1 : 255;
      }
      return m;
    }
    at += f.width;
  }
  // With more values than fields the loop ends at the last field and the result is unequal, even
  // if every field matched.
  m.equal = count <= field_count;
  return m;
}

bool record_matches_fields(int16_t t, const uint8_t* values, const uint8_t* numbers, int count) {
  const OpenTableEntry* e = nullptr;
  const uint8_t* record = nullptr;
  if (!current_record(t, &e, &record)) return false;
  return record_fields_match(record, e->fields.data(), static_cast<int>(e->fields.size()), values, numbers, count, t);
}

KeyMatch key_matches_values(int16_t t, const uint8_t* values, int count) {
  const OpenTableEntry* e = nullptr;
  const uint8_t* record = nullptr;
  if (!current_record(t, &e, &record)) return {};
  return record_key_matches(record, e->fields.data(), static_cast<int>(e->fields.size()), key_field_count(*e), values,
                            count, t);
}

namespace {

constexpr size_t kPatternBuffer = 255;

// A text of at most n bytes (ended by a NUL or n), upper-cased through the
// sort order into out.
size_t copy_upper(const uint8_t* src, size_t n, char* out) {
  const CollateOps& ops = collate_ops();
  size_t i = 0;
  // One place is held back for the NUL, so at most 254 characters of a pattern or field take part.
  for (; i < n && i < kPatternBuffer - 1 && src[i] != 0; ++i) out[i] = static_cast<char>(ops.to_upper(src[i]));
  out[i] = '\0';
  return i;
}

}  // namespace

bool record_fields_match_pattern(const uint8_t* record, const FieldDescriptor* fields, int field_count,
                                 const uint8_t* patterns, const uint8_t* numbers, int count, int16_t table) {
  char pattern[kPatternBuffer] = {}, text[kPatternBuffer] = {};
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    if (numbers[i] < 1 || numbers[i] > field_count) return false;
    const FieldDescriptor& f = fields[numbers[i] - 1];
    const uint8_t* pat = patterns + at;
    const uint8_t* field = record + f.offset;
    // Advanced before the memo branches, whose continue would otherwise leave the next field
    // reading this one's pattern.
    at += f.width;
    if (f.type == static_cast<uint8_t>(FieldTypeCode::Memo)) {
      if (f.width < kMemoRefBytes) return false;
      const uint8_t* ref_bytes = field + f.width - kMemoRefBytes;
      if (memo_outside_length(ref_bytes, f.width) != 0) {
        if (table < 0) return false;
        BlobRef ref;
        blob_ref_decode(ref_bytes, &ref);
        uint32_t unused = 0;
        // Pattern text may fill the whole field width here, while the inline case stops before the
        // last ten bytes: at width 30, 30 characters against 20.
        const size_t pn = copy_upper(pat, f.width, pattern);
        if (blob_match_text(table, {pattern, pn}, MemoSearchMode::Pattern, ref, false, &unused) != 1) return false;
        continue;
      }
      const size_t inline_part = f.width - kMemoRefBytes;
      size_t pn = copy_upper(pat, inline_part, pattern), tn = copy_upper(field, inline_part, text);
      if (!match_text({pattern, pn}, {text, tn})) return false;
      continue;
    }
    // The buffer still holds the pattern copied for the previous field, memo or not, so this test
    // must come before the copy below. It starts zeroed, so a blank first pattern goes on and
    // matches only empty text.
    if (stored_is_blank(pat, f.width) && std::strchr(pattern, '@') != nullptr) return false;
    const size_t pn = copy_upper(pat, f.width, pattern);
    size_t tn = 0;
    if (f.type == static_cast<uint8_t>(FieldTypeCode::Alpha)) {
      tn = copy_upper(field, f.width, text);
    } else {
      const ValueTextHooks& h = storage_state().value_text;
      char shown[kPatternBuffer] = {};
      // Without the hook, or when it fails, the record does not match. Otherwise a currency value
      // shown as 12.50 matches the pattern "12..".
      if (!h.value_to_text || h.value_to_text(field, f.type, f.width, shown, sizeof shown) != 0) return false;
      tn = copy_upper(reinterpret_cast<const uint8_t*>(shown), sizeof shown, text);
    }
    if (!match_text({pattern, pn}, {text, tn})) return false;
  }
  return true;
}

bool record_matches_pattern(int16_t t, const uint8_t* patterns, const uint8_t* numbers, int count) {
  const OpenTableEntry* e = nullptr;
  const uint8_t* record = nullptr;
  if (!current_record(t, &e, &record)) return false;
  return record_fields_match_pattern(record, e->fields.data(), static_cast<int>(e->fields.size()), patterns, numbers,
                                     count, t);
}

}  // namespace storage
