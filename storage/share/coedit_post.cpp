// storage/share/coedit_post.cpp: posting an image's held record in CoEdit.
// Under the table's area lock: the table is brought up to date with the
// file, the record is written (in place, by key, or inserted), the
// secondary indexes follow through their hook, other users' windows and
// record locks are told, this image's lock is dropped unless kept, the dirty
// blocks and the header are written, and the image adopts the stamps of its
// own change so it does not refresh itself. States: coedit.h.
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "storage/secondary_index_stamps.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit_internal.h"
#include "storage/share/lock_area.h"
#include "storage/share/share_internal.h"
#include "storage/share/share_journal.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"

namespace storage::share {

namespace {

// The work of one post, carried between its steps.
struct Post {
  int image;
  CoeditImage* im;
  int16_t t;
  int slot;          // -1 on a table that is not shared
  int mode;
  int keep;
  uint32_t before1;  // the stamps in the header before the write
  uint32_t before2;
  int32_t posted_at = 0;  // where the posted record stands afterwards
  // What the post did to the lock area, for a post rolled back part way:
  std::vector<std::pair<uint32_t, int32_t>> shifts;  // record-lock moves made (from, by), in order
  int32_t dropped_at = 0;           // the record whose lock this image gave back (0 none)
  uint8_t dropped_state = kLockNone;
  std::vector<uint8_t> dropped_key;
};

// The .X files of the table's family on disk (each an index with its .Y).
int index_files_on_disk(int16_t t) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!e || e->name.size() < 3) return 0;
  std::vector<platform::DosFound> found;
  if (platform::dos_find(e->name.substr(0, e->name.size() - 2) + "X??", 0, &found) != 0) return 0;
  return static_cast<int>(found.size());
}

// Every maintained index is in step before a change goes in: one another
// user built since the table was opened here is taken in first, so a post
// never raises the table's stamps without it (which would leave it stale
// for everyone). False: the post is refused.
bool indexes_in_step(int16_t t) {
  if (index_files_on_disk(t) > index_descriptor_count(t)) {
    (void)close_secondary_indexes(t);
    (void)load_secondary_indexes(t);
  }
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(t, n); ++n)
    if (d->maintained && index_stamp_state(t, d->x_table, d->y_table) != kIndexCurrent) return false;
  return true;
}

// The maintained secondary indexes that were up to date before a change
// (taken before the record is touched: the change moves the stamps).
IndexUpdate indexes_before(int16_t t) {
  IndexUpdate u;
  secondary_index_prepare(t, &u);
  return u;
}

// After the change: the indexes taken before follow it; null `before` when
// the write kept them in step itself.
int update_secondary(int16_t t, const IndexUpdate* before, const uint8_t* old_record, const uint8_t* record) {
  if (SecondaryIndexUpdate seen = share_state().coedit.observe_secondary; seen && seen(t, old_record, record) != 0)
    return -1;
  if (SecondaryIndexUpdate f = share_state().coedit.update_secondary) return f(t, old_record, record);
  return before ? secondary_index_apply(t, *before, old_record, record) : 0;
}

void raise_stamps(const Post& p) {
  (void)bump_change_stamp(p.t);
  (void)bump_second_stamp(p.t);
}

int shift_locks(Post& p, uint32_t from, int32_t n) {
  if (p.slot < 0) return 0;
  int r = shift_record_locks(p.slot, from, n);
  if (r == 0) p.shifts.emplace_back(from, n);
  return r;
}

// This image's own lock, by the record it is on: another image of this
// user keeps its lock.
int drop_own_lock(Post& p) {
  if (p.slot < 0 || p.im->lock_state == kLockNone) return 0;
  p.dropped_state = p.im->lock_state;
  p.dropped_key = p.im->lock_key;
  int r = coedit_remove_image_lock(*p.im, p.image, &p.dropped_at);
  p.im->lock_state = kLockNone;
  return r;
}

// A post rolled back: the other users' record locks go back to the
// numbers of the table as it is again, and this image holds its record
// again. Moves of one record are undone last first: a move down by one
// from a record is undone by a move up from the record before it.
void undo_lock_changes(Post& p) {
  if (p.slot < 0) return;
  for (auto it = p.shifts.rbegin(); it != p.shifts.rend(); ++it)
    (void)shift_record_locks(p.slot, it->second < 0 ? it->first - 1 : it->first + 1, -it->second);
  if (p.dropped_at > 0 && p.im->lock_state == kLockNone &&
      add_record_lock(p.slot, kKindRecord, static_cast<uint32_t>(p.dropped_at)) == 0) {
    p.im->lock_state = p.dropped_state;
    p.im->lock_record = p.dropped_at;
    p.im->lock_key = p.dropped_key;
    if (!coedit_keyed(p.t)) (void)set_own_window_record(p.image, static_cast<uint32_t>(p.dropped_at));
  }
}

