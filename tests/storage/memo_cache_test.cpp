// tests/storage/memo_cache_test.cpp: the two-slot .MB block cache (hits,
// replacement by use stamp, write-back of changed blocks, forgetting, the
// stamp renumbering) and reading a value block by block.
#include <gtest/gtest.h>

#include "storage/memo_cache.h"
#include "storage/memo_file_internal.h"
#include "storage/storage_state.h"
#include "tests/storage/memo_test_support.h"

namespace {

using memo_test::MemFile;
using memo_test::memo_pattern;
using storage::BlobRef;
using storage::MemoFile;
using storage::kMemoBlock;

// An in-memory file that counts the transfers reaching it.
struct Counted {
  MemFile mem;
  // Comparing these counts with the calls made shows which ones the cache answered by itself.
  int reads = 0, writes = 0;
};
bool counted_read(void* c, uint32_t pos, uint8_t* b) {
  auto* x = static_cast<Counted*>(c);
  // Counted before the transfer, so an attempt that fails is included.
  ++x->reads;
  return memo_test::mem_read(&x->mem, pos, b);
}
bool counted_write(void* c, uint32_t pos, const uint8_t* b) {
  auto* x = static_cast<Counted*>(c);
  ++x->writes;
  return memo_test::mem_write(&x->mem, pos, b);
}
bool counted_size(void* c, uint32_t* out) { return memo_test::mem_size(&static_cast<Counted*>(c)->mem, out); }

// Each test works on one five-block file through the block cache. read and write go through the
// cache, while on_file looks at the stored bytes behind it.
class MemoCache : public ::testing::Test {
 protected:
  Counted file;
  MemoFile f;
  void SetUp() override {
    // The cache lives in the shared storage state; without the reset, blocks held from an earlier
    // test would spoil the counts.
    storage::storage_reset_for_tests();
    // Blocks 0..4, each filled with its own number.
    file.mem.bytes.assign(5 * kMemoBlock, 0);
    for (uint32_t b = 0; b < 5; ++b) std::fill_n(file.mem.bytes.begin() + b * kMemoBlock, kMemoBlock, uint8_t(b));
    f.dev = storage::MemoDevice{&file, counted_read, counted_write, counted_size, nullptr, nullptr};
    // The cache knows a file by this number: the flush and forget calls below pass 7 to mean this
    // file.
    f.cache_file = 7;
    f.last_block = 4;
  }
  uint8_t read(uint32_t block) {
    std::vector<uint8_t> b(kMemoBlock);
    EXPECT_TRUE(storage::memo_read_block(&f, block * kMemoBlock, b.data(), 1).ok());
    // Every block is filled with a single value, so one byte from the middle identifies it.
    return b[100];
  }
  void write(uint32_t block, uint8_t fill) {
    std::vector<uint8_t> b(kMemoBlock, fill);
    EXPECT_TRUE(storage::memo_write_block(&f, block * kMemoBlock, b.data(), 1).ok());
  }
  uint8_t on_file(uint32_t block) const { return file.mem.bytes[block * kMemoBlock + 100]; }
};

TEST_F(MemoCache, TheLeastRecentlyUsedOfTwoSlotsIsReplaced) {
  // reads_after is the running total of device reads: a step that leaves it unchanged was a hit.
  struct Step { uint32_t block; int reads_after; };
  constexpr Step kSteps[] = {
      {1, 1}, {1, 1},           // a miss, then a hit
      {2, 2}, {1, 2},           // both slots full; 1 used last
      {3, 3},                   // replaces 2
      {1, 3}, {2, 4},           // 1 still held; 2 replaces 3
      {3, 5}, {3, 5}, {2, 5},   // 3 replaces 1
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.block);
    EXPECT_EQ(read(s.block), s.block);
    EXPECT_EQ(file.reads, s.reads_after);
  }
  // None of the replaced blocks was changed, so none is written back.
  EXPECT_EQ(file.writes, 0);
}

TEST_F(MemoCache, ChangedBlocksReachTheFileOnlyWhenReplacedOrFlushed) {
  write(1, 0xA1);
  write(2, 0xA2);
  EXPECT_EQ(file.writes, 0);
  EXPECT_EQ(read(1), 0xA1);   // the cached change is what is read
  EXPECT_EQ(on_file(1), 1);
  EXPECT_EQ(read(3), 3);      // replaces 2, the older
  EXPECT_EQ(file.writes, 1);
  EXPECT_EQ(on_file(2), 0xA2);
  EXPECT_EQ(on_file(1), 1);
  ASSERT_TRUE(storage::memo_cache_flush_file(7).ok());
  EXPECT_EQ(on_file(1), 0xA1);
  EXPECT_EQ(file.writes, 2);
  ASSERT_TRUE(storage::memo_cache_flush_file(7).ok());   // nothing dirty is left
  EXPECT_EQ(file.writes, 2);
  EXPECT_EQ(read(1), 0xA1);
  // The one device read was for block 3. Writing blocks 1 and 2 whole did not read them first.
  EXPECT_EQ(file.reads, 1);   // still held after the flush
}

