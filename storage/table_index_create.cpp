// storage/table_index_create.cpp: the headers of a new secondary index.
// Offsets not listed are 0; n indexed fields, K key fields of the table, F
// fields of the file, g = 120 (.X) or 88 (.Y), L = g + 6F + 83 (+ for .X the
// field names, 2F field numbers, "ascii" and the label, with their NULs).
//
//  offset  .X                                  .Y
//  0       record size: sum of the F widths    sum + 6
//  2       header size: L up to a multiple of 2048
//  4       type 3, 5, 6 or 8                   4
//  5       block size by the index rule        same
//  21      first indexed field                 0
//  30      0                                   1 (root)
//  33      F                                   F
//  35      F - 1                               0
//  44..47  255, 182, 181, table's counter      182, 1, 0, 0
//  57      9                                   9
//  73      1                                   1
//  81      L                                   L - 8
//  85      1 case-insensitive                  0
//  86..91  32, 0, 9, 1, 9, 1                   0
//  100     F + 1                               0
//  102     (end of field names - 88), low byte 0
//  104     L - 89 - label length (u16)         the same formula on its own L, unless
//                                              the file's own name reaches it
//  110     (byte 104) - 6                      0
//  112,116 1, 1                                1, 1
//  g       F (type, width) pairs; then 4 + 4F (.X) or 4F - 4 (.Y) zero bytes;
//          the file's own name in 79 bytes; .X: the field names, the field
//          numbers, "ascii", the label.
#include "storage/table_index_create.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/paths.h"
#include "storage/logical_file.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_internal.h"
#include "storage/table_open.h"

namespace storage {

namespace {

using platform::Code;
using platform::fail;

struct IndexField { uint8_t type, width; std::string name; };

const char kHex[] = "0123456789abcdef";

bool single_field(const NewIndex& ix) { return ix.fields.size() == 1 && !ix.case_insensitive; }

// The fields of the .X file (the .Y takes the first ones, see below).
std::vector<IndexField> x_fields(const OpenTableEntry& e, const NewIndex& ix, int keys) {
  std::vector<IndexField> f;
  for (uint8_t n : ix.fields) {
    const FieldDescriptor& d = e.fields[n - 1u];
    f.push_back({d.type, d.width, ix.fields.size() == 1 ? "Sec Key" : d.name});
  }
  if (ix.maintained) {
    for (int i = 0; i < keys; ++i) f.push_back({e.fields[static_cast<size_t>(i)].type, e.fields[static_cast<size_t>(i)].width,
                                                 e.fields[static_cast<size_t>(i)].name});
    f.push_back({3, 2, "Hint"});
  } else {
    f.push_back({4, 4, "Tup No"});
    f.push_back({3, 2, "Blk Num"});
    f.push_back({3, 2, "Tup Offset"});
  }
  return f;
}

// The fixed part and field table common to both files; answers the offset
// just past the file's own name.
int put_index_common(uint8_t* h, int g, const std::vector<IndexField>& f, uint32_t record, int L,
                     std::string_view own_name) {
  const int F = static_cast<int>(f.size());
  hdr_put_u16(h, kHdrRecordSize, static_cast<uint16_t>(record));
  hdr_put_u16(h, kHdrHeaderSize, static_cast<uint16_t>(header_size_for(L)));
  h[kHdrBlockKb] = static_cast<uint8_t>(table_block_kb_for_tree(record));
  hdr_put_u16(h, kHdrFieldCount, static_cast<uint16_t>(F));
  h[kHdrVersion] = 9;
  h[kHdrStampV4] = 1;
  hdr_put_u32(h, kHdrStamp1, 1);
  hdr_put_u32(h, kHdrStamp2, 1);
  for (int i = 0; i < F; ++i) {
    h[g + 2 * i] = f[static_cast<size_t>(i)].type;
    h[g + 2 * i + 1] = f[static_cast<size_t>(i)].width;
  }
  int name_at = g == kHeaderFixedLong ? g + 6 * F + 4 : g + 6 * F - 4;
  std::string_view file = platform::path_file_part(own_name);
  std::memcpy(h + name_at, file.data(), file.size());
  return name_at + kTableNameBytes;
}

std::string stored_label(std::string_view label) {
  std::string s(label);
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 128) s[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
  }
  return s;
}

void put_u16(std::vector<uint8_t>* v, uint16_t x) {
  v->push_back(static_cast<uint8_t>(x));
  v->push_back(static_cast<uint8_t>(x >> 8));
}

}  // namespace

