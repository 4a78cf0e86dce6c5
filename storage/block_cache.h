// storage/block_cache.h: the table block cache: 4 KB slots keyed by (open
// table, block), replaced in load order, written back when evicted, dropped
// or flushed; blocks enciphered per 1 KB unit on the way to and from the
// file; new blocks from the free list or appended. Records:
// storage/table_state.h.
#pragma once
#include <cstdint>

#include "storage/table_state.h"

namespace storage {

// Block head shared by data and index blocks (little-endian).
constexpr int kBlockNext = 0;        // u16, 0 none
constexpr int kBlockPrev = 2;        // u16, 0 none
constexpr int kBlockLastEntry = 4;   // i16, negative when the block is empty
constexpr int kBlockHeadSize = 6;

// Slots = bytes div 4096 + 12; bytes 0 takes the parameter block's word at offset 40.
void block_cache_setup(uint32_t bytes);
int block_cache_slot_count();

// The block's buffer (block size × 1 KB valid), loaded when needed; nullptr
// after message 393 (read failed), 394 (the victim could not be written) or
// 395 (block 0): the caller must not go on with the block.
uint8_t* cache_get_block(int16_t table, uint16_t block, BlockRef* ref);
// cache_get_block for the hot paths: a block already held is handed out
// at once, and without a lookup when it is in slot `hint` (a cursor's slot, or -1).
// REQUIRES: the table is open.
uint8_t* cache_get_block_near(int16_t table, uint16_t block, int16_t hint, BlockRef* ref);
void cache_mark_dirty(const BlockRef& ref);
// A zeroed block linked after `after` (0: none), from the free list or appended.
uint8_t* cache_new_block(int16_t table, uint16_t after, BlockRef* ref);
// Unlinks the block and puts it on the free list; false when a block could not be read.
bool cache_free_block(int16_t table, uint16_t block, BlockRef* ref);
// Write back and free every slot of the table; false when a write failed (the slot is kept).
bool cache_drop_table(int16_t table);
bool cache_flush_all();
// Writes back every dirty slot of the table and keeps it cached (the
// records the callers hold stay where they are); false when a write failed.
bool cache_write_table(int16_t table);
// Frees every slot of the table without writing: for a table being closed
// after a write-back failed and was reported.
void cache_discard_table(int16_t table);
void cache_make_room(int16_t table, int n);
int cache_is_last_block(uint16_t block, int16_t table);
int table_is_cached(int16_t table);
int16_t owner_table(int16_t table);

// A change that must not fail half way reads every block it will touch
// first, with pinning on: each block handed out stays in its slot until
// cache_pin_end, so the writes that follow never read (a read is the one
// failure they could meet part way). cache_pin_room: the slots a pinned
// change may still take for new blocks.
void cache_pin_begin();
void cache_pin_end();
int cache_pin_room();

// For tests: the slot holding (table, block) without touching the order, the
// next victim, and a deep check of the links.
int16_t block_cache_find(int16_t table, uint16_t block);
int16_t block_cache_next_victim();
platform::Status block_cache_validate();

}  // namespace storage
