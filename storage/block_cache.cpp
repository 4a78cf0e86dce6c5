// storage/block_cache.cpp: the table block cache. Slots are replaced in the
// order their blocks were loaded (a hit does not reorder); a freed slot goes
// to the head and is reused first. Block layout and interface:
// storage/block_cache.h; records: storage/table_state.h.
//
// Block head (little-endian):
//  offset size meaning
//  0      2    next block (0 none); in a free block: the next free block
//  2      2    previous block (0 none)
//  4      2    offset of the last entry (signed; negative when empty)
#include "storage/block_cache.h"

#include <cstring>
#include <string>

#include "storage/logical_file.h"
#include "storage/page_cache.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_open.h"
#include "system/cnf.h"

namespace storage {

namespace {

// Table blocks are held in fixed-size slots, and nearly every access goes through load_slot: it
// looks for the block, otherwise takes the slot at the head of the order list, writes it back if
// dirty and reads the new block into it. A slot stays in the order list throughout but is in a
// hash chain only while it holds a block. Changed blocks reach the file when their slot is
// replaced, dropped or flushed. Buffer pointers handed out hold good only until the slot is
// reused, which pinning prevents.
BlockCache& bc() { return storage_state().tables.cache; }
int slot_count() { return static_cast<int>(bc().slots.size()); }
// All buffers form one array, so a slot's address stays fixed until the next block_cache_setup;
// only its contents change.
uint8_t* buffer_of(int16_t s) { return &bc().buffers[static_cast<size_t>(s) * kBlockSlotBytes]; }

void ensure_cache() {
  if (bc().slots.empty()) block_cache_setup(0);
}

// There are as many buckets as slots. Table 3, block 10 with 8 slots falls in bucket 13 % 8 = 5.
// The table must not be negative, or the index could be too.
int bucket_of(const BlockCache& c, int16_t table, uint16_t block) {
  return (block + table) % static_cast<int>(c.slots.size());
}

// Must run while the entry still names its old table and block, because the bucket is computed
// from them. A free slot is in no chain and is left alone.
void bucket_unlink(int16_t s) {
  BlockCacheEntry& e = bc().slots[static_cast<size_t>(s)];
  if (e.table < 0) return;
  // link points at whichever number leads to the slot, the bucket head or a neighbour's hash_link,
  // so both cases are unlinked the same way.
  int16_t* link = &bc().buckets[static_cast<size_t>(bucket_of(bc(), e.table, e.block))];
  while (*link >= 0 && *link != s) link = &bc().slots[static_cast<size_t>(*link)].hash_link;
  if (*link == s) *link = e.hash_link;
  e.hash_link = -1;
}

// The opposite order applies here: table and block must already be set, and the slot must not be
// in a chain.
void bucket_link(int16_t s) {
  BlockCacheEntry& e = bc().slots[static_cast<size_t>(s)];
  int16_t& head = bc().buckets[static_cast<size_t>(bucket_of(bc(), e.table, e.block))];
  e.hash_link = head;
  head = s;
}

// The slot must be in the list. A link of -1 is taken to mean that it is the head or the tail, so
// unlinking a slot twice would set both ends to -1 and lose the list.
void order_unlink(int16_t s) {
  BlockCacheEntry& e = bc().slots[static_cast<size_t>(s)];
  if (e.order_prev >= 0) bc().slots[static_cast<size_t>(e.order_prev)].order_next = e.order_next;
  else bc().order_head = e.order_next;
  if (e.order_next >= 0) bc().slots[static_cast<size_t>(e.order_next)].order_prev = e.order_prev;
  else bc().order_tail = e.order_prev;
  e.order_prev = e.order_next = -1;
}

// Puts a slot first (reused next) or last (loaded last) in the order.
void order_insert(int16_t s, bool at_head) {
  order_unlink(s);
  BlockCacheEntry& e = bc().slots[static_cast<size_t>(s)];
  // Both are references to the cache's own fields, so the assignments to them below move the real
  // head or tail.
  int16_t& end = at_head ? bc().order_head : bc().order_tail;
  int16_t& other_end = at_head ? bc().order_tail : bc().order_head;
  (at_head ? e.order_next : e.order_prev) = end;
  if (end >= 0) {
    BlockCacheEntry& n = bc().slots[static_cast<size_t>(end)];
    (at_head ? n.order_prev : n.order_next) = s;
  } else {
    // The list was empty, as happens with a single slot, so the slot becomes both ends.
    other_end = s;
  }
  end = s;
}

void order_to_tail(int16_t s) { order_insert(s, false); }
void order_to_head(int16_t s) { order_insert(s, true); }

// Clears the dirty flag without writing, so changes must be written or given up beforehand. Block
// 0 and span 255 are what block_cache_validate expects of a free slot.
void reset_slot(int16_t s) {
  BlockCacheEntry& e = bc().slots[static_cast<size_t>(s)];
  e.table = -1;
  e.block = 0;
  e.span = 255;
  e.dirty = 0;
  e.pinned = 0;
  e.hash_link = -1;
  // cache_is_last_block compares only the remembered numbers, so without this it would still
  // answer 1 for a block that has left the cache.
  if (bc().last_slot == s) { bc().last_slot = -1; bc().last_table = -1; bc().last_block = 0; }
}

// A shared table's blocks are read straight from the file (its logical file is uncached).
bool is_shared(int16_t table) {
  const OpenTableEntry* t = open_table_entry(table);
  const LogicalFile* f = t ? logical_file_entry(t->logical_file) : nullptr;
  return f && (f->flags & kLfUncached);
}

uint32_t block_bytes(const OpenTableEntry& t) { return t.header[kHdrBlockKb] * 1024u; }

int32_t block_offset(const OpenTableEntry& t, uint16_t block) {
  // Blocks are numbered from 1. With a header of 2048 bytes and blocks of 4 KB, block 3 starts at
  // 2048 + 2 * 4096 = 10240.
  return static_cast<int32_t>(hdr_u16(t.header.data(), kHdrHeaderSize) + (block - 1u) * block_bytes(t));
}

bool cipher_on(const OpenTableEntry& t) {
  const LogicalFile* f = logical_file_entry(t.logical_file);
  return f && f->cipher_kind == kCipherTableBlocks;
}

// Runs one direction of the unit cipher over a block with its table's key.
bool cipher_block(int16_t table, uint16_t block, uint8_t* buf, bool encipher) {
  const OpenTableEntry& t = *open_table_entry(table);
  uint8_t key[4];
  if (!table_cipher_word(table, key)) return false;
  int kb = t.header[kHdrBlockKb];
  for (int i = 0; i < kb; ++i) {
    // Units are numbered from 1 through the whole file: with 4 KB blocks, block 3 covers units 9
    // to 12. Both directions must use the same number for a unit.
    uint32_t unit = static_cast<uint32_t>(kb) * (block - 1u) + 1u + static_cast<uint32_t>(i);
    if (encipher) (void)encipher_unit(key, buf + i * kCipherUnit, unit, kb);
    else (void)decipher_unit(key, buf + i * kCipherUnit, unit, kb);
  }
  return true;
}

// During a query with the change check on, a shared table's header is read
// again: a changed stamp tells the query engine another user changed it.
void check_for_change(int16_t table) {
  TableStore& ts = storage_state().tables;
  OpenTableEntry& t = *open_table_entry(table);
  const LogicalFile* f = logical_file_entry(t.logical_file);
  if (!ts.query_running || !ts.query_change_check || !(f->flags & kLfUncached) || f->change_checks_suspended ||
      t.name.find('!') != std::string::npos)
    return;
  bool v9 = t.header[kHdrVersion] == 9;
  // The old stamps are taken before the copy below overwrites them. Version 9 has two stamps;
  // other versions have one, and b is then ignored.
  uint32_t a = hdr_u32(t.header.data(), v9 ? kHdrStamp1 : kHdrStampV4);
  uint32_t b = v9 ? hdr_u32(t.header.data(), kHdrStamp2) : 0;
  uint8_t fresh[kHeaderFixedLong];
  if (file_seek(t.logical_file, 0, 0) != 0 || file_read(t.logical_file, fresh, kHeaderFixedLong) != kHeaderFixedLong)
    return;
  // The fixed part of the header is refreshed whether or not the stamps differ; only the notice to
  // the query depends on them.
  std::memcpy(t.header.data(), fresh, kHeaderFixedLong);
  if (a != hdr_u32(fresh, v9 ? kHdrStamp1 : kHdrStampV4) || (v9 && b != hdr_u32(fresh, kHdrStamp2)))
    ts.query_table_changed = 1;
}

bool read_block(int16_t s, int16_t table, uint16_t block) {
  const OpenTableEntry* t = open_table_entry(table);
  // A number beyond the header's block count is refused before the file is touched.
  if (!t || block > hdr_u16(t->header.data(), kHdrBlocksInFile)) {
    storage_message(393);
    return false;
  }
  uint32_t n = block_bytes(*t);
  uint8_t* buf = buffer_of(s);
  // A countdown that makes one read fail; negative means off. Starting at 2, two reads pass, the
  // third fails, and the counter is then -1, so later reads pass again.
  if (int& left = bc().reads_until_failure; left >= 0 && left-- == 0) {
    storage_message(393);
    return false;
  }
  if (file_seek(t->logical_file, block_offset(*t, block), 0) != block_offset(*t, block) ||
      file_read(t->logical_file, buf, n) != static_cast<int32_t>(n)) {
    storage_message(393);
    return false;
  }
  check_for_change(table);
  // Deciphered in place, so the cached buffer holds plain bytes, as write_back expects.
  if (cipher_on(*t) && !cipher_block(table, block, buf, false)) {
    storage_internal_error(111);
    return false;
  }
  return true;
}

// Writes a dirty slot; the buffer stays plain (the cipher works on a copy),
// so a failed write loses nothing and the slot stays dirty.
bool write_back(int16_t s) {
  BlockCacheEntry& e = bc().slots[static_cast<size_t>(s)];
  // A clean or free slot has nothing to write and counts as success, so callers need not check
  // first.
  if (!e.dirty || e.table < 0) return true;
  const OpenTableEntry* t = open_table_entry(e.table);
  // Without its open table entry neither the block size nor the file is known, so the slot stays
  // dirty and the call fails.
  if (!t) {
    storage_message(394);
    return false;
  }
  uint32_t n = block_bytes(*t);
  uint8_t copy[kBlockSlotBytes];
  std::memcpy(copy, buffer_of(s), n);
  if (cipher_on(*t) && !cipher_block(e.table, e.block, copy, true)) {
    storage_internal_error(111);
    return false;
  }
  int32_t at = block_offset(*t, e.block);
  if (file_seek(t->logical_file, at, 0) != at || file_write(t->logical_file, copy, n) != static_cast<int32_t>(n)) {
    storage_message(394);
    return false;
  }
  e.dirty = 0;
  return true;
}

// The order is fixed: bucket_unlink needs the table and block that reset_slot clears. When the
// write fails, the slot is left as it was, still findable and dirty.
bool free_slot(int16_t s) {
  if (!write_back(s)) return false;
  bucket_unlink(s);
  reset_slot(s);
  order_to_head(s);
  return true;
}

// True when slot s holds (table, block): a block is never in two slots, so
// this answers what the hash chain would.
bool slot_holds(const BlockCache& c, int16_t s, int16_t table, uint16_t block) {
  // The remembered slot and a caller's hint may be -1 or out of date, so the range is checked
  // before the entry is read.
  if (s < 0 || static_cast<size_t>(s) >= c.slots.size()) return false;
  const BlockCacheEntry& e = c.slots[static_cast<size_t>(s)];
  return e.table == table && e.block == block;
}

int16_t find_slot_in(const BlockCache& c, int16_t table, uint16_t block) {
  // Descents and scans come back to the block handed out last.
  if (slot_holds(c, c.last_slot, table, block)) return c.last_slot;
  for (int16_t s = c.buckets[static_cast<size_t>(bucket_of(c, table, block))]; s >= 0;
       s = c.slots[static_cast<size_t>(s)].hash_link) {
    const BlockCacheEntry& e = c.slots[static_cast<size_t>(s)];
    if (e.table == table && e.block == block) return s;
  }
  return -1;
}

int16_t find_slot(int16_t table, uint16_t block) { return find_slot_in(bc(), table, block); }

// Remembers the slot handed out last (cache_is_last_block reads it).
void note_handed_out(BlockCache& c, int16_t table, uint16_t block, int16_t s) {
  c.last_block = block;
  c.last_table = table;
  c.last_slot = s;
}

// Frees the blocks of the owner and of every table that belongs to it. A slot whose write fails
// simply stays in the cache.
void drop_family(int16_t owner) {
  for (int16_t s = 0; s < slot_count(); ++s) {
    int16_t t = bc().slots[static_cast<size_t>(s)].table;
    if (t >= 0 && owner_table(t) == owner) (void)free_slot(s);
  }
}

// The slot of (table, block), loaded from the file when `read`, else zeroed.
int16_t load_slot(int16_t table, uint16_t block, bool read) {
  // Block 0 means "no block" in the links, so it can never be loaded.
  if (block == 0) {
    storage_message(395);
    return -1;
  }
  if (!open_table_entry(table)) {
    storage_message(393);
    return -1;
  }
  ensure_cache();
  int16_t s = find_slot(table, block);
  if (s < 0) {
    s = bc().order_head;
    // Pinned slots go round to the tail; with every slot pinned the load fails.
    for (int tries = 0; bc().slots[static_cast<size_t>(s)].pinned; ++tries) {
      // After as many moves as there are slots, the whole list has gone round once and every slot
      // was found pinned.
      if (tries == slot_count()) {
        storage_message(393);
        return -1;
      }
      order_to_tail(s);
      s = bc().order_head;
    }
    BlockCacheEntry& v = bc().slots[static_cast<size_t>(s)];
    // Noted now, because the entry is about to be given to the new table.
    int16_t shared = v.table >= 0 && v.table != table && is_shared(v.table) ? v.table : -1;
    if (!write_back(s)) {
      order_to_tail(s);  // the next miss tries another victim
      return -1;
    }
    bucket_unlink(s);
    // Done before the read, so the slot counts as the latest loaded. If the read fails, free_slot
    // puts it back at the head.
    order_to_tail(s);
    v.table = table;
    v.block = block;
    v.span = 1;
    v.dirty = 0;
    bucket_link(s);
    if (read && !read_block(s, table, block)) {
      (void)free_slot(s);
      return -1;
    }
    if (!read) std::memset(buffer_of(s), 0, kBlockSlotBytes);
    // When a shared table loses a slot to another family, the rest of its family is dropped as
    // well. The owners must differ, or this would free the slot just loaded.
    if (shared >= 0 && owner_table(shared) != owner_table(table)) drop_family(owner_table(shared));
  }
  note_handed_out(bc(), table, block, s);
  // The pinned test puts a slot in pinned_slots only once however often its block is used;
  // cache_pin_room counts on that.
  if (bc().pinning && !bc().slots[static_cast<size_t>(s)].pinned) {
    bc().slots[static_cast<size_t>(s)].pinned = 1;
    bc().pinned_slots.push_back(s);
  }
  return s;
}

// The reference carries the block number as well as the slot, which lets cache_mark_dirty notice
// that the slot has since been reused.
uint8_t* handed_out(int16_t s, BlockRef* ref) {
  ref->block = bc().slots[static_cast<size_t>(s)].block;
  ref->slot = s;
  return buffer_of(s);
}

uint16_t word(const uint8_t* b, int off) { return hdr_u16(b, off); }
void put_word(uint8_t* b, int off, uint16_t v) { hdr_put_u16(b, off, v); }

// Sets one u16 of a cached block, marking it dirty; false when it cannot be loaded.
bool set_block_word(int16_t table, uint16_t block, int off, uint16_t v) {
  // The load may replace another block, so a buffer pointer held across this call is reliable only
  // if its slot is pinned.
  int16_t s = load_slot(table, block, true);
  if (s < 0) return false;
  put_word(buffer_of(s), off, v);
  bc().slots[static_cast<size_t>(s)].dirty = 1;
  return true;
}

}  // namespace

// Builds the cache afresh and forgets whatever it held, changed blocks included, so those must be
// flushed before the call.
void block_cache_setup(uint32_t bytes) {
  if (bytes == 0) bytes = sys::param_word(40);
  uint32_t n = bytes / kBlockSlotBytes + kBlockCacheExtraSlots;
  // Slot numbers are 16-bit signed (the bucket and order links): that, not
  // the setting, bounds the cache.
  if (n > 32767) n = 32767;
  BlockCache& c = bc();
  c = BlockCache{};
  c.slots.resize(n);
  c.buffers.assign(static_cast<size_t>(n) * kBlockSlotBytes, 0);
  c.buckets.assign(n, -1);
  for (uint32_t i = 0; i < n; ++i) {
    BlockCacheEntry& e = c.slots[i];
    reset_slot(static_cast<int16_t>(i));
    // The order list starts as 0, 1, 2 and so on, so an empty cache fills its slots by number.
    // Slot 0 gets -1 here, which marks the head.
    e.order_prev = static_cast<int16_t>(i) - 1;
    e.order_next = i + 1 < n ? static_cast<int16_t>(i + 1) : -1;
  }
  c.order_head = 0;
  c.order_tail = static_cast<int16_t>(n - 1);
}

int block_cache_slot_count() { return slot_count(); }

uint8_t* cache_get_block(int16_t table, uint16_t block, BlockRef* ref) {
  int16_t s = load_slot(table, block, true);
  return s < 0 ? nullptr : handed_out(s, ref);
}

// The shortcut for a block already in the cache: the caller's hint is tried first, then the last
// slot, then the hash chain. Whatever is not found goes through cache_get_block.
uint8_t* cache_get_block_near(int16_t table, uint16_t block, int16_t hint, BlockRef* ref) {
  BlockCache& c = bc();
  // A held block is handed out as load_slot would, without its checks of
  // the table (open, the caller says) and of the cache (set up, as it holds blocks).
  // While a change pins its blocks every block goes through load_slot.
  int16_t s = block == 0 || c.slots.empty() || c.pinning ? -1
              : slot_holds(c, hint, table, block)         ? hint
                                                          : find_slot_in(c, table, block);
  if (s < 0) return cache_get_block(table, block, ref);
  // Recorded here as in load_slot, so cache_is_last_block and the next search see this block as
  // the latest.
  note_handed_out(c, table, block, s);
  ref->block = block;
  ref->slot = s;
  return &c.buffers[static_cast<size_t>(s) * kBlockSlotBytes];
}

void cache_mark_dirty(const BlockRef& ref) {
  // A reference whose slot now holds another block number is ignored.
  if (ref.slot >= 0 && ref.slot < slot_count() && bc().slots[static_cast<size_t>(ref.slot)].block == ref.block)
    bc().slots[static_cast<size_t>(ref.slot)].dirty = 1;
}

// Takes the head of the free list if there is one, otherwise adds a block at the end of the file,
// then links it after the given block; 0 puts it in front of the first. With a chain of 1, 2 and
// new block 5 after 1, the order becomes 1, 5, 2.
uint8_t* cache_new_block(int16_t table, uint16_t after, BlockRef* ref) {
  OpenTableEntry* t = open_table_entry(table);
  if (!t) {
    storage_message(393);
    return nullptr;
  }
  uint8_t* h = t->header.data();
  uint16_t d = word(h, kHdrFreeList);
  bool from_free = d != 0;
  if (from_free) {
    int16_t s = load_slot(table, d, true);
    if (s < 0) return nullptr;
    // The free block's next field becomes the new head of the free list, which takes this block
    // off it.
    put_word(h, kHdrFreeList, word(buffer_of(s), kBlockNext));
  } else {
    uint16_t in_file = word(h, kHdrBlocksInFile);
    if (in_file == 0xFFFF) {  // block numbers are 16-bit: the file cannot grow
      storage_state().last_failure = platform::fail(platform::Code::NoSpace, "table has 65535 blocks");
      return nullptr;
    }
    d = static_cast<uint16_t>(in_file + 1);
    // The count must rise, since read_block refuses numbers above it when the block is later read
    // back.
    put_word(h, kHdrBlocksInFile, d);
  }
  uint16_t next = 0;
  // The table has no blocks, so the new one becomes both first and last, and any predecessor given
  // is dropped with a message.
  if (word(h, kHdrFirstBlock) == 0) {
    if (after != 0) storage_message(396);
    after = 0;
    put_word(h, kHdrFirstBlock, d);
    put_word(h, kHdrLastBlock, d);
  } else {
    if (after != 0) {
      int16_t s = load_slot(table, after, true);
      if (s < 0) return nullptr;
      next = word(buffer_of(s), kBlockNext);
      put_word(buffer_of(s), kBlockNext, d);
      bc().slots[static_cast<size_t>(s)].dirty = 1;
    } else {
      next = word(h, kHdrFirstBlock);  // linked in front of the first block
      put_word(h, kHdrFirstBlock, d);
    }
    if (next != 0) {
      if (!set_block_word(table, next, kBlockPrev, d)) return nullptr;
    } else {
      // Nothing follows the new block, so it is now the last one.
      put_word(h, kHdrLastBlock, d);
    }
  }
  // A block from the free list exists in the file and is read; one just added has nothing there
  // yet, so its slot only starts out as zeros.
  int16_t s = load_slot(table, d, from_free);
  if (s < 0) return nullptr;
  uint8_t* b = buffer_of(s);
  std::memset(b, 0, kBlockSlotBytes);
  put_word(b, kBlockNext, next);
  put_word(b, kBlockPrev, after);
  put_word(b, kBlockLastEntry, 0);
  bc().slots[static_cast<size_t>(s)].dirty = 1;
  put_word(h, kHdrBlocksUsed, static_cast<uint16_t>(word(h, kHdrBlocksUsed) + 1));
  put_word(h, kHdrBlocksCopy, word(h, kHdrBlocksInFile));
  t->header_changed = 1;
  // Another user must see the new counts before the block can reach the file.
  if (is_shared(table) && table_write_header(table) != 0) storage_message(394);
  return handed_out(s, ref);
}

// Takes the block out of the chain, puts it at the head of the free list and moves the table's
// current position to a neighbouring block.
bool cache_free_block(int16_t table, uint16_t block, BlockRef* ref) {
  OpenTableEntry* t = open_table_entry(table);
  int16_t s = t ? load_slot(table, block, true) : -1;
  if (s < 0) return false;
  uint8_t* h = t->header.data();
  uint8_t* b = buffer_of(s);
  // Both links are read before the next field is reused for the free list.
  uint16_t next = word(b, kBlockNext);
  uint16_t prev = word(b, kBlockPrev);
  // Minus one record size marks the block as empty: with 100-byte records it is stored as 0xFF9C,
  // which reads back as -100.
  put_word(b, kBlockLastEntry, static_cast<uint16_t>(-static_cast<int>(word(h, kHdrRecordSize))));
  put_word(b, kBlockNext, word(h, kHdrFreeList));
  // The block goes to the head, where cache_new_block takes from, so the block freed last is the
  // first to be reused.
  put_word(h, kHdrFreeList, block);
  bc().slots[static_cast<size_t>(s)].dirty = 1;
  (void)handed_out(s, ref);
  if (prev != 0) {
    if (!set_block_word(table, prev, kBlockNext, next)) return false;
  } else {
    put_word(h, kHdrFirstBlock, next);
  }
  if (next != 0) {
    if (!set_block_word(table, next, kBlockPrev, prev)) return false;
    // The position becomes the first record of the block that follows.
    t->block = next;
    t->offset = 0;
  } else {
    put_word(h, kHdrLastBlock, prev);
    // No block is left, so the position is cleared completely.
    if (word(h, kHdrFirstBlock) == 0) {
      t->record_slot = -1;
      t->block = 0;
      t->offset = 0;
      t->record_number = 0;
      t->position = 0;
    } else if (t->block == block) {
      // The last block is gone and was the current one, so the position falls back to the last
      // record of the block before it, one number lower.
      int16_t ps = load_slot(table, prev, true);
      if (ps < 0) return false;
      t->block = prev;
      t->offset = static_cast<int16_t>(word(buffer_of(ps), kBlockLastEntry));
      --t->record_number;
      --t->position;
    }
  }
  put_word(h, kHdrBlocksUsed, static_cast<uint16_t>(word(h, kHdrBlocksUsed) - 1));
  t->header_changed = 1;
  return true;
}

// Writes and frees each slot of the table. A failed write does not stop the loop; that slot keeps
// its changes and the answer is false.
bool cache_drop_table(int16_t table) {
  if (bc().slots.empty()) return true;
  bool ok = true;
  for (int16_t s = 0; s < slot_count(); ++s)
    if (bc().slots[static_cast<size_t>(s)].table == table && !free_slot(s)) ok = false;
  return ok;
}

// Unlike cache_drop_table, this leaves the blocks in the cache, now clean.
bool cache_write_table(int16_t table) {
  bool ok = true;
  for (int16_t s = 0; s < slot_count(); ++s)
    if (bc().slots[static_cast<size_t>(s)].table == table && !write_back(s)) ok = false;
  return ok;
}

void cache_discard_table(int16_t table) {
  for (int16_t s = 0; s < slot_count(); ++s) {
    if (bc().slots[static_cast<size_t>(s)].table != table) continue;
    // Cleared first, so that free_slot finds nothing to write and the changes are given up.
    bc().slots[static_cast<size_t>(s)].dirty = 0;
    (void)free_slot(s);
  }
}

bool cache_flush_all() {
  bool ok = true;
  for (int16_t s = 0; s < slot_count(); ++s) {
    int16_t t = bc().slots[static_cast<size_t>(s)].table;
    // Slots of tables that are no longer open are passed over, as write_back could not place their
    // blocks.
    if (t >= 0 && open_table_entry(t) && !free_slot(s)) ok = false;
  }
  return ok;
}

void cache_make_room(int16_t table, int n) {
  for (;;) {
    // Counted afresh for each table: the loop ends when one table alone held n slots or no slot is
    // in use. Blocks of the primary index are dropped too but not counted.
    int held = 0;
    for (const BlockCacheEntry& e : bc().slots) held += e.table == table ? 1 : 0;
    (void)cache_drop_table(table);
    if (const OpenTableEntry* t = open_table_entry(table); t && t->primary_index >= 0)
      (void)cache_drop_table(t->primary_index);
    if (held >= n) return;
    table = -1;
    for (const BlockCacheEntry& e : bc().slots)
      if (e.table >= 0) { table = e.table; break; }
    if (table < 0) return;
  }
}

// Never true for a shared table, whose block another user may have changed in the file meanwhile.
int cache_is_last_block(uint16_t block, int16_t table) {
  return bc().last_slot >= 0 && bc().last_block == block && bc().last_table == table && !is_shared(table) ? 1 : 0;
}

int table_is_cached(int16_t table) {
  const OpenTableEntry* t = open_table_entry(table);
  const LogicalFile* f = t ? logical_file_entry(t->logical_file) : nullptr;
  return f && page_cache_enabled() && !(f->flags & kLfUncached) ? 1 : 0;
}

// A table without an owner is its own, so two tables belong to one family exactly when this gives
// the same number for both.
int16_t owner_table(int16_t table) {
  const OpenTableEntry* t = open_table_entry(table);
  return t && t->owner_slot >= 0 ? t->owner_slot : table;
}

// From here on every block that load_slot hands out keeps its slot until cache_pin_end. Pins do
// not nest: starting again releases the earlier ones.
void cache_pin_begin() {
  ensure_cache();
  cache_pin_end();
  bc().pinning = true;
}

void cache_pin_end() {
  BlockCache& c = bc();
  for (int16_t s : c.pinned_slots) c.slots[static_cast<size_t>(s)].pinned = 0;
  c.pinned_slots.clear();
  c.pinning = false;
}

// The number of slots that can still be replaced. At 0, loading a block that is not already cached
// fails.
int cache_pin_room() { return slot_count() - static_cast<int>(bc().pinned_slots.size()); }

// Looks without loading or changing the remembered slot. The empty test is needed because
// bucket_of divides by the number of slots.
int16_t block_cache_find(int16_t table, uint16_t block) {
  return bc().slots.empty() ? -1 : find_slot(table, block);
}

// This slot may be pinned, in which case load_slot moves on to the next one.
int16_t block_cache_next_victim() { return bc().order_head; }

platform::Status block_cache_validate() {
  using platform::Code;
  const int n = slot_count();
  std::string seen(static_cast<size_t>(n), '\0');
  int16_t prev = -1;
  int count = 0;
  for (int16_t s = bc().order_head; s >= 0; s = bc().slots[static_cast<size_t>(s)].order_next) {
    // The seen marks stop the walk when the links form a ring, which would otherwise never end.
    if (s >= n || seen[static_cast<size_t>(s)] || ++count > n) return platform::fail(Code::Corrupt, "order list broken");
    if (bc().slots[static_cast<size_t>(s)].order_prev != prev) return platform::fail(Code::Corrupt, "order back link wrong");
    seen[static_cast<size_t>(s)] = 1;
    prev = s;
  }
  // Catches slots that dropped out of the list, and a tail that is not where the walk ended.
  if (count != n || bc().order_tail != prev) return platform::fail(Code::Corrupt, "order list misses slots");
  for (int16_t s = 0; s < n; ++s) {
    const BlockCacheEntry& e = bc().slots[static_cast<size_t>(s)];
    if (e.table < 0) {
      if (e.block != 0 || e.span != 255 || e.dirty) return platform::fail(Code::Corrupt, "free slot not reset");
      continue;
    }
    // Also catches a block held in two slots: the search returns only one of them, so the other
    // fails here.
    if (find_slot(e.table, e.block) != s) return platform::fail(Code::Corrupt, "slot missing from its bucket");
  }
  return {};
}

}  // namespace storage
