// storage/key_compare.h: comparing index keys field by field, stored numbers,
// and the plain text compares used for equality tests. The key byte layout
// is described in storage/index_key.h.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "storage/collation.h"
#include "storage/index_key.h"
#include "storage/table_header.h"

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

// The plain-byte ("ascii") order's compare of at most n characters: the
// first unequal byte decides (-1 or 1), unless a NUL common to both ends
// the texts before it (0).
inline int compare_text_plain(const uint8_t* a, const uint8_t* b, size_t n) {
  static_assert(std::endian::native == std::endian::little, "the lowest set bit must be the first byte");
  size_t i = 0;
  // Eight bytes at a time: the first unequal byte and the first NUL of a
  // (the lowest zero byte is flagged exactly; higher flags may be false,
  // and only the lowest is read).
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    const uint64_t diff = x ^ y;
    const uint64_t zero = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
    if ((diff | zero) == 0) continue;
    const int d = diff ? std::countr_zero(diff) / 8 : 8;
    if (zero && std::countr_zero(zero) / 8 < d) return 0;  // a NUL both share ends the texts first
    return a[i + static_cast<size_t>(d)] < b[i + static_cast<size_t>(d)] ? -1 : 1;
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

inline uint16_t byte_swapped(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t byte_swapped(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t byte_swapped(uint64_t v) { return __builtin_bswap64(v); }
// Two stored words in byte order: -1, 0 or 1.
template <typename Word>
inline int compare_stored_word(const uint8_t* a, const uint8_t* b) {
  static_assert(std::endian::native == std::endian::little, "the words are swapped to big-endian");
  Word x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  if (x == y) return 0;
  return byte_swapped(x) < byte_swapped(y) ? -1 : 1;
}
// Stored non-alpha values in byte order (their stored forms make that the
// value order): the common widths as one word each, a call to memcmp only
// for the others. -1, 0 or 1.
inline int compare_stored_bytes(const uint8_t* a, const uint8_t* b, size_t n) {
  switch (n) {
    case 2: return compare_stored_word<uint16_t>(a, b);
    case 4: return compare_stored_word<uint32_t>(a, b);
    case 8: return compare_stored_word<uint64_t>(a, b);
    default: {
      const int r = std::memcmp(a, b, n);
      return r == 0 ? 0 : r < 0 ? -1 : 1;
    }
  }
}

// A table's fields compared in key order, with the sort order looked up
// once: a descent compares many keys under one order.
struct FieldOrder {
  const FieldDescriptor* fields = nullptr;  // the table's descriptors, key fields first
  size_t count = 0;
  const CollateOps* ops = nullptr;          // the sort order in force
  bool plain = true;                        // ops are the plain-byte ones
  size_t nocase_fields = 0;                 // the first fields compare without regard to case (a case-insensitive .X)
};
inline FieldOrder field_order_of(const FieldDescriptor* fields, size_t count) {
  return {fields, count, &collate_ops(), collate_plain_bytes()};
}
// Field by field over `length` bytes (ending on a field boundary): alpha
// fields through the sort order, the others byte by byte; -1, 0 or 1.
// Inlined into every descent loop: the call would cost as much as the compare.
[[gnu::always_inline]] inline int field_order_compare(const FieldOrder& o, const uint8_t* a, const uint8_t* b, int length) {
  int at = 0;
  for (size_t f = 0; f < o.count && at < length; ++f) {
    const FieldDescriptor& fd = o.fields[f];
    int r;
    if (fd.type != static_cast<uint8_t>(FieldTypeCode::Alpha))
      r = compare_stored_bytes(a + at, b + at, fd.width);
    else if (f < o.nocase_fields)
      r = o.ops->compare_prefix_nocase(reinterpret_cast<const char*>(a + at), reinterpret_cast<const char*>(b + at), fd.width);
    else if (o.plain)
      r = compare_text_plain(a + at, b + at, fd.width);
    else
      r = o.ops->compare_prefix(reinterpret_cast<const char*>(a + at), reinterpret_cast<const char*>(b + at), fd.width);
    if (r != 0) return r < 0 ? -1 : 1;
    at += fd.width;
  }
  return 0;
}

// Whether `value` is among the first n bytes of list.
bool byte_list_contains(uint8_t value, const uint8_t* list, size_t n);

}  // namespace storage
