// tests/storage/block_cache_test.cpp: the table block cache: load-order
// replacement, write-back on eviction and flush, new and freed blocks with
// the header counts, the shared-table header write, enciphered blocks, and
// failures that keep the data.
#include "storage/block_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/logical_file.h"
#include "storage/storage_state.h"
#include "storage/table_header.h"
#include "tests/storage/table_fixture.h"

namespace {

using namespace storage;
using storage_test::TableTest;

// Transfers the instrumented file layer saw: (seek offset, bytes written).
struct Write { int32_t at; uint32_t n; };
std::vector<Write> g_writes;
int32_t g_position = 0;
bool g_fail_writes = false;

// Remembers where the file stands, because a write call carries no offset of its own; write_logged
// pairs this position with the byte count.
int32_t seek_logged(int h, int32_t off, int whence) {
  g_position = platform::posix_file_ops().seek(h, off, whence);
  return g_position;
}
// A forced failure returns before anything is logged or written, so the file and the log stay as
// they were. The position moves on by the bytes written, so a second write without a seek is still
// logged at the right offset.
int32_t write_logged(int h, const void* buf, uint32_t n) {
  if (g_fail_writes) return -1;
  g_writes.push_back({g_position, n});
  int32_t r = platform::posix_file_ops().write(h, buf, n);
  if (r > 0) g_position += r;
  return r;
}

class BlockCacheTest : public TableTest {
 protected:
  // Tables live in real files, reached through a copy of the POSIX operations with seek and write
  // replaced. The copy is a member because the storage state keeps its address during the test.
  void SetUp() override {
    TableTest::SetUp();
    g_writes.clear();
    g_fail_writes = false;
    ops_ = platform::posix_file_ops();
    ops_.seek = seek_logged;
    ops_.write = write_logged;
    storage_state().os = &ops_;
  }
  // An unkeyed table of 12-byte records with `kb` KB blocks, open.
  int16_t open_plain(int kb = 2, const std::vector<uint8_t>& cipher = {}) {
    std::string db = make("P.DB", NewTable{{{1, 10, "Name"}, {3, 2, "Qty"}}, 0});
    // The block size and the cipher are patched into the file while it is closed, so that opening
    // the table finds them in the header.
    patch(db, kHdrBlockKb, {static_cast<uint8_t>(kb)});
    if (!cipher.empty()) patch(db, kHdrCipherV9, cipher);
    int16_t t = -1;
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(open_table_default(db, &t), kOpenOk);
    return t;
  }
  uint16_t hdr(int16_t t, int off) { return hdr_u16(open_table_entry(t)->header.data(), off); }
  struct Word { int offset; uint16_t value; };
  void expect_header(int16_t t, std::initializer_list<Word> words) {
    for (const Word& w : words) EXPECT_EQ(hdr(t, w.offset), w.value) << "header offset " << w.offset;
  }
  // Appends n blocks, each filled past its head with its own pattern.
  std::vector<std::string> append_blocks(int16_t t, int n, uint32_t bytes) {
    std::vector<std::string> content;
    // Starts at the last block named in the header, and each new block is linked after the one
    // before, so a second call continues at the end of the chain.
    uint16_t after = hdr(t, kHdrLastBlock);
    for (int i = 0; i < n; ++i) {
      BlockRef ref;
      uint8_t* b = cache_new_block(t, after, &ref);
      EXPECT_NE(b, nullptr);
      if (!b) break;
      // The pattern is made from the block's number, so that blocks mixed up by the cache can be
      // told apart.
      std::string p = storage_test::pattern_bytes(bytes - kBlockHeadSize, ref.block);
      std::memcpy(b + kBlockHeadSize, p.data(), p.size());
      // The bytes were put straight into the slot, so the cache must be told that the file no
      // longer matches.
      cache_mark_dirty(ref);
      content.push_back(p);  // the head changes as later blocks link in
      after = ref.block;
    }
    return content;
  }
  // The bytes past the head of a block as the file holds them.
  // A table of n blocks whose cursor sits on `block` at record `record`.
  int16_t with_cursor(int n, uint16_t block, int32_t record) {
    int16_t t = open_plain();
    append_blocks(t, n, 2048);
    // The cursor is set by hand, not by moving through records, since the blocks hold pattern
    // bytes and no real records.
    OpenTableEntry* e = open_table_entry(t);
    e->block = block;
    e->record_number = e->position = record;
    return t;
  }
  // The header takes the first 2048 bytes and blocks count from 1, so block 3 of 2048 bytes begins
  // at 2048 + 2 * 2048 = 6144. Reading the file and not the cache shows what has really been
  // written back.
  std::string on_disk(uint16_t block, uint32_t bytes) {
    return storage_test::slurp(path("P.DB")).substr(2048 + (block - 1u) * bytes + kBlockHeadSize, bytes - kBlockHeadSize);
  }
  static std::string payload(const uint8_t* b, uint32_t bytes) {
    return std::string(reinterpret_cast<const char*>(b) + kBlockHeadSize, bytes - kBlockHeadSize);
  }
  platform::FileOps ops_{};
};

// One slot for each full 4096 bytes of the budget, plus 12: 4096 gives 1 + 12 = 13, 4095 gives 0 +
// 12 = 12, and 40960 gives 10 + 12 = 22.
TEST_F(BlockCacheTest, SizedFromTheBudgetPlusTwelve) {
  const struct { uint32_t bytes; int slots; } cases[] = {{4096, 13}, {4095, 12}, {40960, 22}};
  for (const auto& c : cases) {
    block_cache_setup(c.bytes);
    EXPECT_EQ(block_cache_slot_count(), c.slots);
    EXPECT_TRUE(block_cache_validate().ok());
  }
}

TEST_F(BlockCacheTest, NewBlocksLinkAndKeepTheHeaderCounts) {
  int16_t t = open_plain();
  append_blocks(t, 3, 2048);
  expect_header(t, {{kHdrBlocksInFile, 3}, {kHdrBlocksCopy, 3}, {kHdrBlocksUsed, 3}, {kHdrFirstBlock, 1},
                    {kHdrLastBlock, 3}});
  EXPECT_EQ(open_table_entry(t)->header_changed, 1);
  const struct { uint16_t block, next, prev; } links[] = {{1, 2, 0}, {2, 3, 1}, {3, 0, 2}};
  for (const auto& l : links) {
    BlockRef ref;
    uint8_t* b = cache_get_block(t, l.block, &ref);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(hdr_u16(b, kBlockNext), l.next) << l.block;
    EXPECT_EQ(hdr_u16(b, kBlockPrev), l.prev) << l.block;
  }
  // Linking after the first block puts the new one between 1 and 2.
  BlockRef ref;
  // The chain becomes 1, 4, 2, 3: the number comes from the growth of the file, the place from the
  // links.
  ASSERT_NE(cache_new_block(t, 1, &ref), nullptr);
  EXPECT_EQ(ref.block, 4);
  EXPECT_EQ(hdr_u16(cache_get_block(t, 1, &ref), kBlockNext), 4);
  EXPECT_EQ(hdr_u16(cache_get_block(t, 2, &ref), kBlockPrev), 4);
  EXPECT_TRUE(block_cache_validate().ok());
}

TEST_F(BlockCacheTest, EvictionWritesBackInLoadOrderAndHitsDoNotReorder) {
  int16_t t = open_plain();
  std::vector<std::string> content = append_blocks(t, 13, 2048);  // fills the 13 slots
  int16_t first = block_cache_find(t, 1);
  ASSERT_GE(first, 0);
  // The oldest load is the next victim. The hits below must not move block 1 back, or block 2
  // would be evicted instead when block 14 comes in.
  EXPECT_EQ(block_cache_next_victim(), first);
  BlockRef ref;
  for (int i = 0; i < 3; ++i) ASSERT_NE(cache_get_block(t, 1, &ref), nullptr);  // hits
  EXPECT_EQ(block_cache_next_victim(), first);
  append_blocks(t, 1, 2048);  // block 14 takes the slot of block 1, written back first
  EXPECT_EQ(block_cache_find(t, 1), -1);
  EXPECT_GE(block_cache_find(t, 2), 0);
  EXPECT_TRUE(on_disk(1, 2048) == content[0]);
  // Read again, block 1 comes back as it was written.
  uint8_t* b = cache_get_block(t, 1, &ref);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(payload(b, 2048) == content[0]);
  EXPECT_TRUE(block_cache_validate().ok());
}

// Whatever the hint, the block handed out is the one asked for, in the slot
// the cache holds it in, and it becomes the block handed out last; a block
// not held is loaded as cache_get_block loads it.
TEST_F(BlockCacheTest, HintedGetsHandOutTheBlockAskedForWhateverTheHint) {
  int16_t t = open_plain();
  std::vector<std::string> content = append_blocks(t, 13, 2048);  // fills the 13 slots
  const int16_t slot3 = block_cache_find(t, 3), slot5 = block_cache_find(t, 5);
  ASSERT_GE(slot3, 0);
  ASSERT_GE(slot5, 0);
  const struct { const char* name; int16_t hint; } cases[] = {
    {"the block's own slot", slot3}, {"another block's slot", slot5}, {"no hint", -1},
    {"a slot past the cache", 9999}, {"a negative slot", -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlockRef ref;
    // Getting block 5 first makes it the last block handed out, so the checks below can tell
    // whether the hinted get replaced it with block 3.
    ASSERT_NE(cache_get_block(t, 5, &ref), nullptr);  // another block handed out last
    uint8_t* b = cache_get_block_near(t, 3, c.hint, &ref);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ref.block, 3);
    EXPECT_EQ(ref.slot, slot3);
    EXPECT_TRUE(payload(b, 2048) == content[2]);
    EXPECT_EQ(cache_is_last_block(3, t), 1);
    EXPECT_EQ(cache_is_last_block(5, t), 0);
  }
  // Block 1 leaves the cache; a hint naming its old slot loads it back.
  const int16_t slot1 = block_cache_find(t, 1);
  append_blocks(t, 1, 2048);
  ASSERT_EQ(block_cache_find(t, 1), -1);
  BlockRef ref;
  uint8_t* b = cache_get_block_near(t, 1, slot1, &ref);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ref.block, 1);
  EXPECT_EQ(ref.slot, block_cache_find(t, 1));
  EXPECT_TRUE(payload(b, 2048) == content[0]);
  EXPECT_EQ(cache_get_block_near(t, 0, slot3, &ref), nullptr);  // block 0 is refused as by a load
  EXPECT_TRUE(block_cache_validate().ok());
}

