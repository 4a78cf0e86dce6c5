// storage/share/form_locks.cpp: form and detail object locks of images on
// shared tables, and leaving, memo-edit and clear routines of the image
// record locks (interfaces in form_locks.h; entry layout atop lock_file.cpp).
#include "storage/share/form_locks.h"

#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/share/coedit_internal.h"
#include "storage/share/lock_area.h"
#include "storage/share/share_internal.h"
#include "storage/share/table_locks.h"
#include "storage/storage_state.h"
#include "storage/table_header.h"
#include "storage/table_open.h"

namespace storage::share {

namespace {

// Places and removes the table locks that forms and their detail images need on shared tables, and
// handles the start, leaving and clearing of image records. Images on the same table share one
// lock entry per form object: each image notes the object in form_lock, the first one places the
// entry and the last one removes it. Detail steps run through for_each_detail_locked, which holds
// the detail table's area lock around them. Tables without a shared slot need no entries, so the
// lock calls succeed there without doing anything.
constexpr uint8_t kDetailViewLetter = kLetterPreventFull;  // a detail table outside Edit mode

// Another image than `except` on the table holds the form lock.
bool held_by_an_image(int16_t table, int object, int except) {
  // Pass -1 as except to ask about all images; an image asking about its own lock passes its own
  // index.
  const auto& v = share_state().coedit.images;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].used && static_cast<int>(i) != except && v[i].table == table && v[i].form_lock == object) return true;
  return false;
}

template <class Visit>
void for_details(int master, Visit visit) {
  auto& v = share_state().coedit.images;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].used && v[i].master == master) visit(static_cast<int>(i), v[i]);
}

bool valid_object(int object) { return lock_object_name(object) != nullptr; }

}  // namespace

int lock_table_object(int16_t table, int object) {
  int slot = shared_table_slot(table);
  // If an image already holds the object, its entry covers this request too, and
  // unlock_table_object likewise leaves that entry to the image.
  if (slot < 0 || held_by_an_image(table, object, -1)) return 0;
  if (!valid_object(object)) return -1;
  return table_lock_by_index(slot, object, kLetterPreventFull);
}

int unlock_table_object(int16_t table, int object) {
  int slot = shared_table_slot(table);
  if (slot < 0 || held_by_an_image(table, object, -1)) return 0;
  return remove_table_lock_entry(slot, object);
}

int image_form_lock(int image, int object, uint8_t letter) {
  CoeditImage* im = coedit_image(image);
  if (!im || !valid_object(object)) return -1;
  int slot = shared_table_slot(im->table);
  // An image has one form lock at a time: a second call returns 0 and keeps the first object, even
  // if another one is asked for.
  if (slot < 0 || im->form_lock != 0) return 0;
  // If images 2 and 5 share a table and object, 2 places the entry and 5 merely notes it, so the
  // letter 5 passes has no effect. When 2 releases, the entry stays; when 5 follows, it goes.
  if (!held_by_an_image(im->table, object, image)) {
    if (share_state().slots[static_cast<size_t>(slot)].entry < 0) return -1;
    int r = table_lock_by_index(slot, object, letter);
    if (r != 0) return r;
  }
  im->form_lock = static_cast<uint8_t>(object);
  return 0;
}

int image_release_form_lock(int image) {
  CoeditImage* im = coedit_image(image);
  if (!im) return -1;
  int slot = shared_table_slot(im->table);
  int r = 0;
  if (slot >= 0 && im->form_lock != 0 && !held_by_an_image(im->table, im->form_lock, image))
    r = remove_table_lock_entry(slot, im->form_lock);
  // The note is cleared even if removing the entry failed, so the image can take a form lock
  // again.
  im->form_lock = 0;
  return r;
}

