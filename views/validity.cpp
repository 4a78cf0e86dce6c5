// views/validity.cpp: the checks of an open table's fields in memory: the
// array kept by open-table index, the answers the value prompts accept, the
// recording of an answer and the setting shown again. The dialogs:
// views/validity_define.cpp; the lookup-table services:
// views/validity_lookup.cpp; the file: views/val_file.cpp.
#include "views/validity.h"

#include <cstring>

#include "storage/table_header.h"
#include "storage/table_open.h"
#include "ui/ui_state.h"
#include "views/picture.h"
#include "views/validity_internal.h"
#include "views/views_state.h"
#include "vm/convert.h"
#include "vm/storage_value_text.h"

namespace views {

// Keeps the checks of each open table in memory, indexed by the table's number, and converts
// between their stored form and the text that prompts exchange. value_check_answer tests a typed
// value without storing it, record_field_check stores an answer for the table's current field, and
// field_check_value_text gives a setting back as text. Stored values have the field's width in
// bytes, an empty vector means no check, and all zeros in a date mean today. Field numbers passed
// in are 1-based while the arrays are 0-based. Lookup tables held by a check are released before
// the check is dropped.
ValidityState& validity_state() { return views_state().validity; }
ValidityHooks& validity_hooks() { return views_state().validity.hooks; }

sys::HookList validity_hook_list() {
  const ValidityHooks& h = validity_hooks();
  return {DUV_HOOK("validity", h, pick_field),         DUV_HOOK("validity", h, ask_menu),
          DUV_HOOK("validity", h, ask_text),           DUV_HOOK("validity", h, ask_table),
          DUV_HOOK("validity", h, redraw_current_view),
          DUV_HOOK("validity", h, coedit_record),      DUV_HOOK("validity", h, log_undo),
          DUV_HOOK("validity", h, cascade_master_key), DUV_HOOK("validity", h, run_lookup_session),
          DUV_HOOK("validity", h, field_modifiable),   DUV_HOOK("validity", h, check_field_validity)};
}

bool validity_in_edit_session() { return views_state().edit_session; }

void validity_show_text(std::string_view text) { (void)ui::ui_state().hooks.show_message(text); }
void validity_show_msg(int n) { (void)ui::ui_state().hooks.show_msg(n); }
void validity_show_msg1(int n, std::string_view a) { (void)ui::ui_state().hooks.show_msg1(n, a); }
void validity_internal_error(int n) { ui::ui_state().hooks.internal_error(n); }

// Returns null when the table is not open or field lies outside 1 to the field count, so field 0
// is refused before the subtraction.
const storage::FieldDescriptor* validity_field(int16_t t, int field) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || field < 1 || size_t(field) > e->fields.size()) return nullptr;
  return &e->fields[size_t(field) - 1];
}

// Only Long has a different code in the vm conversions; other type codes pass through unchanged.
int vm_type_of(uint8_t table_type) {
  return table_type == uint8_t(storage::FieldTypeCode::Long) ? vm::kFieldLong : table_type;
}

// Returns null when the table has no checks. The pointer leads into the state's tables, which
// alloc_field_checks may enlarge, so fetch it again after checks are allocated for another table.
std::vector<FieldCheck>* field_checks(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  ValidityState& s = validity_state();
  if (!e || t < 0 || size_t(t) >= s.tables.size()) return nullptr;
  TableChecks& c = s.tables[size_t(t)];
  // The name is compared because an index can be used again for another table; checks left under
  // the old name must not be applied to the new one.
  if (!c.allocated || c.table_name != e->name) return nullptr;
  return &c.fields;
}

// Returns the present array if there is one, so recording a second check keeps the first.
std::vector<FieldCheck>* alloc_field_checks(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return nullptr;
  if (std::vector<FieldCheck>* have = field_checks(t)) return have;
  ValidityState& s = validity_state();
  // Grows the list just far enough: index 4 with two entries present makes five.
  if (s.tables.size() <= size_t(t)) s.tables.resize(size_t(t) + 1);
  TableChecks& c = s.tables[size_t(t)];
  // Drops whatever an earlier table left at this index, its file_not_taken flag included.
  c = TableChecks{};
  c.allocated = true;
  c.table_name = e->name;
  // One empty check per field, so a number that validity_field accepts also indexes this array.
  c.fields.assign(e->fields.size(), FieldCheck{});
  return &c.fields;
}

