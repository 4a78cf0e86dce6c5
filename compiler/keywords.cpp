// compiler/keywords.cpp: reading resource entry 3 and the lookups over it.
//
// Entry 3, little-endian, in this order:
//   size    meaning
//   2       count K of keyword records (at most 500)
//   6K      records: u16 name offset, opcode byte, class byte, u16 value
//   2, P    name pool length and pool: upper-case names ended by NUL,
//           records sorted by name
//   2, 2    lowest and highest first character of the index
//   2 each  per character: the first record starting with it, FFFFh none
//   1       count M of reserved words (at most 241)
//   2M      u16 offsets of the reserved words into their pool
//   2, R    reserved-word pool length and pool (NUL-ended names)
//   2, A    argument pool length and pool (descriptors, word lists)
// The fixed parts are 13 bytes; the rest must add up to the entry size less 13.
#include "compiler/keywords.h"

#include <algorithm>

#include "compiler/name_index_internal.h"

namespace compiler {

using platform::Code;
using platform::fail;
using platform::Status;

namespace {

constexpr uint16_t kNoRecord = 0xFFFF;

struct Reader {
  std::span<const uint8_t> b;
  size_t at = 0;
  bool ok = true;
  size_t u8() {
    if (!ok || b.size() - at < 1) return ok = false, 0;
    return b[at++];
  }
  size_t u16() {
    if (!ok || b.size() - at < 2) return ok = false, 0;
    at += 2;
    return b[at - 2] | size_t(b[at - 1]) << 8;
  }
  std::span<const uint8_t> take(size_t n) {
    if (!ok || b.size() - at < n) return ok = false, std::span<const uint8_t>{};
    at += n;
    return b.subspan(at - n, n);
  }
};

// The NUL-ended name at off in pool; false when it does not end inside.
bool pool_name(std::span<const uint8_t> pool, size_t off, std::string* out) {
  if (off >= pool.size()) return false;
  const auto end = std::find(pool.begin() + long(off), pool.end(), uint8_t(0));
  if (end == pool.end()) return false;
  out->assign(pool.begin() + long(off), end);
  return true;
}

}  // namespace

Status keyword_table_decode(std::span<const uint8_t> bytes, KeywordTable* out) {
  Reader r{bytes};
  const size_t k = r.u16();
  if (k > kMaxKeywords) return fail(Code::Corrupt, "keyword table: more than 500 records");
  const std::span<const uint8_t> recs = r.take(6 * k);
  const std::span<const uint8_t> names = r.take(r.u16());
  const size_t lo = r.u16(), hi = r.u16();
  const size_t letters = hi >= lo ? hi - lo + 1 : 0;
  const std::span<const uint8_t> index = r.take(2 * letters);
  const size_t m = r.u8();
  const std::span<const uint8_t> offsets = r.take(2 * m);
  const std::span<const uint8_t> words = r.take(r.u16());
  const std::span<const uint8_t> args = r.take(r.u16());
  if (!r.ok || r.at != bytes.size()) return fail(Code::Corrupt, "keyword table: parts do not add up to its size");
  if (m > kReservedWords) return fail(Code::Corrupt, "keyword table: more than 241 reserved words");
  KeywordTable t;
  for (size_t i = 0; i < k; ++i) {
    const uint8_t* p = recs.data() + 6 * i;
    KeywordRecord rec{"", p[2], p[3], uint16_t(p[4] | p[5] << 8)};
    if (!pool_name(names, size_t(p[0] | p[1] << 8), &rec.name) || rec.name.empty())
      return fail(Code::Corrupt, "keyword table: a name outside its pool");
    if (i > 0 && !(t.records.back().name < rec.name)) return fail(Code::Corrupt, "keyword table: names not sorted");
    t.records.push_back(std::move(rec));
  }
  t.first_letter = unsigned(lo);
  t.last_letter = unsigned(hi);
  for (size_t i = 0; i < letters; ++i) {
    const uint16_t f = uint16_t(index[2 * i] | index[2 * i + 1] << 8);
    if (f != kNoRecord && f >= k) return fail(Code::Corrupt, "keyword table: letter index names no record");
    t.first_record.push_back(f);
  }
  for (size_t i = 0; i < m; ++i) {
    std::string w;
    if (!pool_name(words, size_t(offsets[2 * i] | offsets[2 * i + 1] << 8), &w))
      return fail(Code::Corrupt, "keyword table: a reserved word outside its pool");
    t.reserved.push_back(std::move(w));
  }
  t.arguments.assign(args.begin(), args.end());
  build_key_name_index(&t);
  *out = std::move(t);
  return {};
}

Status keyword_table_from_list(std::span<const KeywordSource> records, std::span<const std::string_view> reserved,
                               std::vector<uint8_t> arguments, KeywordTable* out) {
  if (records.size() > kMaxKeywords) return fail(Code::TooLong, "more than 500 keywords");
  if (reserved.size() > kReservedWords) return fail(Code::TooLong, "more than 241 reserved words");
  KeywordTable t;
  for (const KeywordSource& s : records) {
    if (s.name.empty()) return fail(Code::Invalid, "keyword is empty");
    t.records.push_back({std::string(s.name), s.opcode, s.klass, s.value});
  }
  std::sort(t.records.begin(), t.records.end(),
            [](const KeywordRecord& a, const KeywordRecord& b) { return a.name < b.name; });
  for (size_t i = 1; i < t.records.size(); ++i)
    if (t.records[i - 1].name == t.records[i].name) return fail(Code::Invalid, "keyword given twice");
  t.first_record = name_index_build(t.records, kNoRecord, &t.first_letter, &t.last_letter);
  for (std::string_view w : reserved) t.reserved.emplace_back(w);
  t.arguments = std::move(arguments);
  build_key_name_index(&t);
  *out = std::move(t);
  return {};
}

int keyword_lookup(const KeywordTable& table, std::string_view word) {
  const int found = name_index_find(table.records, table.first_letter, table.last_letter, table.first_record,
                                    kNoRecord, word);
  return found < 0 ? kNoKeyword : found;
}

std::string_view reserved_word_name(const KeywordTable& table, int n) {
  return (n >= 0 && size_t(n) < table.reserved.size()) ? std::string_view(table.reserved[size_t(n)]) : "";
}

void build_key_name_index(KeywordTable* table) {
  table->key_names.assign(kKeyNameEntries, -1);
  for (size_t i = 0; i < table->records.size(); ++i) {
    const KeywordRecord& r = table->records[i];
    const int code = int16_t(r.value);
    if (r.klass >= 16 && r.klass <= 31 && code >= 1 && code <= 31) table->key_names[size_t(code)] = int16_t(i);
    if (r.klass >= 32 && r.klass <= 47 && code <= -1 && code >= -255) table->key_names[size_t(32 - code)] = int16_t(i);
  }
}

int key_code_from_name(const KeywordTable& table, std::string_view name) {
  if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f') &&
      std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const int n = name.size() == 2 ? name[1] - '0' : (name[1] - '0') * 10 + (name[2] - '0');
    if (n >= 1 && n <= 10) return -(n + 58);
    if (n >= 11 && n <= 40) return -(n + 73);
  }
  const int r = keyword_lookup(table, name);
  if (r == kNoKeyword) return 0;
  const KeywordRecord& rec = table.records[size_t(r)];
  return (rec.klass >= 16 && rec.klass <= 47) ? int16_t(rec.value) : 0;
}

std::string_view key_name_from_code(const KeywordTable& table, int code) {
  size_t entry = 0;
  if (code >= 1 && code <= 31)
    entry = size_t(code);
  else if (code <= -1 && code >= -254)
    entry = size_t(32 - code);
  else
    return "";
  if (entry >= table.key_names.size() || table.key_names[entry] < 0) return "";
  return table.records[size_t(table.key_names[entry])].name;
}

}  // namespace compiler
