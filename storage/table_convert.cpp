// storage/table_convert.cpp: the conversion of a version 4 table family to
// version 9. Interface: storage/table_convert.h; the header layout:
// storage/table_header.cpp.
//
// The new fixed part (120 bytes) from the old one (88 bytes):
//  0-87    as in the old header, except:
//  2       header size: the old one, or 2048 more when the additions do not fit
//  37-40   0, 0xFF, 0, 0xFF (the version 4 cipher word is gone: blocks are plain)
//  57      9
//  81      the new contents length
//  86-89   0 (no meaning in the file; written as 0 so the output is reproducible)
//  90-95   0
//  96-97   the old u16 at 48 plus 1; 98-101 0
//  102-105 0xB5, 0x01, 0x01, 0x01; 106-107 0; 108 1; 109-119 0
// Then the old bytes 88 to the contents' end (field table, zero words, the
// table name, the field names), the field numbers 1..F (u16) and the sort
// order name with its NUL. Data blocks follow at the new header size,
// deciphered when the table was enciphered, and the whole work table is
// enciphered again under the same key in the version 9 layout before it
// takes the table's name. The .PX keeps its blocks (keyed like the table's).
// The .PX header: byte 57 becomes 9 and the u16 at 81 2 × (u16 at 33) + 171.
// A form .Fn: byte 0 the table's byte 46, 1 7, 54-55 F + 1, 56-59 the new
// header's u32 at 96; the structure block below appended to it.
// A report .Rn (n = 1..14): bytes 0, 1 and 56-59 as a form's, 60-63 its size;
// at its old end the report block: u32 size + 24, 20 zero bytes, header
// bytes 33-36, 2 zero bytes, then the field numbers, pairs, table name and
// field names of the structure block.
// The .SET header: byte 0 the table's byte 46, byte 1 7, 8-11 the new
// header's u32 at 96, 16-17 0; after the first min(size, 2000) bytes the
// structure block: header bytes 33-36, u16 79 + the field names' lengths
// with their NULs, the field numbers 1..F (u16), the (type, width) pairs, the
// table name field of the header (79 bytes), the field names with NULs.
#include "storage/table_convert.h"
#include "storage/table_convert_internal.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "storage/collation.h"
#include "storage/logical_file.h"
#include "storage/table_cipher.h"
#include "storage/table_cipher_rewrite.h"
#include "storage/table_header.h"
#include "storage/table_internal.h"
#include "storage/table_open.h"
#include "storage/temp_claim.h"

