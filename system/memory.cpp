// system/memory.cpp: the allocate-into-a-variable routines, the free-memory
// measure and the budget split. The parameter words it reads and writes are
// listed atop system/settings.cpp.
//
// Heap block as this layer lays it out (the caller sees the bytes after it):
//   offset  size  meaning
//   0       4     size word: the bytes asked of the heap (size + 10, or 11)
//   4       12    unused, keeps the caller's bytes 16-aligned
#include "system/memory.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "system/cnf.h"
#include "system/messages.h"
#include "system/settings.h"
#include "system/startup.h"
#include "system/system_state.h"

namespace sys {
namespace {

constexpr size_t kHeaderBytes = 16;
constexpr size_t kMax16 = 65535;
constexpr int64_t kDosKeptBytes = 40960;  // 40 KB of conventional memory stay free for DOS

unsigned char* header_of(const void* block) {
  return static_cast<unsigned char*>(const_cast<void*>(block)) - kHeaderBytes;
}

// Counts down one per call: set to 3, the third call fails and the counter rests at 0, where later
// calls pass.
bool injected_failure() {
  int& n = system_state().memory.fail_nth_allocation;
  if (n <= 0) return false;
  return --n == 0;
}

MemoryProbe live_probe() {
  const MemoryOps& ops = system_state().memory.ops;
  return ops.probe ? ops.probe() : memory_probe_host();
}

int64_t truncate_toward_zero(double v) { return int64_t(std::trunc(v)); }

}  // namespace

// The caller gets zeroed memory. A size of 100 records 110 in the size word and takes 126 bytes
// from calloc; a size of 0 records 11. On failure the variable keeps its old value.
int block_alloc(void** var, size_t size) {
  size_t heap_size = size == 0 ? 11 : size + 10;
  // The size must fit the 32-bit size word. A request refused for its size does not advance the
  // injected-failure countdown.
  if (heap_size > 0xFFFFFFFFu || injected_failure()) return -1;
  void* raw = std::calloc(1, kHeaderBytes + heap_size);
  if (!raw) return -1;
  uint32_t word = uint32_t(heap_size);
  std::memcpy(raw, &word, sizeof word);
  *var = static_cast<unsigned char*>(raw) + kHeaderBytes;
  MemoryState& m = system_state().memory;
  ++m.blocks_live;
  // The same figure as in the size word, since block_free subtracts what it reads there.
  m.bytes_live += int64_t(heap_size);
  return 0;
}

int block_alloc16(void** var, size_t size) { return size > kMax16 ? -1 : block_alloc(var, size); }
int block_alloc16_alt(void** var, size_t size) { return block_alloc16(var, size); }

int alloc_or_message(void** var, size_t size) {
  if (block_alloc(var, size) == 0) return 0;
  show_msg(3);
  return -1;
}

void block_free(void** var) {
  if (!*var) return;
  MemoryState& m = system_state().memory;
  --m.blocks_live;
  // The size word lies in the block itself, so it has to be read before the memory is freed.
  m.bytes_live -= block_size_word(*var);
  std::free(header_of(*var));
  *var = nullptr;
}

// Copies the address alone, without a count of references, so only one of the two variables may be
// passed to block_free.
void block_ref_copy(void** destination, void* const* source) { *destination = *source; }

void block_ref_swap(void** a, void** b) {
  void* t = *a;
  *a = *b;
  *b = t;
}

// Reads 16 bytes before the given address, so the block must come from block_alloc; null gives 0.
uint32_t block_size_word(const void* block) {
  if (!block) return 0;
  uint32_t word;
  std::memcpy(&word, header_of(block), sizeof word);
  return word;
}

long noop_hook(long value) { return value; }
void report_no_stack_memory() { show_msg(5); }
void report_out_of_memory() { show_msg(628); }

void memory_fail_nth_allocation_for_tests(int n) { system_state().memory.fail_nth_allocation = n; }

MemoryProbe memory_probe_host() {
  uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
  long avail = ::sysconf(_SC_AVPHYS_PAGES);
  // A failed query returns -1 and is treated as no memory available.
  uint64_t bytes = avail > 0 ? uint64_t(avail) * page : 0;
  uint64_t bound = system_state().memory.free_memory_bound;
  uint64_t conventional = uint64_t(kConventionalKb) * 1024;
  // The bound covers conventional and extended memory together, so the conventional part comes off
  // first. The result is then the smaller of this and what the host has available, which also
  // keeps it within 32 bits.
  uint64_t extended = bound > conventional ? bound - conventional : 0;
  if (bytes < extended) extended = bytes;
  MemoryProbe p;
  p.free_pages = int64_t(extended / kPageBytes);
  p.largest_block = uint32_t(extended);
  p.conventional_kb = kConventionalKb;
  return p;
}

// A negative value selects the default; anything else is clamped between the minimum and the
// maximum.
void memory_set_free_bound(int64_t bytes) {
  uint32_t& bound = system_state().memory.free_memory_bound;
  if (bytes < 0) bound = kFreeMemoryDefault;
  else if (bytes < int64_t(kFreeMemoryMinimum)) bound = kFreeMemoryMinimum;
  else if (bytes > int64_t(kFreeMemoryMaximum)) bound = kFreeMemoryMaximum;
  else bound = uint32_t(bytes);
}

uint32_t free_memory_bytes() {
  MemoryProbe p = live_probe();
  // A page count of -1 means the probe gave no count, and the largest block stands in for it.
  uint64_t extended = p.free_pages == -1 ? p.largest_block : uint64_t(p.free_pages) * kPageBytes;
  uint64_t total = extended + uint64_t(p.conventional_kb) * 1024;
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}

// With 640 KB conventional, 614400 bytes remain after the DOS share. When conventional memory is
// left out, a reserve of 100000 fits in it and the budget is all of extended memory; a reserve of
// 700000 falls 85600 short, and that comes out of extended memory.
bool memory_budget_compute(const BudgetInputs& in, BudgetResult* out) {
  const int64_t conventional = int64_t(in.probe.conventional_kb) * 1024 - kDosKeptBytes;
  const int64_t extended =
      in.probe.free_pages == -1 ? int64_t(in.probe.largest_block) : in.probe.free_pages * int64_t(kPageBytes);
  const int64_t reserve = in.reserve;
  int64_t budget;
  if (in.leave_out_conventional != 0)
    budget = conventional >= reserve ? extended : extended - reserve + conventional;
  else
    budget = extended + conventional - reserve;
  // One percent is held back before the limit is applied, so a limit below that figure is used in
  // full.
  budget = truncate_toward_zero(double(budget) * 0.99);
  if (in.limit != 0 && budget > int64_t(in.limit)) budget = in.limit;
  // Stored before the minimums are subtracted, so the caller has the figure even when the function
  // returns false; the pools are not set in that case.
  out->budget = budget;
  budget -= int64_t(in.minimum[0]) + in.minimum[1] + in.minimum[2];
  if (budget < 0) return false;
  // Each pool gets its minimum plus its percentage of the rest: with 1000 left over, a share of 30
  // and a minimum of 200 give 500. The pools stay within the budget only if the shares total no
  // more than 100.
  for (int i = 0; i < 3; ++i)
    out->pools[i] = truncate_toward_zero(double(budget) * in.share[i] / 100.0 + in.minimum[i]);
  return true;
}

void memory_budget_split() {
  BudgetInputs in;
  in.probe = live_probe();
  in.reserve = param_word(kParamConventionalReserve);
  in.leave_out_conventional = param_word(kParamLeaveOutConventional);
  in.limit = param_word(kParamBudgetLimit);
  // The three offset tables must keep the same order, because one index ties a pool's minimum,
  // share and result together.
  const unsigned min_off[3] = {kParamPageCacheMinimum, kParamTableMemoryMinimum, kParamCodeHeapMinimum};
  const unsigned share_off[3] = {kParamPageCacheShare, kParamTableMemoryShare, kParamCodeHeapShare};
  const unsigned pool_off[3] = {kParamPageCacheBytes, kParamTableMemoryBytes, kParamCodeHeapBytes};
  for (int i = 0; i < 3; ++i) {
    in.minimum[i] = param_word(min_off[i]);
    in.share[i] = param_word(share_off[i]);
  }
  BudgetResult r;
  if (!memory_budget_compute(in, &r)) startup_fatal(0);
  for (int i = 0; i < 3; ++i)
    set_param_word(pool_off[i], r.pools[i] > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(r.pools[i]));
}

PageCachePlan page_cache_plan(int64_t page_cache_bytes) {
  PageCachePlan p;
  int64_t pages = page_cache_bytes / int64_t(kPageBytes);
  // One page goes for each full 4096 and one more always: 10000 pages leave 9997. A cache too
  // small for that returns the plan with its defaults.
  pages = pages - pages / 4096 - 1;
  if (pages <= 0) return p;
  p.pages = pages;
  const int64_t h = kPageTableHeaderEntries;
  if (pages <= 4096) {
    p.table_count = 1;
    p.table_entries[0] = pages + h;
    p.table_entries[1] = h;
    p.table_entries[2] = h;
  } else if (pages <= 8192) {
    p.table_count = 2;
    p.table_entries[0] = pages / 2 + h;
    p.table_entries[1] = pages - pages / 2 + h;
    p.table_entries[2] = h;
  } else {
    p.table_count = 3;
    p.table_entries[0] = pages / 3 + h;
    p.table_entries[1] = pages / 3 + h;
    // The last table takes the remainder of the division: 9997 pages split into 3332, 3332 and
    // 3333, each plus the header entries.
    p.table_entries[2] = pages - 2 * (pages / 3) + h;
  }
  return p;
}

// Needs the page cache size already stored, which memory_budget_split does. The usable size goes
// into a separate word, so the full size is still there to hand to the build hook.
void page_cache_setup() {
  PageCachePlan p = page_cache_plan(param_word(kParamPageCacheBytes));
  MemoryState& m = system_state().memory;
  m.page_cache = p;
  set_param_word(kParamPageCacheOn, uint32_t(p.pages * int64_t(kPageBytes)));
  if (m.ops.build_page_cache) m.ops.build_page_cache(p, param_word(kParamPageCacheBytes));
}

void memory_setup() {
  page_cache_setup();
  set_param_word(kParamTableMemoryReported, param_word(kParamTableMemoryBytes));
}

// A partial page is dropped by the division, and twelve entries are added even for a size of 0.
int64_t block_cache_entries(uint32_t block_cache_bytes) { return int64_t(block_cache_bytes / kPageBytes) + 12; }

void block_cache_setup() { system_state().memory.block_cache_count = block_cache_entries(param_word(kParamBlockCacheBytes)); }

}  // namespace sys
