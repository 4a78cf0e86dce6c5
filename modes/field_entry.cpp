// modes/field_entry.cpp: the key that must pass through a field, the field
// editor's start on it and the commit of its text into the record
// (modes/field_entry.h). The validity checks: modes/field_entry_checks.cpp.
#include "modes/field_entry.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modes/edit_mode.h"
#include "modes/field_entry_internal.h"
#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "modes/structure_checks.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "ui/ui_services.h"
#include "views/field_edit_start.h"
#include "views/field_editor.h"
#include "views/field_entry_picture.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/picture.h"
#include "views/table_view.h"
#include "views/validity.h"
#include "views/views_state.h"
#include "views/wait_levels.h"
#include "vm/convert.h"
#include "vm/dates.h"
#include "vm/vm_state.h"

namespace modes {

namespace {

using storage::FieldTypeCode;

// These two keys never start the field editor, so undo and DO-IT! reach the loop's key table even
// from a blank required field.
constexpr int kKeyCtrlU = 21, kKeyF2 = -60, kKeyCtrlL = 12;
constexpr int kKeyEvent = -1;
constexpr int kChangeModify = 1;          // check_image_change: modify a field
constexpr uint8_t kImageNoChanges = 2;    // image rights
constexpr uint8_t kAllFieldRights = 3;
constexpr int kStructTypeField = 2, kStructNameField = 1;
// A committed text is thus at most 255 characters long.
constexpr int kCommitBuffer = 256;        // the committed text's buffer, its NUL included
constexpr int kShortTextMax = 6;
// The least size of a converted value's buffer, whatever the field's width.
constexpr int kBlankValueBytes = 8;
constexpr int kDayFirstStyle = 9, kYearFirstStyle = 12;  // dd.mm.yy and yy.mm.dd columns
constexpr int16_t kOrderDayFirst = 2, kOrderYearFirst = 3;

// The action codes of an action event that must pass through the field.
constexpr uint8_t kPassingActions[] = {0, 4, 5, 6, 7, 9, 11, 14, 15, 27, 28, 29, 35, 38};

views::ViewsState& vs() { return views::views_state(); }
int mode() { return sys::system_state().startup.interface_mode; }

// With the hook unfilled the gap is reported and no code counts as typing, so
// edit_key_starts_field then skips its check of the image's right to change.
bool is_typing_key(int code) {
  const views::WaitHooks& h = views::wait_state().hooks;
  if (!h.is_typing_key) {
    (void)sys::hook_unfilled("wait.is_typing_key");
    return false;
  }
  return h.is_typing_key(code) != 0;
}

// The code is the low byte of the event's first word. It is read from the keyboard's current
// event, so the question must be asked before another event replaces that one.
bool action_passes_field() {
  const sys::EventRecord& e = sys::keyboard_state().current;
  if (e.kind != sys::kEventAction) return false;
  const uint8_t code = uint8_t(e.word[0] & 0xFF);
  return std::find(std::begin(kPassingActions), std::end(kPassingActions), code) != std::end(kPassingActions);
}

// The image whose field the editor edits: the active form's in form view.
int edited_image() {
  // An active form whose image is not valid does not count; the current image is taken instead.
  if (vs().form_view_flag) {
    const views::FormInstance* f = views::form_view_state().active_form;
    if (f && field_entry_valid_image(f->image)) return f->image;
  }
  return vs().current_image_index;
}

void show_refusal_text(std::string_view text) { (void)views::view_text(text); }

// Step 2: the committed text of a type checked before conversion: false
// when refused (shown).
bool text_fits_type(const storage::FieldDescriptor& f, int field, std::string* text) {
  switch (FieldTypeCode(f.type)) {
    case FieldTypeCode::Alpha:
      vm::strip_trailing_blanks(text);
      // In Create and Restructure the records describe fields, and column 2 holds the type text,
      // which must pass the structure check. Empty text is let through.
      if ((mode() == views::kCreateMode || mode() == views::kRestructureMode) && field == kStructTypeField &&
          !text->empty())
        return check_structure_type_text(*text) == 0;
      return true;
    case FieldTypeCode::Short: {
      if (text->empty()) return true;
      std::vector<char> buf(std::max<size_t>(text->size() + 1, vm::kFieldBufferMin), 0);
      std::memcpy(buf.data(), text->data(), text->size());
      const bool whole = vm::is_integer_text(buf.data());
      // Seven characters or more are refused outright, while "-12345" has six and goes on to the
      // range test. Text that is no whole number, such as "1.5", passes here and is left to the
      // conversion in stored_value_of.
      if (text->size() > size_t(kShortTextMax) || (whole && vm::parse_field_text(buf.data(), buf.size(), vm::kFieldShort, 1) < 0)) {
        show_refusal_text(kTextNumberOutOfRange);
        return false;
      }
      return true;
    }
    default: return true;
  }
}

// Step 3: the text in the field's stored form (its width; blank: zero
// bytes). false when it does not convert (shown).
bool stored_value_of(const storage::FieldDescriptor& f, const std::string& text, int date_style, std::vector<uint8_t>* out) {
  // The buffer has at least 8 bytes even for a 2-byte field and never fewer than the width, so
  // store_value can copy f.width bytes from it.
  out->assign(std::max<size_t>(f.width, kBlankValueBytes), 0);
  // Blank is stored as all zero bytes, the same form current_field_is_blank looks for.
  if (text.empty()) return true;
  if (f.type == uint8_t(FieldTypeCode::Alpha)) {
    // Shorter text leaves zeros behind it, longer text is cut: in a field of width 5, "Oak"
    // becomes three letters and two zeros.
    std::memcpy(out->data(), text.data(), std::min(text.size(), size_t(f.width)));
    return true;
  }
  std::vector<char> buf(std::max<size_t>(text.size() + 1, vm::kFieldBufferMin), 0);
  std::memcpy(buf.data(), text.data(), text.size());
  // A column shown year first reads a date with dots year first too.
  if (f.type == uint8_t(FieldTypeCode::Date) && (date_style == kYearFirstStyle || date_style == kDayFirstStyle))
    vm::date_set_order_once(date_style == kYearFirstStyle ? kOrderYearFirst : kOrderDayFirst);
  // The conversion works in place: buf holds the text before the call and the stored value after
  // it, which is why the copy below reads buf.
  const int r = with_date_style(date_style, [&] {
    return vm::value_from_text(buf.data(), buf.size(), field_entry_vm_type(f.type), true);
  });
  if (r < 0) {
    show_refusal_text(kTextWrongType);
    return false;
  }
  std::memcpy(out->data(), buf.data(), std::min(size_t(f.width), buf.size()));
  return true;
}

void redraw_after_fill(int image) {
  if (vs().form_view_flag) {
    if (views::FormInstance* f = views::form_view_state().active_form) {
      views::draw_form_values(*f, true);
      (void)views::update_form_view(*f, 1);
      return;
    }
  }
  views::redraw_image(image);
  views::update_image_view(image);
}

// Steps 6 and 7: the lookup's fill of every corresponding field, or the
// value into the record at the field's place, logged around the change.
int store_value(int image, int16_t t, const storage::FieldDescriptor& f, const views::FieldCheck* check,
                const std::vector<uint8_t>& value) {
  // A fill that answers anything but -1 has done the storing, so the value itself is not written
  // here. On -1 the value goes into the record as for a field without a lookup.
  if (check && (views::lookup_kind_fill_all(*check) || views::lookup_kind_fill_all_help(*check)) &&
      views::lookup_fill_fields(image) != -1) {
    redraw_after_fill(image);
    return kFieldAccepted;
  }
  position_table_on_image(image);
  uint8_t* rec = storage::refresh_record_pointer(t);
  if (!rec) return kFieldRefused;
  const size_t size = storage::table_record_size(t);
  // A field that would reach past the record's end is refused before any byte is copied or logged.
  if (size_t(f.offset) + f.width > size) return kFieldRefused;
  // The whole old record is kept because cascade_key_change compares old with new after the record
  // has been overwritten.
  const std::vector<uint8_t> before(rec, rec + size);
  const bool logged = mode() != kMainMode;
  // The two log calls must enclose the change: 'c' while the record still has its old bytes, 'C'
  // once the new ones are in. In the main mode neither is made.
  if (logged) log_record_change(t, 'c');
  // Position and pointer are taken anew after the log call, so the write does not depend on either
  // having survived it.
  position_table_on_image(image);
  rec = storage::refresh_record_pointer(t);
  if (!rec) return kFieldRefused;
  std::memcpy(rec + f.offset, value.data(), f.width);
  (void)storage::note_record_update(t);
  if (logged) log_record_change(t, 'C');
  rec = storage::refresh_record_pointer(t);
  if (rec) cascade_key_change(image, before.data(), rec);
  return kFieldAccepted;
}

}  // namespace

// Answers 1 when the key must first go through the field editor: the field has a default or is
// required, is still blank, and may be changed by this user. On 0 the loop handles the key as
// usual. The tests run from cheap to specific, and two of them have effects of their own: the
// image check for typing keys and the pushed actions near the end.
int edit_key_starts_field(int code, int image) {
  if (views::field_editor().editor_holds_field || !in_edit_session()) return 0;
  if (code == kKeyCtrlU || code == kKeyF2) return 0;
  if (!field_entry_valid_image(image)) return 0;
  views::ImageRecord& im = vs().images[size_t(image)];
  const int16_t t = im.table_slot;
  const int kind = field_default_or_required(t);
  if (kind == 0) return 0;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  const storage::FieldDescriptor* f = field_entry_current_field(t);
  if (!e || !f) return 0;
  if (f->rights != kAllFieldRights || !current_field_is_blank()) return 0;
  // Table rights of 1 or less bar every field, 2 to 7 bar the key fields only. With rights 5 a key
  // field answers 0 here while an ordinary field goes on.
  if (e->table_rights <= 1 || (e->table_rights <= 7 && current_field_is_key())) return 0;
  if (code == kKeyCtrlL && vs().form_view_flag && vm::vm_state().interp.run_mode == 1) return 0;
  if (code == kKeyEvent) return action_passes_field() ? 1 : 0;
  // The image check is asked for typing keys only, since a key that merely moves does not modify
  // the field.
  if (is_typing_key(code) && views::check_image_change(image, kChangeModify) != 0) return 0;
  if (im.image_rights == kImageNoChanges) return 0;
  // For kind 2 the check is queued as actions for a later turn instead of starting the editor now.
  if (code == kActFieldCheckStart && kind == 2) {
    push_field_check_actions();
    return 0;
  }
  return 1;
}

// Returns the key that ended the edit, or 0 when there is nothing left to handle; field_start in
// the key loop ends the turn on 0. editor_holds_field is set only around the editor's run, because
// edit_commit_callback ignores a commit without it.
int edit_start_field(int code, int image) {
  if (!field_entry_valid_image(image)) return 0;
  views::FieldEditorState& e = views::field_editor();
  const storage::FieldDescriptor* f = field_entry_current_field(vs().images[size_t(image)].table_slot);
  // The style is set for one use, so it must come right before the editor is set up.
  if (f && f->type == uint8_t(FieldTypeCode::Date)) views::picture_set_date_style_once(field_entry_date_style());
  if (!views::set_up_field_editor(image)) return 0;
  e.editor_holds_field = true;
  int result = 0;
  // These two codes are not keystrokes: the editor runs only to finish at once, its result is
  // dropped, and 0 goes back to the loop.
  if (code == kActFieldCheckStart || code == kActBackIntoField) {
    (void)views::run_field_editor(views::kEditFinishAtOnce, 1);
    views::field_editor_clear();
  } else {
    result = views::run_field_editor(code, 1);
  }
  e.editor_holds_field = false;
  return result;
}

// Answers 0 when the text was stored or there was nothing to commit, 1 when the field must not be
// left. Query images are sent to their own commit before the session test, so they need no edit
// session.
int edit_commit_callback(int) {
  const int image = vs().current_image_index;
  if (field_entry_valid_image(image) && vs().images[size_t(image)].form_number > kQueryFormFirst)
    return ui::call_service(main_mode().hooks.qbe_commit_field);
  if (!in_edit_session()) return 0;
  views::FieldEditorState& e = views::field_editor();
  if (!e.editor_holds_field) return 0;
  // CoEdit's values go into the image's buffer through its own commit,
  // wired ahead of this one; a CoEdit field must never reach the table here.
  if (mode() == kCoEditMode) {
    views::view_internal_error(kInternalCommitResult);
    return 1;
  }
  const int r = edit_commit_field();
  if (r == kFieldRefused) return 1;
  if (r != kFieldAccepted) {
    views::view_internal_error(kInternalCommitResult);
    return 1;
  }
  // The flag is cleared only after acceptance. A refusal leaves it set, so the next commit attempt
  // still finds a field to store.
  e.editor_holds_field = false;
  views::redraw_current_field();
  return 0;
}

// Rights, type, conversion and validity are tested in that order, and the record is written only
// in store_value at the end, so a refusal at any step leaves it as it was.
int edit_commit_field() {
  const int image = edited_image();
  if (!field_entry_valid_image(image)) return kFieldRefused;
  const int16_t t = vs().images[size_t(image)].table_slot;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  const storage::FieldDescriptor* fd = field_entry_current_field(t);
  if (!e || !fd) {
    views::view_internal_error(kInternalNoCommitField);
    return kFieldRefused;
  }
  // Whatever road opened the editor, the rights decide again what reaches the table.
  if (views::field_change_allowed(t, image) != 0) return kFieldRefused;
  // The descriptor and the field number are copied because the checks, the lookup fill and the
  // logging below may touch the table's entry; offset and width must stay those of the field being
  // committed.
  const storage::FieldDescriptor f = *fd;
  const int field = e->current_field;
  char buffer[kCommitBuffer];
  views::copy_edit_text(buffer, sizeof buffer);
  std::string text(buffer);
  if (!text_fits_type(f, field, &text)) return kFieldRefused;
  std::vector<uint8_t> value;
  if (!stored_value_of(f, text, field_entry_date_style(), &value)) return kFieldRefused;
  // The name column of Restructure takes its own road: the text is handed on, and neither the
  // validity check nor store_value runs for it.
  if (mode() == views::kRestructureMode && field == kStructNameField) {
    (void)restructure_name_field(t, text);
    return kFieldAccepted;
  }
  if (check_field_validity(t, value.data()) != kFieldAccepted) return kFieldRefused;
  return store_value(image, t, f, field_entry_check(t, field), value);
}

}  // namespace modes
