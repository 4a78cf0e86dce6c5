// storage/memo_cache.h: the two-slot block cache every table's .MB file
// shares. A file takes part when its MemoFile has a cache key (its logical
// file) and it is not shared; other files read and write straight through.
// Block layouts: storage/memo_file_layout.cpp.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/status.h"
#include "storage/memo_file.h"

namespace storage {

constexpr int kMemoCacheSlots = 2;
constexpr uint16_t kMemoCacheRenumberAfter = 32399;   // the use counter is renumbered past this

struct MemoCacheSlot {
  int16_t file = -1;              // cache key of the .MB it holds (its logical file); -1 free
  uint32_t pos = 0;               // file position of the block held
  uint16_t stamp = 0;             // last use; the smaller stamp is replaced first, 0 never used
  uint8_t dirty = 0;              // 1 when the buffer must be written back before reuse
  uint8_t checksums = 0;          // 1 when the write-back must store the block's checksums first
  MemoDevice dev{};               // where the write-back goes
  std::vector<uint8_t> buffer;    // the 4096-byte block, sized on first use
};

struct MemoBlockCache {
  MemoCacheSlot slot[kMemoCacheSlots];  // changed by memo_cache_get and the flushes
  uint16_t counter = 1;                 // the next use stamp
};

// blob_block_get: the slot holding block `pos` of f, read on a miss; a fresh
// block takes a slot without reading (its buffer is zeroed). A dirty slot
// that must make room is written back first (internal error 155 on failure).
platform::Status memo_cache_get(MemoFile* f, uint32_t pos, bool fresh, int* slot);
uint8_t* memo_cache_buffer(int slot);
void memo_cache_mark_dirty(int slot, bool checksums);
// The slot's buffer now equals the file: nothing to write back.
void memo_cache_mark_clean(int slot);
// The slot holding block pos of the file with this key, or -1.
int memo_cache_find(int16_t file, uint32_t pos);

// Writes back every dirty slot of one file / of every file; the slots stay.
platform::Status memo_cache_flush_file(int16_t file);
platform::Status blob_cache_flush_all();
// Drops the slots of a file without writing them.
void blob_cache_forget(int16_t file);

}  // namespace storage
