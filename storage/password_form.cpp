// storage/password_form.cpp: the auxiliary passwords in the PassWord form:
// the checks, the rows and records, the private form table and the mode
// that rewrites the table. Interface: storage/password_form.h.
//
// The form table (all fields alphanumeric, one row per auxiliary password):
//  "Password" 15, "Table Rights" 8, "Family Rights" 4, then one column of 8
//  per table field, named as the field. It lives in the private directory,
//  is created owner-only (0600) and is deleted when the mode ends, since it
//  holds the passwords in the clear while the user edits them.
#include "storage/password_form.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"
#include "storage/directories.h"
#include "storage/password_aux.h"
#include "storage/password_rights.h"
#include "storage/record.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_cipher_rewrite.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "storage/temp_claim.h"
#include "system/hooks.h"

namespace storage {

namespace {

using platform::Code;
using platform::fail;

// Carries auxiliary passwords between three shapes: stored records, rows of texts, and a temporary
// table the user edits. reprotect_table drives the round trip: it decodes the table's records
// under the old key, turns them into rows, writes the form table, runs the fill-in hook, reads the
// rows back, checks them, builds records and has the table rewritten under the new key. The form
// table's layout is agreed between its writer and reader through column_widths alone. Blank rows
// count in the row numbers but produce no record.
bool blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\0') return false;
  return true;
}

// Ends the text at the first nul, then drops trailing spaces, so "AB " padded with nuls gives
// "AB". Leading spaces stay and count as part of a password.
std::string trimmed(std::string_view s) {
  size_t end = s.find('\0');
  if (end == std::string_view::npos) end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return std::string(s.substr(0, end));
}

// A row counts as blank only when every column is; one stray family letter makes it a real row,
// which password_form_check then refuses for its missing password.
bool row_blank(const PasswordRow& r) {
  if (!blank(r.password) || !blank(r.table_rights) || !blank(r.family_rights)) return false;
  for (const std::string& f : r.fields)
    if (!blank(f)) return false;
  return true;
}

// Must keep the order and widths of the columns password_form_table_create declares, as both
// writer and reader compute byte offsets from it. Two table fields give 15, 8, 4, 8, 8: a row of
// 43 bytes.
std::vector<int> column_widths(int field_count) {
  std::vector<int> w = {kFormPasswordWidth, kFormTableRightsWidth, kFormFamilyRightsWidth};
  w.insert(w.end(), static_cast<size_t>(field_count), kFormFieldWidth);
  return w;
}

void delete_form_table(const std::string& path) {
  if (!path.empty()) (void)platform::dos_delete(path);
}

}  // namespace

// Columns 0 and 2 accept any text. A blank is refused in column 1, since no rights word matches
// it, but passes in a field column, where it means all rights.
int password_column_check(int column, std::string_view text) {
  uint8_t code;
  if (column == 1) return parse_table_rights(text, &code) ? 0 : 451;
  if (column >= 3) return parse_field_right(text, &code) ? 0 : 452;
  return 0;
}

// Stops at the first fault and leaves *bad_row on that row; only a complete pass sets it back to
// 0.
int password_form_check(const std::vector<PasswordRow>& rows, int* bad_row) {
  *bad_row = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const PasswordRow& r = rows[i];
    if (row_blank(r)) continue;
    // Numbered by place in the form, blank rows included: a fault in the second row is reported as
    // 2 even when the first is blank.
    const int row = static_cast<int>(i) + 1;
    *bad_row = row;
    const std::string pw = trimmed(r.password);
    if (pw.empty()) {
      storage_message1(446, std::to_string(row));
      return 446;
    }
    uint8_t rights = 0;
    if (blank(r.table_rights) || !parse_table_rights(r.table_rights, &rights)) {
      storage_message1(447, pw);
      return 447;
    }
    // Looks only at the rows above, so the later of two equal passwords is the one reported: rows
    // 1 and 3 alike give row 3. The compare is case-sensitive.
    for (size_t j = 0; j < i; ++j)
      if (!row_blank(rows[j]) && trimmed(rows[j].password) == pw) {
        storage_message1(448, pw);
        return 448;
      }
    // A restricted field makes no sense under rights that include changing every field.
    if (rights == kRightsAll || rights == kRightsInsDel)
      for (const std::string& f : r.fields) {
        // A blank field parses to kFieldAll and passes. "ReadOnly" parses to 1, which differs from
        // 3, so under "InsDel" it ends the check with 450.
        uint8_t fr = kFieldAll;
        if (parse_field_right(f, &fr) && fr != kFieldAll) {
          const int m = rights == kRightsAll ? 449 : 450;
          storage_message1(m, pw);
          return m;
        }
      }
  }
  *bad_row = 0;
  return 0;
}