namespace storage {

namespace {

using platform::Code;
using platform::fail;

constexpr uint32_t kCopyPiece = 4096;
constexpr size_t kSettingsPart = 2000;
constexpr size_t kFormHeader = 60;
constexpr size_t kReportHeader = 64;
constexpr int kFamilyNumbered = 14;  // .F1 to .F14, .R1 to .R14

int16_t open_file(std::string_view name, int flags) {
  FileOpenRequest rq;
  return file_request(name, flags, 0x0180, 0x40, &rq) ? file_open(rq) : -1;
}

platform::Status put_in_place(const std::string& temp, const std::string& name) {
  std::error_code ec;
  std::filesystem::rename(platform::resolve_path(temp), platform::resolve_path(name), ec);
  if (ec) {
    (void)platform::dos_delete(temp);
    return fail(Code::IoError, "converted file could not be put in place");
  }
  return {};
}

bool key_is_zero(const uint8_t k[4]) { return (k[0] | k[1] | k[2] | k[3]) == 0; }

void put_u16(std::vector<uint8_t>* v, uint16_t x) {
  v->push_back(static_cast<uint8_t>(x));
  v->push_back(static_cast<uint8_t>(x >> 8));
}

// A form: stamped, with the structure block after its content.
platform::Status convert_form(const std::string& name, const std::vector<uint8_t>& h,
                              const std::vector<FieldDescriptor>& fields, const uint8_t* table_name) {
  std::vector<uint8_t> f;
  if (!convert_read_whole(name, &f)) return fail(Code::IoError, "form file could not be read");
  if (f.size() < kFormHeader) return fail(Code::Corrupt, "form file shorter than its header");
  f[0] = h[kHdrNewTableMark];
  f[1] = 7;
  hdr_put_u16(f.data(), 54, static_cast<uint16_t>(fields.size() + 1));
  std::memcpy(&f[56], &h[96], 4);
  std::vector<uint8_t> block = settings_structure_block(h.data(), fields, table_name);
  f.insert(f.end(), block.begin(), block.end());
  return convert_replace_file(name, f);
}

// A report: its first part stamped, the report structure block at its old end.
platform::Status convert_report(const std::string& name, const std::vector<uint8_t>& h,
                                const std::vector<FieldDescriptor>& fields, const uint8_t* table_name) {
  std::vector<uint8_t> f;
  if (!convert_read_whole(name, &f)) return fail(Code::IoError, "report file could not be read");
  if (f.size() < kReportHeader) return fail(Code::Corrupt, "report file shorter than its header");
  const uint32_t size = static_cast<uint32_t>(f.size());
  f[0] = h[kHdrNewTableMark];
  f[1] = 7;
  std::memcpy(&f[56], &h[96], 4);
  hdr_put_u32(f.data(), 60, size);
  std::vector<uint8_t> block(30, 0);
  hdr_put_u32(block.data(), 0, size + 24);
  std::memcpy(&block[24], &h[kHdrFieldCount], 4);
  std::vector<uint8_t> s = settings_structure_block(h.data(), fields, table_name);
  block.insert(block.end(), s.begin() + 6, s.end());  // the same numbers, pairs and names
  f.insert(f.end(), block.begin(), block.end());
  return convert_replace_file(name, f);
}

platform::Status convert_settings(const std::string& set, const std::vector<uint8_t>& h,
                                  const std::vector<FieldDescriptor>& fields, const uint8_t* table_name) {
  std::vector<uint8_t> old;
  if (!convert_read_whole(set, &old)) return fail(Code::IoError, "settings file could not be read");
  if (old.size() < 18) return fail(Code::Corrupt, "settings file shorter than its header");
  std::vector<uint8_t> part(old.begin(), old.begin() + static_cast<long>(std::min(old.size(), kSettingsPart)));
  part[0] = h[kHdrNewTableMark];
  part[1] = 7;
  std::memcpy(&part[8], &h[96], 4);
  part[16] = part[17] = 0;
  std::vector<uint8_t> block = settings_structure_block(h.data(), fields, table_name);
  part.insert(part.end(), block.begin(), block.end());
  return convert_replace_file(set, part);
}

// The new header from a version 4 one whose first `contents` bytes are in
// use; header_size grows by 2048 when the additions do not fit after them.
std::vector<uint8_t> converted_header(const std::vector<uint8_t>& old, int header_size, int contents, int field_count,
                                      bool* grown) {
  std::vector<uint8_t> h(old.begin(), old.begin() + kHeaderFixedShort);
  h.resize(kHeaderFixedLong, 0);
  const uint8_t marks37[4] = {0x00, 0xFF, 0x00, 0xFF};
  std::memcpy(&h[kHdrCipherV4], marks37, 4);
  h[kHdrVersion] = kFormatVersion;
  std::fill(h.begin() + 86, h.begin() + 119, 0);
  hdr_put_u16(h.data(), 96, static_cast<uint16_t>(hdr_u16(old.data(), 48) + 1));
  const uint8_t marks102[4] = {0xB5, 0x01, 0x01, 0x01};
  std::memcpy(&h[102], marks102, 4);
  h[108] = 1;
  h.insert(h.end(), old.begin() + kHeaderFixedShort, old.begin() + contents);
  for (int i = 1; i <= field_count; ++i) put_u16(&h, static_cast<uint16_t>(i));
  const char* order = sort_order_name();
  h.insert(h.end(), order, order + std::strlen(order) + 1);
  // Every reader of a version 9 header expects the field numbers and the
  // order name: they must fit whole, or the header grows.
  const int new_contents = static_cast<int>(h.size());
  *grown = new_contents > header_size;
  const int new_size = *grown ? header_size + kHeaderUnit : header_size;
  hdr_put_u16(h.data(), kHdrContentsLength, static_cast<uint16_t>(new_contents));
  hdr_put_u16(h.data(), kHdrHeaderSize, static_cast<uint16_t>(new_size));
  h.resize(static_cast<size_t>(new_size), 0);
  return h;
}

// A work table beside db: a .DB name that no file has, whose .PX and .MB
// names are free too, so that rewriting it touches nothing of the user's.
std::string claim_work_table(const std::string& db) {
  std::vector<std::string> unfit;
  std::string p;
  while (!(p = claim_unused_name(directory_of(db), "CNV", ".DB", false)).empty()) {
    if (!file_exists(table_sibling_name(p, "PX")) && !file_exists(table_sibling_name(p, "MB"))) break;
    unfit.push_back(p);  // kept until a fit name is found, so the next claim moves on
  }
  for (const std::string& u : unfit) (void)platform::dos_delete(u);
  return p;
}

// The .DB rewritten into a work table: the new header, then the data blocks
// deciphered; an enciphered table's work table is then enciphered again
// under the same key before it replaces the table, so the table is never
// plain under its own name.
platform::Status rewrite_data_file(const std::string& db, const std::vector<uint8_t>& header, int old_size,
                                   const uint8_t key[4], int kb) {
  const std::string temp = claim_work_table(db);
  if (temp.empty()) return fail(Code::Busy, "no free name for the converted file");
  int16_t from = open_file(db, 0x0200);
  int16_t to = open_file(temp, 0x0262);
  bool ok = from >= 0 && to >= 0 &&
            write_exact(to, header.data(), static_cast<uint32_t>(header.size())) == static_cast<int32_t>(header.size()) &&
            file_seek(from, old_size, 0) == old_size;
  uint8_t buf[kCopyPiece];
  for (uint32_t unit = 1; ok;) {
    std::memset(buf, 0, sizeof buf);
    const int32_t got = file_read(from, buf, kCopyPiece);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    if (!key_is_zero(key))
      for (int32_t p = 0; p + static_cast<int32_t>(kCipherUnit) <= got; p += kCipherUnit) decipher_unit(key, buf + p, unit++, kb);
    ok = write_exact(to, buf, static_cast<uint32_t>(got)) == got;
  }
  if (to >= 0) {
    file_flush(to);
    ok = file_close(to) == 0 && ok;
  }
  if (from >= 0) (void)file_close(from);
  if (ok && !key_is_zero(key)) ok = rewrite_table_cipher(temp, key, {}).ok();
  if (!ok) {
    (void)platform::dos_delete(temp);
    return fail(Code::IoError, "converted table could not be written");
  }
  return put_in_place(temp, db);
}

// The index's blocks stay as they are: they are keyed like the table's,
// whose key the converted table keeps.
platform::Status convert_primary(const std::string& px) {
  std::vector<uint8_t> f;
  if (!convert_read_whole(px, &f) || f.size() < static_cast<size_t>(kHeaderFixedShort))
    return fail(Code::IoError, "primary index could not be read");
  f[kHdrVersion] = kFormatVersion;
  hdr_put_u16(f.data(), kHdrContentsLength, static_cast<uint16_t>(2 * hdr_u16(f.data(), kHdrFieldCount) + 171));
  return convert_replace_file(px, f);
}

}  // namespace

bool convert_read_whole(const std::string& name, std::vector<uint8_t>* out) {
  int16_t lf = open_file(name, 0x0200);
  if (lf < 0) return false;
  int32_t size = file_size(lf);
  out->assign(static_cast<size_t>(std::max<int32_t>(size, 0)), 0);
  bool ok = size >= 0 && file_seek(lf, 0, 0) == 0;
  for (size_t at = 0; ok && at < out->size();) {
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(out->size() - at, kCopyPiece));
    ok = file_read(lf, out->data() + at, n) == static_cast<int32_t>(n);
    at += n;
  }
  (void)file_close(lf);
  return ok;
}