TEST_F(BlockCacheTest, DropWritesEveryBlockAndFreedSlotsAreReusedFirst) {
  int16_t t = open_plain();
  std::vector<std::string> content = append_blocks(t, 5, 2048);
  ASSERT_TRUE(cache_drop_table(t));
  for (uint16_t b = 1; b <= 5; ++b) EXPECT_TRUE(on_disk(b, 2048) == content[b - 1u]) << b;
  for (uint16_t b = 1; b <= 5; ++b) EXPECT_EQ(block_cache_find(t, b), -1);
  // The five freed slots sit at the head: the next load takes one of them.
  int16_t victim = block_cache_next_victim();
  BlockRef ref;
  ASSERT_NE(cache_get_block(t, 3, &ref), nullptr);
  EXPECT_EQ(ref.slot, victim);
  EXPECT_TRUE(block_cache_validate().ok());
}

TEST_F(BlockCacheTest, FlushAllWritesBackAndHeaderReachesTheFileAtClose) {
  int16_t t = open_plain();
  std::vector<std::string> content = append_blocks(t, 2, 2048);
  ASSERT_TRUE(cache_flush_all());
  EXPECT_TRUE(on_disk(2, 2048) == content[1]);
  release_table(t);
  std::string h = storage_test::slurp(path("P.DB"));
  EXPECT_EQ(hdr_u16(reinterpret_cast<const uint8_t*>(h.data()), kHdrBlocksInFile), 2);
  int16_t again = -1;
  ASSERT_EQ(open_table_default(path("P.DB"), &again), kOpenOk);  // and it passes the header check
  EXPECT_EQ(hdr(again, kHdrLastBlock), 2);
}