int add_lock(const Post& p, int32_t record) {
  return p.slot >= 0 ? add_record_lock(p.slot, kKindRecord, static_cast<uint32_t>(record)) : 0;
}

// The image's own lock on the record it posted (keep 1).
int add_own_lock(const Post& p, int32_t record, const uint8_t* row) {
  if (add_lock(p, record) != 0) return -1;
  coedit_note_image_lock(*p.im, record, row);
  return 0;
}

// Deletes the record with the key of old by key, moving the record locks
// after it down: 0 or -1.
int keyed_delete(Post& p, const uint8_t* old) {
  int32_t at = 0;
  if (coedit_find_key(p.t, old, &at) != 1) return -1;
  const IndexUpdate before = indexes_before(p.t);
  if (px_delete_key(open_table_entry(p.t)->primary_index, p.t) != 0) return -1;
  if (update_secondary(p.t, &before, old, nullptr) != 0) return -1;
  return shift_locks(p, static_cast<uint32_t>(at + 1), -1);
}

// Inserts a record whose key is not in the table, moving the record locks
// from its place up: 0 or -1.
int keyed_insert(Post& p, const uint8_t* record) {
  int r = keyed_write_record(p.t, record);
  if (r != kPxFound && r != 0 && r != kInsertSplit) return -1;
  if (coedit_find_key(p.t, record, &p.posted_at) != 1) return -1;
  if (update_secondary(p.t, nullptr, nullptr, record) != 0) return -1;  // the keyed write kept them
  return shift_locks(p, static_cast<uint32_t>(p.posted_at), 1);
}

// Writes over the stored record of the same key: 0 or -1.
int keyed_replace(Post& p, const uint8_t* old, const uint8_t* record) {
  if (coedit_find_key(p.t, record, &p.posted_at) != 1) return -1;
  uint8_t* stored = refresh_record_pointer(p.t);
  if (!stored) return -1;
  const IndexUpdate before = indexes_before(p.t);
  std::memcpy(stored, record, table_record_size(p.t));
  (void)note_record_update(p.t);
  return update_secondary(p.t, &before, old, record);
}

// Step 5 when another record has the edited key: 0 go on replacing it,
// kPostRefused, or -1 after an internal error.
int clash(Post& p, int32_t at) {
  CoeditImage& im = *p.im;
  if (p.mode == 0) return kPostRefused;
  if (p.slot >= 0) {
    int c = check_lock_conflict(p.slot, static_cast<uint32_t>(at), coedit_key_of(p.t, im.edit.data()));
    if (c < 0) {
      share_internal_error(7031);
      return -1;
    }
    if (c > 0) return kPostRefused;
  }
  if (p.mode == 1 && im.replace_forbidden) {
    share_message1(591, "");
    return kPostRefused;
  }
  if (p.mode != 1) {
    const uint8_t* stored = refresh_record_pointer(p.t);
    if (stored) im.saved.assign(stored, stored + table_record_size(p.t));
    if (add_lock(p, at) != 0) {
      share_internal_error(7038);
      return -1;
    }
    im.key_clash = true;
    im.key_state = 2;
    share_message1(143, "");
    return kPostRefused;
  }
  return 0;
}

