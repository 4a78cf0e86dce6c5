// storage/record_internal.h: what the record, data block, primary index and
// checker sources share: block head access, validated block loads, entry
// shifts and the header counters. Block layout: storage/data_block.cpp.
#pragma once
#include <cstdint>
#include <cstring>
#include "storage/block_cache.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
namespace storage {
inline uint16_t blk_u16(const uint8_t* b, int off) { return static_cast<uint16_t>(b[off] | (b[off + 1] << 8)); }
inline void blk_put_u16(uint8_t* b, int off, uint16_t v) {
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline int blk_last(const uint8_t* b) { return static_cast<int16_t>(blk_u16(b, kBlockLastEntry)); }
inline void blk_set_last(uint8_t* b, int v) { blk_put_u16(b, kBlockLastEntry, static_cast<uint16_t>(v)); }
inline int blk_count(const uint8_t* b, int size) { return blk_last(b) < 0 ? 0 : blk_last(b) / size + 1; }
inline uint8_t* blk_entry(uint8_t* b, int i, int size) { return b + kBlockHeadSize + i * size; }
// One more entry fits: the rule of appends and of index insertion.
inline bool blk_room(const uint8_t* b, int size, int bytes) { return blk_last(b) + 2 * size + 6 <= bytes; }

// Geometry of an open table, read from its header copy.
struct Geom {
  int size = 0;   // record (or entry) size
  int bytes = 0;  // block size in bytes
};
inline Geom geom_of(const OpenTableEntry& e) {
  return {blk_u16(e.header.data(), kHdrRecordSize), e.header[kHdrBlockKb] * 1024};
}
// Header words the record moves read on every step (the header is
// little-endian like the blocks).
inline uint32_t entry_record_count(const OpenTableEntry& e) {
  return blk_u16(e.header.data(), kHdrRecords) | (static_cast<uint32_t>(blk_u16(e.header.data(), kHdrRecords + 2)) << 16);
}
inline uint16_t entry_blocks_in_file(const OpenTableEntry& e) { return blk_u16(e.header.data(), kHdrBlocksInFile); }
// The open table, or nullptr after the internal error given.
OpenTableEntry* entry_or_report(int16_t t, int internal_error);
// A block of the table with a head that can be trusted (number in the file,
// last offset -size or a multiple of size inside the block); nullptr after
// StorageState.last_failure is set (or the cache's message).
uint8_t* record_block(int16_t t, uint16_t block, BlockRef* ref);
// The same for the open table e (slot t) when the block may still be in
// cache slot `hint` (the cursor's record_slot, or -1).
uint8_t* record_block_of(const OpenTableEntry& e, int16_t t, uint16_t block, int16_t hint, BlockRef* ref);
// Entry i of a block moves up one entry (room for a new one at i) / the
// entry at i is removed; both adjust the last offset.
void blk_open_gap(uint8_t* b, int i, int size);
void blk_close_gap(uint8_t* b, int i, int size);
// Header byte 45 advances mod 255 and the header is marked changed.
void table_bump_counter(OpenTableEntry& e);
// The primary index's stamp follows the table's counter; its own counter
// and byte 73 advance.
void index_follow_table(OpenTableEntry& data);
void table_add_records(OpenTableEntry& e, int32_t delta);
// The cursor on entry (block, offset) at position p.
void cursor_set(OpenTableEntry& e, uint16_t block, int offset, int32_t p);
// The same when the block is known to be in cache slot `slot`.
inline void cursor_set_in_slot(OpenTableEntry& e, uint16_t block, int offset, int32_t p, int16_t slot) {
  e.block = block;
  e.offset = static_cast<int16_t>(offset);
  e.position = e.record_number = p;
  e.record_slot = slot;
}
void cursor_clear(OpenTableEntry& e);
// Keys of the table's records compared over `length` bytes (storage/primary_index.cpp).
int compare_fields(const OpenTableEntry& e, const uint8_t* a, const uint8_t* b, int length);
// Record number n by the primary index's counts (storage/primary_index.cpp).
int px_goto_by_counts(int16_t t, int32_t n);
// px_insert_record, where allow_equal lets an entry go in beside stored
// ones of the same key (a secondary index on an unkeyed table has no
// primary key to tell its entries apart).
int px_insert_entry(int16_t ix, int16_t t, const uint8_t* record, bool allow_equal);
}  // namespace storage
