// vm/field_refs.cpp: field references and the desktop checks of the value
// layer, through the desktop's function record (vm/desktop_seam.h).
//
//   form  image                                  field
//   10    the current image                      its current field
//   11    the current image                      0 (the record number)
//   12    the current image                      named (a text popped)
//   13    the image of a named table (popped)    its current field
//   14    as 13                                  named
//   15    as 13                                  0
//   16    the n-th image of a named table        its current field
//   17    as 16                                  named
//   18    as 16                                  0
//   19    the query image of a named table       its current field
//   20    as 19                                  named
//   21    as 19                                  0
// Named forms pop the field name first, then n (16-18), then the table name.
#include "vm/desktop_seam.h"

#include <cstring>

#include "system/system_state.h"
#include "vm/record_field_value.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

// Finds the field a script refers to, then pushes its value on the stack or posts a request to
// store into it, and checks the desktop's state for other callers. The desktop is reached through
// a record of function pointers in vm_state(); the record or an entry may be null, and the tests
// here then give a fallback answer. resolve_field_reference pops the operands and fills a
// FieldTarget, which push_field_value and store_field_request work from. Storing only leaves a
// ScriptRequest in vm_state().
const VmDesktopOps* ops() { return vm_state().desktop; }

int image_count() { return ops() && ops()->image_count ? ops()->image_count() : 0; }

bool form_is_named(int form) { return form == 12 || form == 14 || form == 17 || form == 20; }
bool form_is_field_zero(int form) { return form == 11 || form == 15 || form == 18 || form == 21; }

// Answers 1 whatever the message, so a caller can raise it and leave in one return statement. An
// empty text is dropped and the number goes out alone.
int fail(int message, std::string_view text = {}) {
  if (text.empty()) vm_message(message);
  else vm_message(message, {text});
  return 1;
}

int pop_text_or_internal(std::string* out) {
  ValueCell c;
  TextBuf buf;
  if (pop_text(&c, &buf) != 0) return 1;
  if (c.type != kTypeText) {
    vm_internal_error(5);
    return 1;
  }
  *out = buf.s;
  return 0;
}

}  // namespace

void vm_set_desktop_ops(const VmDesktopOps* o) { vm_state().desktop = o; }

// The call gets the name by pointer, so message 13 shows the name as the call left it.
int check_table_exists(std::string* name) {
  if (ops() && ops()->table_exists && ops()->table_exists(name)) return 0;
  return fail(13, *name);
}

int check_images_present() { return image_count() > 0 ? 0 : fail(14); }
int require_image_on_desktop() { return image_count() > 0 ? 0 : fail(18); }

int check_current_image(int* n) {
  bool query = false;
  int image = ops() && ops()->current_image ? ops()->current_image(&query) : -1;
  // A query image counts as no current image here; *n is written only on success.
  if (image < 0 || query) return fail(14);
  *n = image;
  return 0;
}

int check_not_field_view() {
  // Without this entry no field view is assumed and the check passes.
  return ops() && ops()->field_view_active && ops()->field_view_active() ? fail(535) : 0;
}

int current_window_or_error(int* w) {
  int window = ops() && ops()->focus_window ? ops()->focus_window() : -1;
  if (window < 0) return fail(165);
  *w = window;
  return 0;
}

int push_current_field_name() {
  std::string name;
  if (!ops() || !ops()->current_field_name || !ops()->current_field_name(&name)) return fail(15);
  return push_string(name) < 0 ? 1 : 0;
}

int desktop_request(uint8_t kind, int16_t code) {
  ScriptRequest& r = vm_state().request;
  // Clears the whole request first, so no image, record or field of an earlier one stays beside
  // the new kind and code.
  r = ScriptRequest{};
  r.kind = kind;
  r.code = code;
  return 1;
}

int request_internal_command_32() {
  int open = ops() && ops()->desktop_items_open ? ops()->desktop_items_open() : 0;
  // One open item or none needs no request and answers 0; from two on the request is posted and
  // the answer is 1.
  if (open <= 1) return 0;
  vm_state().request = ScriptRequest{5, 32, -1, 0, 0};
  return 1;
}

