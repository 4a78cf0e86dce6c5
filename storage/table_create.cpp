// storage/table_create.cpp: the header of a new version 9 data table and of
// its primary index, and writing both files. Layout: storage/table_header.cpp.
// Bytes not set here stay 0.
#include "storage/table_create.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/dir_listing.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "storage/collation.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/memo_file.h"
#include "storage/table_header.h"
#include "storage/table_internal.h"
#include "storage/temp_claim.h"

namespace storage {

namespace {

using platform::Code;
using platform::fail;

constexpr uint8_t kNewChangeCounter = 182;
constexpr uint8_t kNewTableMark = 181;
constexpr uint8_t kV9Marks[6] = {32, 0, 9, 1, 9, 1};
constexpr uint8_t kV9Marks2[4] = {181, 1, 1, 1};
constexpr uint8_t kV9CipherPlace[4] = {0, 255, 0, 255};
constexpr uint32_t kLargestRecord = 4096 - 6;  // one record must fit in a 4 KB block

platform::Status check_spec(std::string_view file_name, const NewTable& spec, uint32_t* record) {
  int n = static_cast<int>(spec.fields.size());
  if (n < 1 || n > kMaxFields) return fail(Code::Invalid, "field count out of range");
  if (spec.key_fields < 0 || spec.key_fields > n) return fail(Code::Invalid, "more key fields than fields");
  if (platform::path_file_part(file_name).size() >= static_cast<size_t>(kTableNameBytes))
    return fail(Code::TooLong, "table name too long for its header");
  uint32_t sum = 0;
  for (const NewField& f : spec.fields) {
    if (f.type == static_cast<uint8_t>(FieldTypeCode::Unsupported) || !field_width_valid(f.type, f.width))
      return fail(Code::Invalid, "field type or width not valid");
    if (f.type == static_cast<uint8_t>(FieldTypeCode::Long))
      return fail(Code::Invalid, "four-byte integer fields are for index files only");
    if (f.name.empty() || f.name.size() > static_cast<size_t>(kFieldNameMax) || f.name.find('\0') != std::string::npos)
      return fail(Code::Invalid, "field name empty or too long");
    sum += f.width;
  }
  if (sum > kLargestRecord) return fail(Code::Invalid, "record too long for a block");
  if (spec.key_fields > 0 && sum > kLargestKeyedRecord) return fail(Code::Invalid, "keyed record longer than 1350 bytes");
  *record = sum;
  return {};
}

// Writes a field's type and width at `types` + 2i.
void put_types(uint8_t* h, int types, const std::vector<NewField>& fields, int n) {
  for (int i = 0; i < n; ++i) {
    h[types + 2 * i] = fields[static_cast<size_t>(i)].type;
    h[types + 2 * i + 1] = fields[static_cast<size_t>(i)].width;
  }
}

void put_name(uint8_t* h, int at, std::string_view file_name) {
  const std::string_view file = platform::path_file_part(file_name);
  std::memcpy(h + at, file.data(), file.size());
}

uint8_t sort_code() {
  uint8_t first = 0, second = 0;
  sort_order_stamp_bytes(sort_order_in_force(), &first, &second);
  return first;
}

}  // namespace

platform::Status table_write_new_file(std::string_view name, const std::vector<uint8_t>& bytes) {
  FileOpenRequest rq;
  if (!file_request(name, 0x0262, 0x0180, 0x40, &rq)) return fail(Code::TooLong, "path too long");
  int16_t lf = file_open(rq);
  if (lf < 0) return fail(Code::IoError, "file could not be created");
  bool ok = write_exact(lf, bytes.data(), static_cast<uint32_t>(bytes.size())) == static_cast<int32_t>(bytes.size());
  file_flush(lf);
  if (file_close(lf) != 0) ok = false;
  return ok ? platform::Status{} : fail(Code::IoError, "file could not be written");
}

std::string table_sibling_name(std::string_view name, std::string_view ext) {
  std::string_view old = platform::path_extension(name);
  return std::string(name.substr(0, name.size() - old.size() - (old.empty() ? 0 : 1))) + "." + std::string(ext);
}

TableName table_name_resolve(std::string_view name) {
  TableName n;
  n.path = platform::full_path(name);
  n.file_at = n.path.size() - platform::path_file_part(n.path).size();
  const std::string_view ext = platform::path_extension(n.path);
  n.ext_at = ext.empty() ? n.path.size() : n.path.size() - ext.size() - 1;
  return n;
}

TableName table_name_member(const TableName& n, std::string_view ext) {
  // The name is absolute and resolved: when the member is stored in the
  // same case the resolver finds it at once, without a search.
  return table_name_resolve(n.path.substr(0, n.ext_at) + "." + std::string(ext));
}

int table_block_kb_for_data(uint32_t record_size, bool keyed) {
  uint32_t need = keyed ? record_size * 3 + 6 : record_size;
  return need > 2041 ? 4 : 2;
}

int table_block_kb_for_index(uint32_t record_size) {
  if (record_size > 3063) return 4;
  return record_size > 2041 ? 3 : 2;
}

int table_block_kb_for_tree(uint32_t entry_size) {
  uint32_t need = entry_size * 3 + 6;
  return need > 4096 ? 0 : table_block_kb_for_index(need);
}

// A new .DB header. B is the fixed part: 120 bytes in version 9, 88 in the
// older layout; n fields, Ln the length of field name n.
//   offset      size  value
//   0           u16   record size (the sum of the widths)
//   2           u16   header size: H rounded up to a multiple of 2048
//   4           1     file type: 0 keyed, 2 unkeyed
//   5           1     block size in KB: 4 when a keyed record x 3 + 6, or an
//                     unkeyed record, reaches 2042; else 2
//   33, 35      u16   field count n, key fields
//   41          1     sort order code
//   45, 46      1     182 and 181: the change counters of a new table
//   48          u32   B + 2n  } where a writer once kept its memory addresses:
//   52          u32   B       } readers ignore both, written from a base of 0
//   57          1     the version byte
//   81          u16   H = B + 6n + 83 + sum(Ln + 1) (+ 2n + sort name + 1 in version 9)
//   B + 2i      2     type and width of field i
//   B + 6n + 4  79    the table's file name
//   B + 6n + 83       the field names, each NUL-ended
// Version 9 only: 37-40 0, 255, 0, 255; 62, 63 rights 31 and 15; 86-91 32, 0,
// 9, 1, 9, 1; 100 n + 1; 102 u16 115 + 6n + sum(Ln + 1); 106-109 181, 1, 1, 1;
// 110 u16 the value at 102 + 2n; 112 1; after the names the field numbers 1
// to n (u16) and the sort order's name, NUL-ended. The older layout: 59, 60
// rights 31 and 15.
platform::Status table_build_data_header(std::string_view file_name, const NewTable& spec, std::vector<uint8_t>* out) {
  uint32_t record = 0;
  if (platform::Status s = check_spec(file_name, spec, &record); !s.ok()) return s;
  const int n = static_cast<int>(spec.fields.size());
  const bool v9 = spec.version == 9;
  const int base = v9 ? kHeaderFixedLong : kHeaderFixedShort;
  int names = 0;
  for (const NewField& f : spec.fields) names += static_cast<int>(f.name.size()) + 1;
  const char* order = sort_order_name();
  const int contents = base + 6 * n + 83 + names + (v9 ? 2 * n + static_cast<int>(std::strlen(order)) + 1 : 0);
  const int size = header_size_for(contents);
  out->assign(static_cast<size_t>(size), 0);
  uint8_t* h = out->data();
  const bool keyed = spec.key_fields > 0;
  hdr_put_u16(h, kHdrRecordSize, static_cast<uint16_t>(record));
  hdr_put_u16(h, kHdrHeaderSize, static_cast<uint16_t>(size));
  h[kHdrFileType] = static_cast<uint8_t>(keyed ? TableFileType::KeyedData : TableFileType::UnkeyedData);
  h[kHdrBlockKb] = static_cast<uint8_t>(table_block_kb_for_data(record, keyed));
  hdr_put_u16(h, kHdrFieldCount, static_cast<uint16_t>(n));
  hdr_put_u16(h, kHdrKeyFields, static_cast<uint16_t>(spec.key_fields));
  h[kHdrSortOrder] = sort_code();
  h[kHdrChangeCounter] = kNewChangeCounter;
  h[kHdrNewTableMark] = kNewTableMark;
  hdr_put_u32(h, kHdrTypesAddressEnd, static_cast<uint32_t>(base + 2 * n));
  hdr_put_u32(h, kHdrTypesAddress, static_cast<uint32_t>(base));
  h[kHdrVersion] = static_cast<uint8_t>(spec.version);
  hdr_put_u16(h, kHdrContentsLength, static_cast<uint16_t>(contents));
  put_types(h, base, spec.fields, n);
  put_name(h, base + 6 * n + 4, file_name);
  int p = base + 6 * n + 83;
  for (const NewField& f : spec.fields) {
    std::memcpy(h + p, f.name.data(), f.name.size());
    p += static_cast<int>(f.name.size()) + 1;
  }
  if (!v9) {
    h[kHdrOlderTableRights] = 31;
    h[kHdrOlderTableRights + 1] = 15;
    return {};
  }
  std::memcpy(h + kHdrCipherV4, kV9CipherPlace, 4);
  h[kHdrTableRights] = 31;
  h[kHdrFamilyRights] = 15;
  std::memcpy(h + kHdrV9Marks, kV9Marks, 6);
  h[kHdrFieldsPlusOne] = static_cast<uint8_t>(n + 1);
  const int names_end = 115 + 6 * n + names;
  hdr_put_u16(h, kHdrNamesEnd, static_cast<uint16_t>(names_end));
  std::memcpy(h + kHdrV9Marks2, kV9Marks2, 4);
  hdr_put_u16(h, kHdrSortNameAt, static_cast<uint16_t>(names_end + 2 * n));
  h[kHdrStamp1] = 1;
  for (int i = 1; i <= n; ++i, p += 2) hdr_put_u16(h, p, static_cast<uint16_t>(i));
  std::memcpy(h + p, order, std::strlen(order));
  return {};
}

// A new .PX header, of a table of n fields whose first k are its key:
//   offset   size  value
//   0        u16   the key fields' widths + 6
//   2        u16   header size: P = 2n + 171 rounded up to a multiple of 2048
//   4, 5     1     1 (primary index); the block size in KB (2 unless a key
//                  so long that three entries need more)
//   30       u16   1
//   33       u16   k
//   41       1     sort order code
//   44       1     the index's stamp of the table's first change counter (182)
//   45       1     1
//   52       u32   88 (a writer's address once; readers ignore it)
//   57       1     the version byte
//   73       1     1
//   81       u16   P
//   88 + 2i  2     type and width of key field i
//   2n + 92  79    the .PX's file name
platform::Status table_build_primary_header(std::string_view file_name, const NewTable& spec, std::vector<uint8_t>* out) {
  uint32_t record = 0;
  if (platform::Status s = check_spec(file_name, spec, &record); !s.ok()) return s;
  const int k = spec.key_fields;
  if (k < 1) return fail(Code::Invalid, "an unkeyed table has no primary index");
  const int n = static_cast<int>(spec.fields.size());
  uint32_t key_bytes = 0;
  for (int i = 0; i < k; ++i) key_bytes += spec.fields[static_cast<size_t>(i)].width;
  const uint32_t index_record = key_bytes + 6;
  const int contents = 2 * n + 171;
  const int size = header_size_for(contents);
  out->assign(static_cast<size_t>(size), 0);
  uint8_t* h = out->data();
  hdr_put_u16(h, kHdrRecordSize, static_cast<uint16_t>(index_record));
  hdr_put_u16(h, kHdrHeaderSize, static_cast<uint16_t>(size));
  h[kHdrFileType] = static_cast<uint8_t>(TableFileType::PrimaryIndex);
  h[kHdrBlockKb] = static_cast<uint8_t>(table_block_kb_for_tree(index_record));
  hdr_put_u16(h, kHdrRootBlock, 1);
  hdr_put_u16(h, kHdrFieldCount, static_cast<uint16_t>(k));
  h[kHdrSortOrder] = sort_code();
  h[kHdrIndexStamp] = static_cast<uint8_t>(sort_order_stamp_in_force(kNewChangeCounter));
  h[kHdrChangeCounter] = 1;
  hdr_put_u32(h, kHdrTypesAddress, static_cast<uint32_t>(kHeaderFixedShort));
  h[kHdrVersion] = static_cast<uint8_t>(spec.version);
  h[kHdrStampV4] = 1;
  hdr_put_u16(h, kHdrContentsLength, static_cast<uint16_t>(contents));
  put_types(h, kHeaderFixedShort, spec.fields, k);
  put_name(h, 2 * n + 92, file_name);
  return {};
}

platform::Status table_stage(std::string_view db_name, const NewTable& spec, std::vector<StagedFile>* staged) {
  staged->clear();
  std::vector<uint8_t> db;
  if (platform::Status s = table_build_data_header(db_name, spec, &db); !s.ok()) return s;
  const std::string px_name = table_sibling_name(db_name, "PX");
  std::vector<uint8_t> px;
  if (spec.key_fields > 0)
    if (platform::Status s = table_build_primary_header(px_name, spec, &px); !s.ok()) return s;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {{std::string(db_name), db}};
  if (spec.key_fields > 0) files.emplace_back(px_name, px);
  // A table with memo or BLOB fields opens its .MB with it, so the empty
  // file is made now; an old one of the name would hold another table's values.
  for (const NewField& f : spec.fields)
    if (f.type == static_cast<uint8_t>(FieldTypeCode::Memo) || f.type == static_cast<uint8_t>(FieldTypeCode::Blob)) {
      files.emplace_back(table_sibling_name(db_name, "MB"), memo_fresh_header());
      break;
    }
  for (const auto& [name, bytes] : files)
    if (platform::Status s = table_stage_file(name, bytes, staged); !s.ok()) {
      table_discard_staged(*staged);
      staged->clear();
      return s;
    }
  return {};
}

platform::Status table_stage_file(std::string_view name, const std::vector<uint8_t>& bytes,
                                  std::vector<StagedFile>* staged) {
  StagedFile f{claim_unused_name(directory_of(platform::full_path(name)), "NEW", ".TMP", false), std::string(name)};
  if (f.temp.empty()) return fail(Code::IoError, "file could not be created");
  staged->push_back(f);
  return table_write_new_file(f.temp, bytes);
}

platform::Status table_place_staged(const std::vector<StagedFile>& staged) {
  namespace fs = std::filesystem;
  for (const StagedFile& f : staged) {
    std::error_code ec;
    const std::string temp = platform::resolve_path(f.temp), target = platform::resolve_path(f.name);
    // A file renamed over keeps its mode: a placeholder made owner-only
    // (a private form holding passwords) stays so.
    const fs::file_status old = fs::symlink_status(target, ec);
    if (!ec && fs::is_regular_file(old)) fs::permissions(temp, old.permissions(), fs::perm_options::replace, ec);
    ec.clear();
    // The directory listing the resolver keeps takes our own rename in place.
    const platform::DirRenameTimes before = platform::dir_listing_before_rename(temp, target);
    fs::rename(temp, target, ec);
    if (!ec) platform::dir_listing_renamed(temp, target, before);
    if (ec) return fail(Code::IoError, "new table file could not be renamed into place");
  }
  return {};
}

void table_discard_staged(const std::vector<StagedFile>& staged) {
  for (const StagedFile& f : staged) (void)platform::dos_delete(f.temp);
}

platform::Status table_create(std::string_view db_name, const NewTable& spec) {
  std::vector<StagedFile> staged;
  if (platform::Status s = table_stage(db_name, spec, &staged); !s.ok()) return s;
  // Indexes of an older table of the name would be opened with this one and
  // could pass for current; an unkeyed table has no primary index at all.
  if (!table_name_has_wildcards(db_name)) {
    if (spec.key_fields == 0) (void)delete_matching_files(table_sibling_name(db_name, "PX"));
    (void)delete_matching_files(table_sibling_name(db_name, "X??"));
    (void)delete_matching_files(table_sibling_name(db_name, "Y??"));
  }
  if (platform::Status s = table_place_staged(staged); !s.ok()) {
    table_discard_staged(staged);
    return s;
  }
  return {};
}

}  // namespace storage
