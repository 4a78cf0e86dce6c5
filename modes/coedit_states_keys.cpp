// modes/coedit_states_keys.cpp: CoEdit's Del (coedit_delete_current), the
// record-lock toggle and key-violation confirmation (Alt-L) and the key
// view (Alt-K). States: the table atop modes/coedit_states.cpp; key states:
// modes/coedit_states.h.
#include <algorithm>
#include <utility>

#include "modes/coedit_mode.h"
#include "modes/coedit_states.h"
#include "modes/coedit_states_internal.h"
#include "modes/image_refresh.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "views/image_desktop.h"
#include "ui/ui_services.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace modes {

using namespace coedit_states_detail;

namespace {

namespace share = storage::share;

// The record the image showed as its current one: the prior copy of a
// record taken for editing, else the sharing engine's copy of the image's
// current record. Empty when neither is known.
std::vector<uint8_t> shown_record(const views::ImageRecord& im) {
  if (im.record_held && im.record_state == kRecExisting) return im.prior_buffer;
  const share::CoeditImage* e = share::coedit_image(im.lock_entry);
  if (e && e->current_record == im.current_record && !record_blank(e->record)) return e->record;
  return {};
}

// Under the slot lock: the image's current record found again after other
// users' changes. 1 found (the image's current record follows it), 0 gone
// (message 562 shown), -1 a failure (internal error `error`).
int find_current_again(int image, views::ImageRecord& im, int error) {
  // What the image showed is taken before the refresh moves it on.
  if (table_keyed(im.table_slot)) {
    const std::vector<uint8_t> shown = shown_record(im);
    (void)refresh_image_after_change(image);
    if (shown.empty()) return 1;
    int32_t at = 0;
    const int found = find_by_key(im.table_slot, shown.data(), &at);
    if (found < 0) {
      internal_error(error);
      return -1;
    }
    if (found == 0) {
      (void)views::view_msg(kMsgRecordGone);
      return 0;
    }
    im.current_record = at;
    return 1;
  }
  const share::CoeditImage* e = share::coedit_image(im.lock_entry);
  const int state =
      e && e->image_number ? share::image_record_lock_state(im.lock_entry, e->image_number, uint32_t(im.current_record)) : 0;
  (void)refresh_image_after_change(image);
  if (state == -3) {
    (void)views::view_msg(kMsgRecordGone);
    return 0;
  }
  return 1;
}

// A deleted record's memo fields are marked in the changed-field bitmap:
// the values stay in the memo file for Undo to write back.
void mark_memo_fields(const views::ImageRecord& im) {
  share::CoeditImage* e = share::coedit_image(im.lock_entry);
  const storage::OpenTableEntry* t = storage::open_table_entry(im.table_slot);
  if (!e || !t) return;
  for (size_t i = 0; i < t->fields.size() && i < 256; ++i) {
    const uint8_t type = t->fields[i].type;
    if (type == uint8_t(storage::FieldTypeCode::Memo) || type == uint8_t(storage::FieldTypeCode::Blob))
      e->changed_fields[i / 8] = uint8_t(e->changed_fields[i / 8] | (0x80u >> (i % 8)));
  }
}

// Del of a held new record: it is discarded, the table untouched.
void discard_new_record(views::ImageRecord& im) {
  release_editor_field();
  if (im.key_violation_shown && release_key_view_lock(im) != 0) internal_error(10107);
  im.record_held = 0;
  im.record_state = im.record_state == kRecInserted ? kRecInsertDiscarded : kRecNewDiscarded;
  im.record_in_hand = im.current_record;
  im.record_changed = 0;
  im.key_state = kKeyUnknown;
  im.key_violation_shown = 0;
}

// Del of a record of the table: 0 deleted, 1 refused (another user holds
// it), -1 a failure.
int delete_existing(int image, views::ImageRecord& im, int slot) {
  const int32_t n = im.current_record;
  if (slot >= 0 && im.record_lock_state == 0) {
    std::vector<uint8_t> rec;
    if (!read_record(im.table_slot, n, &rec)) return -1;
    const int c = locked_by_other(slot, im.table_slot, n, rec.data());
    if (c < 0) internal_error(10109);
    if (c != 0) return 1;
  }
  if (release_key_view_lock(im) != 0) internal_error(10111);
  if (im.record_held) {
    im.record_held = 0;  // the record taken keeps its prior copy for Undo
  } else {
    if (!read_record(im.table_slot, n, &im.edit_buffer)) return -1;
    im.prior_buffer = im.edit_buffer;
    mark_memo_fields(im);
  }
  release_editor_field();
  im.record_state = kRecDeleted;
  im.record_in_hand = n;
  if (remove_own_lock(image) != 0) internal_error(10110);
  im.record_lock_state = 0;
  im.key_state = kKeyUnknown;
  im.key_violation_shown = 0;
  im.record_changed = 0;
  if (delete_at(im, n) != 0) {
    internal_error(table_keyed(im.table_slot) ? 10115 : 10113);
    return -1;
  }
  if (finish_change(im) != 0) internal_error(10114);
  return 0;
}

// A table view whose table the deletion emptied offers a blank record in
// hand at once (a form's own Del offers its detail's). Offering again is
// harmless: the Del command may offer it too.
void offer_blank_if_emptied(const views::ImageRecord& im) {
  if (views::views_state().form_view_flag || storage::table_record_count(im.table_slot) != 0) return;
  const uint8_t s = im.record_state;
  if (s == kRecDeleted || s == kRecEmptiedDeleted || s == kRecNew || s == kRecNewDiscarded || s == kRecEmptiedNew)
    (void)coedit_offer_blank_record();
}

}  // namespace

