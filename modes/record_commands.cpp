// modes/record_commands.cpp: the shared record commands (modes/record_commands.h).
// Edit changes the table at once and logs each change for Undo; CoEdit
// works on the record in hand through its record states; form view hands
// each command to the form's own routine.
#include "modes/record_commands.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modes/coedit_mode.h"
#include "modes/coedit_states.h"
#include "modes/edit_mode.h"
#include "modes/form_editing.h"
#include "modes/form_posting.h"
#include "modes/image_removal.h"
#include "modes/locate_column.h"
#include "modes/main_mode.h"
#include "modes/record_commands_internal.h"
#include "modes/modes_state.h"
#include "modes/movement.h"
#include "modes/undo_log.h"
#include "storage/memo_fields.h"
#include "storage/record.h"
#include "storage/share/coedit.h"
#include "storage/table_open.h"
#include "storage/undo_replay.h"
#include "system/system_state.h"
#include "ui/ui_services.h"
#include "views/field_editor.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/highlights.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/images.h"
#include "views/table_view.h"
#include "views/validity.h"
#include "views/views_state.h"
#include "vm/convert.h"
#include "vm/vm_state.h"

namespace modes {

namespace {

constexpr int kLinkedFormEdit = 2;   // edit_state from here on: the table is edited through a linked form
constexpr int kKeyF1 = -59;
constexpr int kTextRoom = 512;

views::ViewsState& vs() { return views::views_state(); }
int interface_mode() { return sys::system_state().startup.interface_mode; }
bool coedit() { return interface_mode() == kCoEditMode; }
void beep() { ui::ui_beep(); }

bool field_view_on() { return main_mode().field_view_active || vm::vm_state().format.field_view_active; }
bool editor_holds() { return main_mode().editor_holds_field || vs().editor.editor_holds_field; }
void editor_lets_go() {
  main_mode().editor_holds_field = 0;
  vs().editor.editor_holds_field = false;
}

// Form numbers above 100 name a query form.
bool query_image(const views::ImageRecord& im) { return im.form_number > 100; }

// The current image, or null (the caller beeps).
views::ImageRecord* current() {
  const int i = vs().current_image_index;
  if (i < 0 || i >= vs().image_count || size_t(i) >= vs().images.size()) return nullptr;
  views::ImageRecord& im = vs().images[size_t(i)];
  return im.table_slot >= 0 ? &im : nullptr;
}
int current_index() { return vs().current_image_index; }

bool linked_form_edit(const views::ImageRecord& im) {
  if (im.edit_state < kLinkedFormEdit || im.edit_state == kEditStateEnded) return false;
  (void)views::view_text(kTextLinkedFormEdit);
  return true;
}

// The rows, the record position and the highlight drawn again after the
// table changed under the image.
void redraw_after_change(int image) {
  views::ImageRecord& im = vs().images[size_t(image)];
  const int32_t count = views::image_record_count(image);
  im.current_record = std::clamp<int32_t>(im.current_record, count > 0 ? 1 : 0, count);
  if (im.first_shown > im.current_record) im.first_shown = im.current_record;
  if (im.first_shown < 1 && count > 0) im.first_shown = 1;
  views::draw_image_rows(image, im.first_shown, 0);
  views::update_image_view(image);
  views::show_record_position();
  views::refresh_current_highlight(image);
}

void changes_undone_message(int32_t record) {
  (void)views::view_text("Changes for record " + std::to_string(record) + " undone");
}

// The current field of the image (0 the record-number column).
int current_field(int image) {
  FieldInfo info;
  return image_current_field_info(image, &info) ? info.field : 0;
}

}  // namespace

// --- The form toggle ---------------------------------------------------------------

namespace {

// A multi-table form may not be left while its master holds a changed record
// or one of its linked details holds a record: that record must be posted
// through the form first.
bool form_holds_linked_record(const views::ImageRecord& im, const views::FormInstance& master) {
  if (master.details.empty()) return false;
  if (im.record_held && im.record_changed) return true;
  return std::any_of(master.details.begin(), master.details.end(), [](const views::FormInstance& d) {
    return d.link_kind != views::kLinkNone && d.image >= 0 && size_t(d.image) < vs().images.size() &&
           vs().images[size_t(d.image)].record_held;
  });
}

int back_to_table(int image) {
  views::ImageRecord& im = vs().images[size_t(image)];
  views::FormInstance* master = static_cast<views::FormInstance*>(im.form);
  if (master && form_holds_linked_record(im, *master)) {
    (void)views::view_msg(kMsgPostMultiTableFirst);
    return 0;
  }
  // The table view comes back on the form's record and field, read through
  // the image's own index again (a linked detail's group had replaced it).
  if (master) {
    if (master->current_record >= 1) im.current_record = master->current_record;
    (void)views::form_field_column(image, master->current_field);
  }
  if (storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot)) e->active_index = im.view_index;
  views::leave_form_view();
  // The edit modes may have changed the records behind the form.
  if (in_edit_session()) views::redraw_image(image);
  views::update_current_view();
  return 0;
}

}  // namespace