TEST_F(BlockCacheTest, FreeingTheOnlyBlockClearsTheCursorAndTheBlockIsReused) {
  int16_t t = with_cursor(1, 1, 1);
  const OpenTableEntry* e = open_table_entry(t);
  BlockRef ref;
  ASSERT_TRUE(cache_free_block(t, 1, &ref));
  // The freed block leaves the chain for the free list, but it remains part of the file.
  expect_header(t, {{kHdrFirstBlock, 0}, {kHdrLastBlock, 0}, {kHdrFreeList, 1}, {kHdrBlocksUsed, 0}});
  EXPECT_EQ(e->block, 0);
  EXPECT_EQ(e->record_number, 0);
  EXPECT_EQ(e->record_slot, -1);
  uint8_t* b = cache_get_block(t, 1, &ref);
  // An empty block holds minus one record length, 10 + 2 = 12; the word is stored as 65524 and
  // must be read as signed.
  EXPECT_EQ(static_cast<int16_t>(hdr_u16(b, kBlockLastEntry)), -12);
  // The new block comes from the free list, so it gets number 1 again and the file does not grow.
  ASSERT_NE(cache_new_block(t, 0, &ref), nullptr);
  EXPECT_EQ(ref.block, 1);
  expect_header(t, {{kHdrFreeList, 0}, {kHdrBlocksInFile, 1}, {kHdrFirstBlock, 1}});
}