int coedit_delete_current() {
  int image = -1;
  views::ImageRecord* found = image_or_beep(&image);
  if (!found) return kStateDone;
  views::ImageRecord& im = *found;
  SlotLock lock(im.table_slot, 10104);
  if (!lock.ok()) return kStateRefused;
  if (lock.shared() && master_held_by_other() != 0) return kStateRefused;
  const bool held_new = im.record_held && (im.record_state == kRecInserted || im.record_state == kRecNew ||
                                           im.record_state == kRecEmptiedDeleted || im.record_state == kRecEmptiedNew);
  if (lock.shared() && !held_new && storage::table_record_count(im.table_slot) > 0) {
    const int r = find_current_again(image, im, table_keyed(im.table_slot) ? 10106 : 10105);
    if (r <= 0) {
      redraw(image);
      return kStateDone;
    }
  }
  if (storage::table_record_count(im.table_slot) == 0) {
    if (im.current_record == 0 && !im.record_held) ui::ui_beep();
    // The blank record an emptied table offered (9, 10) was never touched:
    // the prior buffer keeps the record Undo brings back.
    if (im.record_state != kRecEmptiedDeleted && im.record_state != kRecEmptiedNew) {
      coedit_release_replaced_blobs(image);
      im.prior_buffer = im.edit_buffer;
    }
    std::fill(im.edit_buffer.begin(), im.edit_buffer.end(), 0);
    im.current_record = 1;
    im.record_held = 0;
    im.record_changed = 0;
    offer_blank_if_emptied(im);
    redraw(image);
    return kStateDone;
  }
  if (im.record_held && (im.record_state == kRecInserted || im.record_state == kRecNew)) {
    discard_new_record(im);
  } else if (delete_existing(image, im, lock.slot()) != 0) {
    redraw(image);
    return kStateDone;
  }
  coedit_clamp_record(image);
  if (im.current_record > 0) (void)storage::goto_record_number(im.table_slot, im.current_record);
  offer_blank_if_emptied(im);
  redraw(image);
  return kStateDone;
}

