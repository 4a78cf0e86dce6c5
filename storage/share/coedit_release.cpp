// storage/share/coedit_release.cpp: the locks a master record of a
// multi-table form takes on the key ranges of its linked detail records,
// releasing a record's locks when the user leaves it, and the key-state
// steps of an edited keyed record. Lock states of
// an image (coedit.h):
//   1 -> 2   lock_linked_detail_records: a key lock on every linked detail
//   2 -> 0   coedit_release_record / coedit_release_current_record_lock:
//            the record lock and the details' key locks go
//   a detail's master -> 3 when the detail's record is released
#include <algorithm>
#include <string_view>
#include <utility>

#include "storage/primary_index.h"
#include "storage/record.h"

#include "storage/share/change_notice.h"
#include "storage/share/coedit_internal.h"
#include "storage/share/lock_area.h"
#include "storage/share/share_internal.h"
#include "storage/storage_state.h"

namespace storage::share {

namespace {

constexpr char kDetailLockedNotice[] = "Record has been locked by another user";

template <class Visit>
void for_linked_details(int master, Visit visit) {
  auto& v = share_state().coedit.images;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].used && v[i].master == master && v[i].link_bytes > 0) visit(v[i]);
}

// The master record's key over the detail's link fields.
std::string_view link_key(const CoeditImage& master, const CoeditImage& detail) {
  size_t n = std::min<size_t>(detail.link_bytes, master.record.size());
  return {reinterpret_cast<const char*>(master.record.data()), n};
}

// Drops the key lock each linked detail holds for the master: 0, or -1.
int release_detail_key_locks(int master) {
  int r = 0;
  for_linked_details(master, [&](CoeditImage& d) {
    int ds = shared_table_slot(d.table);
    if (ds >= 0) {
      if (table_lock_nested(ds) != 0) {
        share_internal_error(7003);
        r = -1;
        return;
      }
      if (remove_key_lock(ds) != 0) share_internal_error(7004);
      (void)table_unlock_nested(ds);
    }
    d.lock_state = kLockNone;
  });
  return r;
}

}  // namespace

int lock_linked_detail_records(int image) {
  CoeditImage* im = coedit_image(image);
  if (!im || im->lock_state != kLockRecord || shared_table_slot(im->table) < 0) return 0;
  int refused = 0;
  // First every group is tested, so that a refusal leaves no key lock behind.
  for_linked_details(image, [&](CoeditImage& d) {
    int ds = shared_table_slot(d.table);
    if (refused || ds < 0 || d.group_count <= 0 || d.lock_state != kLockNone) return;
    if (table_lock_nested(ds) != 0) {
      share_internal_error(7076);
      refused = 1;
      return;
    }
    uint32_t first = static_cast<uint32_t>(d.group_first);
    int r = records_locked_by_other(ds, first, first + static_cast<uint32_t>(d.group_count) - 1, link_key(*im, d));
    if (r < 0) share_internal_error(7077);
    if (r != 0) {
      share_state().coedit.notice = kDetailLockedNotice;
      refused = 1;
    }
    (void)table_unlock_nested(ds);
  });
  if (refused) return 1;
  int failed = 0;
  for_linked_details(image, [&](CoeditImage& d) {
    int ds = shared_table_slot(d.table);
    if (!failed && ds >= 0 && add_key_lock(ds, link_key(*im, d)) != 0) failed = 1;
  });
  if (failed) {
    share_internal_error(7076);
    (void)release_detail_key_locks(image);
    return 1;
  }
  im->lock_state = kLockWithDetails;
  return 0;
}

int coedit_release_record(int image, int flags) {
  CoeditImage* im = coedit_image(image);
  if (!im) return 0;
  uint8_t state = im->lock_state;
  if (im->record_held) {
    int r = post_current_record(image, 2, 0, 1);
    if (r != kPostDone) return r;
  }
  CoeditImage* master = coedit_image(im->master);
  if (master && master->lock_state == kLockWithDetails) {
    im->lock_state = kLockNone;
    return 0;
  }
  int slot = shared_table_slot(im->table);
  if (slot >= 0 && !(flags & kReleaseKeepLocks)) {
    if (table_lock_nested(slot) != 0) {
      share_internal_error(7001);
      return 0;
    }
    // The post with keep 0 already gave the record lock back.
    if (im->lock_state != kLockNone && (table_resync(im->table) < 0 || coedit_remove_image_lock(*im, image) != 0))
      share_internal_error(7002);
    (void)table_unlock_nested(slot);
    if (state == kLockWithDetails) (void)release_detail_key_locks(image);
    if (master) master->lock_state = kLockMasterHeld;
  }
  im->lock_state = kLockNone;
  return 0;
}