// lookup_kind is not tested: a kind without a table name has no effect and does not count as a
// check.
bool field_check_is_empty(const FieldCheck& c) {
  return c.lookup_name.empty() && c.low.empty() && c.high.empty() && c.default_value.empty() && c.picture.empty() &&
         c.required == 0 && c.auto_flags == 0;
}

// Releases the table only if the name still leads to the remembered index; if that index now
// belongs to another table, releasing it would close the wrong one. The index is forgotten either
// way.
void validity_close_lookup(FieldCheck* c) {
  if (c->lookup_table >= 0 && storage::find_open_table(lookup_table_file(c->lookup_name)) == c->lookup_table)
    (void)storage::release_table(c->lookup_table);
  c->lookup_table = -1;
}

// Returns 1 if the field had a check and 0 if it had none or does not exist.
int free_field_check(int16_t t, int field) {
  std::vector<FieldCheck>* checks = field_checks(t);
  if (!checks || field < 1 || size_t(field) > checks->size()) return 0;
  FieldCheck& c = (*checks)[size_t(field) - 1];
  // Must be read before the reset below, which empties the check.
  const int had = field_check_is_empty(c) ? 0 : 1;
  validity_close_lookup(&c);
  c = FieldCheck{};
  return had;
}

void free_field_checks(int16_t t) {
  std::vector<FieldCheck>* checks = field_checks(t);
  if (!checks) return;
  // The lookups are closed first, since the reset discards the indexes needed to release them.
  for (FieldCheck& c : *checks) validity_close_lookup(&c);
  validity_state().tables[size_t(t)] = TableChecks{};
}

namespace {

// Setting bit 0x20 turns a capital into its small letter, 'T' (0x54) into 't' (0x74), so case does
// not matter. Spaces around the word are not skipped.
bool is_today(std::string_view text) {
  if (text.size() != 5) return false;
  for (size_t i = 0; i < 5; ++i)
    if ((text[i] | 0x20) != "today"[i]) return false;
  return true;
}

bool is_number_type(uint8_t type) {
  using storage::FieldTypeCode;
  return type == uint8_t(FieldTypeCode::Short) || type == uint8_t(FieldTypeCode::Long) ||
         type == uint8_t(FieldTypeCode::Currency) || type == uint8_t(FieldTypeCode::Number);
}

}  // namespace

// Makes the field-width bytes in which a check value is kept. out is resized and zeroed first,
// even when the conversion then fails, so callers pass a temporary and move it into the check on
// success.
bool validity_stored_from_text(const storage::FieldDescriptor& f, std::string_view text, std::vector<uint8_t>* out) {
  out->assign(f.width, 0);
  if (f.type == uint8_t(storage::FieldTypeCode::Alpha)) {
    // Cuts or zero-fills to the width: with width 4, "ABCDEF" is kept as "ABCD" and "AB" as "AB"
    // and two zero bytes.
    std::memcpy(out->data(), text.data(), std::min(text.size(), size_t(f.width)));
    return true;
  }
  if (f.type == uint8_t(storage::FieldTypeCode::Date) && is_today(text)) return true;  // zero: today
  // The conversion overwrites the text with the value in the same buffer, which therefore has room
  // for the text with its NUL and for at least kFieldBufferMin bytes.
  std::vector<char> buf(std::max<size_t>(text.size() + 1, vm::kFieldBufferMin), 0);
  std::memcpy(buf.data(), text.data(), text.size());
  if (vm::value_from_text(buf.data(), buf.size(), vm_type_of(f.type), true) < 0) return false;
  std::memcpy(out->data(), buf.data(), std::min(size_t(f.width), buf.size()));
  return true;
}

