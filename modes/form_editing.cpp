// modes/form_editing.cpp: Ins, Del, Undo and Ditto while the image is shown
// through its form, and the new detail record with its master's link values
// (modes/form_editing.h). The cursor keys: modes/movement_form_keys.cpp.
#include "modes/form_editing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modes/coedit_mode.h"
#include "modes/coedit_states.h"
#include "modes/edit_mode.h"
#include "modes/form_posting.h"
#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "modes/movement.h"
#include "modes/movement_internal.h"
#include "modes/record_commands.h"
#include "modes/record_commands_internal.h"
#include "modes/undo_log.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/table_header.h"
#include "storage/share/change_notice.h"
#include "storage/share/lock_area.h"
#include "storage/share/net_file.h"
#include "storage/table_open.h"
#include "storage/table_state.h"
#include "storage/undo_replay.h"
#include "system/hooks.h"
#include "ui/ui_services.h"
#include "views/field_edit_start.h"
#include "views/field_editor.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/images.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace modes {

namespace {

// Carries out insert, delete, undo and ditto on the form in use, be it a master, a linked detail
// or a form alone. Edit changes the table directly and writes the undo log, while CoEdit goes
// through its record states. A linked detail shows a run of consecutive records, group_count long
// from group_first, so inserts and deletes must keep those two numbers right as well as the record
// number held by both form and image. Insert and delete test their refusals first, then change the
// table, then bring the form into step, and redraw last.
constexpr int kRefused = 100;

views::ViewsState& vs() { return views::views_state(); }
bool coedit() { return move::interface_mode() == move::kModeCoEdit; }
void beep() { ui::ui_beep(); }

// The active form goes before the current one; the result can be null, which the commands test
// first.
views::FormInstance* form_in_use() {
  views::FormInstance* f = views::form_view_state().active_form;
  return f ? f : views::current_form();
}

// The detail number alone is not enough: a detail without link fields or a link kind is handled
// like a form on its own.
bool linked_detail(const views::FormInstance& f) {
  return f.detail_number != 0 && f.link_count != 0 && f.link_kind != views::kLinkNone;
}
// In these kinds the user may not add detail records, so Ins refuses them.
bool fixed_kind(const views::FormInstance& f) {
  return f.link_kind == views::kLinkOneToOne || f.link_kind == views::kLinkGroup;
}

// The pointer leads into the desktop's image list and must not be held across a change of that
// list.
views::ImageRecord* image_of(const views::FormInstance& f) {
  return f.image >= 0 && size_t(f.image) < vs().images.size() ? &vs().images[size_t(f.image)] : nullptr;
}

// CoEdit's record states hold the record of the desktop's current image;
// a detail shown through a slot of its own has none of them yet, and acting
// there would change the master's record instead: refused.
bool coedit_detail_elsewhere(const views::FormInstance& f) {
  return coedit() && linked_detail(f) && f.image != vs().current_image_index;
}

// The master's record is locked by another user of its shared table.
bool master_locked_by_other(const views::FormInstance& f) {
  views::FormInstance* master = views::master_form_of(const_cast<views::FormInstance*>(&f));
  // master_form_of can give back the form itself, which then has no master to wait for.
  if (!master || master == &f || master->current_record < 1) return false;
  const int slot = storage::share::shared_table_slot(master->table);
  // A table that is not shared has no slot, so nobody else can hold its record.
  if (slot < 0) return false;
  const uint32_t r = uint32_t(master->current_record);
  // A keyed master's lock may be on its key.
  std::string key;
  const int key_bytes = storage::px_key_bytes(master->table);
  // This moves the master table's cursor to the record its form shows. The key is taken as the
  // record's leading bytes and stays empty for a table without one.
  if (key_bytes > 0 && storage::goto_record_number(master->table, master->current_record) == storage::kMoveDone)
    if (const uint8_t* rec = storage::refresh_record_pointer(master->table))
      key.assign(reinterpret_cast<const char*>(rec), size_t(key_bytes));
  if (storage::share::records_locked_by_other(slot, r, r, key) <= 0) return false;
  std::string owner;
  (void)storage::share::lock_owner_name(&owner);
  (void)views::view_msg1(kMsgMasterLockedByOther, owner);
  // The owner has already been named to the user, so callers return without a message of their
  // own.
  return true;
}

bool master_key_blank(const views::FormInstance& f) {
  const views::FormInstance* master = views::master_form_of(const_cast<views::FormInstance*>(&f));
  return master && master != &f && views::image_record_key_blank(master->image) == 1;
}

// CoEdit: the record in hand posted (an untouched new one refuses).
bool coedit_post_in_hand(const views::FormInstance& f) {
  if (move::unchanged_new_record(f.image)) {
    beep();
    return false;
  }
  // Must succeed before another record is opened, because the states hold a single record in hand.
  return move::post_current(f.image) != kRefused;
}

bool blank_beyond_links(const views::FormInstance& d, const uint8_t* rec) {
  const storage::OpenTableEntry* e = storage::open_table_entry(d.table);
  // With no open table or no record there is nothing to lose, so the answer is blank.
  if (!e || !rec) return true;
  const size_t size = storage::table_record_size(d.table);
  size_t from = 0;
  if (d.link_count > 0 && d.link_count <= e->fields.size()) {
    // The link fields are the first link_count fields, and data starts after the last of them:
    // with widths 4 and 8 at offsets 0 and 4, the test starts at byte 12. Without link fields the
    // whole record is tested.
    const storage::FieldDescriptor& last = e->fields[d.link_count - 1];
    from = size_t(last.offset) + last.width;
  }
  return std::all_of(rec + std::min(from, size), rec + size, [](uint8_t c) { return c == 0; });
}

// A blank record with the master's link values: inserted before the table's
// cursor (insert) or appended; the group counts it. 0, or -1.
int add_linked_record(views::FormInstance& master, views::FormInstance& d, bool insert) {
  // The link values go in before the record is stored, so that it belongs to the master's group
  // from the start.
  std::vector<uint8_t> rec(storage::table_record_size(d.table), 0);
  (void)views::fill_link_fields(master, d, rec.data());
  const int r = insert ? insert_record_logged(d.table, rec.data()) : append_record_logged(d.table, rec.data());
  if (r != 0) return -1;
  views::detail_count_record(d);
  // Follows the counting step, since the image takes its record number from the form.
  if (views::ImageRecord* im = image_of(d)) im->current_record = d.current_record;
  return 0;
}

// Edit: the form's pending detail entries posted first.
bool relink_refused(const views::FormInstance& f) {
  views::FormInstance* master = views::master_form_of(const_cast<views::FormInstance*>(&f));
  return master && edit_relink_detail_regions_of(master->image) != 0;
}

void show_form(views::FormInstance& f) {
  // A master is redrawn whole; a detail needs just its values drawn again and the view brought up
  // to date.
  if (views::form_is_master(&f)) return views::redraw_form(f, 0);
  views::draw_form_values(f, true);
  (void)views::update_form_view(f, 0);
}

// The memo editor's sessions of the table's memo and BLOB fields show the
// stored values again.
void refresh_memo_sessions(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  void (*refresh)(int16_t, int) = views::form_link_hooks().refresh_memo_sessions;
  if (!e) return;
  for (size_t i = 0; i < e->fields.size(); ++i) {
    const uint8_t type = e->fields[i].type;
    if (type != uint8_t(storage::FieldTypeCode::Memo) && type != uint8_t(storage::FieldTypeCode::Blob)) continue;
    // Reported at the first memo or BLOB field and then given up, so a table without such fields
    // reports nothing.
    if (!refresh) return (void)sys::hook_unfilled("form_links.refresh_memo_sessions");
    refresh(t, int(i) + 1);
  }
}

// Makes form and image agree on record n. The first shown record is pulled back when it lies
// beyond n, 5 becoming 3 for n = 3, but it is not moved forward when n lies further down.
void follow_table(views::FormInstance& f, int32_t n) {
  f.current_record = n;
  if (f.first_shown > n || f.first_shown < 1) f.first_shown = n;
  if (views::ImageRecord* im = image_of(f)) im->current_record = n;
}

}  // namespace