platform::Status convert_replace_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string temp = claim_unused_name(directory_of(name), "CNV", ".TMP", false);
  if (temp.empty()) return fail(Code::Busy, "no free name for the converted file");
  if (platform::Status s = table_write_new_file(temp, bytes); !s.ok()) {
    (void)platform::dos_delete(temp);
    return s;
  }
  return put_in_place(temp, name);
}

std::vector<uint8_t> settings_structure_block(const uint8_t* header, const std::vector<FieldDescriptor>& fields,
                                              const uint8_t* table_name79) {
  std::vector<uint8_t> b(header + kHdrFieldCount, header + kHdrFieldCount + 4);
  size_t names = 0;
  for (const FieldDescriptor& f : fields) names += std::strlen(f.name) + 1;
  put_u16(&b, static_cast<uint16_t>(kTableNameBytes + names));
  for (size_t i = 0; i < fields.size(); ++i) put_u16(&b, static_cast<uint16_t>(i + 1));
  for (const FieldDescriptor& f : fields) {
    b.push_back(f.type);
    b.push_back(f.width);
  }
  b.insert(b.end(), table_name79, table_name79 + kTableNameBytes);
  for (const FieldDescriptor& f : fields) b.insert(b.end(), f.name, f.name + std::strlen(f.name) + 1);
  return b;
}