// Keyed table, steps 4 and 5: kPostDone, kPostRefused or -1.
int post_keyed(Post& p) {
  CoeditImage& im = *p.im;
  std::string_view new_key = coedit_key_of(p.t, im.edit.data());
  bool existing = im.edit_state == kEditExisting;
  if (existing && std::memcmp(new_key.data(), im.saved.data(), new_key.size()) == 0) {
    if (keyed_replace(p, im.saved.data(), im.edit.data()) != 0) {
      share_internal_error(7022);
      return -1;
    }
    if (p.keep == 0 && drop_own_lock(p) != 0) share_internal_error(7023);
    return kPostDone;
  }
  if (im.key_clash && (im.key_state == 2 || im.key_state == 6 || im.key_state == 7) && p.mode != 1) return kPostRefused;
  int32_t at = 0;
  int found = coedit_find_key(p.t, im.edit.data(), &at);
  if (found < 0) {
    share_internal_error(7030);
    return -1;
  }
  if (found == 1) {
    int c = clash(p, at);
    if (c != 0) return c;
  }
  // A mode-2 post left this user holding the clashing record as well: that
  // lock goes by its record, never another image's.
  if (im.key_clash && found == 1 && p.slot >= 0) (void)remove_record_lock(p.slot, kKindRecord, static_cast<uint32_t>(at));
  im.key_clash = false;
  // The old record leaves (a changed key) before the new one goes in: both
  // moves of the other users' record locks are then by today's numbers.
  if (p.keep == 0 || existing) (void)drop_own_lock(p);
  if (existing && keyed_delete(p, im.saved.data()) != 0) {
    share_internal_error(7032);
    return -1;
  }
  if (found == 1) {
    int32_t clash_at = 0;
    if (coedit_find_key(p.t, im.edit.data(), &clash_at) != 1) return -1;
    const uint8_t* stored = refresh_record_pointer(p.t);
    std::vector<uint8_t> old(stored, stored + table_record_size(p.t));
    if (keyed_replace(p, old.data(), im.edit.data()) != 0) {
      share_internal_error(7033);
      return -1;
    }
    im.key_state = 8;
  } else if (keyed_insert(p, im.edit.data()) != 0) {
    share_internal_error(7043);
    return -1;
  }
  if (p.keep == 1 && add_own_lock(p, p.posted_at, im.edit.data()) != 0) share_internal_error(7045);
  return kPostDone;
}

// Table without a key, step 3: kPostDone or -1.
int post_unkeyed(Post& p) {
  CoeditImage& im = *p.im;
  int32_t at = im.current_record;
  if (p.slot >= 0 && im.lock_state != kLockNone) {
    int held = own_window_record_state(p.image, im.image_number, at);
    if (held > 0) at = held;
  }
  if (im.edit_state == kEditExisting) {
    if (goto_record_number(p.t, at) != 0) return -1;
    uint8_t* stored = refresh_record_pointer(p.t);
    if (!stored) return -1;
    const IndexUpdate before = indexes_before(p.t);
    std::memcpy(stored, im.edit.data(), im.edit.size());
    (void)note_record_update(p.t);
    if (update_secondary(p.t, &before, im.saved.data(), im.edit.data()) != 0) return -1;
    if (notice_record_changed(p.image, static_cast<uint32_t>(at)) != 0) share_internal_error(7017);
    if (p.keep == 0 && drop_own_lock(p) != 0) share_internal_error(7018);
  } else {
    if (at < 1) at = 1;
    // A lock this image held on the record it left for the new one goes too.
    if (p.keep == 0 && drop_own_lock(p) != 0) share_internal_error(7018);
    const IndexUpdate before = indexes_before(p.t);
    if (insert_record_at(p.t, im.edit.data(), at) != 0) {
      share_internal_error(7019);
      return -1;
    }
    if (update_secondary(p.t, &before, nullptr, im.edit.data()) != 0) return -1;
    if (notice_record_inserted(p.image, static_cast<uint32_t>(at)) != 0) share_internal_error(7020);
    if (p.keep == 1 && add_own_lock(p, at, im.edit.data()) != 0) share_internal_error(7021);
  }
  p.posted_at = at;
  return kPostDone;
}

// Step 1: nothing is held; the lock follows keep.
int post_unheld(Post& p) {
  CoeditImage& im = *p.im;
  if (p.slot >= 0) {
    if (table_lock_nested(p.slot) != 0) {
      share_internal_error(7005);
      return kPostRefused;
    }
    int r = kPostDone;
    if (im.lock_state == kLockRecord && p.keep == 0 && drop_own_lock(p) != 0) share_internal_error(7006);
    if (p.keep == 1 && im.lock_state == kLockNone && coedit_lock_record_quiet(p.image) != 0) r = kPostRefused;
    if (p.keep == 1 && r == kPostDone) im.record_held = false;  // the lock is kept, no edit begun
    (void)table_unlock_nested(p.slot);
    if (r != kPostDone) return r;
  }
  if (p.keep == 0) im.lock_state = kLockNone;
  return kPostDone;
}

bool is_new_edit(uint8_t s) { return s == 2 || s == 4 || s == 7 || s == 8 || s == 9 || s == 10; }

