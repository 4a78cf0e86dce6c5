// storage/memo_file_layout.cpp: the .MB file's block 0 and free-space index
// blocks, the reference codec, block checksums and the index reload, with every
// field read from the file checked before it is used. All numbers little-endian.
//
// A .MB file is a sequence of 4096-byte blocks; each begins with a type byte.
// Block 0 (type 0), the header:
//   off  size  meaning
//     0     1  type 0
//     1     2  1
//     3     2  next modification number (shared tables take it and add 1)
//     5     2  0x7382
//     7     1  2            9 1 0x29      12, 14, 16 1 each 0x10
//    17     1  0x40        20 1 8
//    41     2  capacity of the free-space list here (673)
//    43     4  file position of the first index block, 0 none
//    47     2  index of the lowest shared-block entry (= capacity when none)
//    51     2  hint: the shared-block entry used last
//    55     1  1
//    56  6*673 free-space entries
// Index block (type 1), appended and chained when every list is full:
//     0     1  type 1         1 2  1          3 2  capacity (679)
//     5     4  next index block, 0 none       9 2  lowest shared-block entry
//    13     2  hint          17 1  1         18 6*679 entries
// Free-space entry (6 bytes): kind (0 empty, 2 shared block with free units,
//   3 run of free blocks), 3 bytes of block position >> 8, 16-bit count (free
//   units or blocks). Runs fill from index 0 up, shared entries from the top down.
// Run, first block (type 2): 1 2 block count; 3 4 length; 7 2 modification;
//   9 4087 data. Following blocks hold 4096 data bytes each, no header.
// Shared block (type 3): 1 2 1; 3 4 checksum A; 7 4 checksum B; 11 1 holes;
//   12 64*5 slots (first unit 0=free, units, modification 2, bytes in last
//   unit); 336 3760 data, units 21..255 (unit u at byte 16u).
// Free block (type 4): the first block of a freed run, its field at 7 cleared.
// Reference (10 bytes): 0 4 location (block position | slot or 0xFF);
//   4 4 length; 8 2 modification. All zero is blank.
#include <cstring>

#include "storage/memo_cache.h"
#include "storage/memo_file_internal.h"

