// storage/page_cache.cpp: the 4 KB page cache. Entry layout and the meaning
// of the valid range are written in storage/page_cache.h.
//
// A page holds the bytes [page_position mod 4096, valid_end) of file page
// page_position div 4096. Reads never hand out bytes past a page's valid
// end: the next step of the loop misses there, writes the page back and
// reads it whole, so a page written in whole 1 KB pieces without being read
// first can never leak stale buffer bytes.
#include "storage/page_cache.h"

#include <algorithm>
#include <cstring>

#include "storage/logical_file.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"

namespace storage {

namespace {

PageCache& cache() { return storage_state().cache; }
const platform::FileOps& os() { return *storage_state().os; }
LogicalFile& entry(int16_t lf) { return storage_state().files.entries[lf]; }

uint8_t* buffer_of(int16_t e) { return cache().buffers.data() + static_cast<size_t>(e) * kPageSize; }
uint32_t page_start_of(const PageCacheEntry& p) { return static_cast<uint32_t>(p.page_position) & ~(kPageSize - 1); }
uint32_t valid_start_of(const PageCacheEntry& p) { return static_cast<uint32_t>(p.page_position) & (kPageSize - 1); }

int bucket_of(int16_t handle, uint32_t page_number) {
  return static_cast<int>((page_number + static_cast<uint32_t>(handle)) % cache().buckets.size());
}

void lru_unlink(int16_t e) {
  PageCacheEntry& p = cache().pages[e];
  if (p.lru_prev >= 0) cache().pages[p.lru_prev].lru_next = p.lru_next; else cache().lru_head = p.lru_next;
  if (p.lru_next >= 0) cache().pages[p.lru_next].lru_prev = p.lru_prev; else cache().lru_tail = p.lru_prev;
  p.lru_prev = p.lru_next = -1;
}

void lru_append(int16_t e) {
  PageCacheEntry& p = cache().pages[e];
  p.lru_prev = cache().lru_tail;
  p.lru_next = -1;
  if (cache().lru_tail >= 0) cache().pages[cache().lru_tail].lru_next = e; else cache().lru_head = e;
  cache().lru_tail = e;
}

void bucket_unlink(int16_t e) {
  PageCacheEntry& p = cache().pages[e];
  int16_t* link = &cache().buckets[bucket_of(p.handle, page_start_of(p) / kPageSize)];
  while (*link >= 0 && *link != e) link = &cache().pages[*link].hash_link;
  if (*link == e) *link = p.hash_link;
  p.hash_link = -1;
}

void chain_unlink(int16_t e) {
  PageCacheEntry& p = cache().pages[e];
  int16_t owner = chain_owner_of(p.handle);
  if (owner < 0) {
    storage_internal_error(131);
  } else if (p.prev_of_file >= 0) {
    cache().pages[p.prev_of_file].next_of_file = p.next_of_file;
  } else {
    entry(owner).first_page = p.next_of_file;
  }
  if (p.next_of_file >= 0) cache().pages[p.next_of_file].prev_of_file = p.prev_of_file;
  p.next_of_file = p.prev_of_file = -1;
}

void chain_push(int16_t e, int16_t handle) {
  int16_t owner = chain_owner_of(handle);
  if (owner < 0) return;
  PageCacheEntry& p = cache().pages[e];
  p.prev_of_file = -1;
  p.next_of_file = entry(owner).first_page;
  if (p.next_of_file >= 0) cache().pages[p.next_of_file].prev_of_file = e;
  entry(owner).first_page = e;
}

// The internal errors a write-back reports: eviction's, and a flush's.
struct WriteBackErrors { int seek; int write; };
constexpr WriteBackErrors kEvictErrors{197, 195};
constexpr WriteBackErrors kFlushErrors{183, 182};

// Writes the valid range of a dirty page and clears its dirty flags. False
// when the write failed; the page then stays dirty and keeps its data.
bool write_back(int16_t e, WriteBackErrors err = kEvictErrors) {
  PageCacheEntry& p = cache().pages[e];
  if (!(p.flags & kPageDirty)) return true;
  uint32_t s = valid_start_of(p);
  if (p.valid_end > s) {
    if (os().seek(p.handle, p.page_position, 0) != p.page_position) {
      storage_internal_error(err.seek);
      return false;
    }
    if (write_all(p.handle, buffer_of(e) + s, p.valid_end - s, 0, err.write) < 0) return false;
  }
  p.flags &= static_cast<uint8_t>(~(kPageDirty | kPageDirtyA));
  return true;
}

// Reads file page (handle, start) whole into the entry; the rest of the
// buffer is zeroed so a later write beyond the file's end leaves no stale
// bytes in the gap. -1 read error, else the count read.
int32_t read_whole(int16_t e, int16_t handle, uint32_t start, int seek_error) {
  PageCacheEntry& p = cache().pages[e];
  if (os().seek(handle, static_cast<int32_t>(start), 0) != static_cast<int32_t>(start)) {
    storage_internal_error(seek_error);
    return -1;
  }
  int32_t r = os().read(handle, buffer_of(e), kPageSize);
  if (r < 0) return -1;
  std::memset(buffer_of(e) + r, 0, kPageSize - static_cast<uint32_t>(r));
  p.handle = handle;
  p.page_position = static_cast<int32_t>(start);
  p.valid_end = static_cast<uint16_t>(r);
  p.flags = kPageHoldsData;
  return r;
}

// The entry for file page (handle, pos div 4096): the one holding it, else a
// free entry, else the least recently used one, written back first. The
// entry ends at the head of the file's chain and the tail of the LRU order.
// -1 when the victim's write-back failed (nothing has changed then).
int16_t lookup(int16_t handle, uint32_t pos) {
  uint32_t page = pos / kPageSize;
  int b = bucket_of(handle, page);
  int16_t e = cache().buckets[b];
  while (e >= 0 && !(cache().pages[e].handle == handle && page_start_of(cache().pages[e]) / kPageSize == page))
    e = cache().pages[e].hash_link;
  if (e < 0) {
    if (cache().free_head >= 0) {
      e = cache().free_head;
      cache().free_head = cache().pages[e].hash_link;
    } else {
      e = cache().lru_head;
      if (!write_back(e)) return -1;
      bucket_unlink(e);
    }
    PageCacheEntry& p = cache().pages[e];
    if (p.handle >= 0) chain_unlink(e);
    p.handle = handle;
    p.flags = 0;
    p.page_position = static_cast<int32_t>(page * kPageSize);
    p.valid_end = 0;
    p.hash_link = cache().buckets[b];
    cache().buckets[b] = e;
    chain_push(e, handle);
  } else {
    chain_unlink(e);
    chain_push(e, handle);
  }
  lru_unlink(e);
  lru_append(e);
  return e;
}

void free_entry(int16_t e) {
  PageCacheEntry& p = cache().pages[e];
  bucket_unlink(e);
  p.handle = -1;
  p.page_position = 0;
  p.valid_end = 0;
  p.flags = 0;
  std::memset(buffer_of(e), 0, kPageSize);
  p.hash_link = cache().free_head;
  cache().free_head = e;
}

}  // namespace

void page_cache_setup(uint32_t budget_bytes) {
  PageCache& c = cache();
  // A cache set up again while files hold pages must not lose their writes.
  std::vector<LogicalFile>& files = storage_state().files.entries;
  for (size_t i = 1; i < files.size(); ++i)
    if ((files[i].flags & kLfInUse) && files[i].first_page >= 0 && !c.pages.empty() &&
        !page_cache_drop_file(static_cast<int16_t>(i), !(files[i].flags & kLfDiscard))) {
      storage_state().last_failure = platform::fail(platform::Code::IoError, "cache kept: a page could not be written");
      return;
    }
  c = PageCache{};
  int64_t pages = budget_bytes / kPageSize;
  int64_t n = pages - pages / 4096 - 1;
  n = std::clamp<int64_t>(n, 0, INT16_MAX);
  if (n == 0) return;
  c.pages.resize(static_cast<size_t>(n));
  // Buffers come in 15-page chunks in the design; one zeroed run here.
  c.buffers.assign(static_cast<size_t>(n) * kPageSize, 0);
  c.buckets.assign(static_cast<size_t>(n), -1);
  for (int16_t i = 0; i < n; ++i) {
    PageCacheEntry& p = c.pages[i];
    p = PageCacheEntry{-1, 0, 0, 0, -1, -1, static_cast<int16_t>(i + 1 < n ? i + 1 : -1), -1, -1};
    lru_append(i);
  }
  c.free_head = 0;
  c.file_cache_on = static_cast<uint32_t>(n) * kPageSize;
}

int page_cache_page_count() { return static_cast<int>(cache().pages.size()); }
bool page_cache_enabled() { return cache().file_cache_on != 0; }

int page_cache_find(int16_t handle, uint32_t page_number) {
  if (!page_cache_enabled()) return -1;
  for (int16_t e = cache().buckets[bucket_of(handle, page_number)]; e >= 0; e = cache().pages[e].hash_link)
    if (cache().pages[e].handle == handle && page_start_of(cache().pages[e]) / kPageSize == page_number) return e;
  return -1;
}

int page_cache_dirty_count() {
  int n = 0;
  for (const PageCacheEntry& p : cache().pages) n += (p.handle >= 0 && (p.flags & kPageDirty)) ? 1 : 0;
  return n;
}

platform::Status page_cache_validate() {
  using platform::Code;
  using platform::fail;
  const PageCache& c = cache();
  size_t n = c.pages.size();
  if (c.buckets.size() != n || c.buffers.size() != n * kPageSize) return fail(Code::Corrupt, "cache arrays differ in size");
  if (n == 0) return c.file_cache_on ? fail(Code::Corrupt, "cache on without pages") : platform::Status{};
  size_t lru = 0;
  for (int16_t e = c.lru_head, prev = -1; e >= 0; prev = e, e = c.pages[e].lru_next) {
    if (++lru > n || c.pages[e].lru_prev != prev) return fail(Code::Corrupt, "LRU order broken");
    if (c.pages[e].lru_next < 0 && c.lru_tail != e) return fail(Code::Corrupt, "LRU tail wrong");
  }
  if (lru != n) return fail(Code::Corrupt, "LRU order misses pages");
  std::vector<int> seen(n, 0);
  size_t free_count = 0;
  for (int16_t e = c.free_head; e >= 0; e = c.pages[e].hash_link) {
    if (++free_count > n || c.pages[e].handle != -1) return fail(Code::Corrupt, "free list holds a used page");
    ++seen[e];
  }
  for (size_t b = 0; b < n; ++b)
    for (int16_t e = c.buckets[b], k = 0; e >= 0; e = c.pages[e].hash_link) {
      const PageCacheEntry& p = c.pages[e];
      if (++k > static_cast<int16_t>(n)) return fail(Code::Corrupt, "bucket loops");
      if (p.handle < 0 || static_cast<size_t>(bucket_of(p.handle, page_start_of(p) / kPageSize)) != b)
        return fail(Code::Corrupt, "page in the wrong bucket");
      if (valid_start_of(p) > p.valid_end || p.valid_end > kPageSize) return fail(Code::Corrupt, "valid range outside its page");
      if ((p.flags & kPageDirty) && !(p.flags & kPageHoldsData)) return fail(Code::Corrupt, "dirty page holds no data");
      ++seen[e];
    }
  for (size_t e = 0; e < n; ++e)
    if (seen[e] != 1) return fail(Code::Corrupt, "page not on exactly one list");
  std::vector<int> chained(n, 0);
  const std::vector<LogicalFile>& files = storage_state().files.entries;
  for (size_t i = 1; i < files.size(); ++i) {
    if (!(files[i].flags & kLfInUse)) continue;
    int16_t k = 0;
    for (int16_t e = files[i].first_page, prev = -1; e >= 0; prev = e, e = c.pages[e].next_of_file) {
      if (++k > static_cast<int16_t>(n) || c.pages[e].prev_of_file != prev) return fail(Code::Corrupt, "file chain broken");
      if (c.pages[e].handle != files[i].handle) return fail(Code::Corrupt, "file chain holds another file's page");
      ++chained[e];
    }
  }
  for (size_t e = 0; e < n; ++e)
    if (chained[e] != (c.pages[e].handle >= 0 ? 1 : 0)) return fail(Code::Corrupt, "page not on its file's chain");
  return {};
}

int32_t page_cache_read(int16_t lf, uint8_t* buf, uint32_t n) {
  LogicalFile& f = entry(lf);
  uint32_t done = 0;
  while (done < n && f.position < f.end) {
    uint32_t pos = static_cast<uint32_t>(f.position);
    uint32_t start = pos & ~(kPageSize - 1), o = pos - start;
    int16_t e = lookup(f.handle, pos);
    if (e < 0) return -1;
    PageCacheEntry& p = cache().pages[e];
    bool miss = !(p.flags & kPageHoldsData) || o >= p.valid_end || o < valid_start_of(p);
    if (miss) {
      if (!write_back(e)) return -1;
      int32_t r = read_whole(e, f.handle, start, 194);
      if (r < 0) return -1;
      // Pages past the disk's end may still be in the cache: up to the known
      // end the hole reads as the zeros the disk will hold once they land.
      uint32_t known = static_cast<uint32_t>(f.end) - start;
      if (p.valid_end < kPageSize && known > p.valid_end)
        p.valid_end = static_cast<uint16_t>(std::min<uint32_t>(known, kPageSize));
      if (o >= p.valid_end) break;
    }
    uint32_t c = std::min<uint32_t>(n - done, p.valid_end - o);
    c = std::min<uint32_t>(c, static_cast<uint32_t>(f.end - f.position));
    std::memcpy(buf + done, buffer_of(e) + o, c);
    done += c;
    f.position += static_cast<int32_t>(c);
  }
  return static_cast<int32_t>(done);
}

int32_t page_cache_write(int16_t lf, const uint8_t* buf, uint32_t n) {
  LogicalFile& f = entry(lf);
  uint32_t done = 0;
  while (done < n) {
    uint32_t pos = static_cast<uint32_t>(f.position);
    uint32_t start = pos & ~(kPageSize - 1), o = pos - start;
    uint32_t c = std::min<uint32_t>(kPageSize - o, n - done);
    int16_t e = lookup(f.handle, pos);
    if (e < 0) return -1;
    PageCacheEntry& p = cache().pages[e];
    if (p.flags & kPageHoldsData) {
      uint32_t s = valid_start_of(p);
      if (o <= p.valid_end && o + c >= s) {
        p.page_position = static_cast<int32_t>(start + std::min(o, s));
      } else {
        if (!write_back(e)) return -1;
        if (read_whole(e, f.handle, start, 680) < 0) return -1;
        // The write may lie past what the disk holds: the zeroed gap between
        // joins the valid range, as DOS fills a file extended by a seek.
      }
    } else {
      p.flags = kPageHoldsData;
      p.page_position = static_cast<int32_t>(start + o);
      p.valid_end = static_cast<uint16_t>(o);
      // Whole 1 KB pieces (table blocks) and writes at or past the end are
      // never preceded by a read of the page.
      bool inside = pos < static_cast<uint32_t>(f.end);
      if (inside && c < kPageSize && c % 1024 != 0) {
        if (read_whole(e, f.handle, start, 190) < 0) return -1;
      } else {
        std::memset(buffer_of(e), 0, kPageSize);
      }
    }
    std::memcpy(buffer_of(e) + o, buf + done, c);
    p.valid_end = static_cast<uint16_t>(std::max<uint32_t>(p.valid_end, o + c));
    p.flags |= kPageHoldsData | kPageDirty | kPageDirtyA;
    done += c;
    f.position += static_cast<int32_t>(c);
  }
  f.end = std::max(f.end, f.position);
  return static_cast<int32_t>(done);
}

bool page_cache_flush_file(int16_t lf) {
  LogicalFile& f = entry(lf);
  bool ok = true;
  for (int16_t e = f.first_page; e >= 0; e = cache().pages[e].next_of_file) {
    PageCacheEntry& p = cache().pages[e];
    if (p.handle != f.handle) continue;
    if (f.flags & kLfDiscard) p.flags &= static_cast<uint8_t>(~(kPageDirty | kPageDirtyA));
    else if (!write_back(e, kFlushErrors)) ok = false;
  }
  return ok;
}

bool page_cache_drop_file(int16_t lf, bool keep_data) {
  LogicalFile& f = entry(lf);
  int16_t owner = chain_owner_of(f.handle);
  if (owner != lf) return true;  // the pages belong to another entry of this handle
  int16_t e = f.first_page;
  while (e >= 0) {
    int16_t next = cache().pages[e].next_of_file;
    // A page that cannot be written stays, with the rest of the chain: the
    // caller fails and the bytes can still reach the disk later.
    if (keep_data && !write_back(e)) return false;
    chain_unlink(e);
    free_entry(e);
    e = next;
  }
  return true;
}

}  // namespace storage
