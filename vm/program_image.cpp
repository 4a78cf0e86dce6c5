// vm/program_image.cpp: encoding and bounded decoding of linked program
// images. The linker writes them, the loader and the IDE's Run read them.
//
// All integers little-endian; every offset counts from the image's first byte.
// Image of n procedures, a name pool of P bytes, C bytes of code, m objects,
// in the order the encoder writes it (a reader follows the header's offsets,
// so it takes the parts in any order):
//
//   offset            size   meaning
//   0                 32     ProgramHeader (below)
//   32                4n     column pos      (u32, from IrCodeOffset)
//   32 + 4n           2n     column size     (u16)
//   32 + 6n           2n     column reallen  (u16)
//   32 + 8n           2n     column fileno   (u16)
//   32 + 10n          4n     column lineno   (u32)
//   32 + 14n          4n     column filepos  (u32)
//   NameIndxOffset    2n     name offsets (u16, counted from the end of this table)
//   + 2n              P      names, NUL-terminated, upper case, ascending byte order
//   IrCodeOffset      C      procedure code, each procedure scrambled on its own
//   object_offset     88m    EmbeddedObject records
//   + 88m             ...    the objects' bytes, at each record's offset
//
// ProgramHeader:
//   0   i16  main             main procedure number
//   2   u16  numProc          n
//   4   u32  NameIndxOffset
//   8   u32  IrCodeOffset
//   12  u16  name pool size   P
//   14  u16  object count     m
//   16  u32  object offset
//   20  u32  build stamp
//   24  8    reserved: written zero, never read
//
// EmbeddedObject:
//   0   char[80] objName      NUL-terminated; bytes after the NUL are not read
//   80  u32      offset       from the end of the records
//   84  u32      len
//
// An executable carrying an image ends with the u32 file offset of the image.
#include "vm/program_image.h"

#include <cstring>

#include "platform/little_endian.h"

