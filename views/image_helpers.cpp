// views/image_helpers.cpp: the rights check of changes through images, the
// tables views hold beside their own, and the window and index lookups
// (views/image_helpers.h). Every refusal is reported once: by its message
// (and a beep) outside a WAIT, by its trigger codes under one, and not at
// all when asked quietly.
#include "views/image_helpers.h"

#include <string>

#include "platform/little_endian.h"
#include "storage/password_protect.h"
#include "storage/password_rights.h"
#include "storage/share/table_locks.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "storage/table_state.h"
#include "system/system_state.h"
#include "ui/ui_services.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/views_state.h"
#include "views/wait_levels.h"
#include "vm/vm_state.h"

namespace views {

namespace {

ViewsState& st() { return views_state(); }
// A slot number alone is not enough: a free slot has table_slot -1, so it fails here like an index
// outside the array.
bool valid_image(int i) { return i >= 0 && size_t(i) < st().images.size() && st().images[size_t(i)].table_slot >= 0; }
// Both must hold: a WAIT level exists and its scope is not kScopeNone. This choice decides whether
// a refusal becomes trigger codes or a message with a beep.
bool under_wait() { return current_wait_level() != nullptr && wait_state().level_scope != kScopeNone; }

// The match is case-sensitive and looks at the last three characters. The length test comes first
// because size() - 3 would wrap round for a shorter name.
bool is_db_table(const storage::OpenTableEntry& e) {
  const std::string_view name = e.name;
  return name.size() >= 3 && name.compare(name.size() - 3, 3, ".DB") == 0;
}

// The count is two bytes, so the header must reach past the second one. A shorter header gives 0,
// and then no field passes the callers' test field >= 1 && field <= count.
int key_field_count(const storage::OpenTableEntry& e) {
  return e.header.size() > storage::kHdrKeyFields + 1 ? platform::le_get_u16(e.header.data() + storage::kHdrKeyFields) : 0;
}

bool write_protected(const storage::OpenTableEntry& e) {
  return e.header.size() > size_t(storage::kHdrWriteProtect) && e.header[storage::kHdrWriteProtect] != 0;
}

// A refusal outside a WAIT: the message unless quiet, and a beep.
int refuse_aloud(bool quiet, int message, const char* text, int result) {
  // A text wins over a message number, so callers with a fixed text pass 0 as the message. Quiet
  // drops the message and the beep, but the refusal result still goes back.
  if (!quiet) {
    if (text) (void)view_text(text);
    else (void)view_msg(message);
    ui::ui_beep();
  }
  return result;
}

// A refusal under a WAIT: its trigger, then the code whose message it is.
int refuse_waiting(bool quiet, int trigger, int code, int result) {
  if (!quiet) (void)push_action_sequence({trigger, code});
  return result;
}

// Any kind other than insert and delete falls to the modify text, so kChangeFormModify gets it
// too.
const char* display_only_text(int kind) {
  return kind == kChangeInsert ? kTextDisplayOnlyInsert
         : kind == kChangeDelete ? kTextDisplayOnlyDelete : kTextDisplayOnlyModify;
}

const char* image_rights_text(int kind) {
  return kind == kChangeDelete ? kTextImageRightsDelete
         : kind == kChangeModify ? kTextImageRightsModify : kTextImageRightsInsert;
}

bool form_is_display_only() {
  // The form place is asked for in form view alone; in table view the answer is false without
  // touching it.
  if (!st().form_view_flag) return false;
  return current_form_place().display_only != 0;
}

int read_only_refusal(bool quiet) {
  if (under_wait()) return refuse_waiting(quiet, kTrigReadOnly, kActMsgReadOnly, kMsgReadOnlyTable);
  return refuse_aloud(quiet, kMsgReadOnlyTable, nullptr, kMsgReadOnlyTable);
}

// The steps of the rights check for a change of kind to field of the image's
// table e; number_column asks step 1 (the record-number column) too.
int change_refusal(int image, const storage::OpenTableEntry* e, int field, int kind, bool quiet, bool number_column) {
  const ImageRecord& im = st().images[size_t(image)];
  const bool in_form = st().form_view_flag != 0;
  const int field_count = int(e->fields.size());
  // Two ways lead to the record-number column in table view: the current image's cursor stands in
  // column 0, whatever field was passed, or the field is one past the last. With 5 fields, field 6
  // means that column.
  const bool record_number_column = in_form ? false : (image == st().current_image_index && im.current_column == 0)
                                                          || field == field_count + 1;
  // 1: the record-number column holds no value to change.
  if (number_column && kind == kChangeModify && !quiet && !in_form && record_number_column && im.form_number <= 100) {
    // Under a WAIT this step gives the beep alone and pushes no trigger codes, unlike the
    // read-only and rights steps below.
    if (!under_wait()) (void)view_msg(kMsgRecordNumberColumn);
    ui::ui_beep();
    return kMsgRecordNumberColumn;
  }
  // 2: a table opened read-only.
  if (e->read_only) return read_only_refusal(quiet);
  // 3: the password's rights; write protection after them.
  if (is_db_table(*e)) {
    // Key fields are the leading ones: with a key count of 2, fields 1 and 2 are key fields and
    // field 3 is not.
    const bool key_field = field >= 1 && field <= key_field_count(*e);
    const bool field_limited = field >= 1 && field <= field_count && e->fields[size_t(field - 1)].rights != storage::kFieldAll;
    const uint8_t rights = e->table_rights;
    // Read-only rights refuse every kind. Update rights let through kChangeModify of a non-key
    // field, so inserts, deletes and kChangeFormModify are refused. A single field's own limit
    // counts for a loud kChangeModify; a quiet question does not look at it.
    if (rights == storage::kRightsReadOnly ||
        (rights == storage::kRightsUpdate && (kind != kChangeModify || key_field)) ||
        (kind == kChangeModify && !quiet && field_limited)) {
      if (under_wait()) return refuse_waiting(quiet, kTrigPassRights, kActMsgRights, 1);
      const int m = kind == kChangeModify ? kMsgNoRightsToModify : kMsgNoRightsToChange;
      return refuse_aloud(quiet, m, nullptr, m);
    }
  }
  // This stands outside the .DB test, so it holds for other tables as well. Being after the
  // password step, a table with both limits reports the missing rights first.
  if (write_protected(*e)) return read_only_refusal(quiet);
  // 4: a display-only form.
  if (form_is_display_only()) return refuse_aloud(quiet, 0, display_only_text(kind), 1);
  // 5 and 6: the image's own rights.
  const bool key_field = field >= 1 && field <= key_field_count(*e);
  // Rights of 2 refuse whatever the kind or field, so no key test is needed here.
  if (im.image_rights == 2) {
    if (under_wait()) {
      if (!quiet) push_image_rights_actions(kind, 0);
      return 1;
    }
    return refuse_aloud(quiet, 0, image_rights_text(kind), 1);
  }
  // Rights of 1 protect the key and the set of records: a non-key field may be modified, while
  // inserts, deletes and key changes are refused.
  if (im.image_rights == 1) {
    const bool modify = kind == kChangeModify || kind == kChangeFormModify;
    if (under_wait()) {
      // Under a WAIT kChangeModify is the one kind that can pass. kChangeFormModify is refused
      // here even for a non-key field, though the branch below lets it through outside a WAIT.
      if (kind == kChangeModify && !key_field) return 0;
      if (!quiet) push_image_rights_actions(kind, 0);
      return 2;
    }
    if (modify && !key_field) return 0;
    if (modify) {
      // The message depends on whether run_mode is 1, but the result is 1 either way; a refused
      // insert or delete returns 2 instead.
      const int m = vm::vm_state().interp.run_mode == 1 ? kMsgKeyFieldWhileRunning : kMsgKeyField;
      return refuse_aloud(quiet, m, nullptr, 1);
    }
    return refuse_aloud(quiet, 0, image_rights_text(kind), 2);
  }
  return 0;
}

}  // namespace

int check_image_change(int image, int kind) {
  kind &= 0x7FFF;
  // The test is strictly greater, so 12 becomes a quiet insert (kind 2), while 10 itself would
  // stay a loud kind 10. Bit 15 is cleared first, or it would make any kind look quiet.
  const bool quiet = kind > kChangeQuiet;
  if (quiet) kind -= kChangeQuiet;
  int field = 0;
  if (image == -1) {
    image = st().current_image_index;
  } else {
    // Image and field share one number: 0x0302 is field 3 of image 2. A high byte of 0 leaves
    // field at 0, which the call below replaces by the table's current field.
    field = (image >> 8) & 0xFF;
    image &= 0xFF;
  }
  // Rights are a table's: without an image showing one there is nothing to guard.
  if (!valid_image(image)) return 0;
  const storage::OpenTableEntry* e = storage::open_table_entry(st().images[size_t(image)].table_slot);
  if (!e) return 0;
  return change_refusal(image, e, field == 0 ? e->current_field : field, kind, quiet, true);
}

int request_field_change_allowed(int16_t table, int image, int field) {
  // The image must still show the very table the request names; if its slot now holds another
  // table, the request is refused with 1 and no message.
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  // A request naming no open table or no image has nothing it may change.
  if (!e || !valid_image(image) || st().images[size_t(image)].table_slot != table) return 1;
  // The record-number step is switched off because it would refuse any field while the current
  // image's cursor is in column 0, and this request names its own field.
  return change_refusal(image, e, field, kChangeModify, false, false);
}

int field_change_allowed(int16_t table, int image) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e || !valid_image(image)) return 1;
  const ImageRecord& im = st().images[size_t(image)];
  const int field = e->current_field;
  const int field_count = int(e->fields.size());
  // Form view has no record-number column, so the test is for table view. It comes before the
  // rights tests, because the field numbered one past the last has no entry in e->fields.
  if (!st().form_view_flag && (im.current_column == 0 || field == field_count + 1))
    return refuse_aloud(false, kMsgRecordNumberColumn, nullptr, kMsgRecordNumberColumn);
  if (e->read_only) return refuse_aloud(false, kMsgReadOnlyTable, nullptr, kMsgReadOnlyTable);
  if (is_db_table(*e)) {
    const bool key_field = field >= 1 && field <= key_field_count(*e);
    // The range test guards the index: fields count from 1, but the rights list starts at 0.
    const bool limited = field >= 1 && field <= field_count && e->fields[size_t(field - 1)].rights != storage::kFieldAll;
    if (e->table_rights == storage::kRightsReadOnly || (e->table_rights == storage::kRightsUpdate && key_field) ||
        limited)
      return refuse_aloud(false, kMsgNoRightsToModify, nullptr, kMsgNoRightsToModify);
  }
  if (write_protected(*e)) return refuse_aloud(false, kMsgReadOnlyTable, nullptr, kMsgReadOnlyTable);
  if (form_is_display_only()) return refuse_aloud(false, 0, kTextDisplayOnlyModify, 1);
  if (im.image_rights == 2) return refuse_aloud(false, 0, kTextImageRightsModify, 1);
  return 0;
}

