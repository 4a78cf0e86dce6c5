// storage/record_move.cpp: the cursor's moves through the data blocks
// (first, last, next, previous, by n) and positioning by record number.
// Block layout: storage/data_block.cpp. With an active secondary index the
// moves follow its order (storage/record_index_move.cpp).
#include "storage/record.h"
#include "storage/record_internal.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"

namespace storage {
namespace {

// The block's last offset, or INT16_MIN when it cannot be read.
int last_offset_of(int16_t t, uint16_t block) {
  BlockRef ref;
  uint8_t* b = record_block(t, block, &ref);
  // An empty block answers -size, so a caller's test for a value below 0 catches both an
  // unreadable block and one without records.
  return b ? blk_last(b) : INT16_MIN;
}

// An unreadable block answers 0, the same as the end of the chain; walk_back reports both as
// damage.
uint16_t link_of(int16_t t, uint16_t block, int which) {
  BlockRef ref;
  uint8_t* b = record_block(t, block, &ref);
  return b ? blk_u16(b, which) : 0;
}

// Needs n of at least 1 and a cursor on a record. The cursor is written only once the target is
// found, so a damaged chain leaves it where it was.
int walk_forward(int16_t t, OpenTableEntry& e, int32_t n, const Geom& g) {
  uint16_t block = e.block;
  int offset = e.offset;
  BlockRef ref;
  // One block is read at a time: each pointer is used before the next load.
  const uint8_t* b = record_block_of(e, t, block, e.record_slot, &ref);
  if (!b) return kRecordDamaged;
  int last = blk_last(b);
  int32_t left = (last - offset) / g.size;
  int32_t steps = n;
  int hops = 0;  // a chain that loops must not hold the walk forever
  while (steps > left) {
    // Uses up the rest of this block plus the step onto the next block's first record. With
    // 100-byte records, last offset 900, cursor at 700 and n = 5: left is 2, steps becomes 2, and
    // the target is offset 200 of the next block.
    steps -= left + 1;
    uint16_t next = blk_u16(b, kBlockNext);
    // A chain without a loop takes fewer hops than the file has blocks, so passing that number
    // proves a loop.
    if (next == 0 || ++hops > entry_blocks_in_file(e)) {
      storage_message1(317, e.name);
      return kRecordDamaged;
    }
    block = next;
    offset = 0;
    b = record_block_of(e, t, block, -1, &ref);
    last = b ? blk_last(b) : -1;
    // An empty block inside the chain is damage too: the step count above relies on a record at
    // offset 0.
    if (last < 0) {
      storage_message1(317, e.name);
      return kRecordDamaged;
    }
    left = last / g.size;
  }
  // The cache slot is kept with the cursor, so the next step can try it as a hint for finding the
  // block.
  cursor_set_in_slot(e, block, offset + steps * g.size, e.position + n, ref.slot);
  return 0;
}

int walk_back(int16_t t, OpenTableEntry& e, int32_t n, const Geom& g) {
  uint16_t block = e.block;
  int offset = e.offset;
  int32_t left = offset / g.size;
  int32_t steps = n;
  int hops = 0;
  while (steps > left) {
    // The extra step lands on the previous block's last record. With 100-byte records, cursor at
    // 200, n = 5 and 900 as the previous block's last offset: steps becomes 2 and the target is
    // 700.
    steps -= left + 1;
    uint16_t prev = link_of(t, block, kBlockPrev);
    int last = prev ? last_offset_of(t, prev) : -1;
    if (prev == 0 || last < 0 || ++hops > entry_blocks_in_file(e)) {
      storage_message1(385, e.name);
      return kRecordDamaged;
    }
    block = prev;
    offset = last;
    left = last / g.size;
  }
  cursor_set(e, block, offset - steps * g.size, e.position - n);
  return 0;
}

}  // namespace

int first_record(int16_t t) {
  OpenTableEntry* e = entry_or_report(t, 163);
  if (!e) return -1;
  // Only 1 means that no index order applies and the blocks decide; any other answer, a failure
  // included, is final.
  if (int r = index_first_record(t); r != 1) return r;
  uint16_t first = hdr_u16(e->header.data(), kHdrFirstBlock);
  if (first == 0) return kMoveNoBlock;
  if (hdr_u32(e->header.data(), kHdrRecords) == 0) return kMoveBeforeFirst;
  cursor_set(*e, first, 0, 1);
  return 0;
}

int last_record(int16_t t) {
  OpenTableEntry* e = entry_or_report(t, 102);
  if (!e) return -1;
  if (int r = index_last_record(t); r != 1) return r;
  uint16_t last = hdr_u16(e->header.data(), kHdrLastBlock);
  if (last == 0) {
    storage_message(383);
    return kMoveNoBlock;
  }
  int32_t count = static_cast<int32_t>(hdr_u32(e->header.data(), kHdrRecords));
  if (count == 0) return kMoveBeforeFirst;
  // The header counts records, so a last block that is empty or unreadable contradicts it.
  int off = last_offset_of(t, last);
  if (off < 0) return kRecordDamaged;
  cursor_set(*e, last, off, count);
  return 0;
}

int next_record(int16_t t) {
  OpenTableEntry* e = entry_or_report(t, 103);
  if (!e) return -1;
  // Without an active index the index move answers 1 at once: a scan skips it.
  if (e->active_index >= 0)
    if (int r = index_next_record(t); r != 1) return r;
  // The end is known from the header's count, not from the chain, so a next link of 0 met in
  // walk_forward is damage rather than the end.
  if (e->block == 0 || e->position >= static_cast<int32_t>(entry_record_count(*e))) return kMovePastEnd;
  return walk_forward(t, *e, 1, geom_of(*e));
}

int prev_record(int16_t t) {
  OpenTableEntry* e = entry_or_report(t, 104);
  if (!e) return -1;
  if (int r = index_prev_record(t); r != 1) return r;
  if (e->block == 0 || e->position < 2) return kMoveBeforeFirst;
  return walk_back(t, *e, 1, geom_of(*e));
}

int move_records(int16_t t, int32_t n) {
  OpenTableEntry* e = entry_or_report(t, 105);
  if (!e) return -1;
  if (int r = index_move_records(t, n); r != 1) return r;
  if (n == 0) return 0;
  if (e->block == 0) return kMoveBeforeFirst;
  return n > 0 ? walk_forward(t, *e, n, geom_of(*e)) : walk_back(t, *e, -n, geom_of(*e));
}

int goto_record_number(int16_t t, int32_t n) {
  OpenTableEntry* e = entry_or_report(t, 106);
  if (!e) return -1;
  if (int r = index_goto_record(t, n); r != 1) return r;
  int32_t count = static_cast<int32_t>(hdr_u32(e->header.data(), kHdrRecords));
  // With no records there is nothing to clamp n to; first_record picks between kMoveNoBlock and
  // kMoveBeforeFirst.
  if (count == 0) return first_record(t);
  if (n > count) n = count;
  if (n < 1) n = 1;
  if (e->primary_index >= 0 && e->header[kHdrCountsStale] != 1) return px_goto_by_counts(t, n);
  int32_t c = e->block ? e->position : 0;
  if (c == 0 || n == 1) {
    int r = first_record(t);
    return r != 0 ? r : move_records(t, n - 1);
  }
  // The shortest walk starts at the cursor, the first or the last record. With 100 records and the
  // cursor on 60, n = 40 goes back 20 from the cursor, n = 10 goes 9 forward from the first, and n
  // = 90 goes 10 back from the last.
  if (n < c && n >= c - n) return move_records(t, n - c);
  if (n > c && n - c <= count - n) return move_records(t, n - c);
  if (n == c) return 0;
  if (n - 1 <= count - n) {
    int r = first_record(t);
    return r != 0 ? r : move_records(t, n - 1);
  }
  int r = last_record(t);
  return r != 0 ? r : move_records(t, n - count);
}

uint8_t* refresh_record_pointer(int16_t t) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e || e->block == 0) return nullptr;
  BlockRef ref;
  uint8_t* b = record_block_of(*e, t, e->block, e->record_slot, &ref);
  // The block may have lost records since the cursor was set; an offset past its last entry would
  // point at bytes that are no record.
  if (!b || e->offset < 0 || e->offset > blk_last(b)) return nullptr;
  e->record_slot = ref.slot;
  return b + kBlockHeadSize + e->offset;
}

}  // namespace storage
