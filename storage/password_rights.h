// storage/password_rights.h: the rights a table password grants: the codes
// of table, family and field rights with their texts, the test of an
// auxiliary password's rights, and the mask that hides the fields a user may
// not read. The stored record is laid out in storage/password_aux.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

// Table rights codes (stored in headers and auxiliary records: never renumber).
// A higher code includes every lower one.
constexpr uint8_t kRightsAll = 31;
constexpr uint8_t kRightsInsDel = 15;
constexpr uint8_t kRightsEntry = 7;
constexpr uint8_t kRightsUpdate = 3;
constexpr uint8_t kRightsReadOnly = 1;

// Family rights bits, written as letters in this order.
constexpr uint8_t kFamilyForms = 1;       // "F"
constexpr uint8_t kFamilyReports = 2;     // "R"
constexpr uint8_t kFamilyValidity = 4;    // "V"
constexpr uint8_t kFamilySettings = 8;    // "S"
constexpr uint8_t kFamilyAll = 15;

// Field rights (one byte per field).
constexpr uint8_t kFieldNone = 0;         // may not be read
constexpr uint8_t kFieldReadOnly = 1;
constexpr uint8_t kFieldAll = 3;          // shown as a blank entry

// rights_sufficient flags: what the operation tolerates and requires.
constexpr int kNeedHiddenOk = 1;      // "None" fields allowed; with nothing stronger, at least one required
constexpr int kNeedReadOnlyOk = 2;    // "ReadOnly" fields allowed; ... at least one required
constexpr int kNeedOneFullField = 4;  // at least one field with all rights

// Texts of the rights. Parsing compares without regard to case over the
// word's length and answers false for a text that names no right; a blank
// field right is all rights.
bool parse_table_rights(std::string_view text, uint8_t* code);
const char* format_table_rights(uint8_t code);   // "" for a code that is none of the five
uint8_t parse_family_rights(std::string_view letters);  // up to 4 letters read, others ignored
std::string format_family_rights(uint8_t bits);
bool parse_field_right(std::string_view text, uint8_t* right);
const char* format_field_right(uint8_t right);   // "" for all rights

// The rights test of an auxiliary password record (24 + n bytes): 1 passes, 0 fails.
int rights_sufficient(const uint8_t* record, uint8_t minimum, int flags, int field_count);

// A record-sized mask: 0xFF over every byte, 0 over the fields whose right
// is kFieldNone. Answers true when some field is hidden.
bool build_field_rights_mask(int16_t t, std::vector<uint8_t>* mask);
void and_with_mask_buffer(const std::vector<uint8_t>& mask, uint8_t* record);

}  // namespace storage
