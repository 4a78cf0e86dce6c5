// modes/field_entry_checks.cpp: a field's validity checks applied to a value
// (lookup, default, required, range), the WAIT actions that hand them to a
// script, and the small field and picture predicates (modes/field_entry.h).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modes/field_entry.h"
#include "modes/edit_mode.h"
#include "modes/field_entry_internal.h"
#include "storage/key_compare.h"
#include "storage/record.h"
#include "storage/stored_value.h"
#include "storage/table_open.h"
#include "system/messages.h"
#include "system/system_state.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "views/field_editor.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/std_pictures.h"
#include "views/table_view.h"
#include "views/typed_value.h"
#include "views/views_state.h"
#include "views/wait_levels.h"
#include "vm/convert.h"

namespace modes {

namespace {

using storage::FieldTypeCode;

// Decides whether a field's value may stand. A filled value goes through the lookup, then the low
// and high bounds; a blank one through the default, then the required flag. check_field_validity
// finds the table's current field and passes it to check_field_validity_of, which shows the
// refusal and, under a procedure WAIT, pushes the actions that tell the script.
// push_field_check_actions announces the same checks without testing a value. The small readers in
// between depend on two pieces of shared state, the table's current_field and the desktop's
// current image.
views::ViewsState& vs() { return views::views_state(); }

bool under_procedure_wait() {
  return views::current_wait_level() != nullptr && views::wait_state().level_scope != views::kScopeNone;
}
bool valcheck_trapped() { return under_procedure_wait() && views::action_in_trap_set(kActValCheck) != 0; }

// Without a usable current image nothing is waived, so the required check stays in force.
bool current_image_waives_checks() {
  const int i = vs().current_image_index;
  return field_entry_valid_image(i) && vs().images[size_t(i)].checks_waived != 0;
}

// A check's value (default, low or high) for the field: a blank date stands
// for today.
std::vector<uint8_t> check_value(const storage::FieldDescriptor& f, const std::vector<uint8_t>& v) {
  std::vector<uint8_t> out = v;
  // Padded or cut to the field's width, since callers compare and copy exactly that many bytes.
  out.resize(f.width, 0);
  // Today is worked out at each check, so a bound stored as a blank date moves on with the
  // calendar.
  if (f.type == uint8_t(FieldTypeCode::Date) && storage::stored_is_blank(out.data(), out.size()))
    storage::store_long(vm::today_day_number(), out.data());
  return out;
}

// Uses the storage order of this one field rather than a raw byte comparison; below zero means a
// sorts before b.
int compare_value(const storage::FieldDescriptor& f, const uint8_t* a, const uint8_t* b) {
  const storage::FieldOrder order = storage::field_order_of(&f, 1);
  return storage::field_order_compare(order, a, b, f.width);
}

// The order matters: the event is pushed last and so lies above the step back into the field on
// the action stack.
void push_back_into_field_and_valcheck() {
  (void)views::image_push_action(kActBackIntoField);
  (void)views::image_push_action(kActValCheck);
}

// Step 2: the default shown where the field is edited, as a change.
void show_default(const storage::FieldDescriptor& f, const uint8_t* value) {
  views::FieldEditorState& e = views::field_editor();
  // With no editor open the default reaches the caller through its value buffer alone.
  if (!e.editor_holds_field) return;
  views::field_editor_set_text(field_entry_value_text(f, value, field_entry_date_style()));
  e.changed = true;
  views::draw_edit_area();
}

// A null low or high means that bound is not set. With both set the message names the pair and
// below is ignored; with one set, below must agree with the bound that is there.
int refuse_range(const storage::FieldDescriptor& f, const std::vector<uint8_t>* low, const std::vector<uint8_t>* high,
                 bool below) {
  if (valcheck_trapped()) push_back_into_field_and_valcheck();
  const int style = field_entry_date_style();
  if (low && high) {
    (void)ui::ui_state().hooks.show_msg2(kMsgOutsideRange, field_entry_value_text(f, low->data(), style),
                                         field_entry_value_text(f, high->data(), style));
  } else if (below) {
    (void)views::view_msg1(kMsgBelowLow, field_entry_value_text(f, low->data(), style));
  } else {
    (void)views::view_msg1(kMsgAboveHigh, field_entry_value_text(f, high->data(), style));
  }
  return kFieldRefused;
}

bool value_blank(const storage::FieldDescriptor& f, const uint8_t* value) {
  return vm::is_all_zero(value, f.width) != 0;
}

// The picture whole-text test of a standard slot: the text as it stands
// (nothing filled in) must match.
int matches_slot(std::string_view text, int slot) {
  if (text.empty()) return 1;
  const uint8_t* picture = views::std_picture_slot(slot);
  if (!picture) return 0;
  std::string t(text);
  // Matching may complete the copy, so a copy that comes back different from the text counts as a
  // failure.
  return views::picture_complete_text(&t, picture, 1) && t == text ? 1 : 0;
}

}  // namespace

bool field_entry_valid_image(int image) {
  return image >= 0 && size_t(image) < vs().images.size() && vs().images[size_t(image)].table_slot >= 0;
}

// current_field counts from 1: 3 gives fields[2], and 0 gives null. The pointer leads into the
// open table's own list, so it must not be kept beyond the table's entry.
const storage::FieldDescriptor* field_entry_current_field(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || e->current_field < 1 || e->current_field > e->fields.size()) return nullptr;
  return &e->fields[size_t(e->current_field) - 1];
}

