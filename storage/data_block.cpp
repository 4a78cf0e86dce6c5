// storage/data_block.cpp: records packed in the data blocks of an unkeyed
// table: append, insert before the cursor (with the move of a full block's
// last record), delete, update in place. Keyed tables change their blocks
// through storage/primary_index.cpp with the same layout.
//
// Data block (block n at header size + (n - 1) x block size, little-endian):
//   offset  size  meaning
//   0       2     next block, 0 none
//   2       2     previous block, 0 none
//   4       2     offset of the last record, signed: -record size when empty
//   6       ...   the records packed; the one at offset o is [6 + o, 6 + o + size)
#include <cstring>
#include "storage/collation.h"
#include "storage/record.h"
#include "storage/record_internal.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "system/system_state.h"

namespace storage {
namespace {

constexpr int kEditMode = 129;  // the interface mode of Edit

OpenTableEntry* entry_or_null(int16_t t) { return open_table_entry(t); }

// A block whose last record moves out: into the next block when it has room
// by the insert rule, else into a new block linked after this one.
bool move_last_record_out(int16_t t, uint16_t block, const Geom& g) {
  BlockRef ref;
  uint8_t* b = record_block(t, block, &ref);
  if (!b) return false;
  uint8_t saved[kBlockSlotBytes];
  std::memcpy(saved, blk_entry(b, blk_count(b, g.size) - 1, g.size), static_cast<size_t>(g.size));
  uint16_t next = blk_u16(b, kBlockNext);
  BlockRef nref;
  uint8_t* nb = next ? record_block(t, next, &nref) : nullptr;
  if (next && !nb) return false;
  if (!nb || blk_last(nb) + 2 * g.size + 6 >= g.bytes) {
    nb = cache_new_block(t, block, &nref);
    if (!nb) return false;
    blk_set_last(nb, -g.size);
  }
  blk_open_gap(nb, 0, g.size);
  std::memcpy(blk_entry(nb, 0, g.size), saved, static_cast<size_t>(g.size));
  cache_mark_dirty(nref);
  b = record_block(t, block, &ref);  // the new block may have replaced it in the cache
  if (!b) return false;
  blk_set_last(b, blk_last(b) - g.size);
  cache_mark_dirty(ref);
  return true;
}

}  // namespace

OpenTableEntry* entry_or_report(int16_t t, int internal_error) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e) storage_internal_error(internal_error);
  return e;
}

uint8_t* record_block(int16_t t, uint16_t block, BlockRef* ref) {
  OpenTableEntry* e = entry_or_null(t);
  return e ? record_block_of(*e, t, block, -1, ref) : nullptr;
}

uint8_t* record_block_of(const OpenTableEntry& e, int16_t t, uint16_t block, int16_t hint, BlockRef* ref) {
  if (block == 0 || block > entry_blocks_in_file(e)) {
    storage_state().last_failure = platform::fail(platform::Code::Corrupt, "block number outside the table");
    return nullptr;
  }
  uint8_t* b = cache_get_block_near(t, block, hint, ref);
  if (!b) return nullptr;
  Geom g = geom_of(e);
  int last = blk_last(b);
  if (g.size <= 0 || last < -g.size || (last >= 0 && (last % g.size != 0 || kBlockHeadSize + last + g.size > g.bytes)) ||
      (last < 0 && last != -g.size)) {
    storage_state().last_failure = platform::fail(platform::Code::Corrupt, "block holds a bad last offset");
    return nullptr;
  }
  return b;
}

void blk_open_gap(uint8_t* b, int i, int size) {
  int n = blk_count(b, size);
  std::memmove(blk_entry(b, i + 1, size), blk_entry(b, i, size), static_cast<size_t>((n - i) * size));
  blk_set_last(b, blk_last(b) + size);
}

