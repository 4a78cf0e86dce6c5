// storage/memo_cache.cpp: the two-slot .MB block cache shared by all tables,
// with use stamps that are renumbered before the 16-bit counter can wrap.
// Block layouts: storage/memo_file_layout.cpp.
#include "storage/memo_cache.h"

#include <algorithm>

#include "storage/storage_state.h"

namespace storage {

using platform::Code;
using platform::Status;

namespace {

// Keeps two .MB blocks in memory for all tables and replaces the one used longest ago.
// memo_cache_get finds or loads a block and stamps its slot; callers then change the buffer
// through the slot number and mark it dirty, and the write waits until the slot is needed for
// another block or is flushed. The slots are shared, so a get for one file can write back a block
// of another.
MemoBlockCache& cache() { return storage_state().tables.memo_cache; }

// Keeps the order of the two slots while bringing the counter back down.
void renumber_stamps(MemoBlockCache& c) {
  MemoCacheSlot& a = c.slot[0];
  MemoCacheSlot& b = c.slot[1];
  const bool a_newer = a.stamp >= b.stamp;
  // A stamp of 0 stays 0, so an unused slot is still taken first. Stamps 32398 and 32399 become 1
  // and 2, and the next use gets 3.
  if (a.stamp != 0) a.stamp = a_newer ? 2 : 1;
  if (b.stamp != 0) b.stamp = a_newer ? 1 : 2;
  c.counter = 3;
}

uint16_t next_stamp(MemoBlockCache& c) {
  if (c.counter > kMemoCacheRenumberAfter) renumber_stamps(c);
  return c.counter++;
}

Status write_back(MemoCacheSlot& s) {
  if (!s.dirty) return {};
  if (s.checksums) memo_block_checksum(s.buffer.data());
  if (!s.dev.write_block(s.dev.ctx, s.pos, s.buffer.data())) {
    storage_state().last_internal_error = 155;
    return platform::fail(Code::IoError, "memo cache write-back failed");
  }
  // Reached only after a good write: on failure both flags stay set and a later get or flush tries
  // again.
  s.dirty = 0;
  s.checksums = 0;
  return {};
}

}  // namespace

int memo_cache_find(int16_t file, uint32_t pos) {
  if (file < 0) return -1;
  for (int i = 0; i < kMemoCacheSlots; ++i)
    if (cache().slot[i].file == file && cache().slot[i].pos == pos) return i;
  return -1;
}

Status memo_cache_get(MemoFile* f, uint32_t pos, bool fresh, int* slot) {
  MemoBlockCache& c = cache();
  int i = memo_cache_find(f->cache_file, pos);
  if (i < 0) {
    // The block got just before this one survives a miss, but a second miss replaces it, and its
    // slot number then names another block.
    i = c.slot[0].stamp <= c.slot[1].stamp ? 0 : 1;
    MemoCacheSlot& s = c.slot[i];
    if (Status st = write_back(s); !st.ok()) return st;
    s.buffer.resize(kMemoBlock);
    s.file = -1;   // until the block is in
    if (fresh) {
      std::fill(s.buffer.begin(), s.buffer.end(), uint8_t{0});
    } else if (!f->dev.read_block(f->dev.ctx, pos, s.buffer.data())) {
      s.stamp = 0;
      storage_state().last_internal_error = 153;
      return platform::fail(Code::IoError, "memo block read failed");
    }
    s.file = f->cache_file;
    s.pos = pos;
    // The slot keeps its own copy of the device, so a later write-back does not need f.
    s.dev = f->dev;
    s.dirty = 0;
    s.checksums = 0;
  }
  c.slot[i].stamp = next_stamp(c);
  *slot = i;
  return {};
}

uint8_t* memo_cache_buffer(int slot) { return cache().slot[slot].buffer.data(); }

void memo_cache_mark_dirty(int slot, bool checksums) {
  MemoCacheSlot& s = cache().slot[slot];
  s.dirty = 1;
  // Only raised here: a later mark without checksums does not cancel an earlier request for them.
  if (checksums) s.checksums = 1;
}

void memo_cache_mark_clean(int slot) {
  cache().slot[slot].dirty = 0;
  cache().slot[slot].checksums = 0;
}

Status memo_cache_flush_file(int16_t file) {
  Status first;
  for (MemoCacheSlot& s : cache().slot)
    if (s.file == file && file >= 0)
      if (Status st = write_back(s); !st.ok() && first.ok()) first = st;
  return first;
}

Status blob_cache_flush_all() {
  Status first;
  for (MemoCacheSlot& s : cache().slot) {
    if (s.file < 0) continue;
    if (Status st = write_back(s); !st.ok() && first.ok()) first = st;
    // A slot written back is emptied, buffer included, so slot numbers and buffer pointers got
    // earlier no longer hold; one whose write failed keeps its block.
    if (!s.dirty) s = MemoCacheSlot{};
  }
  return first;
}

void blob_cache_forget(int16_t file) {
  for (MemoCacheSlot& s : cache().slot)
    if (s.file == file && file >= 0) s = MemoCacheSlot{};
}

}  // namespace storage
