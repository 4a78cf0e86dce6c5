// tests/system/memory_test.cpp: the allocate-into-a-variable routines, the
// free-memory figure, the budget formula and the cache sizes.
#include <gtest/gtest.h>

#include <cstring>

#include "system/cnf.h"
#include "system/memory.h"
#include "system/settings.h"
#include "system/system_state.h"
#include "tests/support/command_line.h"
#include "tests/system/system_fixture.h"

namespace {

// Gives each test a fresh system state with the two out-of-memory texts loaded, numbers 3 and 628,
// so that a failing routine has a real text to show and a test can compare it.
class Memory : public test_support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    test_support::load_items({{"", 0, 0}});
    test_support::load_messages({{3, 2, 0, "not enough memory"}, {628, 2, 0, "out of memory"}});
  }
};

// Each block costs ten bytes more than was asked for, and a request for 0 bytes counts as 1: 0 and
// 1 both give 11, 100 gives 110. The 65,535 case gives 65,545, which shows that the size word is
// wider than 16 bits.
TEST_F(Memory, AllocStoresTheBlockWithItsHeapSize) {
  struct Case { size_t size; uint32_t heap; };
  for (Case c : {Case{0, 11}, Case{1, 11}, Case{100, 110}, Case{65535, 65545}}) {
    SCOPED_TRACE(c.size);
    char* p = nullptr;
    ASSERT_EQ(sys::block_alloc(&p, c.size), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sys::block_size_word(p), c.heap);
    // The live total counts heap sizes, not requested sizes. It can be compared with a single
    // block because the previous case has already been freed.
    EXPECT_EQ(sys::system_state().memory.bytes_live, int64_t(c.heap));
    if (c.size) p[c.size - 1] = 'x';  // the whole size is usable
    sys::block_free(&p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(sys::system_state().memory.blocks_live, 0);
  }
}

// Freeing an empty variable must not lower the live count, and the size word of a null block reads
// as 0.
TEST_F(Memory, FreeOfNullDoesNothing) {
  void* p = nullptr;
  sys::block_free(&p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(sys::system_state().memory.blocks_live, 0);
  EXPECT_EQ(sys::block_size_word(nullptr), 0u);
}

// The variable starts out pointing at a local, not null, so a routine that cleared it on failure
// would be caught. It never owns a heap block and so must not be freed.
TEST_F(Memory, InjectedFailureLeavesTheVariableAndAnswersMinusOne) {
  int marker = 0;
  void* var = &marker;
  sys::memory_fail_nth_allocation_for_tests(1);
  EXPECT_EQ(sys::block_alloc(&var, 10), -1);
  EXPECT_EQ(var, &marker);
  // Only the nth fails: the next one succeeds.
  void* other = nullptr;
  EXPECT_EQ(sys::block_alloc(&other, 10), 0);
  sys::block_free(&other);
}

// The count starts at the call that sets it: with 3, the first two allocations succeed and the
// third answers -1. Only a and b own blocks to free afterwards.
TEST_F(Memory, NthFailureCountsAllocations) {
  sys::memory_fail_nth_allocation_for_tests(3);
  void* a = nullptr;
  void* b = nullptr;
  void* c = nullptr;
  EXPECT_EQ(sys::block_alloc(&a, 1), 0);
  EXPECT_EQ(sys::block_alloc(&b, 1), 0);
  EXPECT_EQ(sys::block_alloc(&c, 1), -1);
  EXPECT_EQ(c, nullptr);
  sys::block_free(&a);
  sys::block_free(&b);
}

// On failure the text of message 3 from SetUp becomes the pending message, and the caller still
// gets -1. The injected failure is spent by then, so the same variable can be filled on the second
// call.
TEST_F(Memory, AllocOrMessageShowsMessage3OnFailure) {
  void* v = nullptr;
  sys::memory_fail_nth_allocation_for_tests(1);
  EXPECT_EQ(sys::alloc_or_message(&v, 8), -1);
  EXPECT_EQ(sys::system_state().messages.pending_message, "not enough memory");
  EXPECT_EQ(sys::alloc_or_message(&v, 8), 0);
  sys::block_free(&v);
}

// 65,536 is the first size that needs a 17th bit; cut to 16 bits it would become 0 and yield a
// tiny block that looks like success. The largest size that fits, 65,535, still has to work.
TEST_F(Memory, SixteenBitEntriesRefuseLargeSizesInsteadOfCutting) {
  void* v = nullptr;
  EXPECT_EQ(sys::block_alloc16(&v, 65536), -1);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(sys::block_alloc16_alt(&v, 65535), 0);
  EXPECT_EQ(sys::block_size_word(v), 65545u);
  sys::block_free(&v);
}

TEST_F(Memory, RefCopyAndSwapMoveOnlyPointers) {
  int x = 0, y = 0;
  void* a = &x;
  void* b = &y;
  void* n = nullptr;
  sys::block_ref_swap(&a, &b);
  EXPECT_EQ(a, &y);
  EXPECT_EQ(b, &x);
  // The first argument is the destination: a takes the null from n. No block is allocated or freed
  // by these calls, so they can run on addresses of locals.
  sys::block_ref_copy(&a, &n);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(sys::noop_hook(42), 42);
}

// One row of the budget table. The sum is free memory plus conventional memory less 40 KB, minus
// the reserve, times 0.99 and truncated: (4,096,000 + 614,400) * 0.99 = 4,663,296. With
// conventional memory left out, only the part of the reserve above it is taken off: 700,000 -
// 614,400 = 85,600, so 4,010,400 * 0.99 = 3,970,296.
struct BudgetCase {
  const char* name;
  sys::BudgetInputs in;
  bool ok;
  int64_t budget;  // after the limit, before the minimums
  // A pool is its minimum plus its percentage of what remains after all three minimums: 4,663,296
  // - 300,000 = 4,363,296, of which 10% is 436,329, plus 100,000 gives 536,329.
  int64_t pools[3];
};

// A page count of -1 means it is unknown, and the largest block is used in its place. min_each
// goes to all three pools, while s0 to s2 are percentages for each.
sys::BudgetInputs inputs(int64_t pages, uint32_t largest, uint32_t conv_kb, uint32_t reserve, uint32_t leave_out,
                         uint32_t limit, uint32_t min_each, uint32_t s0, uint32_t s1, uint32_t s2) {
  sys::BudgetInputs in;
  in.probe.free_pages = pages;
  in.probe.largest_block = largest;
  in.probe.conventional_kb = conv_kb;
  in.reserve = reserve;
  in.leave_out_conventional = leave_out;
  in.limit = limit;
  for (uint32_t& m : in.minimum) m = min_each;
  in.share[0] = s0;
  in.share[1] = s1;
  in.share[2] = s2;
  return in;
}

// 640 KB conventional leaves 614,400 bytes after DOS's 40 KB.
const BudgetCase kBudgets[] = {
    {"pages and conventional, shares only", inputs(1000, 0, 640, 0, 0, 0, 0, 30, 50, 20), true, 4663296,
     {1398988, 2331648, 932659}},
    {"reserve taken off", inputs(1000, 0, 640, 100000, 0, 0, 0, 100, 0, 0), true, 4564296, {4564296, 0, 0}},
    {"leave out conventional, reserve fits", inputs(1000, 0, 640, 100000, 1, 0, 0, 100, 0, 0), true, 4055040,
     {4055040, 0, 0}},
    {"leave out conventional, reserve above it", inputs(1000, 0, 640, 700000, 1, 0, 0, 100, 0, 0), true, 3970296,
     {3970296, 0, 0}},
    {"no page count: largest block", inputs(-1, 2000000, 640, 0, 0, 0, 0, 100, 0, 0), true, 2588256,
     {2588256, 0, 0}},
    {"x0.99 truncates", inputs(-1, 4096001, 640, 0, 0, 0, 0, 0, 0, 0), true, 4663296, {0, 0, 0}},
    {"limit 2,000,000", inputs(100000, 0, 640, 0, 0, 2000000, 0, 0, 0, 0), true, 2000000, {0, 0, 0}},
    {"limit above the budget has no effect", inputs(1000, 0, 640, 0, 0, 9000000, 0, 0, 0, 0), true, 4663296,
     {0, 0, 0}},
    {"minimums and shares", inputs(1000, 0, 640, 0, 0, 0, 100000, 10, 10, 10), true, 4663296,
     {536329, 536329, 536329}},
    {"minimums use it all", inputs(1000, 0, 640, 0, 0, 0, 1554432, 50, 50, 0), true, 4663296,
     {1554432, 1554432, 1554432}},
    {"minimums one byte too many", inputs(1000, 0, 640, 0, 0, 0, 1554433, 0, 0, 0), false, 4663296, {0, 0, 0}},
    {"nothing at all", inputs(0, 0, 0, 0, 0, 0, 0, 0, 0, 0), false, -40550, {0, 0, 0}},
};

TEST_F(Memory, BudgetFormula) {
  for (const auto& c : kBudgets) {
    SCOPED_TRACE(c.name);
    sys::BudgetResult r;
    // A refused budget is still written to the result, so the check on r.budget below also holds
    // for failing rows; -40,960 * 0.99 truncates towards zero to -40,550.
    ASSERT_EQ(sys::memory_budget_compute(c.in, &r), c.ok);
    EXPECT_EQ(r.budget, c.budget);
    // The pool figures are compared only when the minimums fit.
    if (!c.ok) continue;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.pools[i], c.pools[i]) << "pool " << i;
  }
}

sys::MemoryProbe probe_1000_pages() {
  sys::MemoryProbe p;
  p.free_pages = 1000;
  p.conventional_kb = 640;
  return p;
}

// Uses the figures of the first budget row, this time through the parameter words. The split has
// to run before the setup, which builds the page cache from the bytes the split stored. The pools
// add up to 4,663,295, one byte below the budget, because each share is truncated.
TEST_F(Memory, SplitStoresThePoolsAndSetupReportsTableMemory) {
  sys::system_state().memory.ops.probe = probe_1000_pages;
  sys::set_param_word(sys::kParamPageCacheShare, 30);
  sys::set_param_word(sys::kParamTableMemoryShare, 50);
  sys::set_param_word(sys::kParamCodeHeapShare, 20);
  sys::memory_budget_split();
  EXPECT_EQ(sys::param_word(sys::kParamPageCacheBytes), 1398988u);
  EXPECT_EQ(sys::param_word(sys::kParamTableMemoryBytes), 2331648u);
  EXPECT_EQ(sys::param_word(sys::kParamCodeHeapBytes), 932659u);
  sys::memory_setup();
  EXPECT_EQ(sys::param_word(sys::kParamTableMemoryReported), 2331648u);
  // 1,398,988 bytes are 341 pages, less 0 / 4,096 and 1.
  EXPECT_EQ(sys::system_state().memory.page_cache.pages, 340);
  EXPECT_EQ(sys::param_word(sys::kParamPageCacheOn), 340u * 4096);
}

TEST_F(Memory, SplitThatLeavesNothingIsStartupErrorZero) {
  sys::system_state().memory.ops.probe = probe_1000_pages;
  // A minimum of 4,294,967,295 bytes cannot fit in a budget of 4,663,296.
  sys::set_param_word(sys::kParamCodeHeapMinimum, 0xFFFFFFFFu);
  sys::system_state().messages.hooks.end_program = nullptr;
  // The statement runs in a child process, so its exit with code 1 does not end the test program.
  EXPECT_EXIT(sys::memory_budget_split(), ::testing::ExitedWithCode(1), "");
}

// The page count is the whole pages in the bytes, less one per 4,096 of them, less one more: 8,196
// - 2 - 1 = 8,193. A table serves up to 4,096 pages, so 8,193 need three. Each has its share of
// the pages plus 3 entries, and the last takes the remainder: 8,195 / 3 gives 2,731, 2,731 and
// 2,733. With the cache on, a table not in use still shows 3.
struct PageCase {
  const char* name;
  int64_t bytes;
  int64_t pages;
  int tables;
  int64_t entries[3];
};
constexpr int64_t P = 4096;
constexpr PageCase kPageCaches[] = {
    {"nothing", 0, 0, 0, {0, 0, 0}},
    {"8,191 bytes: cache off", 8191, 0, 0, {0, 0, 0}},
    {"8,192 bytes: one page", 8192, 1, 1, {4, 3, 3}},
    {"4,096 pages: one table", 4098 * P, 4096, 1, {4099, 3, 3}},
    {"4,097 pages: two tables", 4099 * P, 4097, 2, {2051, 2052, 3}},
    {"8,192 pages: two tables", 8195 * P, 8192, 2, {4099, 4099, 3}},
    {"8,193 pages: three tables", 8196 * P, 8193, 3, {2734, 2734, 2734}},
    {"8,195 pages: the last table takes the rest", 8198 * P, 8195, 3, {2734, 2734, 2736}},
};

TEST_F(Memory, PageCacheSplitsIntoUpToThreeTables) {
  for (const auto& c : kPageCaches) {
    SCOPED_TRACE(c.name);
    sys::PageCachePlan p = sys::page_cache_plan(c.bytes);
    EXPECT_EQ(p.pages, c.pages);
    EXPECT_EQ(p.table_count, c.tables);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.table_entries[i], c.entries[i]) << "table " << i;
  }
}

