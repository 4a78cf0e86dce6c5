// modes/coedit_posting.cpp: posting the record in hand (modes/coedit_mode.h).
//
// The write itself is the sharing engine's post (storage/share/coedit.h):
// under the table's slot lock it brings the table up to date with the file,
// checks the key against the records now in the table, writes through the
// primary and secondary indexes, shifts every user's record locks after an
// insertion or deletion, bumps the change stamps and writes the table back
// at once (a journal puts back a post cut short). This file decides what is
// posted and how, by record state, key state and flags, and keeps the
// image's words (views::ImageRecord) in step with what the engine did.
#include <algorithm>
#include <cstring>
#include <string>

#include "modes/coedit_internal.h"
#include "modes/coedit_mode.h"
#include "modes/coedit_states.h"
#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/share/lock_area.h"
#include "storage/share/share_state.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "views/form_instances.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/images.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace modes {

namespace {

namespace share = storage::share;

constexpr int kInternalReleaseLock = 10001;
constexpr int kInternalPostArea = 10004;
constexpr int kInternalLockWindowKind = 10101;
constexpr int kInternalLockWindowShift = 10098;
constexpr int kInternalLockWindowMove = 10097;
constexpr int kInternalCascadeSlot = 10128, kInternalCascadeRange = 10131, kInternalCascadeLocks = 10132;
// Engine post modes: replace the record that has the key, or lock it and
// report the clash.
constexpr int kEngineReplace = 1, kEngineLockClash = 2;

views::ViewsState& vs() { return views::views_state(); }
bool valid_image(int image) { return coedit_image_slot(image); }
bool in_coedit() { return sys::system_state().startup.interface_mode == kCoEditMode; }
bool new_record_state(uint8_t s) { return s == kRecInserted || s == kRecNew; }
bool keyed(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  return e && e->primary_index >= 0;
}
int32_t record_count(int16_t t) { return int32_t(storage::table_record_count(t)); }

// The record the image holds stands at this row of the table (keyed tables:
// found again by its key, other users may have moved it).
int32_t row_of_posted(const views::ImageRecord& im, const share::CoeditImage& ci) {
  if (!keyed(im.table_slot)) return ci.current_record;
  int32_t at = 0;
  if (share::coedit_find_key(im.table_slot, im.edit_buffer.data(), &at) == 1) return at;
  return ci.current_record;
}

// The move target follows the record that moved: back one when the row it
// left is before it, on one when its new row is at or before it.
void follow_move_target(views::ImageRecord& im, int32_t left, int32_t landed) {
  if (im.move_target == 0) return;
  if (left > 0 && left < im.move_target) --im.move_target;
  if (landed > 0 && landed <= im.move_target) ++im.move_target;
}

// The last record the form shows: a linked detail's last of its group,
// else the table's last.
int32_t last_record_of(const views::FormInstance& f) {
  if (f.detail_number != 0 && f.link_count != 0) return f.group_count > 0 ? f.group_first + f.group_count - 1 : 0;
  return record_count(f.table);
}

int32_t within_group(int32_t record, const views::FormInstance& f) {
  if (f.group_count <= 0) return 0;
  return std::clamp<int32_t>(record, f.group_first, f.group_first + f.group_count - 1);
}

// After a post from a form: a linked detail is linked to its master again,
// its field and scroll kept, and its record (and the move target) put back
// within the master's group, which the post may have grown or shrunk. A
// record dropped from the end of a multi-record region takes the region's
// first shown record back one. The form is redrawn.
void finish_form_post(int image, bool dropped) {
  views::FormInstance* f = views::form_view_state().active_form;
  if (!vs().form_view_flag || !f || f->image != image) return;
  views::ImageRecord& im = vs().images[size_t(image)];
  views::FormInstance* master = f->detail_number != 0 && f->link_count != 0 ? views::master_form_of(f) : nullptr;
  if (master && master != f) {
    const uint8_t field = f->current_field;
    const int32_t first_shown = f->first_shown;
    const int32_t record = im.current_record;
    (void)views::link_detail_form(*master, *f);
    f->current_field = field;
    f->first_shown = within_group(first_shown, *f);
    im.current_record = f->current_record = within_group(record, *f);
    if (im.move_target != 0) im.move_target = within_group(im.move_target, *f);
  }
  if (dropped && views::form_has_region(*f) && f->current_record == last_record_of(*f) && f->first_shown > 1)
    --f->first_shown;
  views::redraw_form(master && master != f ? *master : *f, 0);
}

// An unchanged new record is dropped without touching the table.
int drop_blank_record(int image) {
  views::ImageRecord& im = vs().images[size_t(image)];
  const int16_t t = im.table_slot;
  const bool was_insert = im.record_state == kRecInserted;
  im.record_held = 0;
  im.record_changed = 0;
  im.key_state = 0;
  im.key_violation_shown = 0;
  follow_move_target(im, im.current_record, 0);
  im.current_record = std::min(im.current_record, record_count(t));
  im.record_state = was_insert ? kRecInsertDropped : kRecNewDropped;
  im.record_in_hand = was_insert ? im.current_record : record_count(t) + 1;
  coedit_sync_to_share(image);
  if (vs().form_view_flag) {
    // The form's own record of a keyed table takes the clamped number.
    views::FormInstance* f = views::form_view_state().active_form;
    if (f && f->image == image && f->detail_number == 0 && keyed(t) && !was_insert) f->current_record = im.current_record;
    finish_form_post(image, true);
    coedit_reset_detail_states();
    return kCoeditDone;
  }
  (void)views::view_msg(kMsgBlankDropped);
  views::draw_image_rows(image, std::max(1, im.first_shown), 0);
  return kCoeditDone;
}

// Step 1: nothing held; a lock the user took without changing the record
// goes unless it is kept.
int post_unheld(int image, int flags) {
  views::ImageRecord& im = vs().images[size_t(image)];
  if (im.record_lock_state == share::kLockRecord && (flags & kPostKeepLock) == 0) {
    coedit_drop_own_lock(image);
    (void)views::view_msg(kMsgRecordUnlocked);
  }
  coedit_reset_detail_states();
  return kCoeditDone;
}

// An unchanged new record of a keyed table: its (blank) key taken by a
// stored record is a key violation like any other.
bool blank_key_taken(const views::ImageRecord& im) {
  const int slot = share::shared_table_slot(im.table_slot);
  SlotLock lock(slot);
  if (!lock.held()) return false;
  int32_t at = 0;
  return share::coedit_find_key(im.table_slot, im.edit_buffer.data(), &at) == 1;
}

// A changed master key already in the table (its record in *at).
bool master_key_taken(const views::ImageRecord& im, int32_t* at) {
  SlotLock lock(share::shared_table_slot(im.table_slot));
  if (!lock.held()) return true;
  if (share::shared_table_slot(im.table_slot) >= 0 && share::table_resync(im.table_slot) < 0) return true;
  return share::coedit_find_key(im.table_slot, im.edit_buffer.data(), at) == 1;
}

}  // namespace

