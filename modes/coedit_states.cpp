// modes/coedit_states.cpp: the record states of CoEdit (modes/coedit_states.h)
// and the operations that open a record: the first key on a record, Ins, a
// new record after the current one, and the blank record an emptied table
// offers. Undo: coedit_states_undo.cpp; Del, Alt-L, Alt-K: coedit_states_keys.cpp.
//
// Record state (the image's record_state), with the record held or not:
//   from            event                                   to
//   0, not held     first key on a record                   1, held
//   any             Ins                                     2, held (old state saved)
//   any             new record after the current one,       4, held (old state saved)
//                   Down on the last record, empty table
//   9, 10           first key                               4
//   1, 2, 4 held    posted                                  same state, not held
//   2, 4 held,      posted                                  5, 6
//     blank and unchanged
//   2, 4 held       Del                                     7, 8
//   1 or not held   Del                                     3
//   3, 9            table emptied after Del                 9, held
//   4, 8, 10        table emptied                           10, held
//   Undo: 1 held drops the changes; 1 posted, 3 and 9 write back; 5, 7 give
//   2 held; 6, 8, 10 give 4 held; 2 and 4 held and unchanged go back to the
//   saved state and run its Undo; 2 and 4 posted are deleted again; an Undo
//   that leaves the record not held resets the state to 0.
#include "modes/coedit_states.h"

#include <algorithm>

#include "modes/coedit_mode.h"
#include "modes/coedit_states_internal.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/share/coedit.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "ui/ui_services.h"
#include "views/form_instances.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace modes {

using namespace coedit_states_detail;

namespace {

constexpr int kKeyBackspace = 8;
constexpr int kCoeditMode = 130;

// The current field of the table's record is blank (Backspace on it refuses).
bool current_field_blank(const views::ImageRecord& im) {
  const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  if (!e || im.current_column < 1 || size_t(im.current_column) >= im.columns.size()) return false;
  const int field = im.columns[size_t(im.current_column)].field;
  if (field < 1 || size_t(field) > e->fields.size()) return false;
  std::vector<uint8_t> rec;
  if (!read_record(im.table_slot, im.current_record, &rec)) return true;
  const storage::FieldDescriptor& f = e->fields[size_t(field - 1)];
  return std::all_of(rec.begin() + f.offset, rec.begin() + f.offset + f.width, [](uint8_t b) { return b == 0; });
}

// The current field is one of the key fields.
bool on_key_field(const views::ImageRecord& im) {
  const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  if (!e || im.current_column < 1 || size_t(im.current_column) >= im.columns.size()) return false;
  const int field = im.columns[size_t(im.current_column)].field;
  return field >= 1 && size_t(field) <= e->fields.size() &&
         e->fields[size_t(field - 1)].offset < storage::px_key_bytes(im.table_slot);
}

// The image's key state stepped by the sharing engine on its own entry,
// with the key-view buffer and the edit buffer it may exchange.
void step_key_state(int image) {
  views::ImageRecord& im = views::views_state().images[size_t(image)];
  if (!table_keyed(im.table_slot)) return;
  coedit_sync_to_share(image);
  storage::share::CoeditImage* e = storage::share::coedit_image(im.lock_entry);
  if (!e) return;
  e->key_view = im.key_view_buffer;
  e->on_key_field = on_key_field(im);
  (void)storage::share::image_update_key_state(im.lock_entry);
  coedit_sync_from_share(image);
  im.key_view_buffer = e->key_view;
  if (im.record_held) im.edit_buffer = e->edit;
}

// This user's lock on the image's current record (the engine tests that
// the record is still as shown and that no other user holds it): 0, or 1
// refused with the lock service's message.
int lock_current_record(views::ImageRecord& im) {
  namespace share = storage::share;
  if (share::coedit_image(im.lock_entry) == nullptr) return 1;
  (void)share::coedit_show_record(im.lock_entry, im.current_record);
  if (share::image_lock_record(im.lock_entry) != 0) return 1;
  im.record_lock_state = share::kLockRecord;
  return 0;
}

// A new record's opening: the buffer pushed aside is kept for Undo, the
// old state saved.
void open_new_record(views::ImageRecord& im, uint8_t state) {
  ensure_buffers(im);
  coedit_mode_state().scratch_record = im.edit_buffer;
  std::fill(im.edit_buffer.begin(), im.edit_buffer.end(), 0);
  im.record_held = 1;
  im.record_changed = 0;
  im.key_state = kKeyUnknown;
  im.key_violation_shown = 0;
  im.saved_record_state = im.record_state;
  im.record_state = state;
}

}  // namespace

