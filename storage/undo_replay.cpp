// storage/undo_replay.cpp: replaying an undo table onto its data table
// (interfaces in undo_replay.h; data blocks: storage/data_block.cpp).
//
// Undo record: the data table's record image, then the trailer; numbers in
// stored form (storage/stored_value.h: big-endian, top bit inverted):
//   offset size  meaning
//   0      2     data block of the record
//   2      2     byte offset in the block's record area: where the record
//                starts for c D d, where it ends (start + record size) for
//                I i S C
//   4      1     operation: I i S (inserted), D d (deleted), c (old image of
//                a change), C (its new image), B (a marker)
//   5      4     record number
//   9      2     the block's previous block in the data chain, when logged
//   11     2     its next block
//   13     1     posted mark: 0 pending (in the data blocks only), 1 applied
//                through the primary index (a multi-table form's detail)
//   14     1     the table logged before this entry (low byte of its index),
//                given back to the edited image when undone for good
//   15     2     master table's cursor block (a linked detail's change; else 0)
//   17     2     master table's cursor offset
//   19     4     master table's cursor record number
//   23     1     chain mark: 1 when a chain of K entries goes with the
//                entry; carried over from a merged entry
//
// Further operations of multi-table forms: K (a record a posted change
// replaced), N and n (a blank insertion and deletion not written), M (a
// mark). None of them describes the data blocks: a K's record went through
// the primary index and only the form's Undo writes it back
// (modes/form_posting.h), N and n wrote nothing, M is passed over. A detail's
// log replayed on its own (Cancel or DO-IT! rolling back, Undo outside its
// form) steps over each of them as over a marker, one step apiece, so a
// rollback walking back through the log neither stops at them nor touches
// the blocks for them.
//
// A table without a primary index is replayed straight onto its blocks, so
// an undone change leaves blocks, chain, free list and counts as they were.
// So is a keyed table in Edit: Edit changes its blocks in place and leaves
// the primary index as it was until DO-IT!, which first undoes every change
// (giving back the blocks the index still describes) and then writes them
// again through the index. Outside Edit a keyed table goes through its
// primary index: writing its data blocks behind the index's back would
// leave the index pointing at records that moved.
//
// Secondary indexes: a replay on the blocks leaves them. An unkeyed table's
// go stale by their stamps; Edit never wrote a keyed table's maintained
// ones (its DO-IT! writes the changes through the keyed write, which keeps
// them, and Cancel leaves them as they were). A replay through the primary
// index keeps the maintained ones in step with each record it takes out or
// puts back (UndoHooks::update_secondary).
#include "storage/undo_replay.h"

#include <cstring>
#include <vector>

#include "storage/block_cache.h"
#include "storage/logical_file.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/record_internal.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"