// Step 7: the image's current record after a post with keep 0.
void return_to_previous(Post& p) {
  CoeditImage& im = *p.im;
  int32_t count = static_cast<int32_t>(table_record_count(p.t));
  int32_t back = im.saved_record > 0 ? im.saved_record : p.posted_at;
  if (im.edit_state != kEditExisting && p.posted_at > 0 && p.posted_at <= back && back < count) ++back;
  if (im.edit_state == kEditExisting) back = p.posted_at;
  if (back > count) back = count;
  (void)coedit_show_record(p.image, back);
}

}  // namespace

int post_current_record(int image, int mode, int keep, int force) {
  CoeditImage* im = coedit_image(image);
  if (!im) return kPostRefused;
  Post p{image, im, im->table, shared_table_slot(im->table), mode, keep, 0, 0, 0, {}, 0, kLockNone, {}};
  if (!im->record_held) return post_unheld(p);
  // 8 told of a replacement an earlier post wrote; this post starts afresh.
  if (im->key_state == 8) im->key_state = 0;
  if (p.slot >= 0 && table_lock_nested(p.slot) != 0) {
    share_internal_error(7015);
    return kPostRefused;
  }
  // A journal left by a writer killed part way is put back before anything is read.
  int r = p.slot >= 0 ? table_resync(p.t) : 0;
  if (r >= 0 && p.slot >= 0 && !indexes_in_step(p.t)) r = -1;
  if (r < 0) share_internal_error(7015);
  if (r >= 0 && coedit_keyed(p.t) && is_new_edit(im->edit_state) && mode != 1 && force == 0 && !im->edit_flag) {
    im->edit_state = (im->edit_state == 2 || im->edit_state == 7) ? kEditUnwritten : kEditUnwrittenBack;
    im->saved_record = im->current_record;
    im->record_held = false;
    if (im->edit_state == kEditUnwrittenBack && im->current_record > 1) --im->current_record;
    share_message1(144, "");
    if (p.slot >= 0) (void)table_unlock_nested(p.slot);
    return kPostDone;
  }
  // A shared table's write-back goes out only under its journal: without
  // one a post killed or failing part way could not be put back for the
  // other users. A journal that cannot be begun (a full disk) refuses the
  // post before anything is written; the record stays in hand.
  const bool journaled = p.slot >= 0 && r >= 0 && journal_begin(p.t) == 0;
  if (p.slot >= 0 && r >= 0 && !journaled) {
    share_internal_error(7015);
    (void)table_unlock_nested(p.slot);
    return kPostRefused;
  }
  p.before1 = table_change_stamp(p.t);
  p.before2 = table_change_stamp2(p.t);
  if (r >= 0) r = coedit_keyed(p.t) ? post_keyed(p) : post_unkeyed(p);
  if (r == kPostDone) raise_stamps(p);
  if (share_state().coedit.post_pause) share_state().coedit.post_pause();
  bool flushed = true;
  if (journaled && r < 0) {
    // Failed part way: nothing of it may stay, neither in the file (what
    // went out is put back) nor in the blocks and headers held in memory.
    (void)journal_end(p.t, false);
    (void)table_reload(p.t);
    undo_lock_changes(p);
  } else {
    // Without a journal whatever was changed in memory goes to the file, even
    // after a failure part way: blocks kept only in memory would be lost at
    // the next re-read.
    flushed = flush_open_table(p.t) == 0;
    if (journaled && journal_end(p.t, flushed) != 0) flushed = false;
    if (journaled && !flushed) (void)table_reload(p.t);
  }
  if (!flushed) {
    share_internal_error(7015);
    r = -1;
  }
  if (r == kPostDone) {
    // Adopting our own stamps is right only when we had seen every change
    // before ours; otherwise the next refresh must still show the others'.
    if (im->stamp1 == p.before1 && im->stamp2 == p.before2) {
      im->stamp1 = table_change_stamp(p.t);
      im->stamp2 = table_change_stamp2(p.t);
    }
    im->edit_flag = false;
    // A replacement this post wrote stays known (8): Undo writes the
    // replaced record back from the key view instead of deleting it.
    if (im->key_state != 8) im->key_state = 0;
    im->key_clash = false;
    im->record_held = false;
    im->posted_record = p.posted_at;
    im->lock_state = keep ? kLockRecord : kLockNone;
    if (keep == 0) {
      return_to_previous(p);
      share_message1(559, std::to_string(p.posted_at));
    } else {
      (void)coedit_show_record(image, p.posted_at);
    }
    if (keep == 1 && !coedit_keyed(p.t)) im->lock_record = p.posted_at;
  }
  if (p.slot >= 0) (void)table_unlock_nested(p.slot);
  return r == kPostDone ? kPostDone : kPostRefused;
}

}  // namespace storage::share
