// modes/coedit_states_support.cpp: the helpers the record-state sources
// share (modes/coedit_states_internal.h): the slot-lock guard, finding and
// reading records, and the writes of Del and Undo with their upkeep of the
// secondary indexes, the other users' lock windows and record locks, and
// the change stamps.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "modes/coedit_internal.h"
#include "modes/coedit_mode.h"
#include "modes/coedit_states_internal.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/secondary_index.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/share/lock_area.h"
#include "storage/share/net_file.h"
#include "storage/share/share_journal.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "views/image_desktop.h"
#include "ui/ui_services.h"
#include "modes/coedit_states.h"
#include "views/form_view.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace modes::coedit_states_detail {

namespace share = storage::share;

views::ImageRecord* current_image(int* index) {
  views::ViewsState& vs = views::views_state();
  // In form view the record in hand is the active form's: a detail's own
  // image (a hidden slot above the desktop images when the detail's table
  // has no window of its own), not the master's.
  const int i = coedit_edited_image();
  if (!coedit_image_slot(i)) return nullptr;
  if (index) *index = i;
  return &vs.images[size_t(i)];
}

views::ImageRecord* image_or_beep(int* index) {
  constexpr uint8_t kQueryForm = 100;  // form numbers above it are query forms
  views::ImageRecord* im = current_image(index);
  if (!im || im->form_number > kQueryForm) {
    ui::ui_beep();
    return nullptr;
  }
  ensure_buffers(*im);
  return im;
}

bool table_keyed(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  return e && e->primary_index >= 0;
}

bool table_has_memo(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return false;
  return std::any_of(e->fields.begin(), e->fields.end(), [](const storage::FieldDescriptor& f) {
    return f.type == uint8_t(storage::FieldTypeCode::Memo) || f.type == uint8_t(storage::FieldTypeCode::Blob);
  });
}

int shared_slot(int16_t t) { return share::shared_table_slot(t); }

void ensure_buffers(views::ImageRecord& im) {
  const size_t n = storage::table_record_size(im.table_slot);
  if (im.edit_buffer.size() != n) im.edit_buffer.assign(n, 0);
  if (im.prior_buffer.size() != n) im.prior_buffer.assign(n, 0);
  if (table_keyed(im.table_slot) && im.key_view_buffer.size() != n) im.key_view_buffer.assign(n, 0);
}

bool record_blank(const std::vector<uint8_t>& r) {
  return std::all_of(r.begin(), r.end(), [](uint8_t b) { return b == 0; });
}

SlotLock::SlotLock(int16_t table, int error) : slot_(shared_slot(table)) {
  if (slot_ < 0) return;
  if (share::table_lock_nested(slot_) != 0) {
    internal_error(error);
    ok_ = false;
    return;
  }
  held_ = true;
  // Other users' changes are seen before anything is read: the headers and
  // cached blocks follow the file (a dead writer's journal is put back).
  if (share::table_resync(table) < 0) {
    internal_error(error);
    ok_ = false;
  }
}

SlotLock::~SlotLock() {
  if (held_) (void)share::table_unlock_nested(slot_);
}

bool read_record(int16_t t, int32_t n, std::vector<uint8_t>* out) {
  if (n < 1 || n > int32_t(storage::table_record_count(t))) return false;
  if (storage::goto_record_number(t, n) != 0) return false;
  const uint8_t* rec = storage::refresh_record_pointer(t);
  if (!rec) return false;
  out->assign(rec, rec + storage::table_record_size(t));
  return true;
}

int find_by_key(int16_t t, const uint8_t* rec, int32_t* n) {
  if (storage::table_record_count(t) == 0) {
    *n = 1;
    return 0;
  }
  return share::coedit_find_key(t, rec, n);
}