namespace vm {

using platform::Code;
using platform::fail;
using platform::le_get_i16;
using platform::le_get_u16;
using platform::le_get_u32;
using platform::le_put_u16;
using platform::le_put_u32;
using platform::Status;

namespace {

// Any fixed 20 bytes shared by writer and reader would do. This hides code
// from a casual look at the file and nothing more: it is not protection.
constexpr uint8_t kCodeKey[20] = {0x5A, 0xC3, 0x17, 0x8E, 0x61, 0xF0, 0x2B, 0x94, 0x3D, 0xA6,
                                  0x4F, 0xD8, 0x72, 0x09, 0xB5, 0xE1, 0x36, 0x7C, 0xC9, 0x10};

// Column layout: the byte width of each column, in file order.
constexpr size_t kColumnWidths[] = {4, 2, 2, 2, 4, 4};
static_assert(4 + 2 + 2 + 2 + 4 + 4 == kProcInfoBytesPerProc, "columns add up to the per-procedure size");

bool fits(uint64_t offset, uint64_t length, size_t total) { return offset <= total && length <= total - offset; }

bool is_upper_name(std::string_view s) {
  for (char c : s)
    if (c >= 'a' && c <= 'z') return false;
  return true;
}

}  // namespace

void program_header_encode(const ProgramHeader& h, uint8_t out[kProgramHeaderSize]) {
  std::memset(out, 0, kProgramHeaderSize);
  le_put_u16(out + 0, uint16_t(h.main));
  le_put_u16(out + 2, h.numProc);
  le_put_u32(out + 4, h.NameIndxOffset);
  le_put_u32(out + 8, h.IrCodeOffset);
  le_put_u16(out + 12, h.name_pool_size);
  le_put_u16(out + 14, h.object_count);
  le_put_u32(out + 16, h.object_offset);
  le_put_u32(out + 20, h.build_stamp);
}

Status program_header_decode(std::span<const uint8_t> bytes, ProgramHeader* out) {
  if (bytes.size() < kProgramHeaderReadSize) return fail(Code::Corrupt, "program header is short");
  const uint8_t* p = bytes.data();
  out->main = le_get_i16(p + 0);
  out->numProc = le_get_u16(p + 2);
  out->NameIndxOffset = le_get_u32(p + 4);
  out->IrCodeOffset = le_get_u32(p + 8);
  out->name_pool_size = le_get_u16(p + 12);
  out->object_count = le_get_u16(p + 14);
  out->object_offset = le_get_u32(p + 16);
  out->build_stamp = le_get_u32(p + 20);
  return {};
}

void proc_info_encode(std::span<const ProcInfo> procs, std::vector<uint8_t>* out) {
  const size_t n = procs.size();
  const size_t base = out->size();
  out->resize(base + n * kProcInfoBytesPerProc);
  uint8_t* col = out->data() + base;
  for (size_t i = 0; i < n; ++i) le_put_u32(col + 4 * i, procs[i].pos);
  col += 4 * n;
  for (size_t i = 0; i < n; ++i) le_put_u16(col + 2 * i, procs[i].size);
  col += 2 * n;
  for (size_t i = 0; i < n; ++i) le_put_u16(col + 2 * i, procs[i].reallen);
  col += 2 * n;
  for (size_t i = 0; i < n; ++i) le_put_u16(col + 2 * i, procs[i].fileno);
  col += 2 * n;
  for (size_t i = 0; i < n; ++i) le_put_u32(col + 4 * i, procs[i].lineno);
  col += 4 * n;
  for (size_t i = 0; i < n; ++i) le_put_u32(col + 4 * i, procs[i].filepos);
}

Status proc_info_decode(std::span<const uint8_t> bytes, uint16_t n, std::vector<ProcInfo>* out) {
  if (bytes.size() < size_t(n) * kProcInfoBytesPerProc) return fail(Code::Corrupt, "procedure table is short");
  out->assign(n, ProcInfo{});
  const uint8_t* col[std::size(kColumnWidths)];
  const uint8_t* p = bytes.data();
  for (size_t c = 0; c < std::size(kColumnWidths); ++c) {
    col[c] = p;
    p += kColumnWidths[c] * n;
  }
  for (size_t i = 0; i < n; ++i) {
    ProcInfo& e = (*out)[i];
    e.pos = le_get_u32(col[0] + 4 * i);
    e.size = le_get_u16(col[1] + 2 * i);
    e.reallen = le_get_u16(col[2] + 2 * i);
    e.fileno = le_get_u16(col[3] + 2 * i);
    e.lineno = le_get_u32(col[4] + 4 * i);
    e.filepos = le_get_u32(col[5] + 4 * i);
  }
  return {};
}

Status embedded_object_encode(const EmbeddedObject& o, uint8_t out[kEmbeddedObjectSize]) {
  if (o.objName.size() > kEmbeddedNameLimit) return fail(Code::TooLong, "embedded object name too long");
  if (o.objName.find('\0') != std::string::npos) return fail(Code::Invalid, "embedded object name holds a NUL");
  std::memset(out, 0, kEmbeddedObjectSize);
  std::memcpy(out, o.objName.data(), o.objName.size());
  le_put_u32(out + 80, o.offset);
  le_put_u32(out + 84, o.len);
  return {};
}

Status embedded_object_decode(std::span<const uint8_t> bytes, EmbeddedObject* out) {
  if (bytes.size() < kEmbeddedObjectSize) return fail(Code::Corrupt, "embedded object record is short");
  const void* nul = std::memchr(bytes.data(), 0, kEmbeddedNameField);
  if (!nul) return fail(Code::Corrupt, "embedded object name has no end");
  const size_t len = size_t(static_cast<const uint8_t*>(nul) - bytes.data());
  out->objName.assign(reinterpret_cast<const char*>(bytes.data()), len);
  out->offset = le_get_u32(bytes.data() + 80);
  out->len = le_get_u32(bytes.data() + 84);
  return {};
}

Status name_index_encode(std::span<const std::string> names, std::vector<uint8_t>* out) {
  if (names.size() > UINT16_MAX) return fail(Code::TooLong, "too many procedures");
  size_t pool = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& s = names[i];
    if (s.empty()) return fail(Code::Invalid, "empty procedure name");
    if (s.find('\0') != std::string::npos) return fail(Code::Invalid, "procedure name holds a NUL");
    if (!is_upper_name(s)) return fail(Code::Invalid, "procedure name not upper case");
    if (i > 0 && !(names[i - 1] < s)) return fail(Code::Invalid, "procedure names not in byte order");
    pool += s.size() + 1;
  }
  if (pool > UINT16_MAX) return fail(Code::TooLong, "name pool too large");
  const size_t base = out->size();
  out->resize(base + 2 * names.size() + pool);
  uint8_t* offsets = out->data() + base;
  uint8_t* text = offsets + 2 * names.size();
  size_t at = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    le_put_u16(offsets + 2 * i, uint16_t(at));
    std::memcpy(text + at, names[i].data(), names[i].size());
    at += names[i].size();
    text[at++] = 0;
  }
  return {};
}