int image_changes_allowed() {
  const int i = st().current_image_index;
  // Without a valid current image the answer is 1, as no image rights stand in the way.
  return valid_image(i) && st().images[size_t(i)].image_rights == 2 ? 0 : 1;
}

void push_image_rights_actions(int kind, int flag) {
  // A kChangeFormModify refusal beeps at once and queues a beep code too; flag has no effect for
  // this kind.
  if (kind == kChangeFormModify) {
    ui::ui_beep();
    (void)push_action_sequence({kTrigImageRights, kActBeep});
    return;
  }
  (void)push_action_sequence({kTrigImageRights, flag ? kActDeliverUnlessRights : kActMsgImageRights});
}

int current_image_window() {
  const int i = st().current_image_index;
  if (!valid_image(i)) return -1;
  const ImageRecord& im = st().images[size_t(i)];
  // In form view the form's window is used once it has one; a form_window below 0 falls back to
  // the image's own window.
  return st().form_view_flag && im.form_window >= 0 ? im.form_window : im.window;
}

int image_has_details(int window) {
  const int i = image_of_window(window);
  if (i < 0) return 100;
  // The form place describes the current image in form view, so any other image answers 0 before
  // it is read.
  if (i != st().current_image_index || !st().form_view_flag) return 0;
  return current_form_place().has_details ? 1 : 0;
}

