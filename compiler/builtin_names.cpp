// compiler/builtin_names.cpp: reading resource entry 2 (built-in function
// names) and finding a name in it.
//
// Entry 2, little-endian, in this order:
//   size    meaning
//   1       count N of records
//   4N      records: u16 name offset into the pool, one byte (unused here),
//           the built-in number byte
//   2       pool length P
//   P       the name pool: upper-case names, each ended by NUL, records
//           sorted by name
//   3       three single bytes (unused here)
//   1       length L, then L bytes (unused here)
//   1, 1    lowest and highest first character covered by the index
//   H-L+1   per character: the first record whose name starts with it, 255 none
// The fixed parts are 9 bytes; the rest must add up to the entry size less 9.
#include "compiler/builtin_names.h"

#include <algorithm>

#include "compiler/name_index_internal.h"

namespace compiler {

using platform::Code;
using platform::fail;
using platform::Status;

namespace {

// The interpreter's expression opcodes by built-in number; 138 and 140 both
// give CBh.
constexpr uint8_t kBuiltinOpcodes[kBuiltinCount] = {
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52,
    0x53, 0x54, 0x55, 0x56, 0x57, 0xEC, 0x58, 0x59, 0x5A, 0x4C, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0x62,
    0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x7B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73,
    0x74, 0x75, 0x76, 0x77, 0x7C, 0x78, 0x79, 0x7A, 0x7E, 0x7F, 0x82, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A,
    0x8B, 0x8C, 0x8E, 0x8F, 0x90, 0xF1, 0xF0, 0x91, 0x92, 0x93, 0x94, 0x95, 0x97, 0x9A, 0x9B, 0x9C, 0x9D, 0x7D,
    0x80, 0x81, 0xA5, 0x9E, 0x9F, 0xA0, 0xA1, 0xA2, 0x83, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0x8D, 0x96, 0xAC,
    0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0x98, 0xC9, 0xCA, 0xCB, 0x99, 0xCB, 0xCC, 0xCD, 0xCE,
    0xCF, 0xD0, 0xA3, 0xD1, 0xD2, 0xD4, 0xD5, 0xD6, 0xD7, 0xAD, 0xD8, 0xA4, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xEF,
    0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xEE, 0xED, 0xE7, 0xE8, 0xE9, 0xEB, 0xD3, 0xEA,
};

struct Reader {
  std::span<const uint8_t> b;
  size_t at = 0;
  bool take(size_t n) {
    if (b.size() - at < n) return false;
    at += n;
    return true;
  }
};

uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 'a' + 'A') : c; }

void builtin_names_index(BuiltinNames* t) {
  unsigned first = 0, last = 0;
  t->first_record = name_index_build(t->records, uint8_t(255), &first, &last);
  t->first_letter = uint8_t(first);
  t->last_letter = uint8_t(last);
}

}  // namespace

uint8_t builtin_opcode(int number) {
  return (number >= 0 && number < kBuiltinCount) ? kBuiltinOpcodes[number] : 0;
}

Status builtin_names_decode(std::span<const uint8_t> bytes, BuiltinNames* out) {
  Reader r{bytes};
  if (!r.take(1)) return fail(Code::Corrupt, "built-in table: no count");
  const size_t n = bytes[0];
  const size_t records_at = r.at;
  if (!r.take(4 * n + 2)) return fail(Code::Corrupt, "built-in table: records past the end");
  const size_t pool_len = bytes[r.at - 2] | size_t(bytes[r.at - 1]) << 8;
  const size_t pool_at = r.at;
  if (!r.take(pool_len + 3 + 1)) return fail(Code::Corrupt, "built-in table: name pool past the end");
  if (!r.take(bytes[r.at - 1])) return fail(Code::Corrupt, "built-in table: extra bytes past the end");
  if (!r.take(2)) return fail(Code::Corrupt, "built-in table: no letter range");
  const uint8_t lo = bytes[r.at - 2], hi = bytes[r.at - 1];
  const size_t letters = hi >= lo ? size_t(hi - lo) + 1 : 0;
  if (!r.take(letters)) return fail(Code::Corrupt, "built-in table: letter index past the end");
  if (r.at != bytes.size()) return fail(Code::Corrupt, "built-in table: parts do not add up to its size");
  BuiltinNames t;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* rec = bytes.data() + records_at + 4 * i;
    const size_t off = rec[0] | size_t(rec[1]) << 8;
    if (off >= pool_len) return fail(Code::Corrupt, "built-in table: name offset outside the pool");
    const uint8_t* name = bytes.data() + pool_at + off;
    const uint8_t* end = std::find(name, bytes.data() + pool_at + pool_len, uint8_t(0));
    if (end == bytes.data() + pool_at + pool_len) return fail(Code::Corrupt, "built-in table: name not ended");
    if (end == name) return fail(Code::Corrupt, "built-in table: empty name");
    if (rec[3] >= kBuiltinCount) return fail(Code::Corrupt, "built-in table: built-in number out of range");
    t.records.push_back({std::string(name, end), rec[3]});
    if (i > 0 && !(t.records[i - 1].name < t.records[i].name))
      return fail(Code::Corrupt, "built-in table: names not sorted");
  }
  t.first_letter = lo;
  t.last_letter = hi;
  t.first_record.assign(bytes.end() - letters, bytes.end());
  for (uint8_t f : t.first_record)
    if (f != 255 && f >= n) return fail(Code::Corrupt, "built-in table: letter index names no record");
  *out = std::move(t);
  return {};
}

Status builtin_names_from_list(std::span<const std::pair<std::string_view, int>> names, BuiltinNames* out) {
  BuiltinNames t;
  for (const auto& [name, number] : names) {
    if (name.empty()) return fail(Code::Invalid, "built-in name is empty");
    if (number < 0 || number >= kBuiltinCount) return fail(Code::Invalid, "built-in number out of range");
    std::string up(name);
    for (char& c : up) c = char(upper(uint8_t(c)));
    t.records.push_back({up, uint8_t(number)});
  }
  if (t.records.size() > 254) return fail(Code::TooLong, "more built-in names than the table holds");
  std::sort(t.records.begin(), t.records.end(),
            [](const BuiltinNames::Record& a, const BuiltinNames::Record& b) { return a.name < b.name; });
  for (size_t i = 1; i < t.records.size(); ++i)
    if (t.records[i - 1].name == t.records[i].name) return fail(Code::Invalid, "built-in name given twice");
  builtin_names_index(&t);
  *out = std::move(t);
  return {};
}

int builtin_names_find(const BuiltinNames& table, std::string_view word) {
  return name_index_find(table.records, table.first_letter, table.last_letter, table.first_record, uint8_t(255), word);
}

}  // namespace compiler