int coedit_release_current_record_lock(int image) {
  CoeditImage* im = coedit_image(image);
  int slot = im ? shared_table_slot(im->table) : -1;
  if (slot < 0 || im->lock_state == kLockNone) return 0;
  if (table_lock_nested(slot) != 0) {
    share_internal_error(7117);
    return -1;
  }
  if (table_resync(im->table) < 0 || coedit_remove_image_lock(*im, image) != 0) share_internal_error(7118);
  int r = table_unlock_nested(slot);
  if (im->lock_state == kLockWithDetails && release_detail_key_locks(image) != 0) share_internal_error(7119);
  im->lock_state = kLockNone;
  return r;
}

int coedit_record_in_use(int image) {
  const CoeditImage* im = coedit_image(image);
  return im && (im->record_held || im->lock_state != kLockNone) ? 1 : 0;
}

namespace {

// The record with the edited key, found in the table: its number, or 0.
int32_t find_edited_key(CoeditImage& im, int internal_error) {
  int32_t at = 0;
  int r = coedit_find_key(im.table, im.edit.data(), &at);
  if (r < 0) share_internal_error(internal_error);
  return r == 1 ? at : 0;
}

bool copy_found_into_key_view(CoeditImage& im) {
  const uint8_t* rec = refresh_record_pointer(im.table);
  if (!rec) return false;
  im.key_view.assign(rec, rec + table_record_size(im.table));
  return true;
}

// Drops this user's lock on the record holding the edited key.
int release_lock_on_edited_key(CoeditImage& im, int area_error, int lookup_error) {
  int slot = shared_table_slot(im.table);
  if (slot < 0) return 0;
  if (table_lock_nested(slot) != 0) {
    share_internal_error(area_error);
    return -1;
  }
  int r = table_resync(im.table) < 0 ? -1 : 0;
  int32_t at = r == 0 ? find_edited_key(im, lookup_error) : 0;
  if (at > 0) r = remove_record_lock(slot, kKindRecord, static_cast<uint32_t>(at));
  (void)table_unlock_nested(slot);
  return r;
}

}  // namespace

int image_update_key_state(int image) {
  CoeditImage* im = coedit_image(image);
  if (!im || !coedit_keyed(im->table) || im->edit.empty()) return 0;
  uint8_t& ks = im->key_state;
  if (im->on_key_field) {
    // The user changes the key: what was known about it no longer holds.
    // Buffers Alt-K exchanged go back first: the edit is the user's own.
    if ((ks == 4 || ks == 7) && im->key_view.size() == im->edit.size()) std::swap(im->edit, im->key_view);
    if (im->key_clash && (ks == 2 || ks == 6 || ks == 7) && release_lock_on_edited_key(*im, 7078, 7079) != 0)
      share_internal_error(7080);
    ks = 0;
    im->key_clash = false;
    return 0;
  }
  switch (ks) {
    case 8: ks = 0; break;
    case 0:
    case 1: {
      int32_t at = find_edited_key(*im, 7081);
      if (at > 0 && copy_found_into_key_view(*im)) {
        bool is_new = im->edit_state != kEditExisting;
        ks = (is_new || at != im->current_record) ? 6 : 3;
      } else {
        ks = 0;
        im->key_clash = false;
      }
      break;
    }
    case 2:
      if (find_edited_key(*im, 7082) > 0) (void)copy_found_into_key_view(*im);
      ks = 6;
      break;
    case 7:
    case 4:
      if (im->key_view.size() == im->edit.size()) std::swap(im->edit, im->key_view);
      ks = ks == 7 ? 6 : 3;
      break;
    default: break;
  }
  return 0;
}

int release_key_record_lock(int image) {
  CoeditImage* im = coedit_image(image);
  if (!im || !im->record_held) return 0;
  uint8_t ks = im->key_state;
  if (ks != 2 && ks != 5 && ks != 6 && ks != 7) return 0;
  return release_lock_on_edited_key(*im, 10203, 10203);
}

}  // namespace storage::share