int table_in_use_by_image(int16_t table) {
  for (int i = 0; i < st().image_count && size_t(i) < st().images.size(); ++i)
    if (st().images[size_t(i)].table_slot == table) return 1;
  return 0;
}

int is_editor_mode() {
  const int m = sys::system_state().startup.interface_mode;
  return m >= 143 && m <= 145 ? 1 : 0;
}

namespace {
void take_view_lock(storage::OpenTableEntry& e) {
  // A negative lock_slot means there is nothing to lock; drop_view_lock makes the same test, so
  // taking and dropping stay paired.
  if (e.lock_slot >= 0) (void)storage::share::place_table_lock(e.lock_slot, storage::share::kLetterPreventFull);
}
void drop_view_lock(storage::OpenTableEntry& e) {
  if (e.lock_slot >= 0) (void)storage::share::release_table_lock(e.lock_slot, storage::share::kLetterPreventFull);
}
}  // namespace

int open_view_table(std::string_view name, int16_t* table) {
  const int16_t open = storage::find_open_table(name);
  if (open >= 0) {
    storage::OpenTableEntry* e = storage::open_table_entry(open);
    // The lock is taken from state 0 alone, so asking for the same table twice does not stack
    // locks and one release undoes both. State 2 records that the table was open before, so
    // release_one will not close it.
    if (e && e->view_lock_state == 0) {
      take_view_lock(*e);
      e->view_lock_state = 2;
    }
    *table = open;
    return 0;
  }
  int16_t t = -1;
  if (storage::open_table_default(name, &t) != storage::kOpenOk || t < 0) {
    (void)view_msg1(kMsgCannotOpen, name);
    *table = -1;
    return -1;
  }
  storage::OpenTableEntry* e = storage::open_table_entry(t);
  take_view_lock(*e);
  // State 1 marks a table opened for the view; release_one closes such a table unless an image
  // shows it by then.
  e->view_lock_state = 1;
  *table = t;
  return 0;
}