void coedit_drop_own_lock(int image) {
  views::ImageRecord& im = vs().images[size_t(image)];
  coedit_sync_to_share(image);
  if (share::coedit_unlock_record(im.lock_entry) != 0 && share::shared_table_slot(im.table_slot) >= 0)
    views::view_internal_error(kInternalReleaseLock);
  im.record_lock_state = share::kLockNone;
}

void coedit_sync_to_share(int image) {
  if (!valid_image(image)) return;
  views::ImageRecord& im = vs().images[size_t(image)];
  // A form's detail in its hidden slot has no entry with the sharing engine
  // of its own until CoEdit edits it; coedit_leave gives it back.
  if (im.lock_entry < 0) im.lock_entry = int16_t(share::coedit_add_image(im.table_slot));
  share::CoeditImage* ci = share::coedit_image(im.lock_entry);
  if (!ci) return;
  ci->current_record = im.record_held && im.record_in_hand > 0 ? im.record_in_hand : im.current_record;
  ci->first_shown = std::max(1, im.first_shown);
  ci->rows_shown = im.rows_shown;
  ci->record_held = im.record_held != 0;
  ci->edit_state = im.record_state;
  ci->edit_flag = im.record_changed != 0;
  ci->key_state = im.key_state;
  ci->key_clash = im.key_violation_shown != 0;
  ci->lock_state = im.record_lock_state;
  if (im.record_held) {
    ci->edit = im.edit_buffer;
    ci->saved = im.prior_buffer;
  }
}

void coedit_sync_from_share(int image) {
  if (!valid_image(image)) return;
  views::ImageRecord& im = vs().images[size_t(image)];
  const share::CoeditImage* ci = share::coedit_image(im.lock_entry);
  if (!ci) return;
  im.record_held = ci->record_held ? 1 : 0;
  im.record_changed = ci->edit_flag ? 1 : 0;
  im.key_state = ci->key_state;
  im.key_violation_shown = ci->key_clash ? 1 : 0;
  im.record_lock_state = ci->lock_state;
  im.seen_stamps[0] = int32_t(ci->stamp1);
  im.seen_stamps[1] = int32_t(ci->stamp2);
}

