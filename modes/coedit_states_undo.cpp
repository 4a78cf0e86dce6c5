// modes/coedit_states_undo.cpp: Undo in CoEdit (coedit_undo): the last
// change of the image's record in hand taken back, by its record state
// (the table atop modes/coedit_states.cpp), without a log.
//
// A posted change or a posted new record is taken back only while the
// record in the table is still the copy this user posted: when another user
// changed it since (or took its key away), Undo refuses with message 145
// and changes nothing, so no other user's later change is overwritten or
// deleted. Every refusal leaves the record state as it was; the table's
// slot lock is held by a scoped guard and given back on every path.
#include <algorithm>
#include <cstring>

#include "modes/coedit_mode.h"
#include "modes/coedit_states.h"
#include "modes/coedit_states_internal.h"
#include "modes/image_refresh.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/table_open.h"
#include "views/image_desktop.h"
#include "ui/ui_services.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace modes {

using namespace coedit_states_detail;

namespace {

namespace share = storage::share;

// One Undo's work, carried between its steps.
struct Undo {
  int image;
  views::ImageRecord& im;
  int16_t t;
  bool keyed;
  int slot;             // -1 on a table that is not shared
  int status = 0;       // the status message shown at the end (568 to 571), 0 none
  int32_t record = 0;   // the record the image shows afterwards (0: as it stands)
  bool failed = false;  // an internal error after the table may have been changed
};

bool same_key(const Undo& u, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const size_t n = size_t(storage::px_key_bytes(u.t));
  return a.size() >= n && b.size() >= n && std::memcmp(a.data(), b.data(), n) == 0;
}

// Today's number of the record the image posted or deleted: another user's
// inserts and deletes before it moved it (the image's lock window knows by
// how much).
int32_t today(const Undo& u, int32_t n) {
  const share::CoeditImage* e = share::coedit_image(u.im.lock_entry);
  if (u.slot < 0 || !e || e->image_number == 0) return n;
  return int32_t(share::map_record_through_lock_window(u.im.lock_entry, e->image_number, uint32_t(n)));
}

// Where the copy this user posted stands now: 0 with its number in *at, or
// the refusal (message 145 or 146 shown). A keyed table finds it by its
// key; an unkeyed one by its number. A record that is no longer the copy
// posted was changed by another user since.
int find_posted_copy(Undo& u, int refusal, int32_t* at) {
  if (u.keyed) {
    const int found = find_by_key(u.t, u.im.edit_buffer.data(), at);
    if (found < 0) {
      internal_error(10058);
      return kStateRefused;
    }
    std::vector<uint8_t> now;
    if (found == 0 || !read_record(u.t, *at, &now) || now != u.im.edit_buffer) {
      (void)views::view_msg(kMsgChangedByOther);
      return refusal;
    }
    return 0;
  }
  // The row the engine's last post of this image wrote, today.
  const share::CoeditImage* e = share::coedit_image(u.im.lock_entry);
  *at = today(u, e && e->posted_record > 0 ? e->posted_record : u.im.record_in_hand);
  std::vector<uint8_t> now;
  if (!read_record(u.t, *at, &now)) {
    (void)views::view_msg(kMsgDeletedByOther);
    return refusal;
  }
  if (now != u.im.edit_buffer) {
    (void)views::view_msg(kMsgChangedByOther);
    return refusal;
  }
  return 0;
}

// Another user's lock on record n refuses (the lock service told the user).
int refuse_if_locked(const Undo& u, int32_t n, const uint8_t* rec, int error) {
  const int c = locked_by_other(u.slot, u.t, n, rec);
  if (c < 0) internal_error(error);
  return c != 0 ? kStateRefused : 0;
}

// A write that failed part way: what the Undo changed in the table held in
// memory is dropped when the routine returns (the file never saw it).
int failed(Undo& u, int error) {
  internal_error(error);
  u.failed = true;
  return kStateRefused;
}

// State 1, not held: the posted change taken back.
int undo_posted_change(Undo& u) {
  views::ImageRecord& im = u.im;
  int32_t at = 0;
  if (int r = find_posted_copy(u, u.keyed ? kStateRefused : kStateRefusedShown, &at); r != 0) return r;
  if (int r = refuse_if_locked(u, at, im.edit_buffer.data(), u.keyed ? 10058 : 10057); r != 0) return r;
  if (!u.keyed || same_key(u, im.prior_buffer, im.edit_buffer)) {
    if (write_over(im, at, im.prior_buffer.data()) != 0) return failed(u, u.keyed ? 10059 : 10057);
    u.record = at;
  } else {
    int32_t taken = 0;
    const int found = find_by_key(u.t, im.prior_buffer.data(), &taken);
    if (found < 0) return failed(u, 10060);
    if (found == 1) {
      (void)views::view_msg(kMsgKeyTaken);
      return kStateRefused;
    }
    // A record the post replaced (a confirmed violation) comes back in its
    // place; otherwise the posted record leaves.
    if (im.key_state == kKeyReplaced) {
      if (write_over(im, at, im.key_view_buffer.data()) != 0) return failed(u, 10062);
    } else if (delete_at(im, at) != 0) {
      return failed(u, 10061);
    }
    if (insert_keyed(im, im.prior_buffer.data(), &u.record) != 0) return failed(u, 10064);
    (void)coedit_undo_master_key(im.prior_buffer.data(), im.edit_buffer.data());
  }
  if (finish_change(im) != 0) return failed(u, 10064);
  // The values the change had stored are no stored record's any more; the
  // prior copy's are the table's again.
  coedit_free_changed_memos(u.image);
  coedit_keep_prior_blobs(u.image);
  im.edit_buffer = im.prior_buffer;
  std::fill(im.prior_buffer.begin(), im.prior_buffer.end(), 0);
  u.status = kMsgUndoDone;
  return 0;
}

// States 3 and 9: the deleted record written back (9: at record 1).
int undo_deletion(Undo& u, bool emptied) {
  views::ImageRecord& im = u.im;
  if (u.keyed) {
    int32_t taken = 0;
    const int found = find_by_key(u.t, im.prior_buffer.data(), &taken);
    if (found < 0) return failed(u, emptied ? 10074 : 10070);
    if (found == 1) {
      (void)views::view_msg(kMsgKeyTaken);
      return kStateRefused;
    }
    if (insert_keyed(im, im.prior_buffer.data(), &u.record) != 0) return failed(u, emptied ? 10075 : 10071);
  } else {
    u.record = emptied ? 1 : std::clamp<int32_t>(today(u, im.record_in_hand), 1,
                                                 int32_t(storage::table_record_count(u.t)) + 1);
    if (insert_at(im, im.prior_buffer.data(), u.record) != 0) return failed(u, emptied ? 10073 : 10069);
  }
  if (finish_change(im) != 0) return failed(u, 10072);
  coedit_keep_prior_blobs(u.image);
  im.record_held = 0;
  im.edit_buffer = im.prior_buffer;
  std::fill(im.prior_buffer.begin(), im.prior_buffer.end(), 0);
  detail_group_change(u.image, emptied ? 0 : 1, u.record);
  u.status = kMsgUndoInserted;
  return 0;
}

// States 5 to 8 and 10: a dropped or discarded new record is held again.
// group: the linked detail's group grows by one, or (0) becomes this one record.
void hold_again(Undo& u, uint8_t state, bool clear, int status, int group = 1) {
  views::ImageRecord& im = u.im;
  if (clear) std::fill(im.edit_buffer.begin(), im.edit_buffer.end(), 0);
  im.record_held = 1;
  im.record_changed = 0;
  im.record_state = state;
  im.saved_record_state = 0;
  u.record = std::max<int32_t>(im.record_in_hand, 1);
  im.record_in_hand = u.record;
  detail_group_change(u.image, group, u.record);
  u.status = status;
}

// States 2 and 4, not held: the posted new record deleted again.
int undo_posted_new(Undo& u) {
  views::ImageRecord& im = u.im;
  int32_t at = 0;
  if (int r = find_posted_copy(u, u.keyed ? kStateRefused : kStateRefusedShown, &at); r != 0) return r;
  if (int r = refuse_if_locked(u, at, im.edit_buffer.data(), u.keyed ? 10066 : 10065); r != 0) return r;
  if (u.keyed && im.key_state == kKeyReplaced) {
    if (write_over(im, at, im.key_view_buffer.data()) != 0) return failed(u, 10066);
  } else if (delete_at(im, at) != 0) {
    return failed(u, u.keyed ? 10066 : 10065);
  }
  if (finish_change(im) != 0) return failed(u, 10067);
  u.record = std::min<int32_t>(at, int32_t(storage::table_record_count(u.t)));
  coedit_free_changed_memos(u.image);
  std::fill(im.edit_buffer.begin(), im.edit_buffer.end(), 0);
  detail_group_change(u.image, -1, u.record);
  u.status = kMsgUndoDeleted;
  return 0;
}

int undo_by_state(Undo& u);

// A held new record's changes dropped: blank again, its key unknown.
void drop_changes(views::ImageRecord& im) {
  std::fill(im.edit_buffer.begin(), im.edit_buffer.end(), 0);
  im.key_state = kKeyUnknown;
  im.key_violation_shown = 0;
  im.record_changed = 0;
  release_editor_field();
}

// States 2 and 4 while the new record is held.
int undo_held_new(Undo& u) {
  views::ImageRecord& im = u.im;
  if (!im.record_changed && !im.key_violation_shown) {
    if (storage::table_record_count(u.t) == 0) {
      (void)views::view_msg(kMsgNothingToUndo);
      return kStateDone;
    }
    // An untouched new record is taken back: the record before it comes
    // back with its own state, whose Undo then runs.
    const uint8_t was = im.record_state;
    im.record_state = im.saved_record_state;
    im.saved_record_state = 0;
    im.record_held = 0;
    if (im.record_state != kRecNone) {
      im.edit_buffer = coedit_mode_state().scratch_record;
      ensure_buffers(im);
      return undo_by_state(u);
    }
    const int32_t count = int32_t(storage::table_record_count(u.t));
    u.record = std::clamp<int32_t>(was == kRecNew ? im.record_in_hand - 1 : im.record_in_hand, 1, count);
    u.status = kMsgUndoDeleted;
    return 0;
  }
  const bool violation = im.key_violation_shown != 0;
  if (violation || (record_blank(im.edit_buffer) && !editor_holds_field())) {
    // A blank record is let go as if posted and taken back, the table
    // untouched. So is one whose key was refused: its changes go with the
    // violation, and a blank row left in hand would hide the record that
    // stands at its number and hold up the moves.
    if (violation) drop_changes(im);
    im.record_held = 0;
    u.record = std::min<int32_t>(im.record_in_hand, int32_t(storage::table_record_count(u.t)));
    u.status = kMsgUndoDeleted;
    return 0;
  }
  drop_changes(im);
  u.status = kMsgUndoDone;
  return 0;
}

int undo_by_state(Undo& u) {
  views::ImageRecord& im = u.im;
  switch (im.record_state) {
    case kRecExisting:
      if (!im.record_held) return undo_posted_change(u);
      im.record_changed = 0;
      im.record_held = 0;
      release_editor_field();
      // The changes never reached the table: their values go, the table's stay.
      coedit_free_changed_memos(u.image);
      coedit_keep_prior_blobs(u.image);
      im.edit_buffer = im.prior_buffer;
      std::fill(im.prior_buffer.begin(), im.prior_buffer.end(), 0);
      u.status = kMsgUndoDone;
      return 0;
    case kRecDeleted:
      if (im.record_held) return failed(u, 10068);
      return undo_deletion(u, false);
    case kRecEmptiedDeleted: return undo_deletion(u, true);
    case kRecInsertDropped: hold_again(u, kRecInserted, true, kMsgUndoInserted); return 0;
    case kRecNewDropped: hold_again(u, kRecNew, true, kMsgUndoChanged); return 0;
    case kRecInsertDiscarded:
      if (im.record_in_hand < int32_t(storage::table_record_count(u.t))) ++im.record_in_hand;
      hold_again(u, kRecInserted, false, kMsgUndoChanged);
      return 0;
    case kRecNewDiscarded: hold_again(u, kRecNew, false, kMsgUndoChanged); return 0;
    case kRecEmptiedNew:
      im.edit_buffer = im.prior_buffer;
      hold_again(u, kRecNew, false, kMsgUndoChanged, 0);
      return 0;
    case kRecInserted:
    case kRecNew: return im.record_held ? undo_held_new(u) : undo_posted_new(u);
    default: return failed(u, 10076);
  }
}

// Nothing in hand: only the record lock is undone.
int undo_lock_only(int image, views::ImageRecord& im) {
  if (im.record_lock_state == 0) {
    (void)views::view_msg(kMsgNothingToUndo);
    return kStateDone;
  }
  SlotLock lock(im.table_slot, 10123);
  if (!lock.ok()) return kStateRefused;
  if (remove_own_lock(image) != 0) internal_error(10049);
  views::update_image_view(image);
  (void)views::view_msg(kMsgRecordUnlocked);
  return kStateDone;
}

}  // namespace

