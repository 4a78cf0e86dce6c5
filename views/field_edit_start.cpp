// views/field_edit_start.cpp: the start of a field edit from a key, the
// field-view permission and the current field's flash and mark
// (views/field_edit_start.h, views/form_links.h).
#include "views/field_edit_start.h"

#include <algorithm>
#include <string>

#include "platform/clock.h"
#include "platform/platform_state.h"
#include "platform/process_run.h"
#include "platform/screen.h"
#include "storage/primary_index.h"
#include "storage/share/coedit.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_cursor.h"
#include "system/window_write.h"
#include "ui/ui_services.h"
#include "vm/convert.h"
#include "views/field_editor.h"
#include "views/field_entry_picture.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/picture.h"
#include "views/std_pictures.h"
#include "views/table_view.h"
#include "views/validity.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace views {

namespace {

using storage::FieldTypeCode;

// Keys as the mode loops hand them over.
constexpr int kKeyBackspace = 8, kKeyDitto = 4, kKeyCtrlF = 6, kKeyDel = 127, kKeyAltF5 = -108, kKeyF5 = -63;
constexpr int kKeyUndoField = 21;        // the editor's answer that keeps the field held
constexpr int kFormattedMemo = 16;       // a memo shown through the memo rules, as type 12
constexpr int kQueryFormNumber = 100;    // form numbers above it are query forms
constexpr int kChangeFieldAsTyping = 0x8001;  // modify a field; the WAIT's code of a typed key
constexpr int kFlashMs = 300;

ViewsState& st() { return views_state(); }
int interface_mode() { return sys::system_state().startup.interface_mode; }
bool in_coedit() { return interface_mode() == kCoEditModeNumber; }
bool in_form_view() { return st().form_view_flag != 0; }
bool valid_image(int i) { return i >= 0 && size_t(i) < st().images.size(); }
bool is_typing_key(int key) { return (key >= 32 && key <= 127) || key == kKeyBackspace; }

// A hook of the links not filled: the pending list decides (an unfilled
// hook outside it is an internal error). true when it may be called.
bool hook_ready(bool filled, const char* name) {
  if (filled) return true;
  (void)sys::hook_unfilled(name);
  return false;
}

// CoEdit: the record may be touched by the key (the hook locks it).
bool touch_allowed(int key) {
  FormLinkHooks& h = form_link_hooks();
  if (!hook_ready(h.coedit_touch_record != nullptr, "form_links.coedit_touch_record")) return true;
  return h.coedit_touch_record(key) != 0;
}

// The image whose field is edited: the active form's in form view, else
// the current image.
int edited_image() {
  if (in_form_view()) {
    const FormInstance* f = form_view_state().active_form;
    if (f && valid_image(f->image)) return f->image;
  }
  return st().current_image_index;
}

// The image whose edit state rules a direct edit: the master's in form
// view (its details are edited as details there), else the current image.
int ruling_image() {
  if (in_form_view()) {
    const FormInstance* m = master_form_of(form_view_state().active_form);
    if (m && valid_image(m->image)) return m->image;
  }
  return st().current_image_index;
}

const storage::FieldDescriptor* current_field_of(int image, int* field_out) {
  *field_out = 0;
  if (!valid_image(image)) return nullptr;
  const storage::OpenTableEntry* e = storage::open_table_entry(st().images[size_t(image)].table_slot);
  if (!e || e->current_field < 1 || e->current_field > e->fields.size()) return nullptr;
  *field_out = e->current_field;
  return &e->fields[size_t(e->current_field) - 1];
}

bool is_query_image(const ImageRecord& im) { return im.form_number > kQueryFormNumber; }

// Step 1: an image-mode marker on top of the action stack is taken; 0 when
// none was there, -1 after the internal error of any other code.
int take_marker_action() {
  WaitLevel* level = current_wait_level();
  if (!level || wait_state().level_scope == kScopeNone || level->action_top < 0) return 0;
  const int top = level->actions[level->action_top];
  if (top < kActKeyMarker || top > kActKeyMarker + 2) {
    view_internal_error(kInternalEditActionCode);
    return -1;
  }
  return image_pop_action();
}

void store_pending_key(int key) {
  if (WaitLevel* level = current_wait_level()) level->pending_key = int16_t(key);
}

// Step 7: the first typed key of an untouched record waits behind the
// record's and the field's triggers. true when it was deferred.
bool defer_first_key(int key, int taken, ImageRecord& im) {
  constexpr int kMarkerFieldView = kActFieldViewKey + 1;  // 382
  if (taken == 0 || wait_state().level_scope == kScopeNone || im.record_changed) return false;
  const bool field_view_key = key == kKeyAltF5 || key == kKeyCtrlF;
  if (!is_typing_key(key) && !field_view_key) return false;
  if (taken == kActKeyMarker) {
    if (field_view_key) {
      (void)push_action_sequence({kTrigFieldView, kActDeliverKey, kMarkerFieldView});
    } else if (in_coedit()) {
      (void)push_action_sequence({kTrigTouchRecord, kActDeliverKey, kMarkerFieldView});
    } else {
      (void)push_action_sequence({kActDeliverKey, kMarkerFieldView});
    }
    store_pending_key(key);
    return true;
  }
  if (taken == kMarkerFieldView && !field_view_key) {
    if (in_coedit() && !touch_allowed(key)) return true;
    im.record_changed = 1;
  } else if (taken != kMarkerFieldView) {
    return false;
  }
  (void)push_action_sequence({kTrigTouchField, kActDeliverKey, kActFieldViewKey});
  store_pending_key(key);
  return true;
}

// Step 8 for memo and BLOB fields: Del blanks the value, Ditto copies it,
// any other key points to the field view.
void memo_field_key(int key, int16_t table, int32_t record, int field) {
  FormLinkHooks& h = form_link_hooks();
  if (key == kKeyDel) {
    if (hook_ready(h.store_field_with_undo != nullptr, "form_links.store_field_with_undo"))
      h.store_field_with_undo(table, record, field);
    if (in_form_view()) {
      if (FormInstance* f = form_view_state().active_form) redraw_form(*f, 0);
    } else {
      redraw_current_field();
    }
    if (hook_ready(h.refresh_memo_sessions != nullptr, "form_links.refresh_memo_sessions"))
      h.refresh_memo_sessions(table, field);
  } else if (key == kKeyDitto) {
    if (hook_ready(h.ditto_command != nullptr, "form_links.ditto_command")) h.ditto_command();
  } else {
    (void)view_text(kTextMemoNeedsFieldView);
  }
}

// The picture that governs typing in the field: the structure table's in
// Create and Restructure, else the field's check's, else its type's.
const uint8_t* field_picture(int16_t table, int field, uint8_t type, bool* auto_complete) {
  *auto_complete = false;
  const int mode = interface_mode();
  if (mode == kCreateMode || mode == kRestructureMode) return field == 1 ? std_picture_name() : std_picture_field_type();
  if (const std::vector<FieldCheck>* checks = field_checks(table); checks && size_t(field) <= checks->size()) {
    const FieldCheck& c = (*checks)[size_t(field) - 1];
    if (!c.picture.empty()) {
      *auto_complete = field_check_odd_flag(c);
      return c.picture.data();
    }
  }
  switch (FieldTypeCode(type)) {
    case FieldTypeCode::Date:
    case FieldTypeCode::Short:
    case FieldTypeCode::Currency:
    case FieldTypeCode::Number: return std_picture_for_type(type);
    default: return nullptr;  // alpha and long integers: checked when the field is left
  }
}

// Step 9: the editor set up on the current field; false when the field has
// no place to be edited in.
bool set_up_editor(int image, int16_t table, int field, uint8_t type) {
  ImageRecord& im = st().images[size_t(image)];
  std::string text;
  int col = 0, row = 0, width = 0, lines = 1;
  uint8_t attr = 0;
  uint8_t context = kEditTableField;
  if (in_form_view()) {
    FormInstance* f = form_view_state().active_form;
    FormFieldPlace place;
    if (!f || !form_field_text(*f, &text, &place)) return false;
    col = place.col, row = place.row, width = place.width, lines = place.lines, attr = place.attr;
    context = kEditFormField;
  } else {
    CurrentFieldText cft;
    if (!current_field_full_text(&cft)) return false;
    text = cft.text, col = cft.col, row = cft.row, width = cft.width;
    // The column pads numbers and dates to its width; the editor takes the
    // value alone.
    if (type != uint8_t(FieldTypeCode::Alpha)) {
      vm::strip_leading_blanks(&text);
      vm::strip_trailing_blanks(&text);
    }
    attr = table_view_look(image).rows;
    sys::select_output_window(im.window);
  }
  if (is_query_image(im)) context = kEditQueryField;
  field_editor_clear();
  FieldEditorState& e = field_editor();
  e.max_length = int16_t(field_entry_width(type));
  e.width = int8_t(std::clamp(width, 1, int(INT8_MAX)));
  e.lines = int8_t(std::clamp(lines, 1, int(INT8_MAX)));
  e.multi_line = e.lines > 1 ? 1 : 0;
  e.area_col = int16_t(col);
  e.area_row = int16_t(row);
  e.context = context;
  set_field_editor_attribute(image, attr);
  field_editor_set_text(text);
  bool auto_complete = false;
  const uint8_t* picture = context == kEditQueryField ? nullptr : field_picture(table, field, type, &auto_complete);
  picture_begin_match(picture, type, auto_complete);
  e.has_picture = picture ? 1 : 0;
  if (context != kEditQueryField) e.commit = field_editor_hooks().edit_commit_callback;
  return true;
}

// The key state stepped as the field's edit starts, on the image's sharing
// entry: it is told the image's edit and key-view buffers and whether the
// field is a key field, and hands back what it found (a key violation's
// other record, buffers it exchanged back).
void step_coedit_key_state(ImageRecord& im, const storage::FieldDescriptor& field) {
  storage::share::CoeditImage* ci = storage::share::coedit_image(im.lock_entry);
  if (!ci) return;
  if (im.record_held) ci->edit = im.edit_buffer;
  ci->key_view = im.key_view_buffer;
  ci->key_state = im.key_state;
  ci->key_clash = im.key_violation_shown != 0;
  ci->edit_state = im.record_state;
  ci->on_key_field = field.offset < storage::px_key_bytes(im.table_slot);
  (void)storage::share::image_update_key_state(im.lock_entry);
  im.key_state = ci->key_state;
  im.key_violation_shown = ci->key_clash ? 1 : 0;
  im.key_view_buffer = ci->key_view;
  if (im.record_held) im.edit_buffer = ci->edit;
}

}  // namespace