// Parses the texts again instead of relying on an earlier check. On failure *out may hold the
// records built so far, so a caller must not use it then.
platform::Status password_rows_to_records(const std::vector<PasswordRow>& rows, int field_count,
                                          std::vector<std::vector<uint8_t>>* out) {
  out->clear();
  for (const PasswordRow& r : rows) {
    if (row_blank(r)) continue;
    uint8_t rights;
    if (!parse_table_rights(r.table_rights, &rights)) return fail(Code::Invalid, "table rights not recognised");
    // Starts every field at all rights, so a row with fewer texts than the table has fields grants
    // the rest in full; surplus texts are ignored.
    std::vector<uint8_t> field_rights(static_cast<size_t>(field_count), kFieldAll);
    for (int i = 0; i < field_count && static_cast<size_t>(i) < r.fields.size(); ++i)
      if (!parse_field_right(r.fields[static_cast<size_t>(i)], &field_rights[static_cast<size_t>(i)]))
        return fail(Code::Invalid, "field right not recognised");
    std::vector<uint8_t> rec;
    if (platform::Status s = aux_record_build(trimmed(r.password), rights, parse_family_rights(trimmed(r.family_rights)),
                                              field_rights, &rec);
        !s.ok())
      return s;
    out->push_back(std::move(rec));
  }
  // Counted after the loop because blank rows take no place: only records actually built count
  // towards the limit.
  if (out->size() > static_cast<size_t>(kAuxMaxRecords)) return fail(Code::TooLong, "more than 127 auxiliary passwords");
  return {};
}