int detail_blank_after_links(const views::FormInstance& d) {
  // No record or an empty group holds no data, so it does not stand in the way of deleting the
  // master.
  if (d.current_record == 0 || d.group_count == 0) return 1;
  // Every record of the group, not only the one shown: a master leaves no
  // detail with data behind.
  const int32_t first = linked_detail(d) ? d.group_first : d.current_record;
  // With group_first 5 and group_count 3 the records 5 to 7 are tested.
  const int32_t last = linked_detail(d) ? d.group_first + d.group_count - 1 : d.current_record;
  for (int32_t n = first; n <= last; ++n) {
    // A record that cannot be reached counts as holding data, the cautious answer for a delete.
    // The loop leaves the table's cursor on the last record it visited.
    if (storage::goto_record_number(d.table, n) != storage::kMoveDone) return 0;
    if (!blank_beyond_links(d, storage::refresh_record_pointer(d.table))) return 0;
  }
  return 1;
}

int append_detail_record(int image) {
  views::FormInstance* d = form_in_use();
  views::FormInstance* master = d ? views::master_form_of(d) : nullptr;
  // The image must be the one shown by the form in use, as the group numbers below come from that
  // form.
  if (!d || !master || d->image != image || !linked_detail(*d)) return kRefused;
  // While the group has records before the table's end the new one follows
  // the group's last; else it goes to the end.
  const int32_t group_end = d->group_first + d->group_count - 1;
  const bool inside = d->group_count > 0 && uint32_t(group_end) < storage::table_record_count(d->table);
  // Inserting works before the cursor, hence the step past the group: records 5 to 7 in a table of
  // 10 put the cursor on 8, and the new record becomes 8. In a table of 7 it is appended instead.
  if (inside && storage::goto_record_number(d->table, group_end + 1) != storage::kMoveDone) return kRefused;
  return add_linked_record(*master, *d, inside) == 0 ? 0 : kRefused;
}