void blk_close_gap(uint8_t* b, int i, int size) {
  int n = blk_count(b, size);
  std::memmove(blk_entry(b, i, size), blk_entry(b, i + 1, size), static_cast<size_t>((n - i - 1) * size));
  // The slot given up holds zeros again, as a block that never held the
  // record has them: an undone insertion leaves the block's bytes as they
  // were, and a deleted record's bytes do not linger in the file.
  std::memset(blk_entry(b, n - 1, size), 0, static_cast<size_t>(size));
  blk_set_last(b, blk_last(b) - size);
}

void table_bump_counter(OpenTableEntry& e) {
  e.header[kHdrChangeCounter] = static_cast<uint8_t>((e.header[kHdrChangeCounter] + 1) % 255);
  e.header_changed = 1;
}

void table_add_records(OpenTableEntry& e, int32_t delta) {
  hdr_put_u32(e.header.data(), kHdrRecords, static_cast<uint32_t>(static_cast<int32_t>(hdr_u32(e.header.data(), kHdrRecords)) + delta));
  e.header_changed = 1;
}

void cursor_set(OpenTableEntry& e, uint16_t block, int offset, int32_t p) {
  cursor_set_in_slot(e, block, offset, p,
                     block_cache_find(static_cast<int16_t>(&e - storage_state().tables.open.data()), block));
}

void cursor_clear(OpenTableEntry& e) {
  e.block = 0;
  e.offset = 0;
  e.position = e.record_number = 0;
  e.record_slot = -1;
}

uint16_t table_record_size(int16_t t) {
  OpenTableEntry* e = entry_or_null(t);
  return e ? hdr_u16(e->header.data(), kHdrRecordSize) : 0;
}

uint32_t table_record_count(int16_t t) {
  OpenTableEntry* e = entry_or_null(t);
  return e ? hdr_u32(e->header.data(), kHdrRecords) : 0;
}

int append_record(int16_t t, const uint8_t* record) {
  OpenTableEntry* e = entry_or_report(t, 119);
  if (!e) return -1;
  Geom g = geom_of(*e);
  uint16_t last = hdr_u16(e->header.data(), kHdrLastBlock);
  BlockRef ref;
  uint8_t* b = last ? record_block(t, last, &ref) : nullptr;
  if (last && !b) return kRecordDamaged;
  if (!b || blk_last(b) + 2 * g.size + 6 > g.bytes) {
    if (!b || blk_last(b) >= 0) {
      b = cache_new_block(t, last, &ref);
      if (!b) return kRecordDamaged;
      blk_set_last(b, -g.size);
    }
  }
  table_bump_counter(*e);
  blk_set_last(b, blk_last(b) + g.size);
  std::memcpy(b + kBlockHeadSize + blk_last(b), record, static_cast<size_t>(g.size));
  cache_mark_dirty(ref);
  table_add_records(*e, 1);
  cursor_set(*e, ref.block, blk_last(b), static_cast<int32_t>(hdr_u32(e->header.data(), kHdrRecords)));
  return 0;
}

int add_record_at_cursor(int16_t t, const uint8_t* record) {
  OpenTableEntry* e = entry_or_report(t, 120);
  if (!e) return -1;
  int32_t count = static_cast<int32_t>(hdr_u32(e->header.data(), kHdrRecords));
  if (count == 0 || e->block == 0 || e->position > count) return append_record(t, record);
  Geom g = geom_of(*e);
  BlockRef ref;
  uint8_t* b = record_block(t, e->block, &ref);
  if (!b) return kRecordDamaged;
  int result = 0;
  if (blk_last(b) + 2 * g.size + 6 >= g.bytes) {
    if (!move_last_record_out(t, e->block, g)) return kRecordDamaged;
    b = record_block(t, e->block, &ref);
    if (!b) return kRecordDamaged;
    result = kInsertSplit;
    storage_state().tables.last_open_result = kInsertSplit;
  }
  table_bump_counter(*e);
  int i = e->offset / g.size;
  blk_open_gap(b, i, g.size);
  std::memcpy(blk_entry(b, i, g.size), record, static_cast<size_t>(g.size));
  cache_mark_dirty(ref);
  table_add_records(*e, 1);
  cursor_set(*e, ref.block, e->offset, e->position);
  return result;
}

