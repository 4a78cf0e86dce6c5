// storage/password_aux.cpp: the auxiliary password section of a protected
// table's header. Interface: storage/password_aux.h.
//
// One record (24 + n bytes for n fields):
//  offset size meaning
//  0      4    check value of the password (storage/table_cipher.h password_key)
//  4      1    table rights code (31, 15, 7, 3, 1)
//  5      1    family rights bits (F 1, R 2, V 4, S 8)
//  6      2    0
//  8      16   the password text, NUL-terminated, at most 15 characters
//  24     n    field rights in field order (0 none, 1 read only, 3 all)
// The section in a version 9 data header, after the field names:
//  n bytes (the field-order bytes), then byte 61 records one after another,
//  zero-padded to a multiple of 256 and enciphered as memo steps with the
//  table's check value, then the n field numbers and the sort order name.
#include "storage/password_aux.h"

#include <cstring>

#include "storage/table_cipher.h"
#include "storage/table_header.h"

namespace storage {

using platform::Code;
using platform::fail;

platform::Status aux_section_locate(const uint8_t* header, size_t size, AuxSection* out) {
  HeaderLayout L;
  if (platform::Status s = table_header_parse(header, size, UINT64_MAX, &L, nullptr); !s.ok()) return s;
  if (!L.data || L.version != 9) return fail(Code::Invalid, "not a version 9 data table");
  const int count = static_cast<int8_t>(header[kHdrAuxPasswords]);
  if (count < 0) return fail(Code::Corrupt, "auxiliary password count out of range");
  const int n = L.field_count;
  out->count = count;
  out->start = L.names_end + n;
  out->length = (aux_record_size(n) * count + 255) / 256 * 256;
  if (static_cast<size_t>(out->start) + static_cast<size_t>(out->length) + 2u * static_cast<size_t>(n) >
          static_cast<size_t>(L.contents) ||
      static_cast<size_t>(L.contents) > size)
    return fail(Code::Corrupt, "password area past the header contents");
  return {};
}

platform::Status aux_records_read(const uint8_t* header, size_t size, const uint8_t key[4],
                                  std::vector<std::vector<uint8_t>>* out) {
  out->clear();
  AuxSection sec;
  if (platform::Status s = aux_section_locate(header, size, &sec); !s.ok()) return s;
  if (sec.count == 0) return {};
  std::vector<uint8_t> area(header + sec.start, header + sec.start + sec.length);
  table_cipher_block(key, area.data(), static_cast<uint32_t>(area.size()));
  const int n = hdr_u16(header, kHdrFieldCount);
  const size_t rec = static_cast<size_t>(aux_record_size(n));
  for (int i = 0; i < sec.count; ++i) {
    const uint8_t* p = area.data() + rec * static_cast<size_t>(i);
    out->emplace_back(p, p + rec);
  }
  return {};
}

platform::Status aux_record_build(std::string_view password, uint8_t table_rights, uint8_t family_rights,
                                  const std::vector<uint8_t>& field_rights, std::vector<uint8_t>* out) {
  if (password.empty()) return fail(Code::Invalid, "blank password");
  if (password.size() > static_cast<size_t>(kPasswordMaxChars)) return fail(Code::TooLong, "password over 15 characters");
  out->assign(static_cast<size_t>(aux_record_size(static_cast<int>(field_rights.size()))), 0);
  uint8_t* r = out->data();
  password_key(password, r + kAuxCheckValue);
  r[kAuxTableRights] = table_rights;
  r[kAuxFamilyRights] = family_rights;
  std::memcpy(r + kAuxText, password.data(), password.size());
  std::memcpy(r + kAuxFieldRights, field_rights.data(), field_rights.size());
  return {};
}

}  // namespace storage
