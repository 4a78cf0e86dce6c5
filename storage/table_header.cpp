// storage/table_header.cpp: reading and checking the table header of .DB,
// .PX, .Xnn and .Ynn files. The offsets are in storage/table_header.h.
//
//  offset size meaning
//  0      2    record size (.PX, .Y: key bytes + 6)
//  2      2    header size, a multiple of 2048: file offset of block 1
//  4      1    file type (TableFileType)
//  5      1    block size in KB, 1..4
//  6      4    number of records
//  10     2    blocks in use           12  2  blocks in the file (mirrored at 58)
//  14     2    first data block        16  2  last data block (0 none)
//  21     1    .X: indexed field number
//  30     2    index files: root block 32  1  index files: levels (0 empty)
//  33     2    number of fields        35  2  number of key fields
//  37     4    version 4: cipher word; version 9: 0, 255, 0, 255
//  41     1    sort order code         44  1  index stamp (.PX, .X)
//  45     1    change counter (182 new; .Y 1)
//  46     1    181 in a new data or .X table
//  47     1    .X: the table's counter when the index was made
//  57     1    version: 4 or 9         58  2  copy of the blocks in the file
//  60     1    0 in every data table   61  1  auxiliary passwords
//  62, 63 1+1  version 9 data: 31, 15 (rights when created)
//  73     4    version 4 change stamp; index headers: grows with each change
//  77     2    head of the free-block list (0 none)
//  79     1    1 when the index's record counts are not current
//  81     2    header contents length (0 means 2048)
//  85     1    .X: 1 keys compare without case
//  86     6    version 9: 32, 0, 9, 1, 9, 1 (a v9 .PX has only 86 and 87)
//  92     4    version 9 cipher word (0 plain)
//  100    1    version 9 data: fields + 1
//  106    4    version 9 data: 181, 1, 1, 1
//  112    4    first change stamp      116 4  second change stamp
//  every other byte of the fixed part is 0.
// Then at 88 (version 4; version 9 .PX and .Y) or 120 (version 9 data, .X):
// F (type, width) pairs; F + 1 four-byte words of zero; the table name in 79
// bytes; data and .X files: the F field names, NUL-terminated; version 9
// data: [enciphered: F bytes and the password area] field numbers 1..F in two
// bytes each and the sort order name with its NUL; version 9 .X: the field
// numbers, "ascii" and the index label.
#include "storage/table_header.h"

#include <cstring>