std::vector<PasswordRow> password_rows_from_records(const std::vector<std::vector<uint8_t>>& records, int field_count) {
  std::vector<PasswordRow> rows;
  for (const std::vector<uint8_t>& r : records) {
    // A record too short for its field rights is dropped here, which keeps the reads at
    // kAuxFieldRights + i inside the vector.
    if (r.size() < static_cast<size_t>(aux_record_size(field_count))) continue;
    PasswordRow row;
    // The length is bounded because a password that fills its space need not have a nul behind it.
    row.password = std::string(reinterpret_cast<const char*>(r.data() + kAuxText),
                               strnlen(reinterpret_cast<const char*>(r.data() + kAuxText), kPasswordMaxChars));
    // A code that is none of the five becomes a blank text, so the user has to choose table rights
    // before password_form_check lets the form through.
    row.table_rights = format_table_rights(r[kAuxTableRights]);
    row.family_rights = format_family_rights(r[kAuxFamilyRights]);
    for (int i = 0; i < field_count; ++i) row.fields.push_back(format_field_right(r[kAuxFieldRights + i]));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Returns with the form table closed, so that the fill-in hook can open it by path. Each failure
// after the name is claimed deletes the file, though *path keeps the name.
platform::Status password_form_table_create(int16_t t, const std::vector<PasswordRow>& rows, std::string* path) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!e) return fail(Code::Invalid, "table is not open");
  const int n = static_cast<int>(e->fields.size());
  if (n > kFormMaxFields) return fail(Code::TooLong, "more fields than the password form holds");
  if (storage_state().dirs.private_dir.empty()) return fail(Code::Invalid, "no private directory for the password form");
  NewTable spec;
  // Type 1 is alphanumeric. These three columns and their order are what column_widths repeats;
  // change both together.
  spec.fields = {{1, kFormPasswordWidth, "Password"}, {1, kFormTableRightsWidth, "Table Rights"},
                 {1, kFormFamilyRightsWidth, "Family Rights"}};
  for (const FieldDescriptor& f : e->fields) spec.fields.push_back({1, kFormFieldWidth, f.name});
  *path = claim_unused_name(path_in_private_dir(""), "PWF", ".DB", true);
  if (path->empty()) return fail(Code::Busy, "no free name for the password form");
  if (platform::Status s = table_create(*path, spec); !s.ok()) {
    delete_form_table(*path);
    return s;
  }
  int16_t form = -1;
  if (open_table_default(*path, &form) != kOpenOk) {
    delete_form_table(*path);
    return fail(Code::IoError, "the password form cannot be opened");
  }
  const std::vector<int> widths = column_widths(n);
  std::vector<uint8_t> rec;
  bool ok = true;
  for (const PasswordRow& r : rows) {
    // Zeroed afresh for each row: short texts end up padded with nuls, where trimmed stops, and
    // nothing of the previous row's password is carried over.
    rec.assign(table_record_size(form), 0);
    std::vector<const std::string*> texts = {&r.password, &r.table_rights, &r.family_rights};
    for (const std::string& f : r.fields) texts.push_back(&f);
    size_t at = 0;
    for (size_t c = 0; c < widths.size(); ++c) {
      // A text longer than its column is cut, and one that fills it gets no nul. "InsDel" in the
      // table rights column takes bytes 15 to 20 and leaves 21 and 22 zero.
      if (c < texts.size()) std::memcpy(&rec[at], texts[c]->data(), std::min<size_t>(texts[c]->size(), size_t(widths[c])));
      at += static_cast<size_t>(widths[c]);
    }
    // The first failed append stops further ones, as ok is tested before the call.
    ok = ok && append_record(form, rec.data()) == 0;
  }
  // The flush stands before && ok so that it runs even after a failed append.
  ok = flush_open_table(form) == 0 && ok;
  (void)release_table(form);
  if (!ok) {
    delete_form_table(*path);
    return fail(Code::IoError, "the password form cannot be written");
  }
  return {};
}

// field_count must be the count the form was created with; it decides where each column is cut.
platform::Status password_form_table_read(const std::string& path, int field_count, std::vector<PasswordRow>* rows) {
  rows->clear();
  int16_t form = -1;
  if (open_table_default(path, &form) != kOpenOk) return fail(Code::IoError, "the password form cannot be opened");
  const std::vector<int> widths = column_widths(field_count);
  size_t need = 0;
  for (int w : widths) need += static_cast<size_t>(w);
  // The sizes must agree before any column is cut at computed offsets. Three table fields need 27
  // + 3 * 8 = 51 bytes.
  if (table_record_size(form) != need) {
    (void)release_table(form);
    return fail(Code::Corrupt, "the password form has the wrong columns");
  }
  for (int m = first_record(form); m == 0; m = next_record(form)) {
    const uint8_t* p = refresh_record_pointer(form);
    if (!p) break;
    std::vector<std::string> cols;
    size_t at = 0;
    for (int w : widths) {
      cols.push_back(trimmed(std::string_view(reinterpret_cast<const char*>(p + at), static_cast<size_t>(w))));
      at += static_cast<size_t>(w);
    }
    // column_widths yields at least three columns, so begin() + 3 is valid even for a table
    // without fields.
    PasswordRow r{cols[0], cols[1], cols[2], std::vector<std::string>(cols.begin() + 3, cols.end())};
    rows->push_back(std::move(r));
  }
  (void)release_table(form);
  return {};
}