int coedit_record_lock_toggle() {
  int image = -1;
  views::ImageRecord* found = field_view_active() ? nullptr : image_or_beep(&image);
  if (!found) {
    if (field_view_active()) ui::ui_beep();
    return kStateDone;
  }
  views::ImageRecord& im = *found;
  if (shared_slot(im.table_slot) >= 0 && storage::table_record_count(im.table_slot) > 0) {
    SlotLock lock(im.table_slot, 10079);
    if (!lock.ok()) return kStateRefused;
    const bool held_new = im.record_held && im.record_state != kRecExisting;
    if (!held_new && find_current_again(image, im, table_keyed(im.table_slot) ? 10081 : 10080) <= 0) {
      redraw(image);
      return kStateDone;
    }
  }
  int r = kStateDone;
  const uint8_t ks = im.key_state;
  if (im.key_violation_shown && (ks == kKeyViolation || ks == kKeyOther || ks == kKeyOtherSwapped)) {
    // The user confirms the violation: posting replaces the existing record.
    if (ks == kKeyOtherSwapped) std::swap(im.edit_buffer, im.key_view_buffer);
    im.key_state = kKeyConfirmed;
    r = coedit_post_current(-1, kPostForceNew);
  } else if (im.record_held) {
    r = coedit_post_current(-1, kPostForceNew);
    if (r == kCoeditDone) {
      im.record_held = 0;
      if (remove_own_lock(image) != 0) internal_error(10084);
      im.record_lock_state = 0;
      // The posted record found again by its key: when it now stands
      // before the image's record, the records between moved on by one,
      // and so does the image, to show the record it showed.
      int32_t at = 0;
      if (table_keyed(im.table_slot)) {
        if (find_by_key(im.table_slot, im.edit_buffer.data(), &at) != 1) internal_error(10082);
        else if (at < im.current_record && im.current_record < int32_t(storage::table_record_count(im.table_slot)))
          ++im.current_record;
      }
    }
  } else if (im.record_lock_state != 0) {
    SlotLock lock(im.table_slot, 10083);
    if (!lock.ok()) return kStateRefused;
    if (remove_own_lock(image) != 0) internal_error(10084);
    (void)views::view_msg(kMsgRecordUnlocked);
  } else if (storage::table_record_count(im.table_slot) > 0) {
    share::CoeditImage* e = share::coedit_image(im.lock_entry);
    if (!e) return kStateRefused;
    // A linked detail's record is locked with its master's.
    int mi = -1;
    const bool master_first = active_detail_master(&mi) && views::views_state().images[size_t(mi)].record_lock_state == 0;
    if (master_first && lock_master_for_detail(10086, 10087) != 0) return kStateRefused;
    (void)share::coedit_show_record(im.lock_entry, im.current_record);
    // The engine tests the record against other users' locks and shows 561.
    if (share::image_lock_record(im.lock_entry) != 0) {
      r = kStateRefused;
      if (master_first && remove_own_lock(mi) != 0) internal_error(10088);
    } else {
      im.record_lock_state = share::kLockRecord;
    }
  } else {
    ui::ui_beep();
  }
  views::hide_record_marker();
  redraw(image);
  return r;
}

int coedit_key_view_toggle() {
  int image = -1;
  views::ImageRecord* found = image_or_beep(&image);
  if (!found) return kStateDone;
  if (!table_keyed(found->table_slot)) {
    ui::ui_beep();
    return kStateDone;
  }
  views::ImageRecord& im = *found;
  if (table_has_memo(im.table_slot)) {
    (void)views::view_msg(kMsgMemoTable);
    return kStateDone;
  }
  if (form_has_linked_details()) {
    (void)views::view_msg(kMsgLinkedDetails);
    return kStateDone;
  }
  ensure_buffers(im);
  if (!im.record_held) {
    // A record not in hand has no buffers to show: exchanging them would
    // lose the copy a posted change keeps for Undo.
    ui::ui_beep();
    return kStateDone;
  }
  if (im.key_state == kKeyUnknown) {
    if (record_blank(im.edit_buffer)) {
      (void)views::view_msg(kMsgBlankRecord);
      return kStateDone;
    }
    SlotLock lock(im.table_slot, 10090);
    if (!lock.ok()) return kStateRefused;
    int32_t at = 0;
    const int f = find_by_key(im.table_slot, im.edit_buffer.data(), &at);
    if (f < 0) {
      internal_error(10090);
      return kStateRefused;
    }
    if (f == 0) {
      (void)views::view_msg(kMsgKeyNotFound);
      return kStateDone;
    }
    std::vector<uint8_t> other;
    if (!read_record(im.table_slot, at, &other)) {
      internal_error(10090);
      return kStateRefused;
    }
    int32_t own = 0;
    const bool is_own = im.record_state == kRecExisting &&
                        find_by_key(im.table_slot, im.prior_buffer.data(), &own) == 1 && own == at;
    im.key_state = is_own ? kKeyViewedOwn : kKeyViolation;
    im.key_view_buffer = im.edit_buffer;
    im.edit_buffer = std::move(other);
  } else {
    switch (im.key_state) {
      case kKeyOwn: im.key_state = kKeyOwnSwapped; break;
      case kKeyOwnSwapped: im.key_state = kKeyOwn; break;
      case kKeyOther: im.key_state = kKeyOtherSwapped; break;
      case kKeyOtherSwapped: im.key_state = kKeyOther; break;
      case kKeyViewedOwn:
      case kKeyViolation:
      case kKeyReplaced: break;
      default: internal_error(10091); return kStateRefused;
    }
    std::swap(im.edit_buffer, im.key_view_buffer);
  }
  redraw(image);
  return kStateDone;
}

}  // namespace modes
