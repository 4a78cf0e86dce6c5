// tests/storage/memo_file_test.cpp: the .MB layout, allocation policy, freeing
// and coalescing, and damaged files, over an in-memory file.
#include <gtest/gtest.h>

#include "storage/memo_file.h"
#include "storage/memo_file_internal.h"
#include "tests/storage/memo_test_support.h"

namespace {

using memo_test::MemFile;
using memo_test::memo_pattern;
using storage::BlobRef;
using storage::MemoFile;

using Fixture = memo_test::MemoFixture;

// Checks the .MB format and its space handling directly on the bytes of a file held in memory.
// Each Fixture starts with a file of one header block; store adds a patterned value and returns
// its reference, expect_value reads it back, and block exposes raw bytes. Small values share
// blocks cut into 16-byte units, larger ones get runs of whole blocks, and entries in block zero
// keep track of both. The tests fill, free and refill this space, then compare raw bytes and the
// totals from memo_space.
TEST(MemoFile, FreshHeaderHoldsTheWrittenValues) {
  Fixture x;
  ASSERT_EQ(x.mem.bytes.size(), storage::kMemoBlock);
  struct Byte { uint32_t offset; uint8_t value; };
  constexpr Byte kBytes[] = {{0, 0},  {1, 1},  {3, 1},    {5, 0x82}, {6, 0x73}, {7, 2},  {9, 0x29}, {12, 0x10},
                             {14, 0x10}, {16, 0x10}, {17, 0x40}, {20, 8}, {41, 0xA1}, {42, 2}, {43, 0}, {47, 0xA1},
                             {48, 2},  {51, 0}, {55, 1},    {56, 0},   {4093, 0}};
  for (const Byte& b : kBytes) {
    SCOPED_TRACE(b.offset);
    EXPECT_EQ(x.block(0)[b.offset], b.value);
  }
}

TEST(MemoFile, ReferenceRoundTripsLittleEndian) {
  // The low byte of the location is the slot and the rest is the block position, so 0x00012300
  // with slot 5 is written as 05 23 01 00.
  BlobRef r{0x00012300u | 5u, 0x01020304u, 0xBEEF};
  uint8_t bytes[10];
  storage::blob_ref_encode(r, bytes);
  const uint8_t want[10] = {5, 0x23, 0x01, 0, 4, 3, 2, 1, 0xEF, 0xBE};
  EXPECT_EQ(0, std::memcmp(bytes, want, 10));
  BlobRef back;
  storage::blob_ref_decode(bytes, &back);
  EXPECT_EQ(back.location, r.location);
  EXPECT_EQ(back.length, r.length);
  EXPECT_EQ(back.modification, r.modification);
  // Slot 0xFF alone names no block, so the stored 50 is ignored. In the next line the location has
  // block 0x1000 and slot 0, and the 50 counts.
  EXPECT_EQ(storage::blob_ref_length(BlobRef{0x000000FFu, 50, 0}), 0u);   // bytes 1..3 zero: record only
  EXPECT_EQ(storage::blob_ref_length(BlobRef{0x00001000u, 50, 0}), 50u);
}

// Where a value of each length goes: units of a shared block, or a run.
struct PlaceCase { uint32_t length; bool run; uint32_t size; };   // size: units or blocks
// Units are length / 16 rounded up, so 17 needs 2. A run also carries a 9-byte head: 4087 + 9 is
// exactly 4096 and fits one block, 4088 spills into a second, and 100000 + 9 needs 25.
constexpr PlaceCase kPlaces[] = {
    {1, false, 1},      {16, false, 1},    {17, false, 2},   {2031, false, 127}, {2032, false, 127},
    {2033, true, 1},    {4087, true, 1},   {4088, true, 2},  {8183, true, 2},    {8184, true, 3},
    {100000, true, 25},
};

TEST(MemoAlloc, PlacesEachLengthAsTheLayoutSays) {
  for (const PlaceCase& c : kPlaces) {
    SCOPED_TRACE(c.length);
    // A new file for each length makes the value the first one in it, which is what lets the slot,
    // first unit and file size be predicted.
    Fixture x;
    BlobRef r = x.store(c.length, c.length);
    const uint8_t* b = x.block(storage::blob_ref_block(r));
    if (c.run) {
      EXPECT_EQ(storage::blob_ref_slot(r), storage::kMemoRunSlot);
      EXPECT_EQ(b[0], 2);
      EXPECT_EQ(storage::memo_get16(b + 1), c.size);
      EXPECT_EQ(storage::memo_get32(b + 3), c.length);
      EXPECT_EQ(x.mem.bytes.size(), (1 + c.size) * storage::kMemoBlock);
    } else {
      EXPECT_EQ(b[0], 3);
      // Slot entries are 5 bytes each and start at byte 12 of the block. With 64 of them the table
      // ends at 332, and the data area begins at the next unit, 21.
      const uint8_t* slot = b + 12 + 5 * storage::blob_ref_slot(r);
      EXPECT_EQ(storage::blob_ref_slot(r), 63u);   // the highest free slot
      EXPECT_EQ(slot[0], 21);
      EXPECT_EQ(slot[1], c.size);
      // The last byte counts what is used in the final unit, from 1 to 16: length 17 gives 1, and
      // length 16 gives 16, not 0.
      EXPECT_EQ(slot[4], (c.length - 1) % 16 + 1);
    }
    x.expect_value(r, c.length, c.length);
  }
}

TEST(MemoAlloc, RejectsLengthsOutsideTheFormat) {
  // Both ends are refused before the file grows; it must still be just the header block.
  for (uint32_t length : {0u, storage::kMemoMaxLength + 1}) {
    SCOPED_TRACE(length);
    Fixture x;
    BlobRef r;
    EXPECT_EQ(storage::memo_alloc(&x.f, length, &r).code, platform::Code::Invalid);
    EXPECT_EQ(x.mem.bytes.size(), storage::kMemoBlock);
  }
}

// 75 units each: three fill 225 of a block's 235 units, so a fourth moves on.
TEST(MemoAlloc, ValuesOf1200ShareABlockUntilItsUnitsRunOut) {
  Fixture x;
  std::vector<BlobRef> refs;
  for (uint32_t tag = 0; tag < 4; ++tag) refs.push_back(x.store(1200, tag));
  EXPECT_EQ(storage::blob_ref_block(refs[0]), storage::blob_ref_block(refs[1]));
  EXPECT_EQ(storage::blob_ref_block(refs[0]), storage::blob_ref_block(refs[2]));
  EXPECT_NE(storage::blob_ref_block(refs[0]), storage::blob_ref_block(refs[3]));
  storage::MemoSpace sp;
  ASSERT_TRUE(storage::memo_space(&x.f, &sp).ok());
  EXPECT_EQ(sp.shared_entries, 2u);
  // The first block has 10 units left, too few for the fourth value's 75, and the new block has
  // 160 left.
  EXPECT_EQ(sp.shared_free_units, (235u - 225u) + (235u - 75u));
  for (uint32_t tag = 0; tag < 4; ++tag) x.expect_value(refs[tag], 1200, tag);
}

TEST(MemoAlloc, SixtyFourSlotsFillABlock) {
  Fixture x;
  std::vector<BlobRef> refs;
  // Each one-byte value takes one unit, so 64 of them use 64 of 235 units. The slots run out here
  // while there is still plenty of room.
  for (uint32_t i = 0; i < 65; ++i) refs.push_back(x.store(1, i));
  for (uint32_t i = 1; i < 64; ++i) EXPECT_EQ(storage::blob_ref_block(refs[i]), storage::blob_ref_block(refs[0]));
  EXPECT_NE(storage::blob_ref_block(refs[64]), storage::blob_ref_block(refs[0]));
  for (uint32_t i = 0; i < 65; ++i) x.expect_value(refs[i], 1, i);
}

TEST(MemoFree, OnlyValueOfASharedBlockBecomesARunALargeValueReuses) {
  Fixture x;
  BlobRef a = x.store(100, 1);
  const uint32_t pos = storage::blob_ref_block(a);
  ASSERT_TRUE(storage::memo_free(&x.f, &a).ok());
  EXPECT_EQ(a.location, 0u);
  EXPECT_EQ(a.length, 0u);
  storage::MemoSpace sp;
  ASSERT_TRUE(storage::memo_space(&x.f, &sp).ok());
  // Releasing its only value changes the block's entry from a shared one to a free run of one
  // block, which makes it available to larger values.
  EXPECT_EQ(sp.shared_entries, 0u);
  EXPECT_EQ(sp.free_run_blocks, 1u);
  // 3009 bytes with the head fit in the one freed block, so the file must not grow.
  BlobRef big = x.store(3000, 2);
  EXPECT_EQ(storage::blob_ref_block(big), pos);
  EXPECT_EQ(x.mem.bytes.size(), 2 * storage::kMemoBlock);
  x.expect_value(big, 3000, 2);
}

// Two neighbouring one-block runs: the later one freed second joins the first.
struct CoalesceCase { const char* name; bool later_second; uint32_t runs; };
// In both rows two blocks end up free, but a released run joins only a free run in front of it.
// Releasing the earlier one last therefore leaves two entries.
constexpr CoalesceCase kCoalesce[] = {
    {"later run freed second joins", true, 1},
    {"later run freed first stays apart", false, 2},
};

TEST(MemoFree, NeighbouringRunsCoalesce) {
  for (const CoalesceCase& c : kCoalesce) {
    SCOPED_TRACE(c.name);
    Fixture x;
    BlobRef a = x.store(3000, 1), b = x.store(3000, 2);
    ASSERT_EQ(storage::blob_ref_block(b), storage::blob_ref_block(a) + storage::kMemoBlock);
    BlobRef& first = c.later_second ? a : b;
    BlobRef& second = c.later_second ? b : a;
    ASSERT_TRUE(storage::memo_free(&x.f, &first).ok());
    ASSERT_TRUE(storage::memo_free(&x.f, &second).ok());
    storage::MemoSpace sp;
    ASSERT_TRUE(storage::memo_space(&x.f, &sp).ok());
    EXPECT_EQ(sp.run_entries, c.runs);
    EXPECT_EQ(sp.free_run_blocks, 2u);
    EXPECT_EQ(x.block(storage::kMemoBlock)[0], 4);   // a freed run's first block
  }
}

TEST(MemoFree, HolesArePackedBeforeTheNextAllocation) {
  Fixture x;
  BlobRef a = x.store(800, 1), b = x.store(800, 2), c = x.store(500, 3);   // 50 + 50 + 32 units
  ASSERT_TRUE(storage::memo_free(&x.f, &a).ok());
  // Byte 11 of a shared block is 1 while a release has left a hole, and 0 once the block has been
  // packed.
  EXPECT_EQ(x.block(storage::blob_ref_block(b))[11], 1);
  // The three values used 132 units. With a's 50 returned, 153 of the 235 are free, and d takes
  // 100 of them in the same block.
  BlobRef d = x.store(1600, 4);   // 100 units: fits only once b and c move down
  EXPECT_EQ(storage::blob_ref_block(d), storage::blob_ref_block(b));
  EXPECT_EQ(x.block(storage::blob_ref_block(b))[11], 0);
  // The references held by the caller are not rewritten by packing. They name a slot, and the slot
  // entry says where the units are.
  x.expect_value(b, 800, 2);
  x.expect_value(c, 500, 3);
  x.expect_value(d, 1600, 4);
}

TEST(MemoIndex, IndexBlockIsAppendedOnlyWhenBlockZeroIsFull) {
  Fixture x;
  std::vector<BlobRef> refs;
  // 2032 bytes take 127 of 235 units. The 108 left cannot hold another such value, so each store
  // needs a new block and a new entry, and 673 of them fill block zero.
  for (uint32_t i = 0; i < 673; ++i) refs.push_back(x.store(2032, i));   // one entry per block
  EXPECT_EQ(storage::memo_get32(x.block(0) + 43), 0u);
  refs.push_back(x.store(2032, 673));
  const uint32_t index_pos = storage::memo_get32(x.block(0) + 43);
  ASSERT_NE(index_pos, 0u);
  EXPECT_EQ(x.block(index_pos)[0], 1);
  EXPECT_EQ(storage::memo_get16(x.block(index_pos) + 3), 679u);
  // A second opener has to find the added index block from the bytes in the file alone.
  MemoFile again;
  again.dev = memo_test::mem_device(&x.mem);
  ASSERT_TRUE(storage::memo_file_open(&again).ok());
  storage::MemoSpace sp;
  ASSERT_TRUE(storage::memo_space(&again, &sp).ok());
  EXPECT_EQ(sp.index_blocks, 1u);
  EXPECT_EQ(sp.shared_entries, 674u);
  for (uint32_t i = 0; i < refs.size(); ++i) x.expect_value(refs[i], 2032, i);
}

TEST(MemoChecksum, SumsOverTheWholeBlockWithTheirOwnBytesZero) {
  Fixture x;
  BlobRef a = x.store(300, 9);
  std::vector<uint8_t> b(x.block(storage::blob_ref_block(a)), x.block(storage::blob_ref_block(a)) + 4096);
  uint32_t a_sum = 0, b_sum = 0;
  std::vector<uint8_t> z = b;
  // The two sums are stored side by side in bytes 3 to 10. They are cleared first because the sums
  // were taken with those bytes at zero.
  std::memset(&z[3], 0, 8);
  // Words are taken in pairs of 4 bytes: the first of each pair goes into one sum and the second
  // into the other, both by exclusive or.
  for (uint32_t off = 0; off < 4096; off += 8) {
    a_sum ^= storage::memo_get32(&z[off]);
    b_sum ^= storage::memo_get32(&z[off + 4]);
  }
  EXPECT_EQ(storage::memo_get32(&b[3]), a_sum);
  EXPECT_EQ(storage::memo_get32(&b[7]), b_sum);
  // Rules out a match of zero with zero, which would prove nothing.
  EXPECT_NE(a_sum | b_sum, 0u);
}

TEST(MemoFile, FailedWriteIsReportedAndLeavesTheReference) {
  for (int allowed = 0; allowed < 3; ++allowed) {
    SCOPED_TRACE(allowed);
    Fixture x;
    // Set after the fixture has created the file, so the limit of 0, 1 or 2 writes applies to the
    // store alone.
    x.mem.writes_left = allowed;
    std::vector<uint8_t> v = memo_pattern(5000, 1);
    // The starting values are arbitrary, so an unchanged location shows that the reference is
    // filled in only when the store succeeds.
    BlobRef r{0x1234, 7, 7};
    platform::Status s = storage::memo_store(&x.f, v.data(), 5000, &r);
    EXPECT_EQ(s.code, platform::Code::IoError);
    EXPECT_EQ(r.location, 0x1234u);
    EXPECT_NE(x.f.internal_error, 0);
  }
}

}  // namespace