std::string secondary_index_name(int16_t t, const NewIndex& ix) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!e || ix.fields.empty()) return {};
  if (single_field(ix)) {
    uint8_t n = ix.fields[0];
    return table_sibling_name(e->name, std::string("X") + kHex[n >> 4] + kHex[n & 15]);
  }
  for (char letter = 'G'; letter <= 'Y'; ++letter)
    for (int d = 0; d < 16; ++d) {
      std::string tail = std::string(1, letter) + static_cast<char>(std::toupper(kHex[d]));
      std::string x = table_sibling_name(e->name, "X" + tail);
      if (!file_exists(x) || !file_exists(table_sibling_name(e->name, "Y" + tail))) return x;
    }
  storage_state().last_failure = fail(Code::NoSpace, "Out of secondary index table name in kafileop 1261");
  storage_message1(4, storage_state().last_failure.what);
  return {};
}

platform::Status secondary_index_headers(int16_t t, const NewIndex& ix, std::string_view x_name,
                                         std::string_view y_name, std::vector<uint8_t>* x, std::vector<uint8_t>* y) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!e) return fail(Code::Invalid, "table not open");
  if (ix.fields.empty() || ix.fields.size() > 16) return fail(Code::Invalid, "an index has 1 to 16 fields");
  for (uint8_t n : ix.fields)
    if (n < 1 || n > e->fields.size()) return fail(Code::Invalid, "indexed field out of range");
  // A single case-sensitive field's index stores no label: it is known by its field's name.
  if ((ix.label.empty() && !single_field(ix)) || ix.label.size() > static_cast<size_t>(kFieldNameMax))
    return fail(Code::Invalid, "index label empty or too long");
  const int keys = hdr_u16(e->header.data(), kHdrKeyFields);
  std::vector<IndexField> xf = x_fields(*e, ix, keys);
  const int F = static_cast<int>(xf.size());
  const int n = static_cast<int>(ix.fields.size());
  const std::string label = stored_label(ix.label);
  uint32_t xrec = 0;
  for (const IndexField& f : xf) xrec += f.width;
  // The .Y entry is the .X record less its last 2-byte field, plus 6.
  if (table_block_kb_for_tree(xrec + 4) == 0) return fail(Code::Invalid, "index entries too wide for a block");

  // .X: names, numbers, "ascii" and the label after the own name.
  std::vector<uint8_t> tail;
  for (const IndexField& f : xf) { tail.insert(tail.end(), f.name.begin(), f.name.end()); tail.push_back(0); }
  const int names_end = kHeaderFixedLong + 6 * F + 83 + static_cast<int>(tail.size());
  for (uint8_t num : ix.fields) put_u16(&tail, num);
  for (int i = n + 1; i <= F; ++i) put_u16(&tail, static_cast<uint16_t>(i));
  static const char kAscii[] = "ascii";
  tail.insert(tail.end(), kAscii, kAscii + sizeof kAscii);
  tail.insert(tail.end(), label.begin(), label.end());
  tail.push_back(0);
  const int L = kHeaderFixedLong + 6 * F + 83 + static_cast<int>(tail.size());
  x->assign(static_cast<size_t>(std::max(L, kHeaderUnit)), 0);
  uint8_t* h = x->data();
  int p = put_index_common(h, kHeaderFixedLong, xf, xrec, L, x_name);
  std::memcpy(h + p, tail.data(), tail.size());
  h[kHdrFileType] = static_cast<uint8_t>(single_field(ix) ? (ix.maintained ? 5 : 3) : (ix.maintained ? 8 : 6));
  h[kHdrIndexField] = ix.fields[0];
  hdr_put_u16(h, kHdrKeyFields, static_cast<uint16_t>(F - 1));
  h[kHdrIndexStamp] = 255;
  h[kHdrChangeCounter] = 182;
  h[kHdrNewTableMark] = 181;
  h[kHdrXCounter] = e->header[kHdrChangeCounter];
  hdr_put_u16(h, kHdrContentsLength, static_cast<uint16_t>(L));
  h[kHdrCaseFlag] = ix.case_insensitive ? 1 : 0;
  static const uint8_t kMarks[6] = {32, 0, 9, 1, 9, 1};
  std::memcpy(h + kHdrV9Marks, kMarks, 6);
  h[kHdrFieldsPlusOne] = static_cast<uint8_t>(F + 1);
  h[102] = static_cast<uint8_t>(names_end - 88);
  const int label_at = L - 89 - static_cast<int>(label.size());
  hdr_put_u16(h, 104, static_cast<uint16_t>(label_at));
  h[110] = static_cast<uint8_t>(label_at - 6);

  // .Y: the .X fields but the last: a maintained index drops "Hint", a
  // plain one "Tup Offset".
  std::vector<IndexField> yf(xf.begin(), xf.begin() + F - 1);
  uint32_t yrec = 6;
  for (const IndexField& f : yf) yrec += f.width;
  const int Fy = static_cast<int>(yf.size());
  const int Ly = kHeaderFixedShort + 6 * Fy + 83;
  y->assign(static_cast<size_t>(std::max(Ly, kHeaderUnit)), 0);
  h = y->data();
  (void)put_index_common(h, kHeaderFixedShort, yf, yrec, Ly, y_name);
  h[kHdrFileType] = static_cast<uint8_t>(TableFileType::SecondaryIndex);
  hdr_put_u16(h, kHdrRootBlock, 1);
  h[kHdrIndexStamp] = 182;
  h[kHdrChangeCounter] = 1;
  hdr_put_u16(h, kHdrContentsLength, static_cast<uint16_t>(Ly - 8));
  // The label word at 104 that the .X holds past its field table lies
  // inside a .Y's from nine fields on: there the fields win.
  if (kHeaderFixedShort + 2 * Fy <= 104)
    hdr_put_u16(h, 104, static_cast<uint16_t>(Ly - 89 - static_cast<int>(label.size())));
  // From three fields on, the .Y's own name (at 88 + 6F - 4) reaches byte
  // 104, which no reader takes from a .Y: the name keeps its letters.
  const std::string_view own = platform::path_file_part(y_name);
  const int y_name_at = kHeaderFixedShort + 6 * Fy - 4;
  std::memcpy(h + y_name_at, own.data(), own.size());
  h[y_name_at + static_cast<int>(own.size())] = 0;
  return {};
}

int create_secondary_index(int16_t t, std::string_view, const NewIndex& ix, int16_t* x_out, int16_t* y_out) {
  *x_out = *y_out = -1;
  std::string x_name = secondary_index_name(t, ix);
  if (x_name.empty()) return -1;
  std::string_view ext = platform::path_extension(x_name);
  std::string y_name = table_sibling_name(x_name, "Y" + std::string(ext.substr(1)));
  std::vector<uint8_t> x, y;
  platform::Status s = secondary_index_headers(t, ix, x_name, y_name, &x, &y);
  if (s.ok()) s = table_write_new_file(x_name, x);
  if (s.ok()) s = table_write_new_file(y_name, y);
  if (!s.ok()) {
    storage_state().last_failure = s;
    return -1;
  }
  if (open_table_default(x_name, x_out) != kOpenOk || open_table_default(y_name, y_out) != kOpenOk) return -1;
  (void)flush_table_header(*x_out);
  (void)flush_table_header(*y_out);
  return 0;
}

}  // namespace storage