// Returns 0 to accept the answer, otherwise a code after the matching message has been shown; a
// missing field is the one refusal without a message. Types other than dates and numbers accept
// any text that is not blank.
int value_check_answer(int16_t t, int field, std::string_view text) {
  const storage::FieldDescriptor* f = validity_field(t, field);
  if (!f) return kMsgNoCurrentField;
  if (text.find_first_not_of(' ') == std::string_view::npos) {
    validity_show_msg(kMsgCheckValueRequired);
    return kMsgCheckValueRequired;
  }
  const std::string s(text);
  if (f->type == uint8_t(storage::FieldTypeCode::Date)) {
    if (is_today(s)) return 0;
    std::vector<uint8_t> v;
    if (validity_stored_from_text(*f, s, &v)) return 0;
    validity_show_text(kTextWrongType);
    return kAnswerWrongType;
  }
  if (!is_number_type(f->type)) return 0;
  // Tested before the range, so that text which is no number is reported as the wrong type and not
  // as out of range.
  if (!vm::is_number_text(s.c_str())) {
    validity_show_text(kTextWrongType);
    return kAnswerWrongType;
  }
  if (f->type == uint8_t(storage::FieldTypeCode::Short)) {
    std::vector<char> buf(std::max<size_t>(s.size() + 1, vm::kFieldBufferMin), 0);
    std::memcpy(buf.data(), s.data(), s.size());
    // The length is tested first: a text of seven characters is out of range whatever its value,
    // and is not parsed.
    if (s.size() > 6 || vm::parse_field_text(buf.data(), buf.size(), vm::kFieldShort, 1) < 0) {
      validity_show_text(kTextOutOfRange);
      return kAnswerOutOfRange;
    }
    return 0;
  }
  std::vector<uint8_t> v;
  if (!validity_stored_from_text(*f, s, &v)) {
    validity_show_text(kTextWrongType);
    return kAnswerWrongType;
  }
  return 0;
}

// Stores into the current field of t, allocating the array on first use. What text holds depends
// on kind: a value, a picture, a lookup kind byte followed by the table name, or a flag byte.
int record_field_check(int16_t t, std::string_view text, int kind) {
  storage::OpenTableEntry* e = storage::open_table_entry(t);
  const storage::FieldDescriptor* f = e ? validity_field(t, e->current_field) : nullptr;
  std::vector<FieldCheck>* checks = f ? alloc_field_checks(t) : nullptr;
  if (!checks) {
    validity_show_msg(kMsgNoCurrentField);
    return kMsgNoCurrentField;
  }
  FieldCheck& c = (*checks)[size_t(e->current_field) - 1];
  // The byte's value counts, not a digit: byte 0 or an empty text gives 0, while the character '0'
  // is 48 and therefore switches an auto flag on.
  const uint8_t flag = text.empty() ? 0 : uint8_t(text[0]);
  switch (kind) {
    case kCheckDefault:
    case kCheckLow:
    case kCheckHigh: {
      // Converted into a temporary, so a refused value leaves the earlier check in place.
      std::vector<uint8_t> v;
      if (!validity_stored_from_text(*f, text, &v)) {
        validity_show_text(kTextWrongType);
        return kAnswerWrongType;
      }
      (kind == kCheckDefault ? c.default_value : kind == kCheckLow ? c.low : c.high) = std::move(v);
      if (kind == kCheckLow) validity_show_text("Low value recorded");
      if (kind == kCheckHigh) validity_show_text("High value recorded");
      return 0;
    }
    case kCheckLookup: {
      const std::string_view name = text.empty() ? text : text.substr(1);
      // A bad name is refused before the old lookup is closed, which therefore stays in force.
      if (name.empty() || name.size() > kLookupNameLimit) {
        validity_show_msg1(kMsgCannotOpenLookup, name);
        return kMsgCannotOpenLookup;
      }
      // Must run before the name changes, because closing finds the open table by the old name.
      validity_close_lookup(&c);
      c.lookup_name = std::string(name);
      c.lookup_kind = flag & 3;
      validity_open_lookup(&c);
      validity_show_text("Table lookup recorded");
      return 0;
    }
    case kCheckPicture: {
      std::vector<uint8_t> work(kPictureWorkArea);
      size_t length = 0;
      // The compiler's error code goes back to the caller without a message from here, and the old
      // picture is kept.
      if (const int r = picture_compile(text, work.data(), work.size(), &length); r != 0) return r;
      c.picture.assign(work.begin(), work.begin() + long(length));
      validity_show_text("Picture specification recorded");
      return 0;
    }
    case kCheckRequired:
      c.required = 1;
      validity_show_text("Required status recorded");
      return 0;
    case kCheckNotRequired: c.required = 0; return 0;
    case kCheckAutoFill:
    case kCheckAutoPicture:
    case kCheckAutoLookup: {
      const uint8_t bit = kind == kCheckAutoFill ? kAutoFill : kind == kCheckAutoPicture ? kAutoPicture : kAutoLookup;
      // Changes one bit and keeps the others: clearing auto lookup (4) in 5 leaves 1, auto
      // picture.
      c.auto_flags = flag ? uint8_t(c.auto_flags | bit) : uint8_t(c.auto_flags & ~bit);
      validity_show_text(kind == kCheckAutoFill      ? "Auto fill recorded"
                         : kind == kCheckAutoPicture ? "Auto picture recorded"
                                                     : "Auto lookup recorded");
      return 0;
    }
    default: validity_internal_error(kInternalBadCheckKind); return -1;
  }
}