// Returns 0 also after refusals that have beeped or shown a message; kFormRefusedD marks a locked
// master or a CoEdit insert that could not be opened.
int form_cmd_insert() {
  views::FormInstance* f = form_in_use();
  if (!f || !move::scopes_at_least(3)) return beep(), 0;
  if (f->display_only) return (void)views::view_text(kTextInsertDisplayOnly), 0;
  const bool detail = linked_detail(*f);
  if (detail && master_locked_by_other(*f)) return kFormRefusedD;
  // A new record still untouched would only be followed by a second blank one.
  if (coedit() && move::unchanged_new_record(f->image)) return beep(), 0;
  views::FormInstance* master = views::master_form_of(f);
  if (detail && fixed_kind(*f)) return beep(), 0;
  if (coedit_detail_elsewhere(*f)) return beep(), 0;
  if (detail) {
    if (coedit()) {
      // The record in hand is posted first, because opening the new one takes its place.
      if (!coedit_post_in_hand(*f)) return 0;
      if (coedit_open_insert() == kRefused) return kFormRefusedD;
    } else {
      if (relink_refused(*f)) return 0;
      // A group with a shown record takes the new one before it; an empty group has no place to
      // insert at and is appended to the table.
      const bool inside = f->group_count > 0 && f->current_record >= 1;
      if (inside && storage::goto_record_number(f->table, f->current_record) != storage::kMoveDone) return 0;
      // The group follows the inserted record: it is the group's first when
      // it went before the first.
      const int32_t first = f->group_first;
      if (add_linked_record(*master, *f, inside) != 0) return 0;
      if (inside && f->current_record <= first) f->group_first = f->current_record;
    }
    show_form(*f);
    refresh_memo_sessions(f->table);
    return 0;
  }
  if (coedit()) {
    if (!coedit_post_in_hand(*f)) return 0;
    if (coedit_open_insert() == kRefused) return kFormRefusedD;
  } else {
    // Entries pending in the details belong to the master shown now, so they are dealt with before
    // the form moves to another record.
    if (views::form_is_master(f) && edit_relink_detail_regions_of(f->image) != 0) return 0;
    const int16_t t = f->table;
    std::vector<uint8_t> blank(storage::table_record_size(t), 0);
    const bool empty = storage::table_record_count(t) == 0;
    // The record number can be 0 when nothing is shown; the insert then goes before record 1.
    if (!empty && storage::goto_record_number(t, std::max(1, f->current_record)) != storage::kMoveDone) return 0;
    if ((empty ? append_record_logged(t, blank.data()) : insert_record_logged(t, blank.data())) != 0) return 0;
    follow_table(*f, storage::open_table_entry(t)->record_number);
    // The new master has blank link values, and without linking again the details would go on
    // showing the former master's group.
    if (views::form_is_master(f))
      for (views::FormInstance& d : f->details)
        if (linked_detail(d)) (void)views::link_detail_form(*f, d);
  }
  show_form(*f);
  refresh_memo_sessions(f->table);
  return 0;
}