// The list of checks may be shorter than the table's field list; a field past its end simply has
// none.
const views::FieldCheck* field_entry_check(int16_t t, int field) {
  const std::vector<views::FieldCheck>* checks = views::field_checks(t);
  if (!checks || field < 1 || size_t(field) > checks->size()) return nullptr;
  return &(*checks)[size_t(field) - 1];
}

int field_entry_vm_type(uint8_t type) {
  return type == uint8_t(FieldTypeCode::Long) ? vm::kFieldLong : type;
}

int field_entry_date_style() {
  // Indexed by the display format's code: 2 gives style 9. A code outside 0 to 3 yields 0, which
  // with_date_style takes as leaving the setting alone.
  static constexpr int kStyles[4] = {1, 5, 9, 12};
  const int code = views::current_field_format();
  return code >= 0 && code <= 3 ? kStyles[code] : 0;
}

std::string field_entry_value_text(const storage::FieldDescriptor& f, const uint8_t* value, int date_style) {
  // An alpha value that fills its width has no terminating zero, so the length is capped at the
  // width.
  if (f.type == uint8_t(FieldTypeCode::Alpha))
    return std::string(reinterpret_cast<const char*>(value), strnlen(reinterpret_cast<const char*>(value), f.width));
  // The conversion works in place: the buffer first holds the stored bytes and then the text,
  // which can be longer than the field.
  std::vector<char> buf(std::max<size_t>(f.width, vm::kFieldBufferMin) + 64, 0);
  std::memcpy(buf.data(), value, f.width);
  const int r = with_date_style(date_style, [&] { return vm::value_to_text(buf.data(), buf.size(), field_entry_vm_type(f.type), 1); });
  if (r != 0 || vm::value_is_blank_by_type(buf.data(), field_entry_vm_type(f.type))) return "";
  return std::string(buf.data());
}

// An unfilled hook is reported and the change goes on without an entry; the same happens silently
// when the table has no current record.
void log_record_change(int16_t t, char letter) {
  views::ValidityHooks& h = views::validity_hooks();
  if (!h.log_undo) {
    (void)sys::hook_unfilled("validity.log_undo");
    return;
  }
  if (const uint8_t* rec = storage::refresh_record_pointer(t)) h.log_undo(t, letter, rec);
}

void cascade_key_change(int image, const uint8_t* before, const uint8_t* after) {
  views::ValidityHooks& h = views::validity_hooks();
  if (!h.cascade_master_key) {
    (void)sys::hook_unfilled("validity.cascade_master_key");
    return;
  }
  h.cascade_master_key(image, before, after);
}

int check_field_validity(int16_t table, uint8_t* value) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  return e ? check_field_validity_of(table, e->current_field, value) : kFieldAccepted;
}

