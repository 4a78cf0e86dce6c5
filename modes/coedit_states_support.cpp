// modes/coedit_states_support.cpp: the helpers the record-state sources
// share (modes/coedit_states_internal.h): the slot-lock guard, finding and
// reading records, and the writes of Del and Undo with their upkeep of the
// secondary indexes, the other users' lock windows and record locks, and
// the change stamps.
#include <algorithm>
#include <cstring>

#include "modes/coedit_mode.h"
#include "modes/coedit_states_internal.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/secondary_index.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/share/lock_area.h"
#include "storage/share/share_journal.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/messages.h"
#include "ui/ui_services.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace modes::coedit_states_detail {

namespace share = storage::share;

views::ImageRecord* current_image(int* index) {
  views::ViewsState& vs = views::views_state();
  const int i = vs.current_image_index;
  if (i < 0 || i >= vs.image_count || size_t(i) >= vs.images.size()) return nullptr;
  views::ImageRecord& im = vs.images[size_t(i)];
  if (im.table_slot < 0) return nullptr;
  if (index) *index = i;
  return &im;
}

views::ImageRecord* image_or_beep(int* index) {
  views::ImageRecord* im = current_image(index);
  if (!im) {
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
  if (shared_slot(t) < 0) return 0;
  // The write-back is journaled: a user killed part way leaves the table
  // as it was before the change for the next user to put back.
  const bool journaled = share::journal_begin(t) == 0;
  const bool flushed = storage::flush_open_table(t) == 0;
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
  const int r = share::coedit_unlock_record(im.lock_entry);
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

void internal_error(int n) { sys::report_internal_error(n); }

void show_status(views::ImageRecord&, int message) {
  (void)sys::show_msg(message);
  views::show_record_position();
}

void redraw(int image) {
  views::redraw_image_if_open(image);
  views::update_image_view(image);
}

}  // namespace modes::coedit_states_detail