namespace {

// A master whose 1-1 or 1-M details still hold records with data keeps them.
bool details_depend_on(views::FormInstance& master) {
  for (views::FormInstance& d : master.details)
    if (linked_detail(d) && (d.link_kind == views::kLinkOneToOne || d.link_kind == views::kLinkOneToMany) &&
        !detail_blank_after_links(d))
      return true;
  return false;
}

// Edit: the form's record logged 'D' and deleted: 0, or -1.
int delete_logged(views::FormInstance& f) {
  const int16_t t = f.table;
  // The log entry and the deletion both work on the table's current record, so the cursor is set
  // here first.
  if (storage::goto_record_number(t, f.current_record) != storage::kMoveDone || !storage::refresh_record_pointer(t))
    return -1;
  // Logged before deleting, while the record can still be read; if the entry fails the record
  // stays, so no deletion goes unlogged.
  if (log_undo_entry(t, storage::kUndoDelete) != 0) return -1;
  return storage::delete_record(t) < 0 ? -1 : 0;
}

// After a deletion: a linked detail's emptied group gets a new blank record
// with the link values; another form goes to the record now at the old
// place (or the last), an emptied table getting a blank record.
void after_delete(views::FormInstance& f, int32_t old_place) {
  views::FormInstance* master = views::master_form_of(&f);
  const int16_t t = f.table;
  if (linked_detail(f)) {
    if (f.group_count > 0) --f.group_count;
    if (f.group_count == 0) {
      if (coedit()) {
        (void)coedit_offer_blank_record();
      } else {
        // The count is already one less. Deleting 4 of 10 leaves 9, so the blank goes in before
        // the record now numbered 4; deleting 10 of 10 leaves nothing at that place and the blank
        // is appended.
        const bool inside = uint32_t(old_place) <= storage::table_record_count(t);
        if (inside) (void)storage::goto_record_number(t, old_place);
        if (master) (void)add_linked_record(*master, f, inside);
      }
      return;
    }
    // For a group of 5 to 7, group_count is now 2: deleting 7 goes to 6, and deleting 5 stays on
    // 5, where the next record has moved up.
    follow_table(f, std::min(old_place, f.group_first + f.group_count - 1));
    return;
  }
  const int32_t count = int32_t(storage::table_record_count(t));
  if (count == 0) {
    if (coedit()) {
      (void)coedit_offer_blank_record();
    } else {
      std::vector<uint8_t> blank(storage::table_record_size(t), 0);
      (void)append_record_logged(t, blank.data());
    }
  }
  // With 4 records left, an old place of 5 becomes 4. The inner max keeps the upper limit at 1 or
  // more, as clamp needs a range that is not reversed even if the table is still empty.
  follow_table(f, std::clamp<int32_t>(old_place, 1, std::max<int32_t>(1, int32_t(storage::table_record_count(t)))));
  if (views::form_is_master(&f))
    for (views::FormInstance& d : f.details)
      if (linked_detail(d)) (void)views::link_detail_form(f, d);
}

}  // namespace

int form_cmd_delete() {
  views::FormInstance* f = form_in_use();
  if (!f || !move::scopes_at_least(3)) return beep(), 0;
  if (f->display_only) return (void)views::view_text(kTextDeleteDisplayOnly), 0;
  const bool detail = linked_detail(*f);
  if (detail && master_locked_by_other(*f)) return kRefused;
  if (detail && master_key_blank(*f)) return (void)views::view_text(views::kTextBlankMaster), 0;
  // Tested before anything is posted or logged, so an empty form or group is left untouched.
  if (f->current_record == 0 || (detail && f->group_count == 0) || views::image_record_count(f->image) == 0)
    return beep(), 0;
  if (coedit_detail_elsewhere(*f)) return beep(), 0;
  if (!coedit() && relink_refused(*f)) return 0;
  // Comes after the pending detail entries were dealt with in Edit, so those are seen among the
  // details as well.
  if (views::form_is_master(f) && details_depend_on(*f)) return (void)views::view_text(kTextMasterHasDetails), 0;
  // Remembered before the deletion, as CoEdit's routine may move the form's record.
  const int32_t place = f->current_record;
  if (coedit()) {
    if (coedit_delete_current() != 0) return 0;
  } else if (delete_logged(*f) != 0) {
    // Stops before after_delete, whose count and record numbers hold only once a record is really
    // gone.
    return ui::ui_internal_error(kInternalFormUndo), 0;
  }
  after_delete(*f, place);
  show_form(*f);
  refresh_memo_sessions(f->table);
  return 0;
}