int form_toggle_command() {
  if (!desktop_free()) {
    ui::ui_beep();
    return 0;
  }
  if (field_view_on()) {
    (void)views::view_text(std::string("Press ") + char(0x11) + char(0xD9) + " or click the field to end field view");
    return 0;
  }
  const int image = vs().current_image_index;
  if (image < 0 || image >= vs().image_count || query_image(vs().images[size_t(image)]) ||
      views::image_record_count(image) == 0) {
    (void)views::view_text(kTextFormToggleNotHere);
    return 0;
  }
  // The pending detail entries are posted and the details linked again.
  if (edit_relink_detail_regions() != 0) return 0;
  if (interface_mode() == kEditMode) views::relink_detail_forms();
  if (vs().form_view_flag) return back_to_table(image);
  const int status = views::enter_form_view(image);
  if (status != views::kFormEntered) {
    // A form the reader found damaged or missing was named by its message,
    // which this text would cover.
    if (status != views::kFormNotOpened || !views::form_view_state().not_opened_told)
      (void)views::view_text(kTextFormToggleCantUse);
    return status;
  }
  return 0;
}


// --- Ditto -------------------------------------------------------------------

// The previous record's value of the field, as stored (a memo or BLOB value
// given its own copy in the table's .MB): false when it cannot be read.
bool ditto_previous_value(int16_t t, int32_t record, int field, std::vector<uint8_t>* out) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || storage::goto_record_number(t, record - 1) != 0) return false;
  const uint8_t* prev = storage::refresh_record_pointer(t);
  if (!prev) return false;
  const uint16_t size = storage::table_record_size(t);
  std::vector<uint8_t> copy(prev, prev + size);
  const storage::FieldDescriptor& f = e->fields[size_t(field) - 1];
  const bool blob = f.type == uint8_t(storage::FieldTypeCode::Memo) || f.type == uint8_t(storage::FieldTypeCode::Blob);
  if (blob && !storage::blob_duplicate_field(prev, copy.data(), t, field).ok()) return false;
  out->assign(copy.begin() + f.offset, copy.begin() + f.offset + f.width);
  return true;
}

int ditto_in_edit(int image, int16_t t, int field) {
  views::ImageRecord& im = vs().images[size_t(image)];
  std::vector<uint8_t> value;
  if (!ditto_previous_value(t, im.current_record, field, &value) || storage::goto_record_number(t, im.current_record) != 0)
    return ui::ui_internal_error(kInternalRecordUnreadable), 0;
  (void)log_undo_entry(t, storage::kUndoOldImage);
  uint8_t* rec = storage::refresh_record_pointer(t);
  if (!rec) return ui::ui_internal_error(kInternalRecordUnreadable), 0;
  const storage::FieldDescriptor& f = storage::open_table_entry(t)->fields[size_t(field) - 1];
  std::memcpy(rec + f.offset, value.data(), f.width);
  (void)storage::note_record_update(t);
  (void)log_undo_entry(t, storage::kUndoNewImage);
  return 0;
}

int ditto_command() {
  views::ImageRecord* im = current();
  // Only the edit modes change a record: elsewhere the copy would reach the
  // table unlogged.
  if (wait_scope_floor() < 2 || !im || query_image(*im) || !in_edit_session()) return beep(), 0;
  const int image = current_index();
  // The rights are those of the field the image stands on.
  position_table_on_image(kCurrentImage);
  if (views::check_image_change(image, views::kChangeModify) != 0) return 0;
  if (vs().form_view_flag) {
    (void)form_cmd_ditto();
    return 0;
  }
  if (linked_form_edit(*im)) return 0;
  const int field = current_field(image);
  if (field < 1) return beep(), 0;
  if (!current_field_is_blank()) {
    (void)views::view_text(kTextDittoClearFirst);
    return 0;
  }
  if (im->current_record <= 1) return beep(), 0;
  const int16_t t = im->table_slot;
  (void)(coedit() ? ditto_in_record_in_hand(image, t, field) : ditto_in_edit(image, t, field));
  position_table_on_image(kCurrentImage);
  views::redraw_current_field();
  views::update_current_view();
  return 0;
}