namespace storage {

namespace {

using platform::Code;
using platform::fail;

// The width each field type must have (0: a range, checked apart).
struct TypeRow { FieldTypeCode type; uint8_t min_width; uint8_t max_width; };
constexpr TypeRow kTypes[] = {
  {FieldTypeCode::Alpha,       1,  255},
  {FieldTypeCode::Date,        4,  4},
  {FieldTypeCode::Short,       2,  2},
  {FieldTypeCode::Long,        4,  4},
  {FieldTypeCode::Currency,    8,  8},
  {FieldTypeCode::Number,      8,  8},
  {FieldTypeCode::Memo,        11, 250},   // stored bytes + 10
  {FieldTypeCode::Blob,        11, 250},
  {FieldTypeCode::Unsupported, 1,  255},   // opens with message 621
};

bool is_data(uint8_t t) { return t == 0 || t == 2; }
bool is_secondary(uint8_t t) { return t == 3 || t == 5 || t == 6 || t == 8; }
bool is_y(uint8_t t) { return t == 4 || t == 7; }

}  // namespace

bool field_width_valid(uint8_t type, uint8_t width) {
  for (const TypeRow& r : kTypes)
    if (static_cast<uint8_t>(r.type) == type) return width >= r.min_width && width <= r.max_width;
  return false;
}

uint16_t hdr_u16(const uint8_t* h, int off) { return static_cast<uint16_t>(h[off] | (h[off + 1] << 8)); }

uint32_t hdr_u32(const uint8_t* h, int off) {
  return static_cast<uint32_t>(hdr_u16(h, off)) | (static_cast<uint32_t>(hdr_u16(h, off + 2)) << 16);
}

void hdr_put_u16(uint8_t* h, int off, uint16_t v) {
  h[off] = static_cast<uint8_t>(v);
  h[off + 1] = static_cast<uint8_t>(v >> 8);
}

void hdr_put_u32(uint8_t* h, int off, uint32_t v) {
  hdr_put_u16(h, off, static_cast<uint16_t>(v));
  hdr_put_u16(h, off + 2, static_cast<uint16_t>(v >> 16));
}

int header_fixed_length(const uint8_t* h) {
  uint8_t t = h[kHdrFileType];
  return h[kHdrVersion] == 9 && (is_data(t) || is_secondary(t)) ? kHeaderFixedLong : kHeaderFixedShort;
}

platform::Status table_header_parse(const uint8_t* h, size_t size, uint64_t file_size, HeaderLayout* out,
                                    std::vector<FieldDescriptor>* fields) {
  if (size < static_cast<size_t>(kHeaderFixedShort)) return fail(Code::Corrupt, "header shorter than its fixed part");
  HeaderLayout L;
  uint8_t type = h[kHdrFileType];
  if (type > 8) return fail(Code::Corrupt, "unknown file type");
  L.version = h[kHdrVersion];
  if (L.version != 4 && L.version != 9) return fail(Code::Corrupt, "unknown header version");
  L.data = is_data(type);
  L.secondary = is_secondary(type);
  L.y_index = is_y(type);
  L.fixed = header_fixed_length(h);
  if (size < static_cast<size_t>(L.fixed)) return fail(Code::Corrupt, "header shorter than its fixed part");
  uint8_t kb = h[kHdrBlockKb];
  if (kb < 1 || kb > 4) return fail(Code::Corrupt, "block size out of range");
  L.block_bytes = kb * 1024u;
  uint16_t record = hdr_u16(h, kHdrRecordSize);
  if (record == 0) return fail(Code::Corrupt, "record size is zero");
  uint16_t header_size = hdr_u16(h, kHdrHeaderSize);
  if (header_size == 0 || header_size % kHeaderUnit != 0) return fail(Code::Corrupt, "header size not a multiple of 2048");
  // A table made in the older layout keeps its family rights (15) there.
  const bool older_rights = L.version == 4 && h[kHdrDataZero] == kOlderFamilyRights;
  if (L.data && h[kHdrDataZero] != 0 && !older_rights) return fail(Code::Corrupt, "data table with byte 60 set");
  L.field_count = hdr_u16(h, kHdrFieldCount);
  if (L.field_count < 1 || L.field_count > kMaxFields) return fail(Code::Corrupt, "field count out of range");
  if (hdr_u16(h, kHdrKeyFields) > L.field_count) return fail(Code::Corrupt, "more key fields than fields");
  uint16_t stored = hdr_u16(h, kHdrContentsLength);
  L.contents = stored == 0 ? kHeaderUnit : stored;
  if (L.contents > kHeaderMaxContents) return fail(Code::Corrupt, "header contents too long");
  if (L.contents > header_size) return fail(Code::Corrupt, "header contents past the header size");
  if (L.contents < L.fixed) return fail(Code::Corrupt, "header contents shorter than the fixed part");
  if (static_cast<size_t>(L.contents) > size) return fail(Code::Corrupt, "header truncated");

  const int n = L.field_count;
  if (L.fixed + 2 * n > L.contents) return fail(Code::Corrupt, "field table past the header contents");
  std::vector<FieldDescriptor> fd(static_cast<size_t>(n));
  uint32_t sum = 0;
  for (int i = 0; i < n; ++i) {
    FieldDescriptor& f = fd[static_cast<size_t>(i)];
    std::memset(&f, 0, sizeof f);
    f.type = h[L.fixed + 2 * i];
    f.width = h[L.fixed + 2 * i + 1];
    if (!field_width_valid(f.type, f.width)) return fail(Code::Corrupt, "field type or width not valid");
    if (L.data && f.type == static_cast<uint8_t>(FieldTypeCode::Long))
      return fail(Code::Corrupt, "four-byte integer field in a data table");
    f.offset = static_cast<uint16_t>(sum);
    f.rights = 3;
    sum += f.width;
  }
  uint32_t want = (L.data || L.secondary) ? sum : sum + 6;
  if (want != record) return fail(Code::Corrupt, "field widths do not add up to the record size");

  L.name_offset = L.fixed + 2 * n + 4 * n + 4;
  L.names_end = L.name_offset;
  if (L.data || L.secondary) {
    int p = L.name_offset + kTableNameBytes;
    if (p > L.contents) return fail(Code::Corrupt, "table name past the header contents");
    for (int i = 0; i < n; ++i) {
      const void* nul = std::memchr(h + p, 0, static_cast<size_t>(L.contents - p));
      if (!nul) return fail(Code::Corrupt, "field name past the header contents");
      int len = static_cast<int>(static_cast<const uint8_t*>(nul) - (h + p));
      if (len > kFieldNameMax) return fail(Code::Corrupt, "field name too long");
      std::memcpy(fd[static_cast<size_t>(i)].name, h + p, static_cast<size_t>(len));
      p += len + 1;
    }
    L.names_end = p;
    // A version 9 .X lists its indexed field numbers right after the names.
    if (L.secondary && L.version == 9)
      for (int i = 0; i < n && L.names_end + 2 * i + 1 < L.contents; ++i)
        fd[static_cast<size_t>(i)].index_info = h[L.names_end + 2 * i];
  }

  uint16_t in_file = hdr_u16(h, kHdrBlocksInFile);
  if (hdr_u16(h, kHdrBlocksUsed) > in_file) return fail(Code::Corrupt, "more blocks in use than in the file");
  const int block_words[] = {kHdrFirstBlock, kHdrLastBlock, kHdrFreeList};
  for (int off : block_words)
    if (hdr_u16(h, off) > in_file) return fail(Code::Corrupt, "block number past the end of the file");
  // A new .Y names root block 1 before it has any block: only a tree with
  // levels must have its root inside the file.
  if (!L.data && h[kHdrLevels] > 0 && (hdr_u16(h, kHdrRootBlock) == 0 || hdr_u16(h, kHdrRootBlock) > in_file))
    return fail(Code::Corrupt, "block number past the end of the file");
  if (in_file > 0 && file_size < header_size + static_cast<uint64_t>(in_file) * L.block_bytes)
    return fail(Code::Corrupt, "file shorter than its blocks");

  if (fields) *fields = std::move(fd);
  *out = L;
  return {};
}

int header_fields_end(int n, const std::vector<std::string>& names) {
  int end = 6 * n + 203;
  for (const std::string& s : names) end += static_cast<int>(s.size()) + 1;
  return end;
}

int header_contents_length(int n, const std::vector<std::string>& names, std::string_view sort_order) {
  return header_fields_end(n, names) + 2 * n + static_cast<int>(sort_order.size()) + 1;
}

int header_size_for(int contents) { return (contents + kHeaderUnit - 1) / kHeaderUnit * kHeaderUnit; }

}  // namespace storage
