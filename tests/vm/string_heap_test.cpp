// tests/vm/string_heap_test.cpp: the string heap and the code-snippet stack.
#include "vm/string_heap.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/vm/vm_test_support.h"
#include "vm/text_handle.h"

namespace {

using vm_test::log;

// Checks two stack-like allocators, the string heap and the snippet stack, right at their limits.
// Each block costs two bytes more than was asked for, and blocks are given back from the top.
// Failures show as a return value plus a message number in the log, so each case starts on a fresh
// machine.
struct BoundCase { const char* name; uint16_t capacity; uint32_t request; bool fits; };
constexpr BoundCase kHeapBounds[] = {
  {"exactly fills",       100, 98,  true},
  {"one byte over",       100, 99,  false},
  {"empty block",         100, 0,   true},
  {"largest heap",        65535, 65533, true},
  {"past 16 bits",        65535, 65534, false},
};

TEST(StringHeap, AllocationStopsAtCapacity) {
  for (const auto& c : kHeapBounds) {
    SCOPED_TRACE(c.name);
    vm::VmConfig cfg;
    cfg.string_heap_bytes = c.capacity;
    vm_test::fresh_machine(cfg);
    // With 100 bytes, 98 + 2 just fits and 99 + 2 does not. 65534 + 2 is 65536, which 16 bits
    // cannot hold, so the sum has to be made in a wider type.
    EXPECT_EQ(vm::strheap_has_room(c.request), c.fits);
    EXPECT_EQ(log().last(), 0) << "asking raises nothing";
    uint32_t h = vm::strheap_alloc(c.request);
    EXPECT_EQ(h != 0, c.fits);
    EXPECT_EQ(log().last(), c.fits ? 0 : 477);
    EXPECT_EQ(vm::strheap_top(), c.fits ? c.request + 2 : 0);
  }
}

// Room for two blocks, one after the other, is what taking both would find:
// each block costs its back link too.
TEST(StringHeap, RoomForTwoBlocksIsWhatTakingBothFinds) {
  const struct { uint32_t first, then; bool fits; } cases[] = {
      {40, 54, true}, {40, 55, false}, {96, 0, true}, {97, 0, false}, {0, 94, true}, {1, 94, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.then));
    vm::VmConfig cfg;
    cfg.string_heap_bytes = 100;
    vm_test::fresh_machine(cfg);
    // This empty block takes 2 of the 100 bytes and leaves 98. 40 + 2 + 54 + 2 is exactly 98. A
    // second size of 0 means no second block: 96 + 2 fits as well.
    ASSERT_EQ(vm::strheap_alloc(0), vm::strheap_handle(0)) << "a block is taken first";
    EXPECT_EQ(vm::strheap_has_room(c.first, c.then), c.fits);
    const bool took = vm::strheap_alloc(c.first) != 0 && (c.then == 0 || vm::strheap_alloc(c.then) != 0);
    EXPECT_EQ(took, c.fits);
  }
}

TEST(StringHeap, BlocksGoBackInReverseOrderToZero) {
  vm_test::fresh_machine();
  uint32_t a = vm::strheap_alloc(5), b = vm::strheap_alloc(7), c = vm::strheap_alloc(1);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(vm::handle_offset(a), 0u);
  EXPECT_EQ(vm::handle_offset(b), 7u);
  // 5 + 2 = 7 and 7 + 7 + 2 = 16; the last block ends at 16 + 1 + 2 = 19.
  EXPECT_EQ(vm::handle_offset(c), 16u);
  EXPECT_EQ(vm::strheap_top(), 19);
  EXPECT_EQ(vm::strheap_release_top(), 0);
  EXPECT_EQ(vm::strheap_top(), 16);
  EXPECT_EQ(vm::strheap_release_top(), 0);
  EXPECT_EQ(vm::strheap_top(), 7);
  EXPECT_EQ(vm::strheap_release_top(), 0);
  EXPECT_EQ(vm::strheap_top(), 0);
  EXPECT_TRUE(log().numbers.empty());
  EXPECT_EQ(vm::strheap_release_top(), 1);
  EXPECT_EQ(log().last(), 478);
  EXPECT_EQ(vm::strheap_top(), 0);
}

TEST(StringHeap, RestoreTopNeverRaisesIt) {
  vm_test::fresh_machine();
  ASSERT_NE(vm::strheap_alloc(10), 0u);
  uint16_t mark = vm::strheap_top();
  ASSERT_NE(vm::strheap_alloc(10), 0u);
  vm::strheap_restore_top(mark);
  EXPECT_EQ(vm::strheap_top(), mark);
  // 1000 lies above the current top of 12 and is ignored.
  vm::strheap_restore_top(1000);
  EXPECT_EQ(vm::strheap_top(), mark);
}

TEST(SnippetStack, BoundsAndBackLinks) {
  vm::VmConfig cfg;
  cfg.snippet_bytes = 50;
  vm_test::fresh_machine(cfg);
  int32_t a = vm::snippet_stack_alloc(20);
  int32_t b = vm::snippet_stack_alloc(26);
  // Offset 0 is a valid block here, so failure is -1.
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 22);
  EXPECT_TRUE(log().numbers.empty());
  // 20 + 2 and 26 + 2 have used up all 50 bytes.
  EXPECT_EQ(vm::snippet_stack_alloc(1), -1);
  EXPECT_EQ(log().last(), 471);
  EXPECT_EQ(vm::snippet_stack_pop(), 22);
  EXPECT_EQ(vm::snippet_stack_pop(), 0);
  log().clear();
  EXPECT_EQ(vm::snippet_stack_pop(), -1);
  EXPECT_EQ(log().last(), 472);
}

}  // namespace