int coedit_post_record(int image, int flags) {
  if (!in_coedit()) return kCoeditDone;
  if (image < 0) image = vs().current_image_index;
  if (!valid_image(image)) return kCoeditDone;
  views::ImageRecord& im = vs().images[size_t(image)];
  if (vs().form_view_flag) {
    const views::FormInstance* f = views::form_view_state().active_form;
    if (f && f->image == image) im.current_record = f->current_record;
  }
  if (!im.record_held) return post_unheld(image, flags);
  if (im.record_state == kRecEmptiedDeleted || im.record_state == kRecEmptiedNew) im.record_state = kRecNew;
  const int16_t t = im.table_slot;
  const bool is_new = new_record_state(im.record_state);
  if (is_new && !im.record_changed && (flags & kPostForceNew) == 0 &&
      (!keyed(t) || (flags & kPostNoBlankKey) != 0 || !blank_key_taken(im)))
    return drop_blank_record(image);
  if (im.record_state != kRecExisting && !is_new) return kCoeditDone;
  if (im.record_state == kRecExisting && !coedit_key_unchanged(image) && form_has_linked_details()) {
    // The new key is looked up before any detail record is carried to it:
    // carried first, a key that turns out taken would leave the details
    // under another master.
    if (int32_t at = 0; master_key_taken(im, &at)) {
      (void)views::view_msg1(kMsgPostedMultiDetail, std::to_string(at));
      return kCoeditRefused;
    }
    if (coedit_cascade_master_key(im.prior_buffer.data(), im.edit_buffer.data()) != 0) return kCoeditRefused;
  }

  // A detail's new record opened in its hidden slot has had no sharing
  // entry yet: the post gives it one.
  if (im.lock_entry < 0) coedit_sync_to_share(image);
  share::CoeditImage* ci = share::coedit_image(im.lock_entry);
  if (!ci) {
    views::view_internal_error(kInternalPostArea);
    return kCoeditRefused;
  }
  const bool pending_shown = im.key_violation_shown && (im.key_state == 2 || im.key_state == 6 || im.key_state == 7);
  // The engine's post re-reads the table under the slot lock and finds the
  // record in hand by its key or its lock, not by the row the image shows:
  // a refresh of the image here would re-find it by the image's saved key,
  // which the moves of the edit modes do not keep, and put the image on
  // another user's record.
  const int32_t left = im.record_state == kRecExisting ? im.record_in_hand : 0;
  coedit_sync_to_share(image);
  const int mode = im.key_state == 5 ? kEngineReplace : kEngineLockClash;
  const int keep = (flags & kPostKeepLock) != 0 ? 1 : 0;
  const int r = share::post_current_record(im.lock_entry, mode, keep, 1);
  if (r != share::kPostDone) {
    // The record stays in hand. A clash the engine found now is shown as a
    // key violation: the stored record with the key goes to the key view.
    if (ci->key_clash && !im.key_violation_shown) {
      im.key_view_buffer = ci->saved;
      im.key_state = 2;
      im.key_violation_shown = 1;
    } else if (pending_shown) {
      (void)views::view_msg(kMsgKeyViolation);
    }
    ci->saved = im.prior_buffer;
    return kCoeditRefused;
  }
  const int32_t landed = row_of_posted(im, *ci);
  coedit_sync_from_share(image);
  im.record_held = 0;
  im.record_changed = 0;
  im.key_violation_shown = 0;
  if (im.key_state != 8) im.key_state = 0;
  im.record_lock_state = keep ? share::kLockRecord : share::kLockNone;
  im.record_in_hand = landed;
  follow_move_target(im, left, keyed(t) || is_new ? landed : 0);
  if (!vs().form_view_flag) {
    views::draw_image_rows(image, std::max(1, im.first_shown), 0);
    views::clear_image_refresh_mark(im);
  } else if (views::FormInstance* f = views::form_view_state().active_form; f && f->image == image) {
    // The form's own record of a keyed table, found again by its key: the
    // form stays on it wherever the key put it.
    if ((flags & kPostFindMaster) != 0 && keyed(t) && f->detail_number == 0) f->current_record = im.current_record = landed;
    finish_form_post(image, false);
  }
  coedit_reset_detail_states();
  return kCoeditDone;
}

int coedit_post_current(int image, int flags) { return coedit_post_record(image, flags); }

int coedit_post_and_clamp(int image, int flags) {
  const int r = coedit_post_current(image, flags);
  if (r != kCoeditDone) return r;
  const int i = image < 0 ? vs().current_image_index : image;
  if (valid_image(i) && !vs().form_view_flag) {
    views::ImageRecord& im = vs().images[size_t(i)];
    im.current_record = std::min(im.current_record, record_count(im.table_slot));
  }
  return r;
}

