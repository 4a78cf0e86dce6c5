// tests/vm/code_heap_test.cpp: code-heap segments, allocation, merging,
// compaction with owner relocation, and the unloading of procedure code.
#include "vm/code_heap.h"
#include "vm/expr_internal.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "system/cnf.h"
#include "tests/vm/vm_test_support.h"

namespace {

using vm_test::log;

std::vector<std::pair<uint32_t, uint32_t>> free_list() {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t b = vm::vm_state().code.free_head; b; b = vm::heap_u32(b + 2)) {
    out.push_back({b, vm::heap_u16(b)});
    if (out.size() > 100000) break;
  }
  return out;
}

// Walks every segment: blocks tile it exactly with matching tags, and the
// free list holds exactly the free blocks walked, linked both ways.
void expect_heap_tiled() {
  std::vector<uint32_t> walked_free;
  for (const auto& seg : vm::vm_state().code.segments) {
    uint32_t b = seg.base + 2;
    while (b - 1 < seg.base + seg.size - 1) {
      uint8_t tag = vm::heap_ptr(b)[-1];
      int32_t size = vm::code_heap_block_size(b);
      ASSERT_GE(size, 10) << "block at " << b;
      ASSERT_EQ(vm::heap_ptr(b)[size], tag) << "trailing tag of " << b;
      if (tag == vm::kTagFree) walked_free.push_back(b);
      b += static_cast<uint32_t>(size) + 2;
    }
    ASSERT_EQ(b - 1, seg.base + seg.size - 1) << "blocks end at the segment's end marker";
  }
  std::vector<uint32_t> listed;
  uint32_t prev = 0;
  for (uint32_t b = vm::vm_state().code.free_head; b; b = vm::heap_u32(b + 2)) {
    ASSERT_EQ(vm::heap_u32(b + 6), prev);
    listed.push_back(b);
    prev = b;
    ASSERT_LE(listed.size(), walked_free.size());
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, walked_free);
}

void fresh_heap(uint32_t budget) {
  vm::VmConfig cfg;
  cfg.code_heap_budget = budget;
  vm_test::fresh_machine(cfg);
}

struct SegmentCase { const char* name; uint32_t budget; std::vector<uint32_t> sizes; };