Status name_index_decode(std::span<const uint8_t> bytes, uint16_t n, std::vector<std::string>* out) {
  if (bytes.size() < 2 * size_t(n)) return fail(Code::Corrupt, "name index is short");
  const std::span<const uint8_t> pool = bytes.subspan(2 * size_t(n));
  out->clear();
  out->reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = le_get_u16(bytes.data() + 2 * i);
    if (at >= pool.size()) return fail(Code::Corrupt, "name offset past the pool");
    const void* nul = std::memchr(pool.data() + at, 0, pool.size() - at);
    if (!nul) return fail(Code::Corrupt, "procedure name has no end");
    std::string s(reinterpret_cast<const char*>(pool.data() + at), static_cast<const uint8_t*>(nul) - (pool.data() + at));
    if (s.empty()) return fail(Code::Corrupt, "empty procedure name");
    if (!is_upper_name(s)) return fail(Code::Corrupt, "procedure name not upper case");
    if (!out->empty() && !(out->back() < s)) return fail(Code::Corrupt, "procedure names not in byte order");
    out->push_back(std::move(s));
  }
  return {};
}

// Each call starts at key position 0, so a procedure descrambles on its own.
void code_scramble(std::span<uint8_t> buffer) {
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] ^= kCodeKey[i % std::size(kCodeKey)];
}

void code_descramble(std::span<uint8_t> buffer) { code_scramble(buffer); }

Status program_image_encode(const ProgramImage& image, std::vector<uint8_t>* out) {
  const size_t n = image.names.size();
  if (image.procs.size() != n || image.code.size() != n)
    return fail(Code::Invalid, "procedure lists differ in length");
  if (image.objects.size() != image.object_data.size())
    return fail(Code::Invalid, "object lists differ in length");
  if (image.objects.size() > UINT16_MAX) return fail(Code::TooLong, "too many embedded objects");
  if (image.header.main < 0 || size_t(image.header.main) >= n)
    return fail(Code::Invalid, "main procedure out of range");

  std::vector<uint8_t> names;
  if (Status s = name_index_encode(image.names, &names); !s.ok()) return s;

  std::vector<ProcInfo> procs(image.procs.begin(), image.procs.end());
  uint64_t code_total = 0;
  for (size_t i = 0; i < n; ++i) {
    if (image.code[i].size() > UINT16_MAX) return fail(Code::TooLong, "procedure code too large");
    procs[i].pos = uint32_t(code_total);
    procs[i].size = uint16_t(image.code[i].size());
    procs[i].reallen = procs[i].size;
    code_total += image.code[i].size();
  }
  uint64_t data_total = 0;
  for (const auto& d : image.object_data) data_total += d.size();

  ProgramHeader h = image.header;
  h.numProc = uint16_t(n);
  h.NameIndxOffset = uint32_t(kProgramHeaderSize + kProcInfoBytesPerProc * n);
  h.name_pool_size = uint16_t(names.size() - 2 * n);
  const uint64_t code_offset = h.NameIndxOffset + uint64_t(names.size());
  const uint64_t object_offset = code_offset + code_total;
  const uint64_t end = object_offset + kEmbeddedObjectSize * image.objects.size() + data_total;
  if (end > UINT32_MAX) return fail(Code::TooLong, "program image too large");
  h.IrCodeOffset = uint32_t(code_offset);
  h.object_count = uint16_t(image.objects.size());
  h.object_offset = uint32_t(object_offset);

  out->assign(kProgramHeaderSize, 0);
  program_header_encode(h, out->data());
  proc_info_encode(procs, out);
  out->insert(out->end(), names.begin(), names.end());
  for (const auto& c : image.code) {
    const size_t at = out->size();
    out->insert(out->end(), c.begin(), c.end());
    code_scramble(std::span<uint8_t>(out->data() + at, c.size()));
  }
  uint32_t data_at = 0;
  for (size_t i = 0; i < image.objects.size(); ++i) {
    EmbeddedObject o = image.objects[i];
    o.offset = data_at;
    o.len = uint32_t(image.object_data[i].size());
    data_at += o.len;
    uint8_t rec[kEmbeddedObjectSize];
    if (Status s = embedded_object_encode(o, rec); !s.ok()) return s;
    out->insert(out->end(), rec, rec + kEmbeddedObjectSize);
  }
  for (const auto& d : image.object_data) out->insert(out->end(), d.begin(), d.end());
  return {};
}