int locked_by_other(int slot, int16_t t, int32_t n, const uint8_t* rec) {
  if (slot < 0) return 0;
  const std::string_view key =
      table_keyed(t) ? std::string_view(reinterpret_cast<const char*>(rec), size_t(storage::px_key_bytes(t)))
                     : std::string_view();
  const int c = share::check_lock_conflict(slot, uint32_t(n), key);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

namespace {

int entry_of(const views::ImageRecord& im) { return im.lock_entry; }

int shift_locks(const views::ImageRecord& im, int32_t from, int32_t by) {
  const int slot = shared_slot(im.table_slot);
  return slot < 0 ? 0 : share::shift_record_locks(slot, uint32_t(from), by);
}

}  // namespace

int write_over(views::ImageRecord& im, int32_t n, const uint8_t* rec) {
  const int16_t t = im.table_slot;
  if (table_keyed(t)) {
    int32_t at = 0;
    if (find_by_key(t, rec, &at) != 1 || at != n) return -1;
  } else if (storage::goto_record_number(t, n) != 0) {
    return -1;
  }
  uint8_t* stored = storage::refresh_record_pointer(t);
  if (!stored) return -1;
  const std::vector<uint8_t> old(stored, stored + storage::table_record_size(t));
  storage::IndexUpdate before;
  storage::secondary_index_prepare(t, &before);
  std::memcpy(stored, rec, old.size());
  (void)storage::note_record_update(t);
  if (storage::secondary_index_apply(t, before, old.data(), rec) != 0) return -1;
  if (!table_keyed(t) && share::notice_record_changed(entry_of(im), uint32_t(n)) != 0) return -1;
  return 0;
}

int delete_at(views::ImageRecord& im, int32_t n) {
  const int16_t t = im.table_slot;
  std::vector<uint8_t> rec;
  if (!read_record(t, n, &rec)) return -1;
  if (table_keyed(t)) {
    // The record's memo values stay: the prior copy Undo writes back still
    // refers to them.
    if (storage::delete_matching_record_keep_blobs(t, rec.data()) != 0) return -1;
    return shift_locks(im, n + 1, -1);
  }
  if (storage::delete_record(t) != 0) return -1;
  return share::notice_record_deleted(entry_of(im), uint32_t(n)) != 0 ? -1 : 0;
}

int insert_keyed(views::ImageRecord& im, const uint8_t* rec, int32_t* at) {
  const int16_t t = im.table_slot;
  if (storage::keyed_insert_record_indexed(t, rec) != 0) return -1;
  if (find_by_key(t, rec, at) != 1) return -1;
  return shift_locks(im, *at, 1);
}

int insert_at(views::ImageRecord& im, const uint8_t* rec, int32_t n) {
  const int16_t t = im.table_slot;
  n = std::clamp<int32_t>(n, 1, int32_t(storage::table_record_count(t)) + 1);
  if (storage::insert_record_at(t, rec, n) != 0) return -1;
  return share::notice_record_inserted(entry_of(im), uint32_t(n)) != 0 ? -1 : 0;
}

int finish_change(views::ImageRecord& im) {
  const int16_t t = im.table_slot;
  (void)share::bump_change_stamp(t);
  (void)share::bump_second_stamp(t);
  im.seen_stamps[0] = int32_t(share::table_change_stamp(t));
  im.seen_stamps[1] = int32_t(share::table_change_stamp2(t));
  if (share::CoeditImage* e = share::coedit_image(im.lock_entry)) {
    e->stamp1 = share::table_change_stamp(t);
    e->stamp2 = share::table_change_stamp2(t);
  }
  // Written back at once, as a post is; on a shared table the write-back
  // is journaled: a user killed part way leaves the table as it was
  // before the change for the next user to put back.
  const bool journaled = shared_slot(t) >= 0 && share::journal_begin(t) == 0;
  int (*write)(int16_t) = coedit_mode_state().write_back;
  const bool flushed = (write ? write(t) : storage::flush_open_table(t)) == 0;
  if (journaled && share::journal_end(t, flushed) != 0) return -1;
  return flushed ? 0 : -1;
}

int remove_own_lock(int image) {
  views::ImageRecord& im = views::views_state().images[size_t(image)];
  share::CoeditImage* e = share::coedit_image(im.lock_entry);
  if (!e || im.record_lock_state == 0) {
    im.record_lock_state = 0;
    return 0;
  }
  // The engine finds the lock by the record it is on; the image's word says it is held.
  if (e->lock_state == share::kLockNone) e->lock_state = im.record_lock_state;
  int r = 0;
  if (im.record_lock_state == share::kLockWithDetails) {
    // A master holding its details: their key locks go with its own, and
    // the detail images no longer lock their records.
    r = share::coedit_release_current_record_lock(im.lock_entry);
    views::ViewsState& vs = views::views_state();
    for (int i = 0; i < vs.image_count && size_t(i) < vs.images.size(); ++i) {
      const share::CoeditImage* d = share::coedit_image(vs.images[size_t(i)].lock_entry);
      if (d && i != image && d->master == im.lock_entry) vs.images[size_t(i)].record_lock_state = 0;
    }
  } else {
    r = share::coedit_unlock_record(im.lock_entry);
  }
  im.record_lock_state = 0;
  return r == 0 ? 0 : -1;
}

int release_key_view_lock(const views::ImageRecord& im) {
  const int slot = shared_slot(im.table_slot);
  if (slot < 0 || !table_keyed(im.table_slot) || !im.record_held) return 0;
  const uint8_t ks = im.key_state;
  if (ks != 2 && ks != 5 && ks != 6 && ks != 7) return 0;
  // In a violation both buffers carry the other record's key.
  int32_t at = 0;
  const int found = find_by_key(im.table_slot, im.edit_buffer.data(), &at);
  if (found < 0) return -1;
  if (found == 1) (void)share::remove_record_lock(slot, share::kKindRecord, uint32_t(at));
  return 0;
}

views::FormInstance* active_detail_master(int* master_image) {
  views::ViewsState& vs = views::views_state();
  const views::FormInstance* active = views::form_view_state().active_form;
  if (!vs.form_view_flag || !active || active->detail_number == 0) return nullptr;
  for (int i = 0; i < vs.image_count && size_t(i) < vs.images.size(); ++i) {
    auto* master = static_cast<views::FormInstance*>(vs.images[size_t(i)].form);
    if (!master) continue;
    for (const views::FormInstance& d : master->details)
      if (&d == active) {
        *master_image = i;
        return master;
      }
  }
  return nullptr;
}

namespace {

// The master record of the active detail: its image, and whether another
// user holds it (1; message 676 shown naming him), 0 not, -1 unknown.
int master_lock_test(const views::FormInstance& master, const views::ImageRecord& mim) {
  const int slot = shared_slot(mim.table_slot);
  const int32_t n = mim.current_record > 0 ? mim.current_record : master.current_record;
  if (slot < 0 || n < 1) return 0;
  std::vector<uint8_t> rec;
  if (!read_record(mim.table_slot, n, &rec)) return -1;
  const std::string_view key =
      table_keyed(mim.table_slot)
          ? std::string_view(reinterpret_cast<const char*>(rec.data()), size_t(storage::px_key_bytes(mim.table_slot)))
          : std::string_view();
  const int held = share::records_locked_by_other(slot, uint32_t(n), uint32_t(n), key);
  if (held == 1) {
    std::string owner;
    (void)share::lock_owner_name(&owner);
    (void)views::view_msg1(kMsgMasterLocked, owner);
  }
  return held < 0 ? -1 : held > 0 ? 1 : 0;
}

}  // namespace

int lock_master_for_detail(int lock_error, int add_error) {
  int mi = -1;
  views::FormInstance* master = active_detail_master(&mi);
  if (!master) return 0;
  views::ImageRecord& mim = views::views_state().images[size_t(mi)];
  if (mim.record_lock_state != 0) return 0;
  SlotLock lock(mim.table_slot, lock_error);
  if (!lock.ok()) return kStateRefused;
  const int held = master_lock_test(*master, mim);
  if (held < 0) internal_error(lock_error);
  if (held != 0) return kStateRefused;
  const int32_t n = mim.current_record > 0 ? mim.current_record : master->current_record;
  if (share::coedit_image(mim.lock_entry) && n > 0) {
    coedit_sync_to_share(mi);
    (void)share::coedit_show_record(mim.lock_entry, n);
    if (share::image_lock_record(mim.lock_entry) != 0) {
      internal_error(add_error);
      return kStateRefused;
    }
  }
  mim.record_lock_state = share::kLockRecord;
  return 0;
}

int master_held_by_other() {
  int mi = -1;
  const views::FormInstance* master = active_detail_master(&mi);
  const views::FormInstance* active = views::form_view_state().active_form;
  if (!master || !active || active->link_count == 0) return 0;
  return master_lock_test(*master, views::views_state().images[size_t(mi)]) != 0 ? kStateRefused : 0;
}

namespace {

views::FormInstance* active_form_of(int image) {
  views::FormInstance* f = views::form_view_state().active_form;
  return views::views_state().form_view_flag && f && f->image == image ? f : nullptr;
}

}  // namespace

void form_follows_image(int image) {
  if (views::FormInstance* f = active_form_of(image)) f->current_record = views::views_state().images[size_t(image)].current_record;
}

void detail_group_change(int image, int delta, int32_t first) {
  views::FormInstance* f = active_form_of(image);
  if (!f || f->detail_number == 0 || f->link_count == 0) return;
  if (delta == 0) {
    f->group_first = std::max<int32_t>(first, 1);
    f->group_count = 1;
    return;
  }
  if (delta > 0 && f->group_count == 0) f->group_first = std::max<int32_t>(first, 1);
  f->group_count = int16_t(std::clamp<int>(f->group_count + delta, 0, INT16_MAX));
  if (f->group_count == 0) f->current_record = 0;  // an emptied group has no record
}

void internal_error(int n) { views::view_internal_error(n); }

void show_status(views::ImageRecord&, int message) {
  (void)views::view_msg(message);
  views::show_record_position();
}

void redraw(int image) {
  views::redraw_image_if_open(image);
  views::update_image_view(image);
  // In form view the record is seen through the form: its values (and the
  // frame's position) follow the record the state left.
  if (views::FormInstance* f = active_form_of(image)) {
    views::redraw_form(*f, 0);
    (void)views::update_form_view(*f, 0);
  }
}

}  // namespace modes::coedit_states_detail