int coedit_touch_record(int key) {
  int image = -1;
  views::ImageRecord* im = current_image(&image);
  if (!im) return 1;
  if (im->record_state == kRecEmptiedDeleted || im->record_state == kRecEmptiedNew) im->record_state = kRecNew;
  if (im->record_held) {
    if (!im->record_changed) {
      // The values the last record in hand took out of the table go with
      // its first change, unless Undo can still go back to that record (a
      // saved state): its prior copy still names them.
      if (im->saved_record_state == kRecNone) coedit_release_replaced_blobs(image);
      im->record_changed = 1;
      im->record_in_hand = im->current_record;
    }
    return 1;
  }
  if (key == kKeyBackspace && current_field_blank(*im)) {
    ui::ui_beep();
    return 0;
  }
  if (im->record_lock_state == storage::share::kLockWithDetails) {
    (void)coedit_begin_record_edit(image);
    im->record_lock_state = storage::share::kLockWithDetails;
    (void)storage::goto_record_number(im->table_slot, im->current_record);
    step_key_state(image);
    return 1;
  }
  if (im->record_lock_state == 0 && lock_current_record(*im) != 0) return 0;
  (void)coedit_begin_record_edit(image);
  im->record_lock_state = storage::share::kLockRecord;
  views::repaint_record_marker();
  if (storage::share::lock_linked_detail_records(im->lock_entry) != 0) return 0;
  (void)storage::goto_record_number(im->table_slot, im->current_record);
  step_key_state(image);
  return 1;
}

bool vs_form_view() { return views::views_state().form_view_flag != 0; }

// A detail's new record takes its master's link values.
void fill_detail_links(views::ImageRecord& im) {
  int mi = -1;
  views::FormInstance* master = active_detail_master(&mi);
  if (master) (void)views::fill_link_fields(*master, *views::form_view_state().active_form, im.edit_buffer.data());
}

int coedit_open_insert() {
  int image = -1;
  views::ImageRecord* im = current_image(&image);
  if (!im) return kStateRefused;
  if (lock_master_for_detail(10124, 10125) != 0) return kStateRefused;
  open_new_record(*im, kRecInserted);
  fill_detail_links(*im);
  // In form view the record is the form's.
  const views::FormInstance* form = views::form_view_state().active_form;
  if (vs_form_view() && form && form->image == image && form->current_record > 0) im->current_record = form->current_record;
  im->record_in_hand = std::max<int32_t>(im->current_record, 1);
  im->current_record = im->record_in_hand;
  if (im->first_shown == 0) im->first_shown = 1;
  redraw(image);
  return kStateDone;
}

int coedit_insert_blank_record() {
  int image = -1;
  views::ImageRecord* im = current_image(&image);
  if (!im) return kCoeditRefusedKey;
  const bool untouched_new = (im->record_state == kRecNew || im->record_state == kRecEmptiedDeleted ||
                              im->record_state == kRecEmptiedNew) &&
                             im->record_held && !im->record_changed;
  if (untouched_new && (im->form == nullptr || !record_blank(im->edit_buffer))) {
    ui::ui_beep();
    return kCoeditRefusedKey;
  }
  if (coedit_post_current(-1, 0) != kCoeditDone) return kCoeditRefusedKey;
  im = current_image(&image);
  if (!im) return kCoeditRefusedKey;
  int mi = -1;
  const views::FormInstance* master = active_detail_master(&mi);
  if (master && storage::table_record_count(master->table) > 0 && lock_master_for_detail(10126, 10127) != 0)
    return kCoeditRefusedKey;
  open_new_record(*im, kRecNew);
  fill_detail_links(*im);
  views::FormInstance* form = views::form_view_state().active_form;
  const bool in_form = vs_form_view() && form && form->image == image;
  im->record_in_hand = (in_form ? form->current_record : im->current_record) + 1;
  im->current_record = im->record_in_hand;
  if (in_form) {
    form->current_record = im->record_in_hand;
    if (form->first_shown == 0) form->first_shown = 1;
  } else if (im->first_shown == 0) {
    im->first_shown = 1;
  }
  im->current_column = 1;
  im->move_target = im->record_in_hand;
  redraw(image);
  return kCoeditDone;
}

