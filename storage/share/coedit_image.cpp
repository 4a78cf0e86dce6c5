// storage/share/coedit_image.cpp: the image table of CoEdit and the helpers
// the lock and post steps share: key lookups, showing a record, and the test
// that a record is still as the image shows it (states in coedit.h).
#include <algorithm>
#include <cstring>
#include <string>

#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit_internal.h"
#include "storage/share/lock_area.h"
#include "storage/share/net_file.h"
#include "storage/share/share_internal.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"

namespace storage::share {

namespace {

std::vector<CoeditImage>& images() { return share_state().coedit.images; }

}  // namespace

// The pointer goes into the images vector. A coedit_add_image that has to grow the vector
// invalidates it, so look the image up again by index after adding one.
CoeditImage* coedit_image(int image) {
  auto& v = images();
  if (image < 0 || image >= static_cast<int>(v.size()) || !v[static_cast<size_t>(image)].used) return nullptr;
  return &v[static_cast<size_t>(image)];
}

bool coedit_keyed(int16_t table) {
  const OpenTableEntry* e = open_table_entry(table);
  return e && e->primary_index >= 0;
}

// The view points into the caller's record and lives no longer than that buffer. Without a primary
// index the whole record counts as the key.
std::string_view coedit_key_of(int16_t table, const uint8_t* record) {
  int n = coedit_keyed(table) ? px_key_bytes(table) : table_record_size(table);
  return {reinterpret_cast<const char*>(record), static_cast<size_t>(n > 0 ? n : 0)};
}

// The search moves the table's cursor, and the record number is read back from there. On -1, *n
// keeps its old value.
int coedit_find_key(int16_t table, const uint8_t* record, int32_t* n) {
  const OpenTableEntry* e = open_table_entry(table);
  if (!e || e->primary_index < 0) return -1;
  int r = px_descend_to_key(e->primary_index, table, record, 0);
  // In an empty table the key would go in as record 1.
  if (r == kPxEmpty) {
    *n = 1;
    return 0;
  }
  if (r != kPxFound && r != kPxNotFound) return -1;
  *n = open_table_entry(table)->record_number;
  return r == kPxFound ? 1 : 0;
}

int coedit_add_image(int16_t table) {
  const OpenTableEntry* e = open_table_entry(table);
  if (!e) return -1;
  CoeditImage im;
  im.used = true;
  im.table = table;
  im.record.assign(table_record_size(table), 0);
  // With the current stamps noted here, refresh_current_shared_image finds nothing to do until the
  // table changes again.
  im.stamp1 = table_change_stamp(table);
  im.stamp2 = table_change_stamp2(table);
  int slot = shared_table_slot(table);
  // The window entry is obtained before a place in the image table is taken, so a failure here
  // leaves that table as it was.
  if (slot >= 0 && e->primary_index < 0 && add_window_entry(slot, &im.image_number) != 0) return -1;
  auto& v = images();
  size_t at = 0;
  while (at < v.size() && v[at].used) ++at;
  // A freed place is reused and the others never shift, because images name each other by index.
  if (at == v.size()) v.emplace_back();
  v[at] = std::move(im);
  int image = static_cast<int>(at);
  // On an empty table the image keeps current_record 0 and a zeroed record buffer.
  if (table_record_count(table) > 0) (void)coedit_show_record(image, 1);
  return image;
}

void coedit_remove_image(int image) {
  CoeditImage* im = coedit_image(image);
  if (!im) return;
  int slot = shared_table_slot(im->table);
  if (slot >= 0 && table_lock_nested(slot) == 0) {
    // The lock goes before the window entry, since for a table without a key the lock's present
    // record number is looked up through that entry.
    if (im->lock_state != kLockNone && table_resync(im->table) >= 0) (void)coedit_remove_image_lock(*im, image);
    if (im->image_number) (void)remove_window_entry(slot, im->image_number);
    (void)table_unlock_nested(slot);
  }
  *im = CoeditImage{};
}

int coedit_show_record(int image, int32_t n) {
  CoeditImage* im = coedit_image(image);
  if (!im) return -1;
  int32_t count = static_cast<int32_t>(table_record_count(im->table));
  const uint8_t* rec = nullptr;
  if (n >= 1 && n <= count && goto_record_number(im->table, n) == 0) rec = refresh_record_pointer(im->table);
  // The buffer is blanked before the outcome is tested, so a failed move leaves a zeroed record of
  // full size and not the previous one.
  im->record.assign(table_record_size(im->table), 0);
  if (!rec) {
    im->current_record = 0;
    return -1;
  }
  std::memcpy(im->record.data(), rec, im->record.size());
  im->current_record = n;
  image_save_current_key(*im);
  return 0;
}

// The caller's record must hold at least table_record_size bytes. The saved copy is all zeros, as
// no stored record stands behind the edit yet.
void coedit_begin_new_record(int image, const uint8_t* record) {
  CoeditImage* im = coedit_image(image);
  if (!im) return;
  im->edit.assign(record, record + table_record_size(im->table));
  im->saved.assign(im->edit.size(), 0);
  im->saved_record = im->current_record;
  im->record_held = true;
  im->edit_state = kEditNew;
  im->edit_flag = true;
}

// Edit buffer and saved copy start out equal, so free_changed_memo_values frees a value only after
// the edit has given its field another reference.
void coedit_begin_record_edit(CoeditImage& im) {
  im.edit = im.record;
  im.saved = im.record;
  im.saved_record = im.current_record;
  im.record_held = true;
  im.edit_state = kEditExisting;
}

void coedit_note_image_lock(CoeditImage& im, int32_t record, const uint8_t* row) {
  im.lock_record = record;
  im.lock_key.clear();
  if (coedit_keyed(im.table) && row) {
    std::string_view key = coedit_key_of(im.table, row);
    im.lock_key.assign(key.begin(), key.end());
  }
}

// The lock is removed at the record's present number, not the one it was taken at: if record 5 was
// locked and another user inserted a record before it, the lock is now on 6. The image's note of
// the lock is cleared even when removal fails. On a table that is not shared nothing is touched,
// *record included.
int coedit_remove_image_lock(CoeditImage& im, int image, int32_t* record) {
  int slot = shared_table_slot(im.table);
  if (slot < 0) return 0;
  int32_t at = 0;
  if (coedit_keyed(im.table)) {
    std::vector<uint8_t> probe(table_record_size(im.table), 0);
    if (!im.lock_key.empty() && im.lock_key.size() <= probe.size()) {
      std::memcpy(probe.data(), im.lock_key.data(), im.lock_key.size());
      if (coedit_find_key(im.table, probe.data(), &at) != 1) at = 0;
    }
  } else {
    // The window's held record follows other users' inserts and deletes.
    int held = own_window_record_state(image, im.image_number, im.lock_record);
    // A negative state (-2 or -3) is no record number, so the number noted at locking is used
    // instead.
    at = held > 0 ? held : im.lock_record;
  }
  int r = -1;
  if (at > 0) {
    r = remove_record_lock(slot, kKindRecord, static_cast<uint32_t>(at));
    if (r != 0) r = remove_record_lock(slot, kKindMaster, static_cast<uint32_t>(at));
  }
  // In form view, when neither kind of lock was removed at that number, the first record lock is
  // tried; *record may then be 0 despite success.
  if (r != 0 && share_state().coedit.form_view) r = remove_first_record_lock(slot);
  if (record) *record = r == 0 ? at : 0;
  im.lock_key.clear();
  im.lock_record = 0;
  return r;
}

void coedit_message_owner(int n) {
  std::string owner;
  (void)lock_owner_name(&owner);
  share_message1(n, owner);
}

// Only locks of kind kKindRecord held by another session count, and that session is left in
// lock_owner. A failed read gives -1, so compare the result with 1 instead of testing for
// non-zero.
int coedit_record_held_by_other(int slot, uint32_t record) {
  if (read_lock_control_pages(slot) != 0) return -1;
  const AreaBuf& a = share_state().lock_buffer;
  for (uint32_t at : area_record_offsets(a)) {
    const uint8_t* e = &a[at];
    if (e[2] == kKindRecord && get32(e + 7) == record && gets16(e + 3) != share_state().net_session) {
      share_state().lock_owner = gets16(e + 3);
      return 1;
    }
  }
  return 0;
}

// Returns 0 when the record is unchanged, -2 changed, -3 deleted, -1 on failure. The table is
// resynchronised first so that the lookups run on current headers.
int coedit_still_as_shown(CoeditImage& im, int image) {
  if (table_resync(im.table) < 0) return -1;
  int32_t now = im.current_record;
  int state = 0;
  if (!coedit_keyed(im.table)) {
    state = image_record_lock_state(image, im.image_number, static_cast<uint32_t>(now));
    now = static_cast<int32_t>(map_record_through_lock_window(image, im.image_number, static_cast<uint32_t>(now)));
    // Outside the window the notices say nothing: the record itself tells.
    if (state == -1) {
      // The window's -1 means "outside" and must not be returned, because callers would take it
      // for a failure.
      state = 0;
      if (now < 1 || now > static_cast<int32_t>(table_record_count(im.table)) || goto_record_number(im.table, now) != 0)
        state = -3;
      else if (const uint8_t* rec = refresh_record_pointer(im.table); !rec || std::memcmp(rec, im.record.data(), im.record.size()) != 0)
        state = -2;
    }
  } else {
    int found = coedit_find_key(im.table, im.record.data(), &now);
    if (found < 0) return -1;
    if (found == 0) state = -3;
    else if (const uint8_t* rec = refresh_record_pointer(im.table); !rec || std::memcmp(rec, im.record.data(), im.record.size()) != 0)
      state = -2;
  }
  // An unchanged record may still have moved: if 10 became 11, the image follows to 11. Otherwise
  // the image is reloaded at that position, limited to the record count: with the last of 10
  // records deleted, it shows record 9.
  if (state == 0) {
    im.current_record = now;
    // The resync may have reset the cursor to 0, so it is put back on the record.
    if (goto_record_number(im.table, now) != 0) return -1;
    return 0;
  }
  (void)coedit_show_record(image, std::min<int32_t>(now, static_cast<int32_t>(table_record_count(im.table))));
  return state;
}

int current_record_state_query(int image, int kind) {
  const CoeditImage* im = coedit_image(image);
  if (!im) return 0;
  switch (kind) {
    case 0: return im->record_held && (im->edit_state == 2 || im->edit_state == 4 || im->edit_state == 9 || im->edit_state == 10);
    case 1: return im->lock_state;
    case 2: return im->edit_flag ? 1 : 0;
    case 3: return im->key_clash ? 1 : 0;
    case 4: {
      // Outside form view, or when the master itself is unlocked, locks on detail images are not
      // looked at.
      if (!share_state().coedit.form_view || im->lock_state == kLockNone) return 0;
      for (const CoeditImage& d : share_state().coedit.images)
        if (d.used && d.master == image && d.lock_state != kLockNone) return 1;
      return 0;
    }
    case 5: return share_state().coedit.form_view && im->lock_state == kLockWithDetails;
    default: share_internal_error(7083); return 0;
  }
}

}  // namespace storage::share
