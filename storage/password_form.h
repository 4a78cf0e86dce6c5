// storage/password_form.h: the auxiliary passwords as the user edits them:
// rows of texts in a private temporary table, the checks of a column and of
// the whole form, the records built from the rows, the PassWord mode that
// rewrites the table under its key, and the mapping of the records onto a
// restructured table. The records: storage/password_aux.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace storage {

// The form table's columns before the field columns (all alphanumeric).
constexpr int kFormPasswordWidth = 15;
constexpr int kFormTableRightsWidth = 8;
constexpr int kFormFamilyRightsWidth = 4;
constexpr int kFormFieldWidth = 8;
constexpr int kFormMaxFields = 249;

// PassWord mode's fill-in loop results.
constexpr int kFormSave = 1;
constexpr int kFormSaveKey = -60;   // the loop's own end code, saved like kFormSave
constexpr int kFormCancel = -3;

struct PasswordRow {
  std::string password;
  std::string table_rights;
  std::string family_rights;
  std::vector<std::string> fields;  // one text per table field
};

// A column's check as the user leaves it: 0, 451 (table rights) or 452
// (a field right). Column 0 is the password, 1 table rights, 2 family
// rights, 3 + i field i.
int password_column_check(int column, std::string_view text);

// The check of the whole form: 0, or the message shown (446 blank password,
// 447 blank table rights, 448 a password twice, 449 / 450 a restricted field
// under "All" / "InsDel" rights) with the row (from 1) it was found in.
int password_form_check(const std::vector<PasswordRow>& rows, int* bad_row);

// Rows and records (24 + n bytes) back and forth; blank rows are skipped.
platform::Status password_rows_to_records(const std::vector<PasswordRow>& rows, int field_count,
                                          std::vector<std::vector<uint8_t>>* out);
std::vector<PasswordRow> password_rows_from_records(const std::vector<std::vector<uint8_t>>& records, int field_count);

// The temporary table of the form in the private directory (owner-only),
// one row per record; its path to *path. The table is left closed.
platform::Status password_form_table_create(int16_t t, const std::vector<PasswordRow>& rows, std::string* path);
platform::Status password_form_table_read(const std::string& path, int field_count, std::vector<PasswordRow>* rows);

// PassWord mode for open table t under new_key: the form is filled from the
// table's records, edited through the fill-in hook until it passes its
// checks or is cancelled, and on saving the table is closed and rewritten
// enciphered with the records (message 454); a cancel shows 453. The form
// table is deleted however the mode ends. *saved tells which way it ended.
platform::Status reprotect_table(int16_t t, const uint8_t new_key[4], bool* saved);

// The records of a table carried over a restructure: each keeps its head; a
// new field whose name matched one old field takes its right (a key field's
// 0 becomes 1), several matches the first, none all rights.
std::vector<std::vector<uint8_t>> restructure_map_field_names(const std::vector<std::vector<uint8_t>>& old_records,
                                                              const std::vector<std::string>& old_names,
                                                              const std::vector<std::string>& new_names,
                                                              int new_key_fields);

}  // namespace storage
