// storage/table_create.cpp: the header of a new version 9 data table and of
// its primary index, and writing both files. Layout: storage/table_header.cpp.
// Bytes not set here stay 0.
#include "storage/table_create.h"

#include <cstring>

#include "platform/paths.h"
#include "storage/collation.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/memo_file.h"
#include "storage/table_header.h"
#include "storage/table_internal.h"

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

// The part every new version 9 header shares.
void put_common(uint8_t* h, uint32_t record, int header_size, TableFileType type, int kb, int fields, int keys) {
  hdr_put_u16(h, kHdrRecordSize, static_cast<uint16_t>(record));
  hdr_put_u16(h, kHdrHeaderSize, static_cast<uint16_t>(header_size));
  h[kHdrFileType] = static_cast<uint8_t>(type);
  h[kHdrBlockKb] = static_cast<uint8_t>(kb);
  hdr_put_u16(h, kHdrFieldCount, static_cast<uint16_t>(fields));
  hdr_put_u16(h, kHdrKeyFields, static_cast<uint16_t>(keys));
  std::memcpy(h + kHdrCipherV4, kV9CipherPlace, 4);
  uint8_t second = 0;
  sort_order_stamp_bytes(sort_order_in_force(), &h[kHdrSortOrder], &second);
  h[kHdrChangeCounter] = kNewChangeCounter;
  h[kHdrVersion] = 9;
}

// Field pairs at `fixed`, F + 1 zero words, then the table name; answers the
// offset just past the name.
int put_field_table(uint8_t* h, int fixed, const NewTable& spec, int n, std::string_view file_name) {
  for (int i = 0; i < n; ++i) {
    h[fixed + 2 * i] = spec.fields[static_cast<size_t>(i)].type;
    h[fixed + 2 * i + 1] = spec.fields[static_cast<size_t>(i)].width;
  }
  int name_at = fixed + 6 * n + 4;
  std::string_view file = platform::path_file_part(file_name);
  std::memcpy(h + name_at, file.data(), file.size());
  return name_at + kTableNameBytes;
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

platform::Status table_build_data_header(std::string_view file_name, const NewTable& spec, std::vector<uint8_t>* out) {
  uint32_t record = 0;
  if (platform::Status s = check_spec(file_name, spec, &record); !s.ok()) return s;
  const int n = static_cast<int>(spec.fields.size());
  std::vector<std::string> names;
  for (const NewField& f : spec.fields) names.push_back(f.name);
  const char* order = sort_order_name();
  int contents = header_contents_length(n, names, order);
  int size = header_size_for(contents);
  out->assign(static_cast<size_t>(size), 0);
  uint8_t* h = out->data();
  bool keyed = spec.key_fields > 0;
  put_common(h, record, size, keyed ? TableFileType::KeyedData : TableFileType::UnkeyedData,
             table_block_kb_for_data(record, keyed), n, spec.key_fields);
  h[kHdrNewTableMark] = kNewTableMark;
  h[kHdrTableRights] = 31;
  h[kHdrFamilyRights] = 15;
  hdr_put_u16(h, kHdrContentsLength, static_cast<uint16_t>(contents));
  std::memcpy(h + kHdrV9Marks, kV9Marks, 6);
  h[kHdrFieldsPlusOne] = static_cast<uint8_t>(n + 1);
  std::memcpy(h + kHdrV9Marks2, kV9Marks2, 4);
  hdr_put_u32(h, kHdrStamp1, 1);
  int p = put_field_table(h, kHeaderFixedLong, spec, n, file_name);
  for (const std::string& name : names) {
    std::memcpy(h + p, name.data(), name.size());
    p += static_cast<int>(name.size()) + 1;
  }
  hdr_put_u16(h, kHdrNamesEnd, static_cast<uint16_t>(p - kHeaderFixedShort));
  for (int i = 1; i <= n; ++i, p += 2) hdr_put_u16(h, p, static_cast<uint16_t>(i));
  hdr_put_u16(h, kHdrSortNameAt, static_cast<uint16_t>(p - kHeaderFixedShort));
  std::memcpy(h + p, order, std::strlen(order));
  return {};
}

platform::Status table_build_primary_header(std::string_view file_name, const NewTable& spec, std::vector<uint8_t>* out) {
  uint32_t record = 0;
  if (platform::Status s = check_spec(file_name, spec, &record); !s.ok()) return s;
  const int k = spec.key_fields;
  if (k < 1) return fail(Code::Invalid, "an unkeyed table has no primary index");
  uint32_t key_bytes = 0;
  for (int i = 0; i < k; ++i) key_bytes += spec.fields[static_cast<size_t>(i)].width;
  uint32_t index_record = key_bytes + 6;
  int contents = 6 * k + 171;  // 88 + 2K pairs + (4K + 4) words + the 79-byte name
  int size = header_size_for(contents);
  out->assign(static_cast<size_t>(size), 0);
  uint8_t* h = out->data();
  put_common(h, index_record, size, TableFileType::PrimaryIndex, table_block_kb_for_tree(index_record), k, k);
  h[kHdrIndexStamp] = static_cast<uint8_t>(sort_order_stamp_in_force(kNewChangeCounter));
  hdr_put_u32(h, kHdrStampV4, 1);
  hdr_put_u16(h, kHdrContentsLength, static_cast<uint16_t>(contents));
  std::memcpy(h + kHdrV9Marks, kV9Marks, 2);  // the rest of the marks' place holds the field table
  NewTable keys{std::vector<NewField>(spec.fields.begin(), spec.fields.begin() + k), k};
  (void)put_field_table(h, kHeaderFixedShort, keys, k, file_name);
  return {};
}

platform::Status table_create(std::string_view db_name, const NewTable& spec) {
  std::vector<uint8_t> db;
  if (platform::Status s = table_build_data_header(db_name, spec, &db); !s.ok()) return s;
  std::string px_name = table_sibling_name(db_name, "PX");
  std::vector<uint8_t> px;
  if (spec.key_fields > 0)
    if (platform::Status s = table_build_primary_header(px_name, spec, &px); !s.ok()) return s;
  if (platform::Status s = table_write_new_file(db_name, db); !s.ok()) return s;
  if (spec.key_fields > 0)
    if (platform::Status s = table_write_new_file(px_name, px); !s.ok()) return s;
  // Indexes of an older table of the name would be opened with this one and
  // could pass for current; an unkeyed table has no primary index at all.
  if (!table_name_has_wildcards(db_name)) {
    if (spec.key_fields == 0) (void)delete_matching_files(px_name);
    (void)delete_matching_files(table_sibling_name(db_name, "X??"));
    (void)delete_matching_files(table_sibling_name(db_name, "Y??"));
  }
  // A table with memo or BLOB fields opens its .MB with it, so the empty
  // file is made now; an old one of the name would hold another table's values.
  for (const NewField& f : spec.fields)
    if (f.type == static_cast<uint8_t>(FieldTypeCode::Memo) || f.type == static_cast<uint8_t>(FieldTypeCode::Blob))
      return table_write_new_file(table_sibling_name(db_name, "MB"), memo_fresh_header());
  return {};
}

}  // namespace storage