namespace {

// Runs step for each detail image of a shared master under the detail
// table's area lock; a lock not had or a step that fails is reported with
// its internal error. 0, or -1.
template <class Step>
int for_each_detail_locked(int master_image, int area_error, int step_error, Step step) {
  CoeditImage* master = coedit_image(master_image);
  if (!master || shared_table_slot(master->table) < 0) return 0;
  int r = 0;
  // A failing detail doesn't stop the walk: the others still get their step, and -1 is returned at
  // the end.
  for_details(master_image, [&](int image, CoeditImage& d) {
    int ds = shared_table_slot(d.table);
    if (ds < 0) return;
    if (table_lock_nested(ds) != 0) {
      share_internal_error(area_error);
      r = -1;
      return;
    }
    bool ok = step(image, d, ds);
    (void)table_unlock_nested(ds);
    if (!ok) {
      share_internal_error(step_error);
      r = -1;
    }
  });
  return r;
}

}  // namespace

int lock_form_details_for_view(int master_image, bool edit_mode) {
  return for_each_detail_locked(master_image, 7112, 7087, [&](int image, CoeditImage& d, int ds) {
    bool ok = image_form_lock(image, d.form_object, kLetterPreventFull) == 0;
    // A table without a key also gets a window entry. A nonzero image_number means the image
    // already has one, so a repeated call adds no second.
    if (ok && !coedit_keyed(d.table) && d.image_number == 0) ok = add_window_entry(ds, &d.image_number) == 0;
    return ok && place_table_lock(ds, edit_mode ? kLetterFull : kDetailViewLetter) == 0;
  });
}

int release_form_detail_locks(int master_image, bool edit_mode) {
  return for_each_detail_locked(master_image, 7111, 7086, [&](int image, CoeditImage& d, int ds) {
    bool ok = image_release_form_lock(image) == 0;
    if (d.image_number != 0) {
      ok = remove_window_entry(ds, d.image_number) == 0 && ok;
      d.image_number = 0;
    }
    // The release stands left of && ok so that it runs even after an earlier step failed.
    // edit_mode must be the value used when locking, since it selects the letter to release.
    return release_table_lock(ds, edit_mode ? kLetterFull : kDetailViewLetter) == 0 && ok;
  });
}

int coedit_leave_record(int image, bool from_master, bool record_changes) {
  if (!record_changes) return 0;
  // When the master moves, the detail's record is still posted, but kReleaseKeepLocks makes
  // coedit_release_record leave the lock entries in place.
  constexpr int kFromMaster = 8 | kReleaseKeepLocks;
  return coedit_release_record(image, from_master ? kFromMaster : 0) == 0 ? 0 : kPostRefused;
}

int begin_memo_record_edit(int image) {
  CoeditImage* im = coedit_image(image);
  if (!im) return 1;
  if (im->record_held) return 0;
  // The lock is taken before the record is shown again and copied for editing, so that the edit
  // starts from contents others can no longer change.
  if (im->lock_state == kLockNone && shared_table_slot(im->table) >= 0 && image_lock_record(image) != 0) return 1;
  if (im->current_record > 0) (void)coedit_show_record(image, im->current_record);
  coedit_begin_record_edit(*im);
  im->edit_flag = true;
  // On an unshared table no lock was placed, yet the state is set so that the record counts as in
  // use.
  if (im->lock_state == kLockNone) im->lock_state = kLockRecord;
  return 0;
}

void release_image_tables_on_clear() {
  auto& v = share_state().coedit.images;
  for (size_t i = 0; i < v.size(); ++i) {
    CoeditImage& im = v[i];
    if (!im.used) continue;
    int slot = shared_table_slot(im.table);
    if (slot >= 0 && im.lock_state != kLockNone) {
      // Failing to get the area lock is only reported: the image is reset below all the same, and
      // its edit buffers are dropped without being posted.
      if (table_lock_nested(slot) != 0) {
        share_internal_error(7084);
      } else {
        if (table_resync(im.table) < 0 || coedit_remove_image_lock(im, static_cast<int>(i)) != 0)
          share_internal_error(7085);
        (void)table_unlock_nested(slot);
      }
    }
    im.lock_state = kLockNone;
    im.record_held = false;
    im.key_clash = false;
    im.key_state = 0;
    im.edit.clear();
    im.saved.clear();
    if (OpenTableEntry* e = open_table_entry(im.table)) e->header[kHdrCountsStale] = 0;
    if (slot >= 0) (void)flush_open_table(im.table);
  }
  share_state().coedit.form_view = false;
}

}  // namespace storage::share