namespace storage {

namespace {

UndoState& us() { return storage_state().undo; }

int fail_with(int status, int internal_error) {
  us().status = static_cast<int16_t>(status);
  if (internal_error) storage_internal_error(internal_error);
  return status;
}

uint16_t stored16(const uint8_t* p) { return static_cast<uint16_t>(((p[0] << 8) | p[1]) ^ 0x8000); }
void put_stored16(uint8_t* p, uint16_t v) {
  v ^= 0x8000;
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

bool known_operation(uint8_t op) {
  for (uint8_t k : {kUndoInsert, kUndoInsertGroup, kUndoInsertSplit, kUndoDelete, kUndoDeleteNext, kUndoOldImage,
                    kUndoNewImage, kUndoMarker, kUndoReplaced, kUndoBlankInsert, kUndoBlankDelete, kUndoMark})
    if (op == k) return true;
  return false;
}

bool touches_no_block(uint8_t op) {
  return op == kUndoMarker || op == kUndoReplaced || op == kUndoBlankInsert || op == kUndoBlankDelete ||
         op == kUndoMark;
}

bool is_remove(uint8_t op) { return op == kUndoInsert || op == kUndoInsertGroup || op == kUndoInsertSplit; }
bool is_put_back(uint8_t op) { return op == kUndoDelete || op == kUndoDeleteNext; }

// One neighbour's link word set to block (0: nothing to set).
bool link_neighbour(int16_t t, uint16_t neighbour, int word, uint16_t block) {
  if (neighbour == 0) return true;
  BlockRef ref;
  uint8_t* b = record_block(t, neighbour, &ref);
  if (!b) return false;
  blk_put_u16(b, word, block);
  cache_mark_dirty(ref);
  return true;
}

// Step 5: a logged block that a later deletion gave to the free list goes
// back into the chain between its logged neighbours. A neighbour of 0 is
// none: the block is then the first or the last of the chain. The list is
// walked whole (bounded by the file's block count): blocks are undone in
// the reverse order of their freeing, so the block is mostly at the head.
int take_back_from_free_list(int16_t t, const UndoTrailer& tr) {
  OpenTableEntry& e = *open_table_entry(t);
  uint8_t* h = e.header.data();
  uint16_t before = 0;  // the free block whose link leads to tr.block; 0: the header's
  uint16_t at = hdr_u16(h, kHdrFreeList);
  for (uint32_t steps = 0; at != 0 && at != tr.block; ++steps) {
    BlockRef r;
    const uint8_t* fb = steps <= hdr_u16(h, kHdrBlocksInFile) ? record_block(t, at, &r) : nullptr;
    if (!fb) return fail_with(kUndoBlockFailed, 5245);
    before = at;
    at = blk_u16(fb, kBlockNext);
  }
  if (at == 0) return 0;
  BlockRef ref;
  uint8_t* b = record_block(t, tr.block, &ref);
  if (!b) return fail_with(kUndoBlockFailed, 5245);
  const uint16_t after = blk_u16(b, kBlockNext);
  if (before == 0) {
    hdr_put_u16(h, kHdrFreeList, after);
  } else if (!link_neighbour(t, before, kBlockNext, after)) {
    return fail_with(kUndoNeighbourFailed, 5246);
  }
  b = record_block(t, tr.block, &ref);  // the walk may have moved it in the cache
  if (!b) return fail_with(kUndoBlockFailed, 5245);
  blk_put_u16(b, kBlockPrev, tr.prev);
  blk_put_u16(b, kBlockNext, tr.next);
  cache_mark_dirty(ref);
  if (tr.prev == 0) hdr_put_u16(h, kHdrFirstBlock, tr.block);
  if (tr.next == 0) hdr_put_u16(h, kHdrLastBlock, tr.block);
  hdr_put_u16(h, kHdrBlocksUsed, static_cast<uint16_t>(hdr_u16(h, kHdrBlocksUsed) + 1));
  e.header_changed = 1;
  if (!link_neighbour(t, tr.prev, kBlockNext, tr.block)) return fail_with(kUndoNeighbourFailed, 5246);
  if (!link_neighbour(t, tr.next, kBlockPrev, tr.block)) return fail_with(kUndoNeighbourFailed, 5247);
  return 0;
}

bool edit_holds_primary_index() {
  auto f = storage_state().tables.hooks.in_edit_mode;
  return f && f();
}

int update_secondary(int16_t t, const uint8_t* old_record, const uint8_t* record) {
  return us().hooks.update_secondary ? us().hooks.update_secondary(t, old_record, record) : 0;
}

// The cursor on record n, walked from the start (the blocks changed under it).
void cursor_to(int16_t t, int32_t n) {
  OpenTableEntry& e = *open_table_entry(t);
  cursor_clear(e);
  int32_t count = static_cast<int32_t>(table_record_count(t));
  if (count <= 0) return;
  n = n > count ? count : (n < 1 ? 1 : n);
  // In Edit a keyed table's index counts describe the blocks as they were.
  if (e.primary_index >= 0 && edit_holds_primary_index()) {
    if (first_record(t) == 0) (void)move_records(t, n - 1);
    return;
  }
  (void)goto_record_number(t, n);
}

// Step 6 on a table without a primary index.
// `moved` carries the record an 'i' took out of the following block to the
// 'd' that puts it back: that is the record as it stands now (its memo
// references may have changed since the split was logged).
int replay_on_blocks(int16_t t, const UndoTrailer& tr, uint8_t* image, bool for_good, std::vector<uint8_t>* moved) {
  if (tr.block == 0) return fail_with(kUndoBlockFailed, 5245);
  if (int r = take_back_from_free_list(t, tr); r != 0) return r;
  OpenTableEntry& e = *open_table_entry(t);
  Geom g = geom_of(e);
  BlockRef ref;
  uint8_t* b = record_block(t, tr.block, &ref);
  if (!b) return fail_with(kUndoBlockFailed, 5245);
  int last = blk_last(b);
  if (tr.offset % g.size != 0) return fail_with(kUndoBlockFailed, 5245);
  const UndoHooks& hk = us().hooks;
  if (is_remove(tr.operation)) {
    // The record that ends at the logged offset.
    if (tr.offset < g.size || tr.offset - g.size > last) return fail_with(kUndoBlockFailed, 5245);
    const int index = (tr.offset - g.size) / g.size;
    // The record an 'i' removes moves back into the block before ('d'):
    // its memo values stay.
    if (for_good && tr.operation != kUndoInsertGroup && hk.blob_free_record_values &&
        hk.blob_free_record_values(t, blk_entry(b, index, g.size)) != 0)
      storage_internal_error(5249);
    std::vector<uint8_t> old(blk_entry(b, index, g.size), blk_entry(b, index, g.size) + g.size);
    if (tr.operation == kUndoInsertGroup) *moved = old;
    blk_close_gap(b, index, g.size);
    cache_mark_dirty(ref);
    table_add_records(e, -1);
    table_bump_counter(e);
    bool empty = blk_last(b) < 0;
    if (empty && hdr_u16(e.header.data(), kHdrBlocksUsed) > 1) {
      BlockRef fref;
      if (!cache_free_block(t, tr.block, &fref)) return fail_with(kUndoNeighbourFailed, 5250);
    }
    cursor_to(t, tr.record);
    return 0;
  }
  const int index = tr.offset / g.size;
  if (is_put_back(tr.operation)) {
    if (tr.offset > last + g.size || kBlockHeadSize + last + 2 * g.size > g.bytes) return fail_with(kUndoBlockFailed, 5245);
    if (tr.operation == kUndoDeleteNext && moved->size() == static_cast<size_t>(g.size)) {
      std::memcpy(image, moved->data(), moved->size());
    } else if (for_good && hk.blob_restore_record && hk.blob_restore_record(t, image) != 0) {
      storage_internal_error(5252);
    }
    blk_open_gap(b, index, g.size);
    std::memcpy(blk_entry(b, index, g.size), image, static_cast<size_t>(g.size));
    cache_mark_dirty(ref);
    table_add_records(e, 1);
    table_bump_counter(e);
    int32_t n = tr.operation == kUndoDeleteNext ? tr.record + 1 : tr.record;
    cursor_set(e, tr.block, tr.offset, n);
    return 0;
  }
  // kUndoOldImage
  if (tr.offset > last) return fail_with(kUndoBlockFailed, 5245);
  std::vector<uint8_t> old(blk_entry(b, index, g.size), blk_entry(b, index, g.size) + g.size);
  if (for_good && hk.blob_swap_record && hk.blob_swap_record(t, image, old.data()) != 0) storage_internal_error(5253);
  b = record_block(t, tr.block, &ref);  // the memo work may have moved it in the cache
  if (!b) return fail_with(kUndoBlockFailed, 5245);
  std::memcpy(blk_entry(b, index, g.size), image, static_cast<size_t>(g.size));
  cache_mark_dirty(ref);
  table_bump_counter(e);
  cursor_set(e, tr.block, tr.offset, tr.record);
  return 0;
}

// Step 6 on a keyed table, through its primary index.
int replay_by_key(int16_t t, const UndoTrailer& tr, uint8_t* image, bool for_good) {
  const UndoHooks& hk = us().hooks;
  secondary_index_prepare(t, &us().indexes_before);
  uint16_t size = table_record_size(t);
  int ix = open_table_entry(t)->primary_index;
  if (is_remove(tr.operation)) {
    if (px_descend_to_key(static_cast<int16_t>(ix), t, image, 0) != kPxFound) return fail_with(kUndoBlockFailed, 5245);
    if (for_good && tr.operation != kUndoInsertGroup && hk.blob_free_record_values &&
        hk.blob_free_record_values(t, image) != 0)
      storage_internal_error(5249);
    if (px_delete_key(static_cast<int16_t>(ix), t) != 0) return fail_with(kUndoNeighbourFailed, 5250);
    return update_secondary(t, image, nullptr);
  }
  if (is_put_back(tr.operation)) {
    if (for_good && hk.blob_restore_record && hk.blob_restore_record(t, image) != 0) storage_internal_error(5252);
    int r = px_insert_record(static_cast<int16_t>(ix), t, image);
    if (r != 0 && r != kInsertSplit) return fail_with(kUndoBlockFailed, 5245);
    return update_secondary(t, nullptr, image);
  }
  // The old image of a change: its key may be the record's or one the
  // change replaced; the record changed stands where the entry says.
  BlockRef ref;
  uint8_t* b = record_block(t, tr.block, &ref);
  Geom g = geom_of(*open_table_entry(t));
  if (!b || tr.offset % g.size != 0 || tr.offset > blk_last(b)) return fail_with(kUndoBlockFailed, 5245);
  std::vector<uint8_t> now(blk_entry(b, tr.offset / g.size, g.size), blk_entry(b, tr.offset / g.size, g.size) + size);
  if (for_good && hk.blob_swap_record && hk.blob_swap_record(t, image, now.data()) != 0) storage_internal_error(5253);
  // The keyed write and the deletion keep the secondary indexes themselves.
  if (px_compare_keys(t, now.data(), image, 0) == 0) {
    if (keyed_write_record(t, image) != kPxFound) return fail_with(kUndoBlockFailed, 5245);
  } else {
    if (delete_matching_record(t, now.data()) != 0) return fail_with(kUndoBlockFailed, 5245);
    int r = keyed_write_record(t, image);
    if (r != 0 && r != kInsertSplit) return fail_with(kUndoBlockFailed, 5245);
  }
  return 0;
}

// A block's head as the logger records it (offset 0); the internal error
// given when the block cannot be read.
bool block_info(int16_t table, uint16_t block, int internal_error, BlockInfo* out) {
  BlockRef ref;
  const uint8_t* b = block ? record_block(table, block, &ref) : nullptr;
  if (!b) {
    storage_internal_error(internal_error);
    return false;
  }
  *out = BlockInfo{block, 0, static_cast<int16_t>(blk_last(b)), blk_u16(b, kBlockPrev), blk_u16(b, kBlockNext),
                   table_record_size(table)};
  return true;
}

}  // namespace

void undo_trailer_encode(const UndoTrailer& t, uint8_t out[kUndoTrailerSize]) {
  std::memset(out, 0, kUndoTrailerSize);
  put_stored16(out + 0, t.block);
  put_stored16(out + 2, t.offset);
  out[4] = t.operation;
  store_long(t.record, out + 5);
  put_stored16(out + 9, t.prev);
  put_stored16(out + 11, t.next);
  out[13] = t.posted;
  out[14] = t.state;
  // A trailer outside a linked detail keeps its master words zero bytes.
  if (t.master_block || t.master_offset || t.master_record) {
    put_stored16(out + 15, t.master_block);
    put_stored16(out + 17, t.master_offset);
    store_long(t.master_record, out + 19);
  }
  out[23] = t.carried;
}

UndoTrailer undo_trailer_decode(const uint8_t in[kUndoTrailerSize]) {
  UndoTrailer t;
  t.block = stored16(in + 0);
  t.offset = stored16(in + 2);
  t.operation = in[4];
  t.record = stored_long_value(in + 5);
  t.prev = stored16(in + 9);
  t.next = stored16(in + 11);
  t.posted = in[13];
  t.state = in[14];
  t.master_block = stored16(in + 15);
  t.master_offset = stored16(in + 17);
  t.master_record = stored_long_value(in + 19);
  t.carried = in[23];
  return t;
}

int undo_status() { return us().status; }

int undo_replay(int16_t data, int16_t undo, bool for_good) {
  us().status = 0;
  OpenTableEntry* d = open_table_entry(data);
  OpenTableEntry* u = open_table_entry(undo);
  if (!d || !u || table_record_size(undo) != table_record_size(data) + kUndoTrailerSize)
    return fail_with(kUndoNoEntry, 5244);
  const uint16_t size = table_record_size(data);
  const bool keyed = d->primary_index >= 0 && !edit_holds_primary_index();
  std::vector<uint8_t> entry(table_record_size(undo)), kept(size), moved;
  int group = 0;
  for (;;) {
    const uint8_t* cur = refresh_record_pointer(undo);
    if (!cur || table_record_count(undo) == 0) return fail_with(kUndoNoEntry, 5244);
    std::memcpy(entry.data(), cur, entry.size());
    const UndoTrailer tr = undo_trailer_decode(entry.data() + size);
    if (!known_operation(tr.operation)) return fail_with(tr.operation, 0);
    if (tr.operation == kUndoNewImage || tr.operation == kUndoInsert) std::memcpy(kept.data(), entry.data(), size);
    if (tr.operation != kUndoNewImage) {
      bool grouped = tr.operation == kUndoInsertSplit || tr.operation == kUndoInsertGroup ||
                     (tr.operation == kUndoInsert && table_record_count(data) == 1 && u->record_number > 1);
      group = grouped ? group + 1 : 4;
      if (!touches_no_block(tr.operation)) {
        int r = keyed ? replay_by_key(data, tr, entry.data(), for_good)
                      : replay_on_blocks(data, tr, entry.data(), for_good, &moved);
        if (r != 0) return r;
      }
    }
    // Step 7: the undo table moves on to the entry logged before.
    int r;
    if (for_good) {
      if (us().hooks.image_state) us().hooks.image_state(tr.state);
      r = delete_record(undo);
      if (r == 0 && table_record_count(undo) > 0) (void)goto_record_number(undo, static_cast<int32_t>(table_record_count(undo)));
    } else {
      r = prev_record(undo);
    }
    if (for_good && (tr.operation == kUndoInsert || tr.operation == kUndoOldImage) && us().hooks.cascade_master_key &&
        us().hooks.cascade_master_key(data, entry.data(), kept.data()) != 0)
      storage_internal_error(5255);
    if (r != 0) return r;
    if (group >= 3) return 0;
  }
}

int cursor_block_info(int16_t table, BlockInfo* out) {
  const OpenTableEntry* e = open_table_entry(table);
  if (!e || !block_info(table, e->block, 5241, out)) return -1;
  out->offset = e->offset;
  return 0;
}

int cursor_next_block_info(int16_t table, BlockInfo* out) {
  const OpenTableEntry* e = open_table_entry(table);
  BlockInfo here;
  if (!e || !block_info(table, e->block, 5242, &here)) return -1;
  return block_info(table, here.next, 5243, out) ? 0 : -1;
}

int read_block_first_record(int16_t table, uint16_t block, uint8_t* buffer) {
  OpenTableEntry* e = open_table_entry(table);
  BlockRef ref;
  uint8_t* b = e ? record_block(table, block, &ref) : nullptr;
  if (!b) return fail_with(-204, 0);
  if (blk_last(b) < 0) return fail_with(kUndoNoFirstRecord, 5256);
  std::memcpy(buffer, blk_entry(b, 0, table_record_size(table)), table_record_size(table));
  return 0;
}

int undo_give_back_new_blocks(int16_t table, uint16_t blocks_in_file) {
  OpenTableEntry* e = open_table_entry(table);
  if (!e) return -1;
  uint8_t* h = e->header.data();
  const uint16_t in_file = hdr_u16(h, kHdrBlocksInFile);
  if (in_file <= blocks_in_file) return 0;
  // A table that had no block: its one emptied block is no block again.
  const uint16_t first = hdr_u16(h, kHdrFirstBlock);
  if (blocks_in_file == 0 && table_record_count(table) == 0 && first != 0 && first == hdr_u16(h, kHdrLastBlock)) {
    hdr_put_u16(h, kHdrFirstBlock, 0);
    hdr_put_u16(h, kHdrLastBlock, 0);
    hdr_put_u16(h, kHdrBlocksUsed, 0);
    cursor_clear(*e);
  }
  // Every block of the chain must lie below the cut, or nothing is cut.
  uint32_t steps = 0;
  for (uint16_t b = hdr_u16(h, kHdrFirstBlock); b != 0; ++steps) {
    BlockRef r;
    const uint8_t* p = steps <= in_file ? record_block(table, b, &r) : nullptr;
    if (!p || b > blocks_in_file) return p ? 0 : -1;
    b = blk_u16(p, kBlockNext);
  }
  // The free list keeps its blocks below the cut, in their order.
  uint16_t kept_tail = 0;
  steps = 0;
  for (uint16_t b = hdr_u16(h, kHdrFreeList); b != 0; ++steps) {
    BlockRef r;
    uint8_t* p = steps <= in_file ? record_block(table, b, &r) : nullptr;
    if (!p) return -1;
    const uint16_t next = blk_u16(p, kBlockNext);
    if (b <= blocks_in_file) {
      if (kept_tail == 0) {
        hdr_put_u16(h, kHdrFreeList, b);
      } else if (!link_neighbour(table, kept_tail, kBlockNext, b)) {
        return -1;
      }
      kept_tail = b;
    }
    b = next;
  }
  if (kept_tail == 0) {
    hdr_put_u16(h, kHdrFreeList, 0);
  } else if (!link_neighbour(table, kept_tail, kBlockNext, 0)) {
    return -1;
  }
  if (!cache_drop_table(table)) return -1;
  // The header's copy of the block count follows it back, as it followed it up.
  if (hdr_u16(h, kHdrBlocksCopy) == in_file) hdr_put_u16(h, kHdrBlocksCopy, blocks_in_file);
  hdr_put_u16(h, kHdrBlocksInFile, blocks_in_file);
  hdr_put_u16(h, kHdrBlocksCopy, blocks_in_file);
  e->header_changed = 1;
  const uint32_t bytes = static_cast<uint32_t>(e->header[kHdrBlockKb]) * 1024;
  file_truncate(e->logical_file, hdr_u16(h, kHdrHeaderSize) + blocks_in_file * bytes);
  return 0;
}

}  // namespace storage
