// storage/key_compare.cpp: key and value comparisons; the key layout is
// described in storage/index_key.h, the stored value forms in
// storage/stored_value.h.
#include "storage/key_compare.h"

#include <cstring>

#include "storage/collation.h"
#include "storage/stored_value.h"

namespace storage {
namespace {

// memcmp promises only the sign of its answer, so a result of -7 becomes 0 - 1 = -1 here and
// callers can rely on exactly -1, 0 or 1.
int sign_of(int v) { return (v > 0) - (v < 0); }

bool is_text_type(uint8_t type) {
  return type == static_cast<uint8_t>(FieldTypeCode::Alpha) || type == static_cast<uint8_t>(FieldTypeCode::Memo);
}

// Both keys share one running offset, `covered`. Bytes beyond the layout's last field are not
// compared, even when `length` reaches further.
int compare_layout_fields(const uint8_t* a, const uint8_t* b, size_t length, const KeyLayout& layout, bool nocase) {
  size_t covered = 0;
  for (int i = 0; i < layout.field_count && covered < length; ++i) {
    size_t w = key_layout_width(layout, i);
    // The loop condition keeps `covered` below `length`, so this unsigned subtraction cannot wrap.
    // With widths 4 and 10 and length 6, the second field compares 6 - 4 = 2 bytes.
    if (w > length - covered) w = length - covered;
    const uint8_t type = key_layout_type(layout, i);
    int r;
    // Memo fields compare as bytes here, whereas compare_field_by_type sends them through the sort
    // order.
    if (type != static_cast<uint8_t>(FieldTypeCode::Alpha)) {
      r = sign_of(std::memcmp(a + covered, b + covered, w));
    } else {
      const CollateOps& ops = collate_ops();
      const char* x = reinterpret_cast<const char*>(a + covered);
      const char* y = reinterpret_cast<const char*>(b + covered);
      r = sign_of(nocase ? ops.compare_prefix_nocase(x, y, w) : ops.compare_prefix(x, y, w));
    }
    if (r != 0) return r;
    covered += w;
  }
  return 0;
}

}  // namespace

int compare_stored_numbers(const uint8_t* a, const uint8_t* b) {
  // Must come before decoding: memcmp is unsigned, so eight zero bytes sort below any other
  // pattern, including those of negative numbers.
  if (stored_is_blank(a, 8) || stored_is_blank(b, 8)) return sign_of(std::memcmp(a, b, 8));
  const double x = stored_double_value(a);
  const double y = stored_double_value(b);
  if (x < y) return -1;
  if (x > y) return 1;
  if (x == y) return 0;
  // A NaN has no order: its bytes decide, so the answer is still stable.
  return sign_of(std::memcmp(a, b, 8));
}

int compare_field_by_type(const uint8_t* a, const uint8_t* b, uint8_t type, size_t width) {
  if (!is_text_type(type)) return sign_of(std::memcmp(a, b, width));
  return sign_of(collate_ops().compare_prefix(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), width));
}

int compare_key_fields(const uint8_t* a, const uint8_t* b, size_t length, const KeyLayout& layout, bool nocase) {
  return compare_layout_fields(a, b, length, layout, nocase);
}

int compare_key_bytes(const uint8_t* a, const uint8_t* b, size_t length, const KeyLayout& layout) {
  return compare_layout_fields(a, b, length, layout, false);
}

// A field's offset is the sum of the widths before it, so both records must hold their key fields
// first and without gaps.
int compare_key_prefix(const uint8_t* record_a, const uint8_t* record_b, const FieldDescriptor* fields, int key_fields,
                       size_t length) {
  size_t covered = 0;
  for (int i = 0; i < key_fields && covered < length; ++i) {
    size_t w = fields[i].width;
    if (w > length - covered) w = length - covered;
    const int r = compare_field_by_type(record_a + covered, record_b + covered, fields[i].type, w);
    if (r != 0) return r;
    covered += w;
  }
  return 0;
}

int compare_text_nocase(const char* a, const char* b) {
  for (size_t i = 0;; ++i) {
    // Going through unsigned char keeps bytes above 127 positive; only ASCII letters are folded.
    int x = static_cast<unsigned char>(a[i]);
    int y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    // Also ends texts of unequal length: "ab" against "abc" gives 0 - 99 = -99 at index 2, before
    // anything past the shorter text's NUL is read.
    if (x != y) return x - y;
    if (x == 0) return 0;
  }
}

int compare_text_n(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int x = static_cast<unsigned char>(a[i]);
    const int y = static_cast<unsigned char>(b[i]);
    if (x != y) return x - y;
    // The bytes are equal here, so a zero means both texts ended, and `n` may exceed their length.
    if (x == 0) return 0;
  }
  return 0;
}

bool byte_list_contains(uint8_t value, const uint8_t* list, size_t n) {
  // The test of `n` comes first so that an empty list may be a null pointer, which memchr must not
  // be given.
  return n != 0 && std::memchr(list, value, n) != nullptr;
}

}  // namespace storage
