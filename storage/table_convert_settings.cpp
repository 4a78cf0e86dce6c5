// storage/table_convert_settings.cpp: a table's image settings (.SET) after
// a restructure. Interface: storage/table_convert.h.
//
// A rebuilt .SET (F fields; little-endian; the layout the table view reads
// is storage/set_file_layout.h, which these offsets follow):
//  offset  size  meaning
//  0       1     the new table's header byte 46
//  1       1     7
//  2       4     from the old file
//  6       2     F + 1
//  8       4     the new header's u32 at 96
//  16      2     offset of the carried 25-byte block (0 none)
//  56      18    from the old file, except 62-63: F (the record-number
//                column's field number F + 1, minus 1)
//  74      18×F  one entry per field:
//                +0 u16 1; +2 u16 column start (10, then 5 after the previous
//                end); +4 u16 column end (start + display width); +6 u16 the
//                field number minus 1, as every column record holds it;
//                +8 4 zero bytes; +12 three display bytes (the
//                old entry's for the same field, else by type), +15 zeros
//  74+18F  ...   the structure block (storage/table_convert.cpp), then the
//                old file's 25-byte block when it had one
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "storage/set_file_layout.h"
#include "storage/table_convert.h"
#include "storage/table_convert_internal.h"
#include "storage/table_internal.h"
#include "storage/table_open.h"

namespace storage {

namespace {

using platform::Code;
using platform::fail;

constexpr size_t kEntries = set_index_name_offset(0);
constexpr size_t kEntrySize = kSetColumnSize;
constexpr size_t kCarriedBlock = kSetRewriteTrailerSize;

bool same_field(const FieldDescriptor& a, const FieldDescriptor& b) {
  return a.type == b.type && a.width == b.width && ::strcasecmp(a.name, b.name) == 0;
}

bool same_fields(const std::vector<FieldDescriptor>& a, const std::vector<FieldDescriptor>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_field(a[i], b[i])) return false;
  return true;
}

int display_width(const FieldDescriptor& f) {
  int w;
  switch (static_cast<FieldTypeCode>(f.type)) {
    case FieldTypeCode::Date: w = 10; break;
    case FieldTypeCode::Short: w = 5; break;
    case FieldTypeCode::Currency: w = 14; break;
    case FieldTypeCode::Number: w = 11; break;
    case FieldTypeCode::Memo: w = f.width - 11; break;
    default: w = f.width - 1; break;
  }
  return std::max(w, static_cast<int>(std::strlen(f.name)) - 4);
}

void display_bytes_by_type(const FieldDescriptor& f, uint8_t* out) {
  const uint8_t w = f.width;
  switch (static_cast<FieldTypeCode>(f.type)) {
    case FieldTypeCode::Date: out[0] = 0; out[1] = 11; out[2] = 11; break;
    case FieldTypeCode::Short: out[0] = 1; out[1] = 6; out[2] = 6; break;
    case FieldTypeCode::Currency: out[0] = 1; out[1] = 23; out[2] = 15; break;
    case FieldTypeCode::Number: out[0] = 1; out[1] = 23; out[2] = 12; break;
    case FieldTypeCode::Memo: out[0] = 0; out[1] = static_cast<uint8_t>(w - 10); out[2] = static_cast<uint8_t>(w - 10); break;
    default: out[0] = 0; out[1] = w; out[2] = w; break;
  }
}

std::vector<uint8_t> rebuilt(const std::vector<uint8_t>& old, const std::vector<FieldDescriptor>& old_fields,
                             const OpenTableEntry& ne, std::string_view old_name) {
  const std::vector<FieldDescriptor>& nf = ne.fields;
  const uint8_t* h = ne.header.data();
  const size_t n = nf.size();
  std::vector<uint8_t> out(kEntries + kEntrySize * n, 0);
  out[0] = h[kHdrNewTableMark];
  out[1] = 7;
  std::copy(old.begin() + 2, old.begin() + 6, out.begin() + 2);
  hdr_put_u16(out.data(), 6, static_cast<uint16_t>(n + 1));
  std::memcpy(&out[8], h + 96, 4);
  std::copy(old.begin() + 56, old.begin() + 74, out.begin() + 56);
  hdr_put_u16(out.data(), static_cast<int>(kSetHeaderSize) + kSetColField, static_cast<uint16_t>(n));
  int start = 10;
  for (size_t i = 0; i < n; ++i) {
    uint8_t* e = &out[kEntries + kEntrySize * i];
    const int end = start + display_width(nf[i]);
    hdr_put_u16(e, 0, 1);
    hdr_put_u16(e, kSetColFirst, static_cast<uint16_t>(start));
    hdr_put_u16(e, kSetColLast, static_cast<uint16_t>(end));
    hdr_put_u16(e, kSetColField, static_cast<uint16_t>(i));
    display_bytes_by_type(nf[i], e + kSetColAlignment);
    for (size_t j = 0; j < old_fields.size(); ++j) {
      const size_t at = kEntries + kEntrySize * j + kSetColAlignment;
      if (same_field(old_fields[j], nf[i]) && at + 3 <= old.size()) {
        std::memcpy(e + 12, &old[at], 3);
        break;
      }
    }
    start = end + 5;
  }
  uint8_t name79[kTableNameBytes] = {};
  std::memcpy(name79, old_name.data(), std::min<size_t>(old_name.size(), kTableNameBytes - 1));
  std::vector<uint8_t> block = settings_structure_block(h, nf, name79);
  out.insert(out.end(), block.begin(), block.end());
  const size_t carried = hdr_u16(old.data(), 16);
  if (carried != 0 && carried + kCarriedBlock <= old.size()) {
    hdr_put_u16(out.data(), 16, static_cast<uint16_t>(out.size()));
    out.insert(out.end(), old.begin() + static_cast<long>(carried), old.begin() + static_cast<long>(carried + kCarriedBlock));
  }
  return out;
}

}  // namespace

platform::Status rewrite_settings_file(int16_t old_table, int16_t new_table) {
  const OpenTableEntry* oe = open_table_entry(old_table);
  const OpenTableEntry* ne = open_table_entry(new_table);
  if (!oe || !ne) return fail(Code::Invalid, "table is not open");
  const std::string set = table_sibling_name(oe->name, "SET");
  std::vector<uint8_t> old;
  if (!convert_read_whole(set, &old)) return {};  // no settings to carry
  if (old.size() < kEntries) return fail(Code::Corrupt, "settings file shorter than its header");
  if (same_fields(oe->fields, ne->fields)) {
    old[0] = ne->header[kHdrNewTableMark];
    old[1] = 7;
    std::memcpy(&old[8], ne->header.data() + 96, 4);
    return convert_replace_file(set, old);
  }
  return convert_replace_file(set, rebuilt(old, oe->fields, *ne, platform::path_file_part(oe->name)));
}

}  // namespace storage