int insert_record_at(int16_t t, const uint8_t* record, int32_t n) {
  int32_t count = static_cast<int32_t>(table_record_count(t));
  if (n == count + 1) return append_record(t, record);
  if (n < 1 || n > count) return -1;
  int r = goto_record_number(t, n);
  return r != 0 ? r : add_record_at_cursor(t, record);
}

int delete_record(int16_t t) {
  OpenTableEntry* e = entry_or_report(t, 121);
  if (!e) return -1;
  int32_t count = static_cast<int32_t>(hdr_u32(e->header.data(), kHdrRecords));
  if (count == 0 || e->block == 0) return 1;
  Geom g = geom_of(*e);
  BlockRef ref;
  uint8_t* b = record_block(t, e->block, &ref);
  if (!b || e->offset < 0 || e->offset > blk_last(b)) return kRecordDamaged;
  table_bump_counter(*e);
  int n = blk_count(b, g.size);
  if (n > 1) {
    bool was_last = e->offset == blk_last(b);
    blk_close_gap(b, e->offset / g.size, g.size);
    cache_mark_dirty(ref);
    table_add_records(*e, -1);
    uint16_t next = blk_u16(b, kBlockNext);
    if (!was_last) {
      cursor_set(*e, ref.block, e->offset, e->position);
    } else if (next) {
      cursor_set(*e, next, 0, e->position);
    } else {
      if (count - 1 >= e->position) storage_message(387);
      cursor_set(*e, ref.block, blk_last(b), count - 1);
    }
    return 0;
  }
  if (count == 1) {
    blk_set_last(b, -g.size);
    cache_mark_dirty(ref);
    table_add_records(*e, -1);
    cursor_clear(*e);
    return 0;
  }
  BlockRef fref;
  if (!cache_free_block(t, e->block, &fref)) return kRecordDamaged;
  table_add_records(*e, -1);
  if (e->block) cursor_set(*e, e->block, e->offset, e->position);
  return 0;
}

int note_record_update(int16_t t) {
  OpenTableEntry* e = entry_or_null(t);
  if (!e || e->block == 0) return -1;
  table_bump_counter(*e);
  int16_t s = block_cache_find(t, e->block);
  if (s >= 0) cache_mark_dirty(BlockRef{e->block, s});
  // Edit keeps its primary indexes where they were until its DO-IT! commits.
  const bool edit_holds_index = sys::system_state().startup.interface_mode == kEditMode &&
                                storage_state().tables.edit_commit_flag == 0;
  if (!edit_holds_index) index_follow_table(*e);
  return 0;
}

void stamp_primary_index(int16_t t) {
  OpenTableEntry* e = entry_or_null(t);
  OpenTableEntry* x = e && e->primary_index >= 0 ? entry_or_null(e->primary_index) : nullptr;
  if (!x) return;
  const uint8_t stamp = static_cast<uint8_t>(sort_order_stamp_in_force(e->header[kHdrChangeCounter]));
  if (x->header[kHdrIndexStamp] == stamp) return;
  x->header[kHdrIndexStamp] = stamp;
  x->header_changed = 1;
}

void index_follow_table(OpenTableEntry& e) {
  OpenTableEntry* x = e.primary_index >= 0 ? entry_or_null(e.primary_index) : nullptr;
  if (!x) return;
  // The stamp must keep matching the table's counter, or the next open
  // finds the index stale.
  x->header[kHdrIndexStamp] = static_cast<uint8_t>(sort_order_stamp_in_force(e.header[kHdrChangeCounter]));
  x->header[kHdrChangeCounter] = static_cast<uint8_t>((x->header[kHdrChangeCounter] + 1) % 255);
  x->header[kHdrStampV4] = static_cast<uint8_t>(x->header[kHdrStampV4] + 1);
  x->header_changed = 1;
}

}  // namespace storage