bool set_up_field_editor(int image) {
  if (!valid_image(image)) return false;
  int field = 0;
  const storage::FieldDescriptor* fd = current_field_of(image, &field);
  return fd && set_up_editor(image, st().images[size_t(image)].table_slot, field, fd->type);
}

int image_field_mode_active() {
  const uint8_t s = st().record_marker.state;
  return s == kShowCut || s == kShowMinusOver || s == kShowSignedOver ? 1 : 0;
}

int field_entry_width(int type) {
  const int image = edited_image();
  if (valid_image(image) && is_query_image(st().images[size_t(image)])) return kEditTextLimit;
  switch (FieldTypeCode(type)) {
    case FieldTypeCode::Date: return 11;
    case FieldTypeCode::Short: return 6;
    case FieldTypeCode::Currency:
    case FieldTypeCode::Number: return 23;
    default: {
      int field = 0;
      const storage::FieldDescriptor* f = current_field_of(image, &field);
      return f ? f->width : kEditTextLimit;
    }
  }
}

void set_field_editor_attribute(int image, uint8_t attribute) {
  FieldEditorState& e = field_editor();
  e.attribute = attribute;
  if (!valid_image(image)) return;
  const ImageRecord& im = st().images[size_t(image)];
  const FormInstance* f = in_form_view() ? form_view_state().active_form : nullptr;
  if (im.field_highlight != 255) e.attribute = im.field_highlight;
  else if (im.record_highlight != 255 && (!f || form_has_region(*f))) e.attribute = im.record_highlight;
}

