// storage/password_aux.h: the auxiliary password records a protected table
// keeps in its header: their layout, where the section lies, reading it
// deciphered and building a record. Layout table: storage/password_aux.cpp.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace storage {

// Offsets in one record of 24 + n bytes (n fields).
constexpr int kAuxCheckValue = 0;    // 4 bytes: password_key of the password
constexpr int kAuxTableRights = 4;   // table rights code
constexpr int kAuxFamilyRights = 5;  // family rights bits
constexpr int kAuxText = 8;          // 16 bytes: the password text, NUL-terminated
constexpr int kAuxFieldRights = 24;  // n bytes, in field order
constexpr int kAuxHeadBytes = 24;
constexpr int kPasswordMaxChars = 15;
constexpr int kAuxMaxRecords = 127;  // header byte 61 is a signed count

// The size of one record for a table of n fields.
inline int aux_record_size(int n) { return kAuxHeadBytes + n; }

// Where the records of a version 9 data header lie: `start` just past the n
// field-order bytes after the field names, `length` the records' total
// padded to 256. The end follows from the start and the count, so a long
// sort order name behind the section does not move it.
struct AuxSection {
  int count = 0;     // header byte 61
  int start = 0;
  int length = 0;
};
platform::Status aux_section_locate(const uint8_t* header, size_t size, AuxSection* out);

// The records of a header, deciphered with the table's check value `key`.
// An empty list when the header holds none.
platform::Status aux_records_read(const uint8_t* header, size_t size, const uint8_t key[4],
                                  std::vector<std::vector<uint8_t>>* out);

// A record for a password with its rights; the text must be 1 to 15 characters.
platform::Status aux_record_build(std::string_view password, uint8_t table_rights, uint8_t family_rights,
                                  const std::vector<uint8_t>& field_rights, std::vector<uint8_t>* out);

}  // namespace storage
