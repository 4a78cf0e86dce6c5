// storage/share/change_refresh.cpp: bringing this user's copy of a shared
// table up to date with the file (headers re-read, cached blocks dropped)
// and refreshing an image whose table another user changed (interfaces in
// change_notice.h; stamp offsets in storage/table_header.h).
#include <cstring>

#include "storage/block_cache.h"
#include "storage/logical_file.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/secondary_index_registry.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit_internal.h"
#include "storage/share/image_position.h"
#include "storage/share/lock_area.h"
#include "storage/share/share_internal.h"
#include "storage/share/share_journal.h"
#include "storage/storage_state.h"
#include "storage/table_header.h"
#include "storage/table_open.h"

namespace storage::share {

namespace {

// Re-reads the fixed part of an open file's header from the file. Byte 79
// (the counts-stale mark) is this run's own note and is kept.
bool reread_fixed_header(int16_t t) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e || e->header.size() < static_cast<size_t>(kHeaderFixedLong)) return false;
  uint32_t n = static_cast<uint32_t>(header_fixed_length(e->header.data()));
  uint8_t fresh[kHeaderFixedLong];
  if (file_seek(e->logical_file, 0, 0) != 0 || file_read(e->logical_file, fresh, n) != static_cast<int32_t>(n))
    return false;
  HeaderLayout layout;
  std::vector<uint8_t> check(e->header);
  std::memcpy(check.data(), fresh, n);
  // A header another process damaged must not be trusted in place of ours.
  if (!table_header_parse(check.data(), check.size(), static_cast<uint64_t>(file_size(e->logical_file)), &layout,
                          nullptr).ok())
    return false;
  uint8_t keep79 = e->header[kHdrCountsStale];
  std::memcpy(e->header.data(), fresh, n);
  e->header[kHdrCountsStale] = keep79;
  e->header_changed = 0;
  return true;
}

}  // namespace

int shared_table_slot(int16_t table) {
  const ShareState& s = share_state();
  const OpenTableEntry* e = open_table_entry(table);
  if (!e || s.net_session < 0 || e->lock_slot < 0 || e->lock_slot >= static_cast<int>(s.slots.size())) return -1;
  const TableLockSlot& slot = s.slots[static_cast<size_t>(e->lock_slot)];
  return slot.used && slot.lock_file >= 0 ? e->lock_slot : -1;
}

void reset_table_cursor(int16_t table) {
  OpenTableEntry* e = open_table_entry(table);
  if (!e) return;
  e->record_number = 0;
  e->position = 0;
  e->block = 0;
  e->offset = 0;
  e->record_slot = -1;
}

int flush_table_family(int16_t table) {
  const OpenTableEntry* e = open_table_entry(table);
  if (!e) return -1;
  bool ok = cache_drop_table(table);
  if (e->primary_index >= 0) ok = cache_drop_table(e->primary_index) && ok;
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(table, n); ++n) {
    if (d->x_table >= 0) ok = cache_drop_table(d->x_table) && ok;
    if (d->y_table >= 0) ok = cache_drop_table(d->y_table) && ok;
  }
  return ok ? 0 : -1;
}

int table_resync(int16_t table) {
  OpenTableEntry* e = open_table_entry(table);
  if (!e) return -1;
  // Whoever reads the table under its area lock first puts back what a
  // writer killed in its write-back left half done; never our own journal
  // while our write-back is under way.
  bool restored = false;
  if (shared_table_slot(table) >= 0 && share_state().journal.fd < 0) {
    int j = journal_recover_table(table);
    if (j < 0) return -1;
    restored = j == 1;
  }
  const uint8_t* h = e->header.data();
  if (!restored &&
      file_changed_since(e->logical_file, h[kHdrVersion], header_change_stamp_a(h), header_change_stamp_b(h)) == 0)
    return 0;
  return table_reload(table);
}

int table_reload(int16_t table) {
  OpenTableEntry* e = open_table_entry(table);
  if (!e) return -1;
  if (flush_table_family(table) != 0) return -1;
  if (!reread_fixed_header(table)) return -1;
  reset_table_cursor(table);
  if (e->primary_index >= 0) {
    if (!reread_fixed_header(e->primary_index)) return -1;
    reset_table_cursor(e->primary_index);
  }
  // The secondary indexes' headers (roots, counts, stamps) follow the table's.
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(table, n); ++n)
    for (int16_t ix : {d->x_table, d->y_table}) {
      if (ix < 0) continue;
      if (!reread_fixed_header(ix)) return -1;
      reset_table_cursor(ix);
    }
  return 1;
}

int table_reload_discarding(int16_t table) {
  if (!open_table_entry(table)) return -1;
  discard_family_blocks(table);
  return table_reload(table);
}

int image_count_of_table(int16_t table) {
  int n = 0;
  for (const CoeditImage& im : share_state().coedit.images) n += im.used && im.table == table ? 1 : 0;
  return n;
}

int refresh_current_shared_image(int image, RefreshFlags* flags) {
  *flags = RefreshFlags{};
  CoeditImage* im = coedit_image(image);
  if (!im) return 0;
  int slot = shared_table_slot(im->table);
  if (slot < 0) return 0;
  if (table_lock_nested(slot) != 0) {
    share_internal_error(7107);
    return 0;
  }
  int r = table_resync(im->table);
  if (r < 0 || (im->stamp1 == table_change_stamp(im->table) && im->stamp2 == table_change_stamp2(im->table))) {
    (void)table_unlock_nested(slot);
    return 0;
  }
  flags->refreshed = true;
  const OpenTableEntry* e = open_table_entry(im->table);
  int32_t count = static_cast<int32_t>(table_record_count(im->table));
  if (e->primary_index < 0) {
    int held = own_window_record_state(image, im->image_number, 0);
    flags->deleted = held == -3;
    flags->changed = held == -2;
    if (im->saved_record > 0)
      im->saved_record = static_cast<int32_t>(map_record_through_lock_window(image, im->image_number, static_cast<uint32_t>(im->saved_record)));
  }
  // Last of the lookups through the old window: without a key this maps the
  // current record and moves the lock window to the records read around it.
  (void)reposition_image_record(image);
  int32_t now = im->current_record;
  if (e->primary_index >= 0 && now > 0 && !im->record.empty()) {
    int found = coedit_find_key(im->table, im->record.data(), &now);
    if (found < 0) share_internal_error(7108);
    flags->deleted = found == 0;
    if (found == 1) {
      const uint8_t* rec = refresh_record_pointer(im->table);
      flags->changed = rec && std::memcmp(rec, im->record.data(), im->record.size()) != 0;
    }
  }
  if (!im->record_held && now > count) now = count;
  if (im->record_held) im->current_record = now;
  else (void)coedit_show_record(image, now);
  im->stamp1 = table_change_stamp(im->table);
  im->stamp2 = table_change_stamp2(im->table);
  if (e->primary_index < 0 && image_move_lock_window(image) != 0) share_internal_error(7109);
  (void)table_unlock_nested(slot);
  return 1;
}

}  // namespace storage::share