int edit_field_key(int key) {
  const int taken = take_marker_action();
  if (taken < 0) return 0;
  const int image = edited_image();
  if (!valid_image(image)) return 0;
  ImageRecord& im = st().images[size_t(image)];
  if (!in_form_view() && im.current_column == 0 && !is_query_image(im)) {
    (void)view_text(kTextCantEditField);
    ui::ui_beep();
    return 0;
  }
  int field = 0;
  const storage::FieldDescriptor* fd = current_field_of(image, &field);
  if (!fd) return 0;
  const uint8_t type = fd->type;
  if (type == uint8_t(FieldTypeCode::Blob)) return 0;
  const bool memo = type == uint8_t(FieldTypeCode::Memo) || type == kFormattedMemo;

  // A field view opens the editor on the field as typing does: the same
  // rights must allow changing it before the editor takes a key.
  if (is_typing_key(key) || key == kKeyDitto || key == kKeyCtrlF || key == kKeyAltF5) {
    const int who = image == st().current_image_index ? -1 : (image & 0xFF) | (field << 8);
    if (check_image_change(who, kChangeFieldAsTyping) != 0) return 0;
    const FormInstance* active = in_form_view() ? form_view_state().active_form : nullptr;
    if (active && active->detail_number != 0 && active->link_count > 0 && image_record_key_blank(ruling_image())) {
      (void)view_text(kTextBlankMaster);
      return 0;
    }
  }
  if (key != kKeyAltF5 && key != kKeyCtrlF) {
    if (!memo || is_query_image(im)) {
      if (image_field_mode_active() && key != kKeyDel) {
        if (key != kKeyBackspace) (void)view_text(kTextValueBeyondDisplay);
        ui::ui_beep();
        return 0;
      }
    } else if (key != kKeyDel && key != kKeyDitto) {
      (void)view_text(kTextMemoNeedsFieldView);
      return 0;
    }
  }
  const int ruling = ruling_image();
  if (valid_image(ruling)) {
    const uint8_t state = st().images[size_t(ruling)].edit_state;
    if (state == kEditStateDetail || (!in_form_view() && state > kEditStateDirect && state != 255)) {
      (void)view_text(kTextEditedThroughLink);
      return 0;
    }
  }
  if (defer_first_key(key, taken, im)) return 0;
  if (in_coedit() && !touch_allowed(key)) return 0;
  if (memo && !is_query_image(im)) {
    memo_field_key(key, im.table_slot, im.current_record, field);
    return 0;
  }

  // Only an edit session marks the image edited: a field view in Main mode
  // must not make a later multi-table form refuse the table.
  if (!in_form_view() && st().edit_session && valid_image(ruling)) st().images[size_t(ruling)].edit_state = kEditStateDirect;
  if (in_coedit()) im.record_changed = 1;
  if ((key < 32 || key > 127) && key != kKeyDitto && key != kKeyCtrlF && key != kKeyBackspace && key != kKeyAltF5 &&
      key != kKeyF5)
    return 0;
  FieldEditorState& e = field_editor();
  if (!e.editor_holds_field) {
    if (in_coedit() && im.lock_entry >= 0) step_coedit_key_state(im, *fd);
    if (!set_up_editor(image, im.table_slot, field, type)) return 0;
  }
  e.editor_holds_field = true;
  const int result = run_field_editor(key, 1);
  // Ctrl-U leaves the field held and goes back to the mode as its key: the
  // mode's Undo knows then that a field edit was in hand.
  if (result != kKeyUndoField) e.editor_holds_field = false;
  FormLinkHooks& h = form_link_hooks();
  if (in_form_view() && result != 0 && hook_ready(h.form_field_changed != nullptr, "form_links.form_field_changed"))
    h.form_field_changed(result);
  return result > 0 || result < -1 ? result : 0;
}

