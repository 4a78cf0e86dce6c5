// compiler/object_file.cpp: encoding and checked decoding of object files.
//
// All numbers little-endian.
//   offset          size  meaning
//   0               4     build stamp of the compiler that wrote it
//   4               4     file offset of the import table
//   8               4     file offset of the code area
//   12              2     procedure count
//   14              ...   procedure entries, ascending byte order of names:
//                           name, NUL
//                           u16 statement marker count
//                           u32 code offset (from the code area; running sum)
//                           u16 code size (markers at full length)
//                           u32 line
//                           u32 source position
//   (offset at 4)   2     import count
//                   ...   import entries, in order of first call:
//                           name, NUL; u32 line of the first call
//   (offset at 8)   ...   each procedure's code in entry order, each XORed
//                         with the code key from its own first byte
#include "compiler/object_file.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "platform/little_endian.h"
#include "vm/program_image.h"

namespace compiler {

using platform::Code;
using platform::fail;
using platform::le_get_u16;
using platform::le_get_u32;
using platform::le_put_u16;
using platform::le_put_u32;
using platform::Status;

namespace {

// Counts and code sizes go into 16-bit fields, so this is the largest value that object_encode
// lets through before it narrows them.
constexpr size_t kMax16 = 0xFFFF;

void put16(std::vector<uint8_t>* out, uint16_t v) {
  uint8_t b[2];
  le_put_u16(b, v);
  out->insert(out->end(), b, b + 2);
}
void put32(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t b[4];
  le_put_u32(b, v);
  out->insert(out->end(), b, b + 4);
}
// The NUL is the only end mark a name has. One inside the name would make the reader stop early
// and take the rest for numbers, which is why object_encode refuses such names first.
void put_name(std::vector<uint8_t>* out, const std::string& s) {
  out->insert(out->end(), s.begin(), s.end());
  out->push_back(0);
}

// A reader over the file's bytes that refuses to pass their end.
struct Reader {
  std::span<const uint8_t> b;
  size_t at = 0;
  // limit is an absolute offset in b, not a length. object_decode passes the start of the next
  // table, so an entry cannot borrow bytes from it. With at 14 and the bytes "AB" NUL, s becomes
  // "AB" and at becomes 17. On failure neither s nor at changes.
  bool name(std::string* s, size_t limit) {
    if (at > limit) return false;
    const uint8_t* p = b.data() + at;
    const void* nul = std::memchr(p, 0, limit - at);
    if (!nul) return false;
    s->assign(reinterpret_cast<const char*>(p), size_t(static_cast<const uint8_t*>(nul) - p));
    at += s->size() + 1;
    return true;
  }
  bool u16(uint16_t* v, size_t limit) {
    // at is compared with limit first because the subtraction is unsigned and would wrap to a huge
    // value if at had passed it.
    if (at > limit || limit - at < 2) return false;
    *v = le_get_u16(b.data() + at);
    at += 2;
    return true;
  }
  bool u32(uint32_t* v, size_t limit) {
    if (at > limit || limit - at < 4) return false;
    *v = le_get_u32(b.data() + at);
    at += 4;
    return true;
  }
};

}  // namespace

Status object_encode(const ObjectFile& unit, std::vector<uint8_t>* out) {
  if (unit.procs.size() > kMax16) return fail(Code::TooLong, "more than 65,535 procedures in one script");
  if (unit.imports.size() > kMax16) return fail(Code::TooLong, "more than 65,535 called names in one script");
  // The sort works on indexes, so unit keeps its own order. Entries and code areas are both
  // written through this one list, which keeps each entry's offset matched to its code.
  std::vector<size_t> order(unit.procs.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return unit.procs[a].name < unit.procs[b].name; });
  // These checks come before out is cleared, so a refused unit leaves the caller's bytes as they
  // were.
  for (const ObjectProc& p : unit.procs) {
    if (p.code.size() > kMax16) return fail(Code::TooLong, "a procedure's code passes 65,535 bytes");
    if (p.name.find('\0') != std::string::npos) return fail(Code::Invalid, "a procedure name holds a NUL");
  }
  for (const ObjectImport& i : unit.imports)
    if (i.name.find('\0') != std::string::npos) return fail(Code::Invalid, "a called name holds a NUL");