TEST_F(BlockCacheTest, FreeingAMiddleBlockRelinksItsNeighbours) {
  int16_t t = with_cursor(3, 3, 5);
  const OpenTableEntry* e = open_table_entry(t);
  BlockRef ref;
  ASSERT_TRUE(cache_free_block(t, 2, &ref));
  EXPECT_EQ(hdr_u16(cache_get_block(t, 1, &ref), kBlockNext), 3);
  EXPECT_EQ(hdr_u16(cache_get_block(t, 3, &ref), kBlockPrev), 1);
  EXPECT_EQ(e->block, 3);
  EXPECT_EQ(e->offset, 0);
  // Freeing the last block with the cursor on it steps back to block 1.
  ASSERT_TRUE(cache_free_block(t, 3, &ref));
  EXPECT_EQ(hdr(t, kHdrLastBlock), 1);
  EXPECT_EQ(e->block, 1);
  // The cursor's record 5 went with its block, so the cursor takes the record before it, 5 - 1 =
  // 4.
  EXPECT_EQ(e->record_number, 4);
  // Freed blocks go to the front of the list: 3 was freed last, so the header names 3, and 3
  // points on to 2.
  EXPECT_EQ(hdr(t, kHdrFreeList), 3);
  EXPECT_EQ(hdr_u16(cache_get_block(t, 3, &ref), kBlockNext), 2);  // the free chain
}

TEST_F(BlockCacheTest, SharedTableWritesItsHeaderCountsBeforeTheBlock) {
  int16_t t = open_plain();
  // This is how the tests make a table shared; from here on, adding a block writes the header to
  // the file at once.
  file_set_uncached(open_table_entry(t)->logical_file);
  g_writes.clear();
  append_blocks(t, 1, 2048);
  ASSERT_FALSE(g_writes.empty());
  EXPECT_EQ(g_writes[0].at, 0);
  EXPECT_EQ(g_writes[0].n, static_cast<uint32_t>(kHeaderFixedLong));
  std::string h = storage_test::slurp(path("P.DB"));
  EXPECT_EQ(hdr_u16(reinterpret_cast<const uint8_t*>(h.data()), kHdrBlocksInFile), 1);
  ASSERT_TRUE(cache_drop_table(t));
  // Just one write has been added, that of the block itself, at 2048 right behind the header.
  ASSERT_EQ(g_writes.size(), 2u);
  EXPECT_EQ(g_writes[1].at, 2048);
}