// Starts at -1 so that a hook that was never called differs from a plan of 0 pages.
int64_t g_built_pages = -1;
uint32_t g_built_bytes = 0;
void record_build(const sys::PageCachePlan& plan, uint32_t bytes) {
  g_built_pages = plan.pages;
  g_built_bytes = bytes;
}

TEST_F(Memory, PageCacheSetupHandsThePlanToTheTableEngine) {
  sys::system_state().memory.ops.build_page_cache = record_build;
  sys::set_param_word(sys::kParamPageCacheBytes, 8196 * 4096);
  sys::page_cache_setup();
  EXPECT_EQ(g_built_pages, 8193);
  // The engine is given the full byte size, whereas the parameter word below holds only the usable
  // pages, three fewer.
  EXPECT_EQ(g_built_bytes, 8196u * 4096);
  EXPECT_EQ(sys::param_word(sys::kParamPageCacheOn), 8193u * 4096);
  EXPECT_EQ(sys::system_state().memory.page_cache.table_count, 3);
}

// Only whole 4,096-byte pages count: 4,095 bytes add nothing to the twelve, 65,536 add 16.
TEST_F(Memory, BlockCacheHasTwelveEntriesMoreThanItsPages) {
  struct Case { uint32_t bytes; int64_t entries; };
  for (Case c : {Case{0, 12}, Case{4095, 12}, Case{4096, 13}, Case{65536, 28}}) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(sys::block_cache_entries(c.bytes), c.entries);
  }
  sys::set_param_word(sys::kParamBlockCacheBytes, 8192);
  sys::block_cache_setup();
  EXPECT_EQ(sys::system_state().memory.block_cache_count, 14);
}

