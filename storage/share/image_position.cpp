// storage/share/image_position.cpp: the table of an image of a shared table
// put on a record, and back on the image's record after another user's
// change (interfaces and results in image_position.h; image fields in
// coedit.h; the lock window's entry layout atop change_notice.cpp).
#include "storage/share/image_position.h"

#include <algorithm>
#include <vector>

#include "storage/block_cache.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit_internal.h"
#include "storage/share/lock_area.h"
#include "storage/share/share_internal.h"
#include "storage/table_header.h"
#include "storage/table_open.h"

namespace storage::share {

namespace {

constexpr int32_t kWindowSide = 24;     // records read on either side of the record
constexpr int kRowsWithFixedSide = 45;  // more rows shown read half their number on either side

// The cursor fields a move sets; kept across the reads ahead, which move
// the cursor in block order whatever the active index.
struct Cursor {
  uint16_t block = 0;
  int16_t offset = 0;
  int32_t position = 0;
};

Cursor cursor_of(const OpenTableEntry& e) { return {e.block, e.offset, e.position}; }

// The records did not move meanwhile (the caller holds the slot lock); only
// the cache slots may have, so the record pointer is found again on use.
void cursor_back(OpenTableEntry& e, const Cursor& c, int32_t n) {
  e.block = c.block;
  e.offset = c.offset;
  e.position = c.position;
  e.record_number = n;
  e.record_slot = -1;
}

int32_t record_count(int16_t t) { return static_cast<int32_t>(table_record_count(t)); }

// Reads the record window around n into the cache from the file, index
// blocks included; a table without key then shows from the window's start
// and its lock window follows. 0, or -1 after internal error 911.
int read_record_window(int image, CoeditImage& im, int32_t n) {
  const int16_t t = im.table;
  const OpenTableEntry* e = open_table_entry(t);
  const RecordWindow w = record_window_around(n, im.rows_shown, record_count(t));
  (void)flush_table_family(t);
  if (w.first <= w.last && push_no_refresh()) {
    const int bytes = e->header[kHdrBlockKb] * 1024;
    const int64_t span = static_cast<int64_t>(w.last - w.first + 1) * table_record_size(t);
    // Records straddle blocks: one more block than they fill, and one for the index.
    cache_make_room(t, static_cast<int>(span / std::max(bytes, 1)) + 2);
    if (goto_record_number(t, w.first) == 0)
      for (int32_t r = w.first; r < w.last && next_record(t) == 0; ++r) {
      }
    pop_no_refresh();
  }
  if (e->primary_index >= 0) return 0;
  im.first_shown = std::max<int32_t>(1, w.first);
  if (im.image_number != 0 && image_move_lock_window(image) != 0) {
    share_internal_error(911);
    return -1;
  }
  return 0;
}

// No other user changed the table: the rows below n are read into the cache
// and the first shown record follows n, the lock window with it.
void follow_in_cache(int image, CoeditImage& im, int32_t n) {
  (void)goto_record_number(im.table, std::min(record_count(im.table), n + im.rows_shown));
  const int32_t f = first_shown_after_move(im.first_shown, n, im.rows_shown);
  if (f == im.first_shown) return;
  im.first_shown = f;
  im.top_moved = 1;
  // A keyed table's images have no window entry: nothing has to follow.
  if (im.image_number != 0 && image_move_lock_window(image) != 0) {
    share_internal_error(910);
    return;  // the mark stays: the lock window still covers the old records
  }
  im.top_moved = 0;
}

}  // namespace

RecordWindow record_window_around(int32_t n, int rows, int32_t count) {
  const int32_t side = rows <= kRowsWithFixedSide ? kWindowSide : rows / 2 + 1;
  int64_t s = static_cast<int64_t>(n) - side;
  int64_t e = static_cast<int64_t>(n) + side;
  if (e <= count && s < 1) {
    e = std::min<int64_t>(count, e - s);
    s = 1;
  } else if (e > count) {
    s = std::max<int64_t>(1, s - (e - count) + 1);
    e = count;
  }
  return {static_cast<int32_t>(s), static_cast<int32_t>(e)};
}

int32_t first_shown_after_move(int32_t f, int32_t n, int rows) {
  if (static_cast<int64_t>(f) + kLockWindowRecords < static_cast<int64_t>(n) + rows) f = n + rows - kLockWindowRecords;
  if (n < f) f = n;
  return f;
}

void image_save_current_key(CoeditImage& im) {
  if (!coedit_keyed(im.table) || im.record.empty()) {
    im.saved_key.clear();
    return;
  }
  std::string_view key = coedit_key_of(im.table, im.record.data());
  im.saved_key.assign(key.begin(), key.end());
}

int image_goto_record(int image, int32_t n) {
  CoeditImage* im = coedit_image(image);
  if (!im) {
    share_internal_error(115);
    return kImagePositionFailed;
  }
  const int16_t t = im->table;
  const int slot = shared_table_slot(t);
  if (slot >= 0 && table_lock_nested(slot) != 0) {
    share_internal_error(101);
    return kImagePositionFailed;
  }
  // The file's stamps against ours first: after another user's change the
  // headers are read again and the blocks dropped, so the move below finds
  // today's record n, not the one our cache remembers.
  const bool changed = slot >= 0 && table_resync(t) != 0;
  OpenTableEntry* e = open_table_entry(t);
  n = std::min(n, record_count(t));
  int r = kImagePositionFailed;
  if (e && n >= 1 && goto_record_number(t, n) == 0 && push_no_refresh()) {
    const Cursor at = cursor_of(*e);
    if (changed) {
      (void)read_record_window(image, *im, n);
      r = kImageWindowRead;
    } else {
      follow_in_cache(image, *im, n);
      r = kImageFromCache;
    }
    cursor_back(*e, at, n);
    pop_no_refresh();
  }
  if (slot >= 0) (void)table_unlock_nested(slot);
  return r;
}

int reposition_image_record(int image) {
  CoeditImage* im = coedit_image(image);
  if (!im) {
    share_internal_error(116);
    return -1;
  }
  const int16_t t = im->table;
  const int32_t count = record_count(t);
  int32_t n = im->current_record;
  if (!coedit_keyed(t)) {
    if (n > 0) {
      n = static_cast<int32_t>(map_record_through_lock_window(image, im->image_number, static_cast<uint32_t>(n)));
      im->current_record = n = std::min(n, count);
    }
  } else {
    (void)flush_table_family(t);
    int32_t at = 1;
    std::vector<uint8_t> probe(table_record_size(t), 0);
    std::copy_n(im->saved_key.begin(), std::min(im->saved_key.size(), probe.size()), probe.begin());
    n = !im->saved_key.empty() && coedit_find_key(t, probe.data(), &at) == 1 ? at : 1;
    n = std::min(n, count);
  }
  (void)read_record_window(image, *im, n);
  if (n >= 1 && push_no_refresh()) {
    // The number is the record's place in block order, whatever index is active.
    (void)goto_record_number(t, n);
    pop_no_refresh();
  }
  return 1;
}

}  // namespace storage::share
