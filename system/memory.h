// system/memory.h: memory pools and the memory budget: the allocate-into-a-
// variable routines, the free-memory measure, the split of the budget into
// the page cache, the table memory and the code heap, and the sizes of the
// caches made at start-up. Parameter offsets: system/settings.h.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sys {

// What the memory probe reports: the host's free pages (-1 when it does not
// say), its largest free block, and the conventional memory in kilobytes.
struct MemoryProbe {
  int64_t free_pages = -1;
  uint32_t largest_block = 0;
  uint32_t conventional_kb = 0;
};

struct PageCachePlan;

// Swap points: the probe behind free_memory_bytes and the budget split, and
// the table engine's page cache, which makes its descriptors and buffers to
// the plan (null: nothing is allocated here).
struct MemoryOps {
  MemoryProbe (*probe)();
  void (*build_page_cache)(const PageCachePlan& plan, uint32_t page_cache_bytes);
};

// The Linux figure of free memory is bounded so that the 32-bit parameter
// words and the 16-bit page indexes stay in range (128 MB of pages would
// pass 32,767). A value given for the free-memory word (offset 68) in the
// environment, the settings file or a switch sets the bound within these
// limits; the word then receives the figure measured.
constexpr uint32_t kFreeMemoryDefault = 32u * 1024 * 1024;
constexpr uint32_t kFreeMemoryMinimum = 1u * 1024 * 1024;
constexpr uint32_t kFreeMemoryMaximum = 120u * 1024 * 1024;
constexpr uint32_t kConventionalKb = 640;  // what the substitute reports as conventional memory

constexpr size_t kPageBytes = 4096;
constexpr size_t kBuffersPerPiece = 15;   // 4 KB buffers per 61,440-byte allocation
constexpr int kPageTableHeaderEntries = 3;

// The page cache as its set-up divides it: up to three descriptor tables.
struct PageCachePlan {
  int64_t pages = 0;          // usable pages, also the hash size
  int table_count = 0;        // tables that hold pages: 1 to 3 when pages > 0
  int64_t table_entries[3] = {};  // entries of each table, its 3 header entries included
};

// Inputs and outputs of the budget split, so that the formula can be run on
// any figures (scripts see its result in parameter offset 92).
struct BudgetInputs {
  MemoryProbe probe;
  uint32_t reserve = 0;             // offset 4
  uint32_t leave_out_conventional = 0;  // offset 112
  uint32_t limit = 0;               // offset 184, 0 none
  uint32_t minimum[3] = {};         // offsets 44, 52, 60
  uint32_t share[3] = {};           // offsets 48, 56, 64 (percent)
};
struct BudgetResult {
  int64_t budget = 0;        // after the limit, before the minimums are taken off
  int64_t pools[3] = {};     // page cache, table memory, code heap (bytes)
};

// The layer's state; part of SystemState.
struct MemoryState {
  MemoryOps ops{};                 // the probe; a fake in tests
  uint32_t free_memory_bound = kFreeMemoryDefault;  // from <PROGRAM>FREEMEM, clamped
  int fail_nth_allocation = 0;     // tests: the Nth block_alloc from now fails (0 never)
  int64_t blocks_live = 0;         // blocks handed out and not freed
  int64_t bytes_live = 0;          // their heap sizes
  int64_t block_cache_count = 0;   // entries of the block cache (block_cache_setup)
  PageCachePlan page_cache;        // as page_cache_setup divided it
};

// Allocates size + 10 bytes (11 for 0) and stores the block in *var: 0. On
// failure -1, and *var keeps its value.
int block_alloc(void** var, size_t size);
// The 16-bit entries: sizes above 65,535 are refused (-1) rather than cut.
int block_alloc16(void** var, size_t size);
int block_alloc16_alt(void** var, size_t size);
// block_alloc; on failure message 3 and -1.
int alloc_or_message(void** var, size_t size);
// Frees the block *var holds, if any, and clears *var.
void block_free(void** var);
void block_ref_copy(void** destination, void* const* source);
void block_ref_swap(void** a, void** b);
// The heap size of a block (what was asked of the heap); 0 for null.
uint32_t block_size_word(const void* block);
long noop_hook(long value);
void report_no_stack_memory();  // message 5
void report_out_of_memory();    // message 628

template <class T>
int block_alloc(T** var, size_t size) {
  void* v = *var;
  int r = block_alloc(&v, size);
  *var = static_cast<T*>(v);
  return r;
}
template <class T>
void block_free(T** var) {
  void* v = *var;
  block_free(&v);
  *var = static_cast<T*>(v);
}

// Tests: the nth allocation from now fails (n >= 1), 0 turns it off.
void memory_fail_nth_allocation_for_tests(int n);

// The bound on the Linux figure; -1 gives the default, others are clamped.
void memory_set_free_bound(int64_t bytes);
// The probe's free pages x 4,096 (or its largest block when it gives no
// page count) plus its conventional memory.
uint32_t free_memory_bytes();
// The probe the product uses: the host's available memory within the bound.
MemoryProbe memory_probe_host();

// The budget formula. False when the minimums leave nothing (start-up error 0).
bool memory_budget_compute(const BudgetInputs& in, BudgetResult* out);
// Runs the formula on the live block and stores the pools at offsets 76, 80
// and 84; start-up error 0 when it leaves nothing.
void memory_budget_split();
// page_cache_setup, then the table-memory figure at offset 92.
void memory_setup();
// Pages and descriptor tables for a page cache of the given bytes.
PageCachePlan page_cache_plan(int64_t page_cache_bytes);
// Offset 88 and the plan from offset 76.
void page_cache_setup();
// Entries of the block cache for a block-cache size in bytes.
int64_t block_cache_entries(uint32_t block_cache_bytes);
void block_cache_setup();

}  // namespace sys