int convert_consent_result(ConsentEvent event, int choice) {
  switch (event) {
    case ConsentEvent::Choice:
      return choice == kChoiceConvert ? kConvertAccepted : choice == kChoiceKeep ? kConvertDeclined : kConvertOther;
    case ConsentEvent::Cancel: return kConvertEsc;
    case ConsentEvent::MenuKey: return kConvertMenuKey;
    case ConsentEvent::Other: return kConvertOther;
  }
  return kConvertOther;
}

int is_current_format(int16_t t) {
  const OpenTableEntry* e = open_table_entry(t);
  return e && e->header.size() > static_cast<size_t>(kHdrVersion) && e->header[kHdrVersion] == kFormatVersion ? 1 : 0;
}

platform::Status convert_table_family(std::string_view db_name, ConvertReport* out) {
  *out = ConvertReport{};
  const std::string db(db_name);
  (void)close_table_if_open(db);
  std::vector<uint8_t> old;
  int16_t lf = open_file(db, 0x0200);
  if (lf < 0) return fail(Code::NotFound, "table file could not be opened");
  const int read = read_table_header_block(lf, &old);
  const int32_t size = file_size(lf);
  (void)file_close(lf);
  if (!read) return fail(Code::Corrupt, "table header could not be read");
  HeaderLayout L;
  std::vector<FieldDescriptor> fields;
  if (platform::Status s = table_header_parse(old.data(), old.size(), static_cast<uint64_t>(size), &L, &fields); !s.ok())
    return s;
  if (!L.data) return fail(Code::Invalid, "not a data table");
  if (L.version == kFormatVersion) return {};
  const int header_size = hdr_u16(old.data(), kHdrHeaderSize);
  uint8_t key[4];
  std::memcpy(key, &old[kHdrCipherV4], 4);
  std::vector<uint8_t> h = converted_header(old, header_size, L.contents, L.field_count, &out->header_grown);
  if (platform::Status s = rewrite_data_file(db, h, header_size, key, old[kHdrBlockKb]); !s.ok()) return s;
  out->converted = true;

  const std::string px = table_sibling_name(db, "PX");
  if (file_exists(px)) {
    if (convert_primary(px).ok()) out->primary_patched = true;
    else ++out->failures;
  }
  bool memo_fields = false;
  for (const FieldDescriptor& f : fields)
    memo_fields = memo_fields || f.type == static_cast<uint8_t>(FieldTypeCode::Memo) ||
                  f.type == static_cast<uint8_t>(FieldTypeCode::Blob);
  const std::string mb = table_sibling_name(db, "MB");
  // A 3.5 table has no memo fields, so a .MB beside it belongs to nothing;
  // one that a memo field could point into is kept.
  if (!memo_fields && file_exists(mb)) out->memo_deleted = platform::dos_delete(mb) == 0;
  const std::string set = table_sibling_name(db, "SET");
  if (file_exists(set)) {
    if (convert_settings(set, h, fields, old.data() + L.name_offset).ok()) out->settings_patched = true;
    else ++out->failures;
  }
  const std::string val = table_sibling_name(db, "VAL");
  if (file_exists(val)) {
    if (convert_validity(val, h, fields, old.data() + L.name_offset).ok()) out->validity_patched = true;
    else ++out->failures;
  }
  for (int n = 1; n <= kFamilyNumbered; ++n) {
    for (const char* kind : {"F", "R"}) {
      const std::string f = table_sibling_name(db, kind + std::to_string(n));
      if (!file_exists(f)) continue;
      platform::Status s = kind[0] == 'F' ? convert_form(f, h, fields, old.data() + L.name_offset)
                                          : convert_report(f, h, fields, old.data() + L.name_offset);
      if (s.ok()) ++out->family_converted;
      else ++out->failures;
    }
  }
  return {};
}

}  // namespace storage