// --- Insert and delete ---------------------------------------------------------

namespace {

// CoEdit leaves the record in hand before a new one is opened: false when
// it may not be left (an untouched new record beeps).
bool coedit_post_first(int image) {
  views::ImageRecord& im = vs().images[size_t(image)];
  const MovementHooks& m = modes_state().movement;
  // The record states tell an untouched new record (coedit_record_changed 0).
  const bool inserting = im.record_state == 2 || im.record_state == 4 || im.record_state == 9 || im.record_state == 10;
  if (im.record_held && inserting && coedit_record_changed() == 0) {
    beep();
    return false;
  }
  const bool follow = im.record_held && coedit_record_changed() != 0;
  const std::vector<uint8_t> posted = follow ? im.edit_buffer : std::vector<uint8_t>{};
  if (m.post_current && m.post_current(image, -1, 0) == kStatusRefused) return false;
  if (follow) follow_posted_record(image, posted);
  return true;
}

int blank_record_logged(int16_t t, bool insert) {
  std::vector<uint8_t> blank(storage::table_record_size(t), 0);
  return insert ? insert_record_logged(t, blank.data()) : append_record_logged(t, blank.data());
}

}  // namespace

int append_blank_record_logged(int image) {
  if (image < 0 || size_t(image) >= vs().images.size() || vs().images[size_t(image)].table_slot < 0) return -1;
  return blank_record_logged(vs().images[size_t(image)].table_slot, false) == 0 ? 0 : -1;
}

int insert_record_command() {
  views::ImageRecord* im = current();
  if (wait_scope_floor() < 3 || !im || query_image(*im) || !in_edit_session()) return beep(), 0;
  const int image = current_index();
  position_table_on_image(kCurrentImage);
  if (views::check_image_change(image, views::kChangeInsert) != 0) return 0;
  if (vs().form_view_flag) return form_cmd_insert();
  if (linked_form_edit(*im)) return 0;
  if (coedit()) {
    if (!coedit_post_first(image)) return kStatusRefused;
    if (coedit_open_insert() == kStatusRefused) return kStatusRefused;
  } else {
    const int16_t t = im->table_slot;
    const int32_t count = views::image_record_count(image);
    if (im->current_record < 1) im->current_record = 1;
    if (count > 0 && storage::goto_record_number(t, im->current_record) != 0)
      return ui::ui_internal_error(kInternalRecordUnreadable), 0;
    const int r = count > 0 ? blank_record_logged(t, true) : blank_record_logged(t, false);
    if (r != 0) return 0;
  }
  redraw_after_change(image);
  return 0;
}

namespace {

// A query form's row: a blank row in its place.
int clear_query_row(int image) {
  views::ImageRecord& im = vs().images[size_t(image)];
  const int16_t t = im.table_slot;
  if (im.current_record < 1 || storage::goto_record_number(t, im.current_record) != 0) return 0;
  if (uint8_t* rec = storage::refresh_record_pointer(t)) {
    std::memset(rec, 0, storage::table_record_size(t));
    (void)storage::note_record_update(t);
  }
  views::redraw_image(image);
  return 0;
}

int delete_in_edit(int image) {
  views::ImageRecord& im = vs().images[size_t(image)];
  const int16_t t = im.table_slot;
  if (views::image_record_count(image) == 0) return 0;
  if (storage::goto_record_number(t, im.current_record) != 0 || !storage::refresh_record_pointer(t))
    return ui::ui_internal_error(kInternalRecordUnreadable), 0;
  (void)log_undo_entry(t, storage::kUndoDelete);
  (void)storage::delete_record(t);
  // The image keeps one record: an emptied table gets a blank one, logged
  // after the deletion so that Undo takes it away first.
  if (storage::table_record_count(t) == 0) (void)blank_record_logged(t, false);
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  const int32_t count = int32_t(storage::table_record_count(t));
  im.current_record = std::clamp<int32_t>(im.current_record, 1, std::max<int32_t>(1, count));
  if (e && e->record_number >= 1 && e->record_number <= count && e->record_number < im.current_record)
    im.current_record = e->record_number;
  return 0;
}

}  // namespace