sys::MemoryProbe probe_no_page_count() {
  sys::MemoryProbe p;
  p.free_pages = -1;
  p.largest_block = 5000;
  p.conventional_kb = 640;
  return p;
}

// Here conventional memory counts in full, without the 40 KB that the budget formula takes off.
TEST_F(Memory, FreeMemoryFromThePagesOrTheLargestBlock) {
  sys::system_state().memory.ops.probe = probe_1000_pages;
  EXPECT_EQ(sys::free_memory_bytes(), 1000u * 4096 + 640u * 1024);
  sys::system_state().memory.ops.probe = probe_no_page_count;
  EXPECT_EQ(sys::free_memory_bytes(), 5000u + 640u * 1024);
}

// -1 selects the default, and other values are forced into the range from minimum to maximum; 2 MB
// lies inside it and is kept as given.
TEST_F(Memory, HostFigureStaysWithinItsBound) {
  struct Case { int64_t asked; uint32_t bound; };
  for (Case c : {Case{-1, sys::kFreeMemoryDefault}, Case{0, sys::kFreeMemoryMinimum},
                 Case{int64_t(sys::kFreeMemoryMaximum) + 1, sys::kFreeMemoryMaximum}, Case{2 << 20, 2u << 20}}) {
    SCOPED_TRACE(c.asked);
    sys::memory_set_free_bound(c.asked);
    EXPECT_EQ(sys::system_state().memory.free_memory_bound, c.bound);
    EXPECT_LE(sys::free_memory_bytes(), c.bound);
    // Pages of the figure stay within a 16-bit index.
    EXPECT_LT(sys::memory_probe_host().free_pages, 32768);
  }
}