int coedit_offer_blank_record() {
  int image = -1;
  views::ImageRecord* im = current_image(&image);
  if (!im) return kStateDone;
  ensure_buffers(*im);
  switch (im->record_state) {
    case kRecDeleted:
    case kRecEmptiedDeleted: im->record_state = kRecEmptiedDeleted; break;
    case kRecNew:
    case kRecNewDiscarded:
    case kRecEmptiedNew: im->record_state = kRecEmptiedNew; break;
    default: internal_error(10122); return kStateDone;
  }
  std::fill(im->edit_buffer.begin(), im->edit_buffer.end(), 0);
  im->record_held = 1;
  im->current_record = 1;
  im->first_shown = 1;
  if (sys::system_state().startup.interface_mode != kCoeditMode) im->current_column = 1;
  redraw(image);
  return kStateDone;
}

int coedit_undo_master_key(const uint8_t* prior, const uint8_t* edited) {
  int image = -1;
  views::ImageRecord* im = current_image(&image);
  views::ViewsState& vs = views::views_state();
  if (!im || !vs.form_view_flag || !im->form || sys::system_state().startup.interface_mode != kCoeditMode) return 0;
  views::FormInstance& master = *static_cast<views::FormInstance*>(im->form);
  const storage::OpenTableEntry* me = storage::open_table_entry(im->table_slot);
  if (!me) return 0;
  const int master_key_bytes = storage::px_key_bytes(im->table_slot);
  const int master_keys = int(std::count_if(me->fields.begin(), me->fields.end(), [&](const storage::FieldDescriptor& f) {
    return f.offset < master_key_bytes;
  }));
  for (views::FormInstance& d : master.details) {
    if ((d.link_kind != views::kLinkOneToOne && d.link_kind != views::kLinkOneToMany) || d.link_count == 0 ||
        d.image < 0 || size_t(d.image) >= vs.images.size())
      continue;
    views::ImageRecord& dim = vs.images[size_t(d.image)];
    const storage::OpenTableEntry* de = storage::open_table_entry(dim.table_slot);
    if (!de) continue;
    // The detail's key begins with its link fields, filled from the master's.
    const size_t n = std::min<size_t>({d.link_count, size_t(master_keys), de->fields.size(), d.link_map.size() / 3});
    std::vector<uint8_t> was(storage::table_record_size(dim.table_slot), 0), now = was;
    int length = 0;
    for (size_t k = 0; k < n; ++k) {
      const int mf = d.link_map[3 * k];
      if (mf < 1 || size_t(mf) > me->fields.size()) continue;
      const storage::FieldDescriptor& from = me->fields[size_t(mf - 1)];
      const storage::FieldDescriptor& to = de->fields[k];
      const size_t w = std::min<size_t>(from.width, to.width);
      std::copy_n(prior + from.offset, w, was.begin() + to.offset);
      std::copy_n(edited + from.offset, w, now.begin() + to.offset);
      length = to.offset + to.width;
    }
    if (length == 0 || std::equal(was.begin(), was.begin() + length, now.begin())) continue;
    SlotLock lock(dim.table_slot, 10119);
    if (!lock.ok()) return kStateRefused;
    // Every detail record the change carried to the new value goes back
    // to the prior one; bounded by the table's records.
    for (uint32_t left = storage::table_record_count(dim.table_slot); left > 0; --left) {
      int32_t first = 0, last = 0;
      const int r = storage::key_range_records(dim.table_slot, now.data(), length, &first, &last);
      if (r != storage::kPxFound) {
        if (r != storage::kPxNotFound && r != storage::kPxEmpty) internal_error(10119);
        break;
      }
      std::vector<uint8_t> rec;
      if (!read_record(dim.table_slot, first, &rec) || delete_at(dim, first) != 0) {
        internal_error(10120);
        return kStateRefused;
      }
      std::copy_n(was.begin(), length, rec.begin());
      int32_t at = 0;
      if (insert_keyed(dim, rec.data(), &at) != 0) {
        internal_error(10121);
        return kStateRefused;
      }
    }
    if (finish_change(dim) != 0) internal_error(10121);
  }
  return kStateDone;
}

}  // namespace modes
