// storage/page_cache.h: the 4 KB page cache shared by every logical file:
// hash buckets by (page number + handle) mod the bucket count, an LRU order,
// a valid byte range per page and write-back of dirty pages on eviction.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/status.h"

namespace storage {

constexpr uint32_t kPageSize = 4096;

// PageCacheEntry.flags (the design's bits).
constexpr uint8_t kPageHoldsData = 0x02;
constexpr uint8_t kPageDirtyA = 0x04;   // set and cleared with kPageDirty
constexpr uint8_t kPageDirty = 0x08;    // the one tested

struct PageCacheEntry {
  int16_t handle;          // DOS handle of the file; -1 free
  uint8_t flags;           // kPage* bits
  int32_t page_position;   // file offset of the page plus the valid range's start within it
  uint16_t valid_end;      // end of the valid range within the page (0..4096)
  int16_t next_of_file;    // next page of the same file (chain from LogicalFile.first_page)
  int16_t prev_of_file;    // the chain's back link, so eviction unlinks at once
  int16_t hash_link;       // next entry of the bucket; on the free list, the next free entry
  int16_t lru_prev;        // LRU order, least recently used at the head
  int16_t lru_next;
  // The entry's buffer is buffers[index * kPageSize]: no pointer in the record.
};

struct PageCache {
  std::vector<PageCacheEntry> pages;   // the page descriptors; sized once by page_cache_setup
  std::vector<uint8_t> buffers;        // pages.size() × 4096 bytes, zeroed at set-up
  std::vector<int16_t> buckets;        // page_hash_size heads; -1 empty
  int16_t free_head = -1;              // first free page (linked through hash_link); -1 none
  int16_t lru_head = -1;               // least recently used page, the next victim
  int16_t lru_tail = -1;               // most recently used page
  uint32_t file_cache_on = 0;          // cache size in bytes; 0: every file uses direct I/O
};

// Sizes the cache from its memory share: P = budget div 4096 pages of memory,
// N = P - P div 4096 - 1 cache pages (0 when negative: the cache is off).
void page_cache_setup(uint32_t budget_bytes);
int page_cache_page_count();
bool page_cache_enabled();
// The page entry holding file page (handle, page number), or -1: for tests
// and the benchmark, which look at residency without disturbing the LRU.
int page_cache_find(int16_t handle, uint32_t page_number);
int page_cache_dirty_count();
// The deep check of the cache's links: every page on exactly one of the free
// list or its bucket and its file's chain, the LRU order whole, valid ranges
// inside their pages. Code::Corrupt with the first broken rule.
platform::Status page_cache_validate();

}  // namespace storage