int delete_record_command() {
  views::ImageRecord* im = current();
  if (wait_scope_floor() < 3 || !im) return beep(), 0;
  const int image = current_index();
  if (query_image(*im)) return clear_query_row(image);
  if (!in_edit_session()) return beep(), 0;
  position_table_on_image(kCurrentImage);
  if (views::check_image_change(image, views::kChangeDelete) != 0) return 0;
  views::erase_record_highlight(image);
  if (vs().form_view_flag) {
    (void)form_cmd_delete();
    return 0;
  }
  if (linked_form_edit(*im)) return 0;
  if (coedit()) {
    // An emptied table offers a blank record in hand.
    if (coedit_delete_current() == 0 && views::image_record_count(image) == 0) (void)coedit_offer_blank_record();
  } else {
    (void)delete_in_edit(image);
  }
  redraw_after_change(image);
  return 0;
}

// --- Undo ------------------------------------------------------------------------

int undo_key_command() {
  views::ImageRecord* im = current();
  if (wait_scope_floor() < 3 || !im || query_image(*im)) return beep(), 0;
  const int image = current_index();
  if (coedit()) {
    (void)coedit_undo();
    return 0;
  }
  // The form's Undo knows the changes of its detail tables too.
  if (vs().form_view_flag) {
    (void)form_cmd_undo();
    return 0;
  }
  const int16_t t = im->table_slot;
  if (!has_undo_entries(t) && !editor_holds()) {
    beep();
    (void)views::view_text(kTextAllUndone);
    return 0;
  }
  // A field being edited on another record than the last change: only the
  // edit is dropped.
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  const int32_t last = last_undo_record_number(t);
  if (editor_holds() && (!has_undo_entries(t) || (e && last != e->record_number))) {
    editor_lets_go();
    views::redraw_current_field();
    changes_undone_message(e ? e->record_number : im->current_record);
    return 0;
  }
  if (undo_table_change(t, 1) < 0) return ui::ui_internal_error(kInternalUndoFailed), 0;
  editor_lets_go();
  redraw_after_change(image);
  views::redraw_image(image);
  views::update_current_view();
  changes_undone_message(last);
  return 0;
}

// --- Lookup help and the previous record's value ------------------------------------

int lookup_help_command() {
  views::ImageRecord* im = current();
  if (!im || !in_edit_session() || field_view_on()) return 0;
  const int image = current_index();
  const int16_t t = vs().form_view_flag && views::form_view_state().active_form
                        ? views::form_view_state().active_form->table
                        : im->table_slot;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  const std::vector<views::FieldCheck>* checks = views::field_checks(t);
  if (!e || !checks || e->current_field < 1 || size_t(e->current_field) > checks->size()) return 0;
  const views::FieldCheck& c = (*checks)[size_t(e->current_field) - 1];
  if (!views::field_has_lookup(c) || views::lookup_kind_current_only(c) || views::lookup_kind_fill_all(c)) return 0;
  if (coedit() && !im->record_held && coedit_touch_record(kKeyF1) == 0) return 0;
  const int taken = views::lookup_help(t);
  if (taken == 1 && editor_holds()) {
    std::string text;
    if (views::current_field_edit_text(&text)) {
      views::field_editor_set_text(text);
      views::FieldEditorState& ed = vs().editor;
      // A text longer than the field's area is shown from its start.
      if (ed.length > ed.width * ed.lines) ed.first_shown = 0;
    }
  }
  (void)image;
  return taken;
}

int previous_record_field_text(std::string* out) {
  out->clear();
  views::ImageRecord* im = current();
  if (!im) return -1;
  position_table_on_image(kCurrentImage);
  const int16_t t = vs().form_view_flag && views::form_view_state().active_form
                        ? views::form_view_state().active_form->table
                        : im->table_slot;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || e->current_field < 1 || size_t(e->current_field) > e->fields.size() || e->record_number <= 1) return -1;
  const int32_t here = e->record_number;
  const storage::FieldDescriptor& f = e->fields[size_t(e->current_field) - 1];
  if (storage::goto_record_number(t, here - 1) != 0) return -1;
  const uint8_t* rec = storage::refresh_record_pointer(t);
  bool done = false;
  if (rec && f.type == uint8_t(storage::FieldTypeCode::Memo)) {
    char text[kTextRoom] = {};
    done = views::memo_value_text(t, rec + f.offset, f.width, text, sizeof text, false) >= 0;
    if (done) *out = text;
  } else if (rec) {
    done = stored_field_text(f, rec, out);
  }
  (void)storage::goto_record_number(t, here);
  return done ? 0 : -1;
}

}  // namespace modes