// A cancel returns an ok status with *saved false, so callers must test both.
platform::Status reprotect_table(int16_t t, const uint8_t new_key[4], bool* saved) {
  *saved = false;
  const OpenTableEntry* e = open_table_entry(t);
  if (!e) return fail(Code::Invalid, "table is not open");
  // Name and field count are copied now because the entry is not to be used once force_close_table
  // has run.
  const std::string name = e->name;
  const int n = static_cast<int>(e->fields.size());
  uint8_t old_key[4] = {0, 0, 0, 0};
  (void)table_cipher_word(t, old_key);
  std::vector<std::vector<uint8_t>> records;
  // Records are read under the old key even when new_key differs. Without a key or auxiliary
  // passwords the list stays empty and the form opens blank.
  if (e->header[kHdrAuxPasswords] != 0 && (old_key[0] | old_key[1] | old_key[2] | old_key[3]) != 0)
    if (platform::Status s = aux_records_read(e->header.data(), e->header.size(), old_key, &records); !s.ok()) return s;
  std::string form;
  if (platform::Status s = password_form_table_create(t, password_rows_from_records(records, n), &form); !s.ok()) return s;
  const PasswordHooks& h = storage_state().passwords;
  platform::Status result{};
  // Repeats only when the check refuses the rows; the same form table is handed out again, so the
  // user's entries are still there.
  for (;;) {
    // Without the desktop's form no one can edit: the mode is cancelled,
    // and a hook that should have been filled is reported as well.
    if (!h.fill_in && !sys::hook_unfilled("passwords.fill_in")) {
      result = fail(Code::Invalid, "the password form is not wired");
      break;
    }
    // Reached with a null hook when hook_unfilled answers true; that counts as a cancel and shows
    // 453.
    const int r = h.fill_in ? h.fill_in(form.c_str()) : kFormCancel;
    if (r != kFormSave && r != kFormSaveKey) {
      if (r == kFormCancel) storage_message(453);
      break;
    }
    std::vector<PasswordRow> rows;
    if (platform::Status s = password_form_table_read(form, n, &rows); !s.ok()) {
      result = s;
      break;
    }
    int bad_row = 0;
    if (password_form_check(rows, &bad_row) != 0) continue;  // back into the form
    // From here records holds the edited passwords in place of those read from the table.
    if (platform::Status s = password_rows_to_records(rows, n, &records); !s.ok()) {
      result = s;
      break;
    }
    storage_message(454);
    (void)force_close_table(t);
    result = rewrite_table_cipher(name, new_key, records);
    *saved = result.ok();
    break;
  }
  // Every way out of the loop is a break, not a return, so that the passwords in the clear are
  // deleted here.
  delete_form_table(form);
  return result;
}

// For example, with old fields Id and Pay, new fields PAY and Name, one new key field, and a
// record hiding Pay: PAY matches without regard to case and takes 0, raised to 1 as a key field;
// Name matches nothing and gets 3.
std::vector<std::vector<uint8_t>> restructure_map_field_names(const std::vector<std::vector<uint8_t>>& old_records,
                                                              const std::vector<std::string>& old_names,
                                                              const std::vector<std::string>& new_names,
                                                              int new_key_fields) {
  std::vector<std::vector<uint8_t>> out;
  const int old_n = static_cast<int>(old_names.size());
  for (const std::vector<uint8_t>& r : old_records) {
    // Too short to hold a right for each old field: the record is left out, so the result can be
    // shorter than the input.
    if (r.size() < static_cast<size_t>(aux_record_size(old_n))) continue;
    std::vector<uint8_t> m(r.begin(), r.begin() + kAuxHeadBytes);
    for (size_t i = 0; i < new_names.size(); ++i) {
      uint8_t right = kFieldAll;
      for (int j = 0; j < old_n; ++j)
        if (::strcasecmp(old_names[static_cast<size_t>(j)].c_str(), new_names[i].c_str()) == 0) {
          right = r[static_cast<size_t>(kAuxFieldRights + j)];
          break;
        }
      // A key field the user could not see would make the key unreadable.
      if (right == kFieldNone && static_cast<int>(i) < new_key_fields) right = kFieldReadOnly;
      m.push_back(right);
    }
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace storage