TEST_F(BlockCacheTest, EncipheredBlocksRoundTripForEveryBlockSize) {
  for (int kb = 1; kb <= 4; ++kb) {
    SCOPED_TRACE(kb);
    int16_t t = open_plain(kb, {0x34, 0x2d, 0x54, 0x15});
    uint32_t bytes = static_cast<uint32_t>(kb) * 1024;
    // Two of the 15 blocks must leave the cache during the appends and the others are written at
    // release, so both ways of writing have to encipher.
    std::vector<std::string> content = append_blocks(t, 15, bytes);  // past the cache's 13 slots
    ASSERT_EQ(release_table(t), 0);
    for (uint16_t b = 1; b <= 15; ++b) {
      std::string raw = on_disk(b, bytes);
      ASSERT_EQ(raw.size(), bytes - kBlockHeadSize);
      EXPECT_FALSE(raw == content[b - 1u]) << b;
    }
    ASSERT_EQ(open_table_default(path("P.DB"), &t), kOpenOk);
    for (uint16_t b = 1; b <= 15; ++b) {
      BlockRef ref;
      uint8_t* got = cache_get_block(t, b, &ref);
      ASSERT_NE(got, nullptr);
      EXPECT_TRUE(payload(got, bytes) == content[b - 1u]) << b;
    }
    release_table(t);
  }
}

TEST_F(BlockCacheTest, BadBlockRequestsAreRefused) {
  int16_t t = open_plain();
  append_blocks(t, 1, 2048);
  BlockRef ref;
  EXPECT_EQ(cache_get_block(t, 0, &ref), nullptr);
  EXPECT_EQ(storage_state().last_message, 395);
  EXPECT_EQ(cache_get_block(t, 2, &ref), nullptr);  // past the blocks in the file
  EXPECT_EQ(storage_state().last_message, 393);
  // The highest table number is not open in this test, so there is no table to read from.
  EXPECT_EQ(cache_get_block(static_cast<int16_t>(open_table_capacity() - 1), 1, &ref), nullptr);
  EXPECT_TRUE(block_cache_validate().ok());
}

TEST_F(BlockCacheTest, FailedWriteKeepsTheBlockDirtyUntilItCanBeWritten) {
  int16_t t = open_plain();
  std::vector<std::string> content = append_blocks(t, 2, 2048);
  g_fail_writes = true;
  // The drop reports failure and keeps the block in its slot, because that slot has the only copy
  // of the data; the second drop can then write it.
  EXPECT_FALSE(cache_drop_table(t));
  EXPECT_EQ(storage_state().last_message, 394);
  EXPECT_GE(block_cache_find(t, 1), 0);
  g_fail_writes = false;
  ASSERT_TRUE(cache_drop_table(t));
  EXPECT_TRUE(on_disk(1, 2048) == content[0]);
  EXPECT_TRUE(on_disk(2, 2048) == content[1]);
}

TEST_F(BlockCacheTest, ClosingAfterAFailedWriteLeavesNoSlotBehind) {
  int16_t t = open_plain();
  append_blocks(t, 2, 2048);
  g_fail_writes = true;
  // Closing goes through although neither the blocks nor the header can be written. The slots are
  // given up with their data, unlike in cache_drop_table, which keeps them after a failure.
  EXPECT_EQ(fileclose(t), 0);
  g_fail_writes = false;
  EXPECT_EQ(storage_state().last_message, 626);  // the blocks (394), then the header failed
  EXPECT_EQ(block_cache_find(t, 1), -1);
  EXPECT_EQ(block_cache_find(t, 2), -1);
  EXPECT_TRUE(block_cache_validate().ok());
  // The next table in the same slot sees only its own blocks.
  std::string other = make("Q.DB", NewTable{{{3, 2, "N"}}, 0});
  int16_t u = -1;
  ASSERT_EQ(open_table_default(other, &u), kOpenOk);
  // The table number is used again. Blocks are looked up by table and block number, so a slot left
  // over from P.DB would be handed out as block 1 of Q.DB.
  EXPECT_EQ(u, t);
  BlockRef ref;
  EXPECT_EQ(cache_get_block(u, 1, &ref), nullptr);
}