namespace {
void release_one(int16_t t) {
  storage::OpenTableEntry* e = storage::open_table_entry(t);
  // State 0 has no lock to give up, and an image's own lock must outlast the view locks.
  if (!e || e->view_lock_state == 0 || e->view_lock_state == kViewLockOfImage) return;
  const bool shown = table_in_use_by_image(t) != 0;
  drop_view_lock(*e);
  // Decided before the state is cleared on the next line, which would lose the 1. A table opened
  // here that an image now shows loses its view lock but stays open.
  const bool close = e->view_lock_state == 1 && !shown;
  e->view_lock_state = 0;
  if (close) (void)storage::release_table(t);
}
}  // namespace

// The image number is not used: the hold is kept per table, so one release ends it whichever image
// asked for it.
void release_view_table(int, std::string_view name) {
  const int16_t t = storage::find_open_table(name);
  if (t >= 0) release_one(t);
}

void release_view_locks() {
  for (int t = 0; t < storage::open_table_capacity(); ++t) {
    const storage::OpenTableEntry* e = storage::open_table_entry(int16_t(t));
    // The capacity counts slots, not open tables, so a slot may have no entry. Tables whose name
    // does not end in .DB keep their hold here and are let go by name through release_view_table.
    if (e && is_db_table(*e)) release_one(int16_t(t));
  }
}

int set_view_index(int index) {
  if (index < 0) return -1;
  const int i = st().current_image_index;
  if (!valid_image(i)) return 0;
  if (st().form_view_flag) {
    // A form with detail forms cannot take a view index: the internal error is shown and nothing
    // is stored, yet the result is 0 as on success.
    if (current_form_place().has_details) {
      view_internal_error(kInternalViewIndexInMultiForm);
      return 0;
    }
  }
  // Both fields take the same index, so they must be changed together.
  st().images[size_t(i)].view_index = int16_t(index);
  st().images[size_t(i)].form_index_word = int16_t(index);
  return 0;
}

int view_order_allowed() {
  bool multi = false;
  if (valid_image(st().current_image_index) && st().form_view_flag) {
    multi = current_form_place().has_details != 0;
  }
  // Having no valid current image is refused with the same text as a form with details.
  if (!valid_image(st().current_image_index) || multi) {
    (void)view_text(kTextNoSecondaryOrder);
    return 0;
  }
  return 1;
}

}  // namespace views