// Works from the nearest change outward: in Edit an open field editor is dropped first and the log
// is not touched; a further undo then goes to the logged changes.
int form_cmd_undo() {
  views::FormInstance* f = form_in_use();
  if (!f || !move::scopes_at_least(3)) return beep(), 0;
  if (coedit()) return coedit_undo();
  views::FieldEditorState& ed = vs().editor;
  if (ed.editor_holds_field) {
    ed.editor_holds_field = false;
    // The main mode keeps its own copy of this flag; clearing one alone would leave the two
    // disagreeing about who has the field.
    main_mode().editor_holds_field = 0;
    views::redraw_current_field();
    (void)views::view_text("Changes for record " + std::to_string(f->current_record) + " undone");
    return 0;
  }
  // A multi-table form undoes through its chain of changes; a form without
  // details as its table would.
  views::FormInstance* master = views::master_form_of(f);
  if (views::form_record_editable() && master && !master->details.empty()) {
    if (undo_last_change(master->image, 1) != 0) (void)ui::ui_internal_error(kInternalFormUndo);
    return 0;
  }
  const int16_t t = f->table;
  if (!has_undo_entries(t)) {
    beep();
    (void)views::view_text("All changes have been undone");
    return 0;
  }
  // Read before undoing, since afterwards the log's last entry may belong to another record.
  const int32_t n = last_undo_record_number(t);
  if (undo_table_change(t, 1) < 0) return ui::ui_internal_error(kInternalFormUndo), 0;
  // Undoing an insert can empty the table, and then the form stands on record 0, meaning none.
  follow_table(*f, storage::table_record_count(t) > 0 ? storage::open_table_entry(t)->record_number : 0);
  views::redraw_form(*f, 0);
  (void)views::view_text("Changes for record " + std::to_string(n) + " undone");
  refresh_memo_sessions(t);
  return 0;
}

void redraw_calculated_fields_if_needed() {
  views::FieldEditorState& ed = views::field_editor();
  if (!vs().form_view_flag || !in_edit_session() || !ed.changed) return;
  // Cleared before drawing, so the calculated fields are drawn once per change and not on further
  // calls.
  ed.changed = false;
  if (views::FormInstance* f = form_in_use()) views::draw_form_calculated_fields(*f);
}

int form_cmd_ditto() {
  views::FormInstance* f = form_in_use();
  if (!f || !move::scopes_at_least(2)) return beep(), 0;
  const storage::OpenTableEntry* e = storage::open_table_entry(f->table);
  if (!e || f->current_field < 1 || size_t(f->current_field) > f->entries.size()) return beep(), 0;
  // The form's current field is an index into its entries, counted from 1, and not the table's
  // field number; an entry without a table field is refused below.
  const int field = f->entries[size_t(f->current_field) - 1].field;
  if (field < 1 || size_t(field) > e->fields.size()) return beep(), 0;
  const storage::FieldDescriptor& fd = e->fields[size_t(field) - 1];
  views::ImageRecord* im = image_of(*f);
  if (!im) return beep(), 0;
  const uint8_t* rec = nullptr;
  // A held record may differ from the table's copy, so its buffer is read first, provided it
  // reaches the end of this field.
  if (im->record_held && im->edit_buffer.size() >= size_t(fd.offset) + fd.width) {
    rec = im->edit_buffer.data();
  } else if (f->current_record >= 1 && storage::goto_record_number(f->table, f->current_record) == storage::kMoveDone) {
    rec = storage::refresh_record_pointer(f->table);
  }
  // While the editor is open its text decides, because what was typed or erased there has not
  // reached the record yet.
  const bool blank = vs().editor.editor_holds_field ? vs().editor.text[0] == 0
                                                    : rec && std::all_of(rec + fd.offset, rec + fd.offset + fd.width,
                                                                         [](uint8_t c) { return c == 0; });
  if (!blank) return (void)views::view_text(kTextDittoClearFirst), 0;
  if (linked_detail(*f)) {
    // The record above the group's first belongs to another master, so its value must not be
    // copied.
    if (f->current_record <= f->group_first) return beep(), 0;
    if (master_key_blank(*f)) return (void)views::view_text(views::kTextBlankMaster), 0;
  }
  if (f->current_record < 2 || coedit_detail_elsewhere(*f)) return beep(), 0;
  // The ditto routines receive the image and not the form, so the image must stand on the form's
  // record before they run.
  im->current_record = f->current_record;
  const int r = coedit() ? ditto_in_record_in_hand(f->image, f->table, field) : ditto_in_edit(f->image, f->table, field);
  // Any other result than 0 goes back to the caller as it is, with nothing redrawn.
  if (r != 0) return r;
  views::draw_form_values(*f, true);
  redraw_calculated_fields_if_needed();
  (void)views::update_form_view(*f, 1);
  return 0;
}

}  // namespace modes