TEST_F(BlockCacheTest, FailedHeaderWriteKeepsTheChangedFlag) {
  int16_t t = open_plain();
  OpenTableEntry* e = open_table_entry(t);
  e->header_changed = 1;
  g_fail_writes = true;
  // The flag is cleared only by a successful write, so a later flush tries again.
  EXPECT_EQ(flush_table_header(t), -1);
  EXPECT_EQ(storage_state().last_message, 626);
  EXPECT_EQ(e->header_changed, 1);
  g_fail_writes = false;
  EXPECT_EQ(flush_table_header(t), 0);
  EXPECT_EQ(e->header_changed, 0);
}

TEST_F(BlockCacheTest, MakeRoomDropsTheTableAndOthersUntilEnough) {
  int16_t t = open_plain();
  append_blocks(t, 4, 2048);
  std::string other = make("Q.DB", NewTable{{{3, 2, "N"}}, 0});
  int16_t u = -1;
  ASSERT_EQ(open_table_default(other, &u), kOpenOk);
  append_blocks(u, 3, 2048);
  cache_make_room(u, 5);  // u holds 3: t is dropped as well
  for (uint16_t b = 1; b <= 4; ++b) EXPECT_EQ(block_cache_find(t, b), -1);
  for (uint16_t b = 1; b <= 3; ++b) EXPECT_EQ(block_cache_find(u, b), -1);
  EXPECT_TRUE(block_cache_validate().ok());
}

TEST_F(BlockCacheTest, LastBlockHandedOutIsKnown) {
  int16_t t = open_plain();
  append_blocks(t, 2, 2048);
  BlockRef ref;
  ASSERT_NE(cache_get_block(t, 1, &ref), nullptr);
  EXPECT_EQ(cache_is_last_block(1, t), 1);
  EXPECT_EQ(cache_is_last_block(2, t), 0);
  // Once the table is shared the answer is 0 even for the block handed out last.
  file_set_uncached(open_table_entry(t)->logical_file);
  EXPECT_EQ(cache_is_last_block(1, t), 0);
}

}  // namespace

namespace {

using namespace storage;

class QueryChangeCheck : public BlockCacheTest {
 protected:
  // A shared table of two blocks, written out, with a query running.
  int16_t shared_in_query() {
    int16_t t = open_plain();
    append_blocks(t, 2, 2048);
    // Blocks and header are written and the slots emptied before the table turns shared, so the
    // file is complete and the next get has to read from it. The query flags are set last.
    EXPECT_TRUE(cache_drop_table(t));
    EXPECT_EQ(flush_table_header(t), 0);
    file_set_uncached(open_table_entry(t)->logical_file);
    TableStore& ts = storage_state().tables;
    ts.query_running = ts.query_change_check = true;
    ts.query_table_changed = 0;
    return t;
  }
};

TEST_F(QueryChangeCheck, AnotherUsersStampChangeIsNoticedOnRead) {
  // offset is the header byte to change, or -1 for none. The result is 1 only when a stamp
  // changed, a query runs, the check is on and checks are not suspended.
  struct Case { const char* name; int offset; bool running; bool check; bool suspended; uint8_t want; };
  const Case cases[] = {
    {"nothing changed",            -1,         true,  true,  false, 0},
    {"first stamp changed",        kHdrStamp1, true,  true,  false, 1},
    {"second stamp changed",       kHdrStamp2, true,  true,  false, 1},
    {"no query running",           kHdrStamp1, false, true,  false, 0},
    {"change check off",           kHdrStamp1, true,  false, false, 0},
    {"checks suspended",           kHdrStamp1, true,  true,  true,  0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t t = shared_in_query();
    TableStore& ts = storage_state().tables;
    ts.query_running = c.running;
    ts.query_change_check = c.check;
    file_set_change_checks_suspended(open_table_entry(t)->logical_file, c.suspended);
    // Changing the byte in the file, but not in the open table's copy of the header, is how a
    // write by another user looks from here.
    if (c.offset >= 0) patch(path("P.DB"), static_cast<size_t>(c.offset), {0x55});
    BlockRef ref;
    // Block 2 is no longer cached, so this get reads the file, and it is on such a read that the
    // stamp change is noticed.
    ASSERT_NE(cache_get_block(t, 2, &ref), nullptr);
    EXPECT_EQ(ts.query_table_changed, c.want);
    release_table(t);
  }
}

}  // namespace