namespace storage {

using platform::Code;
using platform::Status;

void blob_ref_decode(const uint8_t* p, BlobRef* out) {
  out->location = memo_get32(p);
  out->length = memo_get32(p + 4);
  out->modification = memo_get16(p + 8);
}

void blob_ref_encode(const BlobRef& r, uint8_t* p) {
  memo_put32(p, r.location);
  memo_put32(p + 4, r.length);
  memo_put16(p + 8, r.modification);
}

uint32_t blob_ref_length(const BlobRef& r) { return (r.location & 0xFFFFFF00u) == 0 ? 0 : r.length; }

void memo_block_checksum(uint8_t* block) {
  std::memset(block + 3, 0, 8);
  uint32_t a = 0, b = 0;
  for (uint32_t off = 0; off < kMemoBlock; off += 8) {
    a ^= memo_get32(block + off);
    b ^= memo_get32(block + off + 4);
  }
  memo_put32(block + 3, a);
  memo_put32(block + 7, b);
}

Status memo_fail(MemoFile* f, int number, Code c, const char* what, const char* file, int line) {
  f->internal_error = number;
  return platform::fail(c, what, file, line);
}

namespace {

// A shared file's blocks change under us: it keeps nothing in the cache.
bool memo_uses_cache(const MemoFile* f) { return f->cache_file >= 0 && !f->shared; }

Status memo_leave_cache(MemoFile* f, int number) {
  if (f->cache_file < 0) return {};
  if (!memo_cache_flush_file(f->cache_file).ok())
    return memo_fail(f, number, Code::IoError, "memo cache write-back failed");
  blob_cache_forget(f->cache_file);
  return {};
}

}  // namespace

Status memo_read_block(MemoFile* f, uint32_t pos, uint8_t* block, int number) {
  if (pos % kMemoBlock != 0 || pos / kMemoBlock > f->last_block)
    return memo_fail(f, number, Code::Corrupt, "memo block position outside the file");
  if (memo_uses_cache(f)) {
    int slot = -1;
    if (!memo_cache_get(f, pos, false, &slot).ok())
      return memo_fail(f, number, Code::IoError, "memo block read failed");
    std::memcpy(block, memo_cache_buffer(slot), kMemoBlock);
    return {};
  }
  if (Status s = memo_leave_cache(f, number); !s.ok()) return s;
  if (!f->dev.read_block(f->dev.ctx, pos, block)) return memo_fail(f, number, Code::IoError, "memo block read failed");
  return {};
}

Status memo_write_block(MemoFile* f, uint32_t pos, const uint8_t* block, int number) {
  if (!memo_uses_cache(f)) return memo_write_through(f, pos, block, number);
  int slot = -1;
  if (!memo_cache_get(f, pos, true, &slot).ok()) return memo_fail(f, number, Code::IoError, "memo block write failed");
  std::memcpy(memo_cache_buffer(slot), block, kMemoBlock);
  memo_cache_mark_dirty(slot, false);
  return {};
}

Status memo_write_through(MemoFile* f, uint32_t pos, const uint8_t* block, int number) {
  if (f->shared)
    if (Status s = memo_leave_cache(f, number); !s.ok()) return s;
  if (!f->dev.write_block(f->dev.ctx, pos, block))
    return memo_fail(f, number, Code::IoError, "memo block write failed");
  // A cached copy must not later overwrite what just went to the file.
  if (int slot = memo_cache_find(f->cache_file, pos); slot >= 0) {
    std::memcpy(memo_cache_buffer(slot), block, kMemoBlock);
    memo_cache_mark_clean(slot);
  }
  return {};
}

Status memo_refresh_size(MemoFile* f) {
  // Blocks appended but still in the cache would be missing from the size.
  if (f->cache_file >= 0 && !memo_cache_flush_file(f->cache_file).ok())
    return memo_fail(f, 156, Code::IoError, "memo cache write-back failed");
  uint32_t bytes = 0;
  if (!f->dev.size(f->dev.ctx, &bytes)) return memo_fail(f, 153, Code::IoError, "memo file size unknown");
  if (bytes < kMemoBlock) return memo_fail(f, 160, Code::Corrupt, "memo file shorter than its header");
  f->last_block = bytes / kMemoBlock - (bytes % kMemoBlock == 0 ? 1 : 0);
  return {};
}

Status memo_append_block(MemoFile* f, uint32_t* pos) {
  if (f->last_block + 1 >= 0xFFFFFFFFu / kMemoBlock) return memo_fail(f, 7123, Code::NoSpace, "memo file full");
  const uint32_t at = (f->last_block + 1) * kMemoBlock;
  std::vector<uint8_t> zero(kMemoBlock, 0);
  if (Status s = memo_write_block(f, at, zero.data(), 7123); !s.ok()) return s;
  f->last_block += 1;
  *pos = at;
  return {};
}

std::vector<uint8_t> memo_fresh_header() {
  std::vector<uint8_t> b(kMemoBlock, 0);
  memo_put16(&b[1], 1);
  memo_put16(&b[3], 1);
  memo_put16(&b[5], 0x7382);
  b[7] = 2;
  b[9] = 0x29;
  b[12] = b[14] = b[16] = 0x10;
  b[17] = 0x40;
  b[20] = 8;
  memo_put16(&b[41], kMemoHeaderCapacity);
  memo_put16(&b[47], kMemoHeaderCapacity);
  b[55] = 1;
  return b;
}

Status memo_file_create(MemoFile* f) {
  f->lists.assign(1, memo_fresh_header());
  f->list_pos.assign(1, 0);
  f->last_block = 0;
  f->internal_error = 0;
  return memo_write_through(f, 0, f->lists[0].data(), 161);
}

namespace {

// A list read from the file must describe blocks inside it.
Status memo_list_check(MemoFile* f, const MemoList& l, uint16_t want_capacity, int number) {
  if (l.capacity() != want_capacity) return memo_fail(f, number, Code::Corrupt, "memo free-space list capacity wrong");
  if (l.lowest() > l.capacity()) return memo_fail(f, number, Code::Corrupt, "memo free-space lowest entry out of range");
  const uint64_t size = (static_cast<uint64_t>(f->last_block) + 1) * kMemoBlock;
  for (uint32_t i = 0; i < l.capacity(); ++i) {
    MemoEntry e = l.get(i);
    if (e.kind == kEntryEmpty) continue;
    if (e.kind != kEntryShared && e.kind != kEntryRun)
      return memo_fail(f, number, Code::Corrupt, "memo free-space entry of unknown kind");
    const bool in_shared_part = i >= l.lowest();
    if ((e.kind == kEntryShared) != in_shared_part)
      return memo_fail(f, number, Code::Corrupt, "memo free-space entry on the wrong side of the list");
    const uint64_t blocks = e.kind == kEntryRun ? e.count : 1;
    if (e.pos == 0 || e.pos % kMemoBlock != 0 || blocks == 0 || e.pos + blocks * kMemoBlock > size)
      return memo_fail(f, number, Code::Corrupt, "memo free-space entry outside the file");
    if (e.kind == kEntryShared && (e.count == 0 || e.count > kMemoUnits))
      return memo_fail(f, number, Code::Corrupt, "memo shared-block entry with impossible free units");
  }
  if (l.hint() >= l.capacity() && l.hint() != 0) return memo_fail(f, number, Code::Corrupt, "memo free-space hint out of range");
  return {};
}

}  // namespace

Status memo_index_load(MemoFile* f) {
  if (Status s = memo_refresh_size(f); !s.ok()) return s;
  std::vector<uint8_t> b(kMemoBlock);
  if (Status s = memo_read_block(f, 0, b.data(), 160); !s.ok()) return s;
  if (b[0] != kMemoHeader) return memo_fail(f, 160, Code::Corrupt, "memo file header has the wrong block type");
  std::vector<std::vector<uint8_t>> lists{b};
  std::vector<uint32_t> pos{0};
  if (Status s = memo_list_check(f, MemoList{lists[0].data(), kHeaderShape}, kMemoHeaderCapacity, 160); !s.ok())
    return s;
  uint32_t next = MemoList{lists[0].data(), kHeaderShape}.next();
  while (next != 0) {
    if (lists.size() > f->last_block) return memo_fail(f, 678, Code::Corrupt, "memo index chain loops");
    if (Status s = memo_read_block(f, next, b.data(), 678); !s.ok()) return s;
    if (b[0] != kMemoIndex) return memo_fail(f, 678, Code::Corrupt, "memo index block has the wrong type");
    if (Status s = memo_list_check(f, MemoList{b.data(), kIndexShape}, kMemoIndexCapacity, 678); !s.ok()) return s;
    lists.push_back(b);
    pos.push_back(next);
    next = MemoList{b.data(), kIndexShape}.next();
  }
  f->lists = std::move(lists);
  f->list_pos = std::move(pos);
  return {};
}

Status memo_file_open(MemoFile* f) {
  f->internal_error = 0;
  // Another user may be rewriting block 0 or an index block right now: read
  // the index under the file lock, as every allocation does.
  MemoLock held(f, kMemoFileLockOffset);
  if (Status s = held.take(7093); !s.ok()) return s;
  return memo_index_load(f);
}

Status memo_index_save(MemoFile* f) {
  for (size_t i = 0; i < f->lists.size(); ++i)
    if (Status s = memo_write_through(f, f->list_pos[i], f->lists[i].data(), 156); !s.ok()) return s;
  return {};
}

Status memo_space(MemoFile* f, MemoSpace* out) {
  *out = MemoSpace{};
  out->index_blocks = static_cast<uint32_t>(f->lists.size() - 1);
  for (size_t li = 0; li < f->lists.size(); ++li) {
    MemoList l = memo_list(f, li);
    for (uint32_t i = 0; i < l.capacity(); ++i) {
      MemoEntry e = l.get(i);
      if (e.kind == kEntryRun) {
        out->run_entries++;
        out->free_run_blocks += e.count;
      } else if (e.kind == kEntryShared) {
        out->shared_entries++;
        out->shared_free_units += e.count;
      }
    }
  }
  return {};
}

}  // namespace storage