Status program_image_decode(std::span<const uint8_t> bytes, ProgramImage* out) {
  ProgramHeader& h = out->header;
  if (Status s = program_header_decode(bytes, &h); !s.ok()) return s;
  const size_t n = h.numProc;
  if (!fits(kProgramHeaderSize, kProcInfoBytesPerProc * n, bytes.size()))
    return fail(Code::Corrupt, "procedure table runs past the end");
  if (h.main < 0 || size_t(h.main) >= n) return fail(Code::Corrupt, "main procedure out of range");
  if (Status s = proc_info_decode(bytes.subspan(kProgramHeaderSize), h.numProc, &out->procs); !s.ok()) return s;

  const uint64_t index_size = 2 * uint64_t(n) + h.name_pool_size;
  if (!fits(h.NameIndxOffset, index_size, bytes.size())) return fail(Code::Corrupt, "name index runs past the end");
  if (Status s = name_index_decode(bytes.subspan(h.NameIndxOffset, index_size), h.numProc, &out->names); !s.ok())
    return s;

  // Procedures never share bytes, so their sizes together fit in the image;
  // checking that bounds what a damaged table can make us copy.
  uint64_t code_total = 0;
  out->code.assign(n, {});
  for (size_t i = 0; i < n; ++i) {
    const ProcInfo& e = out->procs[i];
    const uint64_t start = uint64_t(h.IrCodeOffset) + e.pos;
    if (!fits(start, e.size, bytes.size())) return fail(Code::Corrupt, "procedure code runs past the end");
    code_total += e.size;
    if (code_total > bytes.size()) return fail(Code::Corrupt, "procedure code larger than the image");
    out->code[i].assign(bytes.begin() + start, bytes.begin() + start + e.size);
    code_descramble(out->code[i]);
  }

  const uint64_t records = kEmbeddedObjectSize * uint64_t(h.object_count);
  if (!fits(h.object_offset, records, bytes.size())) return fail(Code::Corrupt, "object records run past the end");
  const uint64_t data_base = h.object_offset + records;
  uint64_t data_total = 0;
  out->objects.assign(h.object_count, {});
  out->object_data.assign(h.object_count, {});
  for (size_t i = 0; i < h.object_count; ++i) {
    EmbeddedObject& o = out->objects[i];
    if (Status s = embedded_object_decode(bytes.subspan(h.object_offset + kEmbeddedObjectSize * i), &o); !s.ok())
      return s;
    const uint64_t start = data_base + o.offset;
    if (!fits(start, o.len, bytes.size())) return fail(Code::Corrupt, "embedded object runs past the end");
    data_total += o.len;
    if (data_total > bytes.size()) return fail(Code::Corrupt, "embedded objects larger than the image");
    out->object_data[i].assign(bytes.begin() + start, bytes.begin() + start + o.len);
  }
  return {};
}

void executable_trailer_encode(uint32_t image_offset, uint8_t out[kExecutableTrailerSize]) {
  le_put_u32(out, image_offset);
}

Status executable_image(std::span<const uint8_t> file, std::span<const uint8_t>* image) {
  if (file.size() < kExecutableTrailerSize) return fail(Code::Corrupt, "executable has no image offset");
  const size_t body = file.size() - kExecutableTrailerSize;
  const uint32_t at = le_get_u32(file.data() + body);
  if (!fits(at, kProgramHeaderReadSize, body)) return fail(Code::Corrupt, "image offset past the end");
  *image = file.subspan(at, body - at);
  return {};
}

}  // namespace vm