int coedit_undo() {
  int image = -1;
  views::ImageRecord* found = image_or_beep(&image);
  if (!found) return kStateDone;
  views::ImageRecord& im = *found;
  const bool keyed = table_keyed(im.table_slot);
  if (!im.record_held && (im.record_state == kRecNone || (!keyed && im.record_in_hand == 0)))
    return undo_lock_only(image, im);
  SlotLock lock(im.table_slot, 10050);
  if (!lock.ok()) return kStateRefused;
  Undo u{image, im, im.table_slot, keyed, lock.slot()};
  if (!im.record_held && !keyed && lock.shared()) {
    // The image's own lock entry knows whether another user changed or
    // deleted the record since.
    const share::CoeditImage* e = share::coedit_image(im.lock_entry);
    const int held = e ? share::own_window_record_state(im.lock_entry, e->image_number, im.record_in_hand) : -1;
    if (held == -1) internal_error(10051);
    if (held == -2 || held == -3) {
      (void)views::view_msg(held == -2 ? kMsgChangedByOther : kMsgDeletedByOther);
      return kStateRefusedShown;
    }
    (void)refresh_image_after_change(image);
  }
  views::hide_record_marker();
  // A refusal leaves every word of the record state as it was, the lock on
  // a key-view record too.
  const views::ImageRecord before = im;
  const int r = undo_by_state(u);
  if (r != 0) {
    // Nothing of a failed Undo stays in memory either: a shared table's
    // journal put its files back, an unshared one's blocks are dropped
    // unwritten, and the table is read again from its files.
    if (u.failed) (void)share::table_reload_discarding(u.t);
    im = before;
    views::update_image_view(image);
    return r;
  }
  if (release_key_view_lock(before) != 0) internal_error(10203);
  if (u.record > 0) im.current_record = u.record;
  if (storage::table_record_count(u.t) == 0 && !im.record_held) im.current_record = 0;
  form_follows_image(image);
  if (im.record_lock_state != 0 && remove_own_lock(image) != 0) internal_error(10133);
  if (!im.record_held) coedit_reset_record(image);
  if (im.current_record > 0) (void)storage::goto_record_number(u.t, im.current_record);
  redraw(image);
  if (u.status) show_status(im, u.status);
  return kStateDone;
}

}  // namespace modes