int field_view_allowed(int forced) {
  if (field_editor().editor_holds_field) return field_edit_callback_check(0);
  if (forced || !in_form_view()) return 1;
  FormInstance* active = form_view_state().active_form;
  const FormInstance* master = master_form_of(active);
  if (!active || !master || !valid_image(active->image)) return 1;
  const ImageRecord& im = st().images[size_t(active->image)];
  if (im.record_changed && im.record_lock_state != 0 && master->link_kind == kLinkMaster) {
    (void)view_msg(kMsgPostDetailFirst);
    return 0;
  }
  return 1;
}

namespace {

// The current field's text and window cell; false without one.
bool current_field_cells(std::string_view given, std::string* text, int* col, int* row, uint8_t* attr) {
  const int image = edited_image();
  if (!valid_image(image)) return false;
  if (in_form_view()) {
    FormInstance* f = form_view_state().active_form;
    FormFieldPlace place;
    int state = 0;
    if (!f || !form_field_display_text(*f, &place, text, &state)) return false;
    *col = place.col, *row = place.row, *attr = place.attr;
    select_view_window(-1);
  } else {
    CurrentFieldText cft;
    if (!current_field_display_text(&cft)) return false;
    *text = cft.text, *col = cft.col, *row = cft.row;
    *attr = table_view_look(image).rows;
    sys::select_output_window(st().images[size_t(image)].window);
  }
  if (!given.empty()) text->assign(given);
  const ImageRecord& im = st().images[size_t(image)];
  if (im.field_highlight != 255) *attr = im.field_highlight;
  return true;
}

void put_cells(int col, int row, uint8_t attr, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) sys::output_put_char(col + int(i), row, attr, uint8_t(text[i]));
}

uint8_t swapped_nibbles(uint8_t a) { return uint8_t(((a & 0x0F) << 4) | ((a >> 4) & 0x0F)); }

// The flash's pause: the settable clock of headless runs moves on by it,
// the real one is slept through. The screen goes to the terminal first: no
// event fetch comes between the two drawings to send the reversed one.
void flash_pause() {
  platform::screen_present();
  platform::ClockState& c = platform::platform_state().clock;
  if (c.fixed) platform::clock_advance(kFlashMs / 10);
  else platform::process_sleep_ms(kFlashMs);
}

}  // namespace

void flash_current_field(std::string_view given) {
  std::string text;
  int col = 0, row = 0;
  uint8_t attr = 0;
  if (!current_field_cells(given, &text, &col, &row, &attr)) return;
  put_cells(col, row, uint8_t(swapped_nibbles(attr) | 0x80), text);
  flash_pause();
  put_cells(col, row, attr, text);
}

void show_current_field_marked(std::string_view given) {
  std::string text;
  int col = 0, row = 0;
  uint8_t attr = 0;
  if (!current_field_cells(given, &text, &col, &row, &attr)) return;
  put_cells(col, row, uint8_t((swapped_nibbles(attr) & 0x77) | (attr & 0x88)), text);
  sys::set_output_cursor(col + int(text.size()), row);
}

}  // namespace views