// The order of the tests is part of the result. The value must have room for the field's full
// width, because a default is written into it.
int check_field_validity_of(int16_t table, int field, uint8_t* value) {
  storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e || field < 1 || size_t(field) > e->fields.size() || !table_has_db_extension(table)) return kFieldAccepted;
  const views::FieldCheck* c = field_entry_check(table, field);
  if (!c) return kFieldAccepted;
  const storage::FieldDescriptor f = e->fields[size_t(field) - 1];
  // Taken once, before a default can fill the value; a default is therefore accepted without
  // passing the lookup or the bounds.
  const bool blank = value_blank(f, value);

  if (!blank && views::field_has_lookup(*c)) {
    // The lookup test reads the table's current field.
    const uint8_t saved = e->current_field;
    e->current_field = uint8_t(field);
    const int found = views::check_lookup_value(table, value);
    // Put back before any message or action, so a refusal leaves the table on the field it was on.
    e->current_field = saved;
    if (!found) {
      ui::ui_beep();
      // A running script gets its own message number, unless it is merely playing back keystrokes,
      // which is treated like typing.
      const bool program = vm::vm_state().interp.run_mode == 1 && !sys::system_state().messages.script_keystroke_playback;
      (void)views::view_msg(program ? kMsgNotValidLookupInScript : kMsgNotValidLookup);
      if (valcheck_trapped()) push_back_into_field_and_valcheck();
      return kFieldRefused;
    }
  }
  if (blank) {
    // Comes before the required test, so a field with both a default and a required check accepts
    // a blank and takes the default.
    if (!c->default_value.empty()) {
      const std::vector<uint8_t> v = check_value(f, c->default_value);
      std::memcpy(value, v.data(), f.width);
      show_default(f, value);
      return kFieldAccepted;
    }
    // Under a WAIT no message is shown here; the message is itself one of the pushed actions.
    if (c->required && !current_image_waives_checks()) {
      if (!under_procedure_wait()) {
        (void)views::view_msg(kMsgValueRequired);
      } else {
        (void)views::image_push_action(kActBackIntoField);
        (void)views::image_push_action(kActRequiredMessage);
        (void)views::image_push_action(kActRequiredValue);
      }
      return kFieldRefused;
    }
    return kFieldAccepted;
  }
  // An absent bound must stay empty and not go through check_value, which would pad it to zeros
  // and turn a missing date bound into today.
  const std::vector<uint8_t> low = c->low.empty() ? std::vector<uint8_t>{} : check_value(f, c->low);
  const std::vector<uint8_t> high = c->high.empty() ? std::vector<uint8_t>{} : check_value(f, c->high);
  const std::vector<uint8_t>* lo = low.empty() ? nullptr : &low;
  const std::vector<uint8_t>* hi = high.empty() ? nullptr : &high;
  // Both bounds are inclusive: with low 10 and high 20, the values 10 and 20 pass while 9 and 21
  // are refused.
  if (lo && compare_value(f, value, lo->data()) < 0) return refuse_range(f, lo, hi, true);
  if (hi && compare_value(f, value, hi->data()) > 0) return refuse_range(f, lo, hi, false);
  return kFieldAccepted;
}

// Pushes at most one group of actions, chosen in the order lookup, required, range. Lookup and
// range count only when the script traps VALCHECK; required is handed over regardless.
void push_field_check_actions() {
  if (!under_procedure_wait()) return;
  const int image = vs().current_image_index;
  if (!field_entry_valid_image(image)) return;
  const views::ImageRecord& im = vs().images[size_t(image)];
  const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  if (!e || !table_has_db_extension(im.table_slot)) return;
  const views::FieldCheck* c = field_entry_check(im.table_slot, e->current_field);
  if (!c) return;
  const bool trapped = views::action_in_trap_set(kActValCheck) != 0;
  if (views::field_has_lookup(*c) && trapped) {
    push_back_into_field_and_valcheck();
    return;
  }
  if (c->required && !im.checks_waived) {
    (void)views::image_push_action(kActBackIntoField);
    // A record not yet changed also gets its TOUCHRECORD event, placed between the step back and
    // the message.
    if (!im.record_changed) (void)views::image_push_action(kActTouchRecord);
    (void)views::image_push_action(kActRequiredMessage);
    (void)views::image_push_action(kActRequiredValue);
  } else if ((!c->low.empty() || !c->high.empty()) && trapped) {
    push_back_into_field_and_valcheck();
  }
}

int memo_field_required(int16_t table, int field) {
  const views::FieldCheck* c = field_entry_check(table, field);
  return c && c->required && !current_image_waives_checks() ? 1 : 0;
}

// Same precedence as the check itself: a default hides a required flag, so 2 means required with
// no default.
int field_default_or_required(int16_t table) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  const views::FieldCheck* c = e ? field_entry_check(table, e->current_field) : nullptr;
  if (!c) return 0;
  if (!c->default_value.empty()) return 1;
  return memo_field_required(table, e->current_field) ? 2 : 0;
}

int matches_standard_picture(std::string_view text) { return matches_slot(text, views::kStdTableRights); }
int matches_short_number_picture(std::string_view text) { return matches_slot(text, views::kStdShort); }

}  // namespace modes