// Returns 1 when there is a setting and 0 when there is none. The lookup, required and auto kinds
// give the byte form that record_field_check takes; for required and auto, out holds a zero byte
// even when the result is 0.
int field_check_value_text(int16_t t, int field, std::string* out, int kind) {
  out->clear();
  const storage::FieldDescriptor* f = validity_field(t, field);
  std::vector<FieldCheck>* checks = field_checks(t);
  if (!f || !checks) return 0;
  const FieldCheck& c = (*checks)[size_t(field) - 1];
  switch (kind) {
    case kCheckDefault:
    case kCheckLow:
    case kCheckHigh: {
      const std::vector<uint8_t>& v = kind == kCheckDefault ? c.default_value : kind == kCheckLow ? c.low : c.high;
      if (v.empty()) return 0;
      // Comes after the test for an empty value, because a vector of zeros is a check for today
      // and an empty one is no check.
      if (f->type == uint8_t(storage::FieldTypeCode::Date) && v == std::vector<uint8_t>(v.size(), 0)) {
        *out = "TODAY";
        return 1;
      }
      if (f->type == uint8_t(storage::FieldTypeCode::Alpha)) {
        // Stops at the first NUL or at the width, since a value that fills the field has no NUL.
        out->assign(reinterpret_cast<const char*>(v.data()), strnlen(reinterpret_cast<const char*>(v.data()), v.size()));
        return 1;
      }
      char buf[256] = {};
      if (vm::storage_value_text(v.data(), f->type, f->width, buf, sizeof buf) < 0) return 0;
      *out = buf;
      return 1;
    }
    case kCheckLookup:
      if (!field_has_lookup(c)) return 0;
      *out = std::string(1, char(c.lookup_kind)) + c.lookup_name;
      return 1;
    case kCheckPicture:
      if (c.picture.empty()) return 0;
      *out = picture_print(c.picture.data());
      return 1;
    case kCheckRequired:
      *out = std::string(1, char(c.required));
      return c.required ? 1 : 0;
    case kCheckAutoFill:
    case kCheckAutoPicture:
    case kCheckAutoLookup: {
      const uint8_t bit = kind == kCheckAutoFill ? kAutoFill : kind == kCheckAutoPicture ? kAutoPicture : kAutoLookup;
      *out = std::string(1, char((c.auto_flags & bit) ? 1 : 0));
      return (c.auto_flags & bit) ? 1 : 0;
    }
    default: validity_internal_error(kInternalBadTextKind); return 0;
  }
}

}  // namespace views