TEST_F(MemoCache, ForgettingDropsChangesAndOtherFilesKeepTheirs) {
  // The copy shares the same device but has its own cache number, so forgetting file 7 must leave
  // the block cached under 8 alone.
  MemoFile other = f;
  other.cache_file = 8;
  write(1, 0xB1);
  std::vector<uint8_t> b(kMemoBlock, 0xC2);
  ASSERT_TRUE(storage::memo_write_block(&other, 2 * kMemoBlock, b.data(), 1).ok());
  storage::blob_cache_forget(7);
  ASSERT_TRUE(storage::blob_cache_flush_all().ok());
  EXPECT_EQ(on_file(1), 1);
  EXPECT_EQ(on_file(2), 0xC2);
  // The forgotten change was not written, so this read goes back to the file and finds the
  // original fill.
  EXPECT_EQ(read(1), 1);
}

TEST_F(MemoCache, WriteBackAsksForChecksumsSeparately) {
  int slot = -1;
  ASSERT_TRUE(storage::memo_cache_get(&f, 1 * kMemoBlock, false, &slot).ok());
  // The flag asks for a checksum at write-back. The slot's contents are not touched here, so any
  // difference on file comes from the checksum alone.
  storage::memo_cache_mark_dirty(slot, true);
  ASSERT_TRUE(storage::memo_cache_get(&f, 2 * kMemoBlock, false, &slot).ok());
  storage::memo_cache_mark_dirty(slot, false);
  ASSERT_TRUE(storage::blob_cache_flush_all().ok());
  std::vector<uint8_t> want(kMemoBlock, 1);
  storage::memo_block_checksum(want.data());
  EXPECT_EQ(std::vector<uint8_t>(file.mem.bytes.begin() + kMemoBlock, file.mem.bytes.begin() + 2 * kMemoBlock), want);
  EXPECT_EQ(file.mem.bytes[2 * kMemoBlock + 3], 2);   // no checksum asked: bytes as they were
}

TEST_F(MemoCache, StampsRenumberBeforeTheCounterWrapsAndKeepTheOrder) {
  storage::MemoBlockCache& c = storage::storage_state().tables.memo_cache;
  // Starts the counter just below its limit, so the three reads that follow carry it across.
  c.counter = storage::kMemoCacheRenumberAfter - 1;
  read(1);
  read(2);   // 2 is the newer
  read(1);   // renumbered here: 1 newer again
  EXPECT_LT(c.counter, 10);
  EXPECT_EQ(file.reads, 2);
  // After the renumbering block 1 must still count as newer than 2. Block 3 then takes the slot of
  // 2, and the last read of 1 is a hit, leaving three device reads in all.
  read(3);   // must replace 2
  EXPECT_EQ(read(1), 1);
  EXPECT_EQ(file.reads, 3);
}

TEST_F(MemoCache, SharedFilesReadAndWriteStraightThrough) {
  write(1, 0xD1);
  // From here on each read and write of this file goes to the device, since a cached copy could
  // miss what another user has written.
  f.shared = true;
  // Becoming shared first hands the cached change to the file.
  EXPECT_EQ(read(1), 0xD1);
  EXPECT_EQ(on_file(1), 0xD1);
  const int reads = file.reads;
  read(1);
  EXPECT_EQ(file.reads, reads + 1);
  write(2, 0xD2);
  EXPECT_EQ(on_file(2), 0xD2);
}

TEST_F(MemoCache, AFailedWriteBackIsReportedAndTheChangeKept) {
  write(1, 0xE1);
  write(2, 0xE2);
  // Both slots hold changes and the device now refuses writes. Reading block 3 needs a slot, so it
  // must fail: neither change may be given up to make room.
  file.mem.writes_left = 0;
  std::vector<uint8_t> b(kMemoBlock);
  platform::Status s = storage::memo_read_block(&f, 3 * kMemoBlock, b.data(), 1);
  EXPECT_EQ(s.code, platform::Code::IoError);
  EXPECT_EQ(storage::storage_state().last_internal_error, 155);
  // -1 lifts the limit, and the flush then stores both changes, the one whose write-back had
  // failed included.
  file.mem.writes_left = -1;
  ASSERT_TRUE(storage::blob_cache_flush_all().ok());
  EXPECT_EQ(on_file(1), 0xE1);
  EXPECT_EQ(on_file(2), 0xE2);
}

// Reading values block by block hands out each block's share in order.
TEST(MemoMap, StretchesFollowTheBlocksOfTheValue) {
  // The first block gives up to 4087 bytes of the value and later ones up to 4096. 4088 therefore
  // splits into 4087 + 1, and 10000 into 4087 + 4096 + 1817.
  struct Case { uint32_t length; std::vector<uint32_t> sizes; };
  const Case kCases[] = {{1, {1}},          {100, {100}},       {2032, {2032}},
                         {2033, {2033}},    {4087, {4087}},     {4088, {4087, 1}},
                         {8183, {4087, 4096}}, {10000, {4087, 4096, 1817}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    MemFile mem;
    MemoFile f;
    f.dev = memo_test::mem_device(&mem);
    ASSERT_TRUE(storage::memo_file_create(&f).ok());
    std::vector<uint8_t> v = memo_pattern(c.length, 5);
    BlobRef r;
    ASSERT_TRUE(storage::memo_store(&f, v.data(), c.length, &r).ok());
    storage::MemoMap m;
    ASSERT_TRUE(storage::memo_map_first(&f, r, &m).ok());
    std::vector<uint32_t> sizes;
    std::vector<uint8_t> got;
    // A size of 0 marks the end of the value. Each stretch is copied before memo_map_next moves m
    // on to the next block.
    while (m.size > 0) {
      sizes.push_back(m.size);
      got.insert(got.end(), m.data, m.data + m.size);
      ASSERT_TRUE(storage::memo_map_next(&f, &m).ok());
    }
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(got, v);
  }
}

}  // namespace