TEST_F(Memory, FreeMemoryWordGivenBoundsTheMeasure) {
  // Items 1..17 as the resource file names them; 17 is the free-memory word.
  auto& items = sys::system_state().cnf.items;
  // Index 17 must exist before it is filled, hence 18 items.
  items.resize(18);
  std::strcpy(items[17].name, "FREEMEM");
  // 4000M is 4,194,304,000 and lies below this item maximum, so the cut expected for it comes from
  // the free-memory maximum.
  items[17].maximum = 0xFFFFFFFFu;
  sys::system_state().startup.program_name = "DUV";
  struct Case { const char* value; uint32_t bound; };
  for (Case c : {Case{"2M", 2u << 20}, Case{"1K", sys::kFreeMemoryMinimum}, Case{"4000M", sys::kFreeMemoryMaximum},
                 Case{nullptr, sys::kFreeMemoryDefault}}) {
    SCOPED_TRACE(c.value ? c.value : "not given");
    // Clears the result of the previous case, so that a value left over cannot pass for a new one.
    sys::set_param_word(sys::kParamFreeMemory, 0);
    // The variable's name is the program name followed by the item name.
    test_support::ScopedEnv e("DUVFREEMEM", c.value);
    test_support::CommandLine cl({"duv"});
    sys::apply_settings();
    EXPECT_EQ(sys::system_state().memory.free_memory_bound, c.bound);
    EXPECT_LE(sys::param_word(sys::kParamFreeMemory), c.bound);
    EXPECT_EQ(sys::param_word(sys::kParamFreeMemory), sys::free_memory_bytes());
  }
}

}  // namespace