int coedit_cascade_master_key(const uint8_t* prior, const uint8_t* edited) {
  if (!in_coedit() || !form_has_linked_details()) return 0;
  const int image = vs().current_image_index;
  if (!valid_image(image)) return 0;
  views::ImageRecord& im = vs().images[size_t(image)];
  const views::FormInstance* master = static_cast<const views::FormInstance*>(im.form);
  const storage::OpenTableEntry* me = storage::open_table_entry(im.table_slot);
  if (!master || !me) return 0;
  // The carry works in buffers of kCascadeBufferBytes: a record that does
  // not fit is refused whole, nothing of it is carried.
  if (storage::table_record_size(im.table_slot) > kCascadeBufferBytes) {
    (void)views::view_msg(kMsgCascadeTooLarge);
    return 1;
  }
  const int master_key_bytes = storage::px_key_bytes(im.table_slot);
  for (const views::FormInstance& d : master->details) {
    if ((d.link_kind != views::kLinkOneToOne && d.link_kind != views::kLinkOneToMany) || d.link_count == 0 ||
        !valid_image(d.image))
      continue;
    const int16_t dt = vs().images[size_t(d.image)].table_slot;
    const storage::OpenTableEntry* de = storage::open_table_entry(dt);
    if (!de) continue;
    if (storage::table_record_size(dt) > kCascadeBufferBytes) {
      (void)views::view_msg(kMsgCascadeTooLarge);
      return 1;
    }
    // The detail records with the prior link value: the first key fields,
    // as many as the master's key has, taken from the master's record.
    std::vector<uint8_t> prefix(storage::table_record_size(dt), 0);
    int length = 0;
    for (size_t k = 0; k < d.link_count && 3 * k + 2 < d.link_map.size() && k < de->fields.size(); ++k) {
      const int mf = d.link_map[3 * k];
      if (mf < 1 || size_t(mf) > me->fields.size() || me->fields[size_t(mf - 1)].offset >= master_key_bytes) break;
      const storage::FieldDescriptor& from = me->fields[size_t(mf - 1)];
      std::copy_n(prior + from.offset, std::min<int>(from.width, de->fields[k].width), prefix.begin() + de->fields[k].offset);
      length = de->fields[k].offset + de->fields[k].width;
    }
    if (length == 0) continue;
    const int slot = share::shared_table_slot(dt);
    SlotLock lock(slot);
    if (!lock.held()) {
      views::view_internal_error(kInternalCascadeSlot);
      return 1;
    }
    if (slot < 0 || share::table_resync(dt) < 0) continue;
    int32_t first = 0, last = 0;
    const int found = storage::key_range_records(dt, prefix.data(), length, &first, &last);
    if (found != storage::kPxFound) {
      if (found != storage::kPxNotFound && found != storage::kPxEmpty) views::view_internal_error(kInternalCascadeRange);
      continue;
    }
    const int held = share::records_locked_by_other(slot, uint32_t(first), uint32_t(last), "");
    if (held < 0) views::view_internal_error(kInternalCascadeLocks);
    if (held != 0) {
      (void)views::view_text(kTextLockedByOther);
      return 1;
    }
  }
  // The records themselves move as Undo moves them back, the other way:
  // from the prior link value to the edited one.
  if (coedit_undo_master_key(edited, prior) != 0) return 1;
  // Written back at once, shared or not, as the master's post is.
  for (const views::FormInstance& d : master->details)
    if (valid_image(d.image) && d.link_count != 0) (void)storage::flush_open_table(vs().images[size_t(d.image)].table_slot);
  return 0;
}

int coedit_flush_if_shared(int16_t table) {
  if (share::shared_table_slot(table) >= 0) (void)storage::flush_open_table(table);
  return 0;
}

int coedit_adjust_lock_window(int image, int32_t record, int kind) {
  if (kind < 1 || kind > 3) {
    views::view_internal_error(kInternalLockWindowKind);
    return -1;
  }
  if (!valid_image(image)) return 0;
  const int slot = share::shared_table_slot(vs().images[size_t(image)].table_slot);
  if (slot < 0) return 0;
  if (share::shift_record_locks(slot, uint32_t(std::max(record, 1)), kind == 3 ? -1 : 1) != 0) {
    views::view_internal_error(kInternalLockWindowShift);
    return -1;
  }
  return 0;
}

void coedit_clamp_record(int image) {
  if (!valid_image(image)) return;
  views::ImageRecord& im = vs().images[size_t(image)];
  im.current_record = std::min(im.current_record, views::image_record_count(image));
}

void coedit_lock_window_check(int image) {
  if (!valid_image(image)) return;
  views::ImageRecord& im = vs().images[size_t(image)];
  if (!im.lock_window_moved || keyed(im.table_slot) || share::shared_table_slot(im.table_slot) < 0) return;
  im.move_target = im.current_record;
  im.lock_window_moved = 0;
  coedit_sync_to_share(image);
  if (share::image_move_lock_window(im.lock_entry) != 0) views::view_internal_error(kInternalLockWindowMove);
}

}  // namespace modes