int resolve_field_reference(int form, FieldTarget* out) {
  if (form < 10 || form > 21) {
    vm_internal_error(5);
    return 1;
  }
  std::string field, table;
  int16_t n = 1;
  if (form_is_named(form) && pop_text_or_internal(&field) != 0) return 1;
  if (form >= 16 && form <= 18) {
    if (pop_short_arg(&n, false) != 0) return 1;
    if (n < 1) return fail(525);
  }
  if (form >= 13) {
    if (pop_text_or_internal(&table) != 0) return 1;
    // Tested before the extension is added, since the added period would make each name fail:
    // "orders" becomes "orders.db", "orders.db" gives message 186.
    if (table.find('.') != std::string::npos) return fail(186, table);
    table += ".db";
  }
  if (!ops() || !ops()->resolve_image) return fail(form >= 13 ? 159 : 18, table);
  // resolve_image answers 0 or the number of the message to raise.
  if (int m = ops()->resolve_image(form, table, n, out); m != 0) return fail(m, table);
  // Forms 10, 13, 16 and 19 take neither branch and keep out->field as resolve_image left it.
  if (form_is_field_zero(form)) {
    out->field = 0;
  } else if (form_is_named(form)) {
    int number = ops()->field_number ? ops()->field_number(*out, field) : -1;
    if (number < 0) return fail(192, field);
    out->field = static_cast<int16_t>(number);
  }
  return 0;
}

int push_field_value(int form) {
  if (require_image_on_desktop() != 0) return 1;
  FieldTarget at;
  if (resolve_field_reference(form, &at) != 0) return 1;
  // From here on ops() needs no null test, because resolve_field_reference fails without a desktop
  // record. Its single entries still do.
  if (at.record == 0 && !(ops()->image_shows_record && ops()->image_shows_record(at))) return fail(531);
  TextBuf raw;
  uint16_t type = 0;
  if (!ops()->read_field || !ops()->read_field(at, &type, raw.s)) return fail(531);
  // A memo is pushed as text, so it takes the text length below.
  if (type == kTypeMemo) type = kTypeText;
  if (native_value_is_blank(type, raw.s)) return push_blank_of_type(type) < 0 ? 1 : 0;
  if (type != kTypeText && type != kTypeDate && type != kTypeShort && !type_is_numeric(type))
    return push_typed_value(type, raw.s) < 0 ? 1 : 0;
  // Text is sent with its closing NUL, so "ABC" counts 4 bytes; dates, shorts and numeric types
  // are sent as 8.
  const uint32_t n = type == kTypeText ? uint32_t(std::strlen(raw.s)) + 1 : 8;
  return push_record_field_value(at.table, at.field, uint8_t(type), reinterpret_cast<const uint8_t*>(raw.s), n, 2) < 0
             ? 1
             : 0;
}

// Answers the other way round from its neighbours: 1 when the request is posted, 0 after an error.
// Hence the "fail(n), 0" returns, which raise the message and drop fail's 1.
int store_field_request(int form) {
  FieldTarget at;
  if (resolve_field_reference(form, &at) != 0) return 0;
  if (!at.query_image) {
    uint8_t mode = sys::system_state().startup.interface_mode;
    bool editor = mode >= 143 && mode <= 145;
    // With an editor on top, the mode beneath it decides whether a store is allowed; a missing
    // entry gives 0, which the next test refuses.
    if (editor) mode = ops()->mode_under_editor ? ops()->mode_under_editor() : 0;
    if (mode < 129 || mode > 131) return fail(189), 0;
    if (!editor && at.field == 0) return fail(589), 0;
    if (editor) {
      FieldTarget memo;
      // Under the editor only the very field being edited may be the target: image, table, record
      // and field must all agree.
      if (!ops()->editor_memo_target || !ops()->editor_memo_target(&memo) || memo.image != at.image ||
          memo.table != at.table || memo.record != at.record || memo.field != at.field)
        return fail(535), 0;
    }
  }
  vm_state().request = ScriptRequest{4, 0, at.image, at.record, at.field};
  return 1;
}

}  // namespace vm
