// tools/table_creation.h: making tables through the table tools: a new
// table from a list of fields, left open, and an empty temporary table
// shaped like an open one. The headers themselves are written by the table
// engine (storage/table_create.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/table_create.h"

namespace tools {

// create_table_file results (callers test them: never renumber).
constexpr int kCreateDone = 0;
constexpr int kCreateNoSlot = 72;      // no open-table entry is free: nothing done
constexpr int kCreateFileFailed = 70;  // the .DB or .PX could not be made (message 631)
constexpr int kCreateNoLockSlot = 2;   // a shared directory's table found no lock slot: nothing done

constexpr int kMsgCannotCreate = 631;
constexpr int kInternalTempLikeTable = 5341;
constexpr int kInternalNoLockSlot = 10201;

// Creates table `name` (a full path with its extension) with these fields,
// the first key_fields of them its key, after deleting any table of the
// name with its family, and opens it: 0 with the open table in *out, 72,
// 2 (internal error 10201), 70, or the open's result.
int create_table_file(std::string_view name, const std::vector<storage::NewField>& fields, int key_fields,
                      int16_t* out);

// The fields of open table t as a creation takes them.
std::vector<storage::NewField> fields_of_table(int16_t t);
// The number of key fields of open table t (0 unkeyed).
int key_field_count(int16_t t);

// An empty temporary table with the fields of open table t, linked to it:
// number 0 makes the first fixed temporary table without a key, a number
// above 0 the numbered temporary table of that number with t's key. The
// new table's open-table index, or -1 after internal error 5341.
int16_t create_temp_like_table(int16_t t, int number);

// Field lists read from a structure table: a record a field, its name in
// the first field (25 characters) and its type text in the second (5: a
// letter, digits, and "*" anywhere for a key field).
constexpr int kSpecOk = 0, kSpecRefused = 100, kSpecEmpty = 200;
constexpr int kMsgKeyFieldsFirst = 106, kMsgFieldNameTwice = 486, kMsgNoFields = 588;
constexpr int kMsgKeyedRecordTooLong = 619, kMsgRecordTooLong = 620;
constexpr int kLargestKeyedRecord = 1350, kLargestRecord = 4000;
constexpr int kBlankRecordBytes = 4000;

struct FieldSpec {
  uint8_t type = 0;   // FieldTypeCode
  uint8_t width = 0;  // in the record: memo and BLOB fields their length + 10
  std::string name;
  bool key = false;
};

// One row's name and type text checked: 0 with *out filled, 100 after the
// row's message on the message line, 200 for an empty row.
int validate_field_spec(std::string_view name, std::string_view type, FieldSpec* out);
// The structure table's current record checked the same way.
int validate_field_spec(int16_t structure, FieldSpec* out);

// The field list of a structure table: its trailing blank records dropped,
// every row checked, names used twice (in any letter case) refused, key
// fields first, the record within its limits. 0 with the fields and the
// number of key fields, or 100 after the message. A blank row between
// filled ones is no field, but it ends the key fields.
int read_field_list(int16_t structure, std::vector<storage::NewField>* fields, int* keys);

// Makes table `name` from the structure image on top of the desktop (the
// last image): 0, with the creation's status in Main mode's table status
// and *out the new table (-1 when none was made), or 100 when a check
// refused the structure. Outside Restructure the structure image goes and
// Main mode takes over.
int build_table_from_structure(std::string_view name, int16_t* out);

// Appends one all-zero record: append_record's result.
int append_blank_record(int16_t t);

}  // namespace tools