TEST(CodeHeap, BudgetIsCutIntoSegments) {
  const SegmentCase cases[] = {
    {"default when 0",          0,        {5000}},
    {"small budget",            6000,     {6000}},
    {"remainder raised to 5000", 70000,   {65400, 5000}},
    {"exact segments",          130800,   {65400, 65400}},
    {"capped",                  20000000, std::vector<uint32_t>(244, 65400)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_heap(c.budget);
    std::vector<uint32_t> sizes;
    uint32_t total = 0;
    for (const auto& s : vm::vm_state().code.segments) {
      sizes.push_back(s.size);
      total += s.size;
      EXPECT_EQ(vm::vm_state().code.mem[s.base], 254);
      EXPECT_EQ(vm::vm_state().code.mem[s.base + s.size - 1], 253);
    }
    std::vector<uint32_t> want = c.sizes;
    if (c.budget == 20000000) want.push_back(16000000 - 244 * 65400);
    EXPECT_EQ(sizes, want);
    EXPECT_EQ(sys::param_word(96), total);
    auto fl = free_list();
    ASSERT_EQ(fl.size(), want.size()) << "one free block a segment, chained in order";
    for (size_t i = 0; i < fl.size(); ++i) EXPECT_EQ(fl[i].second, want[i] - 4);
  }
}

struct TakeCase { const char* name; uint32_t request; uint32_t given; size_t free_after; };
constexpr TakeCase kTakes[] = {
  {"1 byte gives 10",            1,    10,   1},
  {"whole block below n + 12",   4985, 4996, 0},
  {"split at exactly n + 12",    4984, 4984, 1},
  {"too big",                    4997, 0,    1},
};

TEST(CodeHeap, TakeSizesAndSplits) {
  for (const auto& c : kTakes) {
    SCOPED_TRACE(c.name);
    fresh_heap(5000);
    uint32_t size = c.request;
    uint32_t b = vm::code_heap_take(&size, vm::kTagText);
    if (c.given == 0) {
      EXPECT_EQ(b, 0u);
      continue;
    }
    ASSERT_NE(b, 0u);
    EXPECT_EQ(size, c.given);
    EXPECT_EQ(vm::code_heap_block_size(b), static_cast<int32_t>(c.given));
    EXPECT_EQ(vm::heap_ptr(b)[-1], vm::kTagText);
    EXPECT_EQ(vm::heap_ptr(b)[c.given], vm::kTagText);
    EXPECT_EQ(free_list().size(), c.free_after);
    if (c.free_after) {
      EXPECT_GE(free_list()[0].second, vm::kMinBlock);
    }
  }
}

// Three neighbours and a guard; every order of freeing leaves them one block.
TEST(CodeHeap, FreeingNeighboursInAnyOrderMergesThem) {
  const int orders[][3] = {{1, 0, 2}, {0, 2, 1}, {2, 1, 0}, {0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
  for (const auto& order : orders) {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
    fresh_heap(5000);
    uint32_t b[3], sizes[3] = {20, 30, 40};
    for (int i = 0; i < 3; ++i) b[i] = vm::code_heap_take(&sizes[i], vm::kTagText);
    uint32_t g = 16;
    ASSERT_NE(vm::code_heap_take(&g, vm::kTagText), 0u);
    for (int k : order) {
      vm::code_heap_free_block(b[k], sizes[k]);
      expect_heap_tiled();
    }
    auto fl = free_list();
    ASSERT_EQ(fl.size(), 2u);
    bool found = false;
    for (auto& f : fl)
      if (f.first == b[0]) {
        found = true;
        EXPECT_EQ(f.second, 20u + 30 + 40 + 4);
      }
    EXPECT_TRUE(found);
  }
}

TEST(CodeHeap, AllocationFittingAtOnceClearsTheCompactionFlag) {
  fresh_heap(5000);
  vm::vm_state().code.heap_compacted = true;
  uint32_t size = 100;
  ASSERT_NE(vm::code_heap_alloc(&size, vm::kTagText), 0u);
  EXPECT_FALSE(vm::vm_state().code.heap_compacted);
}

// Fake owners: each block's owner is remembered by id; relocation moves the
// registry entry, so after a compaction every id must still find its bytes.
struct Registry {
  std::map<int, uint32_t> at;    // id -> block
  std::map<int, uint32_t> size;  // id -> size given
  std::map<int, uint8_t> tag;
  int refuse_id = -1;            // relocation of this id is refused
};
Registry& reg() {
  static Registry r;
  return r;
}
int fake_relocate(uint8_t, uint32_t from, uint32_t to) {
  for (auto& [id, b] : reg().at)
    if (b == from) {
      if (id == reg().refuse_id) return -1;
      b = to;
      return 0;
    }
  ADD_FAILURE() << "relocation of a block nobody owns: " << from;
  return -1;
}
const vm::CodeHeapOwnerOps kFakeOwners = {fake_relocate};

void fill(int id) {
  uint32_t b = reg().at[id];
  for (uint32_t i = 14; i < reg().size[id]; ++i) vm::heap_ptr(b)[i] = static_cast<uint8_t>(id * 7 + i);
}
void expect_content(int id) {
  uint32_t b = reg().at[id];
  for (uint32_t i = 14; i < std::min<uint32_t>(reg().size[id], 60); ++i)
    ASSERT_EQ(vm::heap_ptr(b)[i], static_cast<uint8_t>(id * 7 + i)) << "block " << id << " byte " << i;
  ASSERT_EQ(vm::heap_ptr(b)[-1], reg().tag[id]);
  ASSERT_GE(static_cast<uint32_t>(vm::code_heap_block_size(b)), reg().size[id]);
}

TEST(CodeHeap, CompactionKeepsEveryOwnerPointingAtItsBytes) {
  uint32_t seed = vm_test::test_seed();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  fresh_heap(70000);
  vm::code_heap_set_owner_ops(&kFakeOwners);
  reg() = Registry{};
  int next_id = 0;
  for (int step = 0; step < 3000; ++step) {
    unsigned r = rng() % 10;
    if (r < 6 || reg().at.empty()) {
      uint32_t size = 14 + rng() % 400;
      uint8_t tag = (rng() & 1) ? vm::kTagEntry : vm::kTagText;
      uint32_t b = vm::code_heap_alloc(&size, tag);
      if (!b) {
        EXPECT_EQ(log().last(), 257);
        log().clear();
        continue;
      }
      int id = next_id++;
      reg().at[id] = b;
      reg().size[id] = size;
      reg().tag[id] = tag;
      fill(id);
    } else if (r < 9) {
      auto it = reg().at.begin();
      std::advance(it, rng() % reg().at.size());
      int id = it->first;
      vm::code_heap_free_block(it->second, static_cast<uint32_t>(vm::code_heap_block_size(it->second)));
      reg().at.erase(id);
      reg().size.erase(id);
      reg().tag.erase(id);
    } else {
      vm::code_heap_compact();
      EXPECT_TRUE(vm::vm_state().code.heap_compacted);
    }
    expect_heap_tiled();
    if (HasFatalFailure()) return;
    for (auto& [id, b] : reg().at) {
      expect_content(id);
      if (HasFatalFailure()) return;
    }
  }
  vm::code_heap_set_owner_ops(nullptr);
}

// Holes everywhere but none big enough: the request fits only once the
// compaction slides the used blocks down.
TEST(CodeHeap, RequestThatFitsOnlyAfterCompactionSucceeds) {
  fresh_heap(5000);
  vm::code_heap_set_owner_ops(&kFakeOwners);
  reg() = Registry{};
  for (int id = 0; id < 40; ++id) {
    uint32_t size = 100;
    reg().at[id] = vm::code_heap_take(&size, vm::kTagText);
    ASSERT_NE(reg().at[id], 0u);
    reg().size[id] = size;
    reg().tag[id] = vm::kTagText;
    fill(id);
  }
  for (int id = 0; id < 40; id += 2) {
    vm::code_heap_free_block(reg().at[id], 100);
    reg().at.erase(id);
    reg().size.erase(id);
    reg().tag.erase(id);
  }
  uint32_t want = 1500;
  ASSERT_EQ(vm::code_heap_take(&want, vm::kTagText), 0u);
  want = 1500;
  uint32_t b = vm::code_heap_alloc(&want, vm::kTagText);
  EXPECT_NE(b, 0u);
  EXPECT_TRUE(vm::vm_state().code.heap_compacted);
  for (auto& [id, at] : reg().at) expect_content(id);
  vm::code_heap_set_owner_ops(nullptr);
}

TEST(CodeHeap, RefusedRelocationKeepsTheBlockInPlace) {
  fresh_heap(5000);
  vm::code_heap_set_owner_ops(&kFakeOwners);
  reg() = Registry{};
  uint32_t s0 = 100, s1 = 100;
  uint32_t a = vm::code_heap_take(&s0, vm::kTagText);
  uint32_t b = vm::code_heap_take(&s1, vm::kTagText);
  reg().at = {{1, b}};
  reg().size = {{1, s1}};
  reg().tag = {{1, vm::kTagText}};
  fill(1);
  reg().refuse_id = 1;
  vm::code_heap_free_block(a, s0);
  vm::code_heap_compact();
  EXPECT_EQ(reg().at[1], b);
  expect_content(1);
  vm::code_heap_set_owner_ops(nullptr);
}

uint32_t load_code(uint16_t proc, uint32_t size) {
  uint32_t b = vm::code_heap_take(&size, vm::kTagCode);
  vm::heap_put16(b, proc);
  for (uint32_t i = 4; i < size; ++i) vm::heap_ptr(b)[i] = static_cast<uint8_t>(proc + i);
  vm::vm_state().code.proc_code_blocks[proc] = b;
  vm::code_layout_changed();
  return b;
}

TEST(CodeHeap, RunningProcedureContinuesAtTheSameOffsetAfterItsBlockMoves) {
  fresh_heap(5000);
  vm::CodeHeapState& c = vm::vm_state().code;
  c.proc_code_blocks.assign(3, 0);
  c.proc_flags.assign(3, 0);
  uint32_t first = load_code(0, 200);
  uint32_t running = load_code(1, 300);
  c.cur_proc = 1;
  c.code_ip = running + 4 + 37;  // in the middle of a loop body
  uint8_t at_ip = vm::heap_ptr(c.code_ip)[0];
  const vm::CodeBounds before = vm::code_bounds();
  EXPECT_EQ(before.start, running + 4);
  vm::code_heap_free_block(first, 200);
  c.proc_code_blocks[0] = 0;
  vm::code_heap_compact();
  EXPECT_NE(c.proc_code_blocks[1], running) << "the block moved";
  EXPECT_EQ(c.code_ip - c.proc_code_blocks[1], 4u + 37);
  EXPECT_EQ(vm::heap_ptr(c.code_ip)[0], at_ip);
  // The bounds the halves check every operand against follow the block.
  const vm::CodeBounds after = vm::code_bounds();
  EXPECT_EQ(after.start, c.proc_code_blocks[1] + 4);
  EXPECT_EQ(after.limit - after.start, before.limit - before.start);
  c.cur_proc = 0xFFFF;
  EXPECT_EQ(vm::code_bounds().start, 0u) << "no procedure runs: the whole arena";
  EXPECT_EQ(vm::code_bounds().limit, c.mem.size());
  c.cur_proc = 1;
  EXPECT_EQ(vm::code_bounds().start, after.start);
}

TEST(CodeHeap, UnloadTakesReleasedProceduresFirstAndNeverTheRunningOrPreloaded) {
  fresh_heap(5000);
  vm::CodeHeapState& c = vm::vm_state().code;
  c.proc_code_blocks.assign(5, 0);
  // 0 running, 1 preloaded, 2 released, 3 plain, 4 preloaded and released
  c.proc_flags = {0, 0x01, 0x02, 0, 0x03};
  for (uint16_t p = 0; p < 5; ++p) load_code(p, 100);
  c.cur_proc = 0;
  EXPECT_EQ(vm::code_heap_unload_procedures(), 1);
  EXPECT_EQ(c.proc_code_blocks[2], 0u);
  EXPECT_NE(c.proc_code_blocks[3], 0u) << "released ones alone go first";
  EXPECT_EQ(vm::code_heap_unload_procedures(), 1);
  EXPECT_EQ(c.proc_code_blocks[3], 0u);
  EXPECT_EQ(vm::code_heap_unload_procedures(), 0);
  EXPECT_NE(c.proc_code_blocks[0], 0u);
  EXPECT_NE(c.proc_code_blocks[1], 0u);
  EXPECT_NE(c.proc_code_blocks[4], 0u);
}

TEST(CodeHeap, AllocationUnloadsCodeBeforeGivingUp) {
  fresh_heap(5000);
  vm::CodeHeapState& c = vm::vm_state().code;
  c.proc_code_blocks.assign(2, 0);
  c.proc_flags = {0, 0};
  load_code(0, 2400);
  load_code(1, 2400);
  c.cur_proc = 1;
  uint32_t size = 2000;
  EXPECT_NE(vm::code_heap_alloc(&size, vm::kTagText), 0u);
  EXPECT_EQ(c.proc_code_blocks[0], 0u);
  EXPECT_TRUE(log().numbers.empty());
  size = 2000;
  EXPECT_EQ(vm::code_heap_alloc(&size, vm::kTagText), 0u);
  EXPECT_EQ(log().last(), 257);
  EXPECT_NE(c.proc_code_blocks[1], 0u);
}

TEST(CodeHeap, NoCompactionWhileProcedureEntryHoldsEntries) {
  fresh_heap(5000);
  uint32_t a = 2000, b = 2000;
  uint32_t ba = vm::code_heap_take(&a, vm::kTagText);
  ASSERT_NE(vm::code_heap_take(&b, vm::kTagText), 0u);
  vm::heap_put32(ba, 0);
  vm::code_heap_free_block(ba, a);
  vm::vm_state().vars.no_compaction = true;
  uint32_t want = 2500;
  EXPECT_EQ(vm::code_heap_alloc(&want, vm::kTagText), 0u);
  EXPECT_FALSE(vm::vm_state().code.heap_compacted);
  EXPECT_EQ(log().last(), 257);
}

struct SizeCase { uint8_t tag; uint32_t field; };
TEST(CodeHeap, BlockSizeIsReadWhereEachTagKeepsIt) {
  const SizeCase cases[] = {{vm::kTagEntry, 12}, {vm::kTagText, 4}, {vm::kTagCode, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.tag));
    fresh_heap(5000);
    uint32_t size = 50;
    uint32_t b = vm::code_heap_take(&size, c.tag);
    EXPECT_EQ(vm::heap_u16(b + c.field), 50);
    EXPECT_EQ(vm::code_heap_set_size(b, 77), 0);
    EXPECT_EQ(vm::heap_u16(b + c.field), 77);
    EXPECT_EQ(vm::code_heap_block_size(b), 77);
  }
  fresh_heap(5000);
  uint32_t size = 50;
  uint32_t b = vm::code_heap_take(&size, vm::kTagText);
  vm::heap_ptr(b)[-1] = 9;
  EXPECT_EQ(vm::code_heap_block_size(b), -16);
  EXPECT_EQ(vm::code_heap_set_size(b, 1), -1);
}

}  // namespace