  out->clear();
  put32(out, unit.build_stamp);
  // Two places held for the table offsets, filled in below once the tables before them have been
  // written and their ends are known.
  put32(out, 0);
  put32(out, 0);
  put16(out, uint16_t(order.size()));
  // Sizes 10, 4 and 7 give the offsets 0, 10 and 14. With at most 65,535 procedures of at most
  // 65,535 bytes, the sum still fits in 32 bits.
  uint32_t running = 0;
  for (size_t k : order) {
    const ObjectProc& p = unit.procs[k];
    put_name(out, p.name);
    put16(out, p.markers);
    put32(out, running);
    put16(out, uint16_t(p.code.size()));
    put32(out, p.line);
    put32(out, p.source_pos);
    running += uint32_t(p.code.size());
  }
  le_put_u32(out->data() + 4, uint32_t(out->size()));
  put16(out, uint16_t(unit.imports.size()));
  for (const ObjectImport& i : unit.imports) {
    put_name(out, i.name);
    put32(out, i.line);
  }
  le_put_u32(out->data() + 8, uint32_t(out->size()));
  for (size_t k : order) {
    const std::vector<uint8_t>& code = unit.procs[k].code;
    const size_t at = out->size();
    out->insert(out->end(), code.begin(), code.end());
    // Scrambling is done on the copy in out, so unit's code stays plain. The pointer is taken
    // after the insert, which may move the buffer.
    vm::code_scramble({out->data() + at, code.size()});
  }
  return {};
}

// Any failure can leave out partly filled, so its contents count only when the status is ok.
Status object_decode(std::span<const uint8_t> bytes, ObjectFile* out) {
  *out = ObjectFile{};
  if (bytes.size() < kObjectHeaderSize + 2) return fail(Code::Corrupt, "object file header is short");
  out->build_stamp = le_get_u32(bytes.data());
  const uint32_t import_at = le_get_u32(bytes.data() + 4);
  const uint32_t code_at = le_get_u32(bytes.data() + 8);
  // Once these hold, header, import table, code and end of file lie in that order. The limits
  // given to the reader and the subtractions from the file size below rely on it.
  if (import_at < kObjectHeaderSize + 2 || import_at > bytes.size() || code_at < import_at || code_at > bytes.size())
    return fail(Code::Corrupt, "object file table offsets out of order");
  Reader r{bytes, kObjectHeaderSize};
  uint16_t n = 0;
  (void)r.u16(&n, import_at);
  std::vector<uint16_t> sizes;
  for (uint16_t i = 0; i < n; ++i) {
    ObjectProc p;
    uint32_t offset = 0;
    uint16_t size = 0;
    if (!r.name(&p.name, import_at) || !r.u16(&p.markers, import_at) || !r.u32(&offset, import_at) ||
        !r.u16(&size, import_at) || !r.u32(&p.line, import_at) || !r.u32(&p.source_pos, import_at))
      return fail(Code::Corrupt, "object file procedure entry runs past its table");
    // The comparison is strict, so a name that appears twice is refused as well as one out of
    // order.
    if (!out->procs.empty() && !(out->procs.back().name < p.name))
      return fail(Code::Corrupt, "object file procedures out of name order");
    out->procs.push_back(std::move(p));
    out->code_offset.push_back(offset);
    // Sizes are kept aside because the code can be copied only after the import table has been
    // read and its end checked against code_at.
    sizes.push_back(size);
  }
  if (r.at != import_at) return fail(Code::Corrupt, "object file procedure table does not end at the import table");
  uint16_t m = 0;
  if (!r.u16(&m, code_at)) return fail(Code::Corrupt, "object file import count missing");
  for (uint16_t i = 0; i < m; ++i) {
    ObjectImport imp;
    if (!r.name(&imp.name, code_at) || !r.u32(&imp.line, code_at))
      return fail(Code::Corrupt, "object file import entry runs past its table");
    out->imports.push_back(std::move(imp));
  }
  if (r.at != code_at) return fail(Code::Corrupt, "object file import table does not end at the code");
  uint64_t running = 0;
  for (size_t i = 0; i < out->procs.size(); ++i) {
    if (out->code_offset[i] != running) return fail(Code::Corrupt, "object file code offsets are not a running sum");
    // running never passes the bytes left after code_at, since each size is checked here before it
    // is added; the subtraction therefore cannot wrap.
    if (sizes[i] > bytes.size() - code_at - running) return fail(Code::Corrupt, "object file code runs past the file");
    const uint8_t* p = bytes.data() + code_at + running;
    out->procs[i].code.assign(p, p + sizes[i]);
    vm::code_descramble(out->procs[i].code);
    running += sizes[i];
  }
  if (code_at + running != bytes.size()) return fail(Code::Corrupt, "object file has bytes after its code");
  return {};
}

// Needs only the leading bytes of a file, so a stamp can be compared without decoding the rest.
// Fewer than kObjectStampBytes bytes count as no match.
bool object_stamp_matches(std::span<const uint8_t> first, uint32_t build_stamp) {
  return first.size() >= kObjectStampBytes && le_get_u32(first.data()) == build_stamp;
}

}  // namespace compiler
