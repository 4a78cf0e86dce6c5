// tests/storage/memo_model_test.cpp: random stores, replacements and frees
// against an in-memory model, and damaged files that must be refused cleanly.
// Set DUV_SEED to replay a run; the seed is printed.
#include <gtest/gtest.h>

#include "tests/support/random_seed.h"

#include <cstdlib>
#include <map>
#include <random>

#include "storage/memo_cache.h"
#include "storage/memo_file.h"
#include "storage/storage_state.h"
#include "storage/memo_file_internal.h"
#include "tests/storage/memo_test_support.h"

namespace {

using memo_test::MemFile;
using memo_test::memo_pattern;
using storage::BlobRef;
using storage::MemoFile;

// Tests memo storage against a model and against damage. model_run keeps a map of live values,
// frees and stores at random, rereads the live values after each store, and finally frees
// everything and accounts for each block. The damage tests share two_value_file, which puts a
// small value in a shared block and a large one in a run, then alter one file byte or pass
// impossible references and expect a refusal.
constexpr uint32_t kSizes[] = {1, 15, 16, 17, 2032, 2033, 4087, 4088, 4096, 8183, 8184, 40000};

// The bytes themselves are not kept: memo_pattern rebuilds them from length and tag whenever a
// value is checked.
struct Live {
  BlobRef ref;
  uint32_t length, tag;
};

void expect_matches(MemoFile* f, const std::map<int, Live>& live) {
  for (const auto& [key, v] : live) {
    std::vector<uint8_t> got;
    platform::Status s = storage::memo_read(f, v.ref, &got);
    ASSERT_TRUE(s.ok()) << "value " << key << ": " << s.what;
    ASSERT_EQ(got, memo_pattern(v.length, v.tag)) << "value " << key;
  }
}

// One run; `cached` puts the file in the two-slot block cache, so changed
// blocks reach the file only on eviction or a flush.
void model_run(bool cached) {
  const uint32_t seed = test_support::test_seed("memo model");
  SCOPED_TRACE(seed);
  storage::storage_reset_for_tests();
  std::mt19937 rng(seed);
  MemFile mem;
  MemoFile f;
  f.dev = memo_test::mem_device(&mem);
  // Only f is given a cache file, so a MemoFile opened later on the same bytes sees just what has
  // been written out.
  if (cached) f.cache_file = 3;
  ASSERT_TRUE(storage::memo_file_create(&f).ok());
  std::map<int, Live> live;
  uint32_t next_tag = 1;
  for (int step = 0; step < 600; ++step) {
    // Forty keys over 600 steps make most draws hit a value that is already live, so freed space
    // is reused again and again.
    const int key = static_cast<int>(rng() % 40);
    // Two draws in three take a length at the edge of a unit, block or run; the rest fall anywhere
    // from 1 to 9000.
    const uint32_t length = rng() % 3 ? kSizes[rng() % std::size(kSizes)] : 1 + rng() % 9000;
    auto it = live.find(key);
    if (it != live.end()) {
      ASSERT_TRUE(storage::memo_free(&f, &it->second.ref).ok()) << "step " << step;
      live.erase(it);
      // Half of the hits end here as a plain free. That also skips the check below, so its effect
      // is seen at the next store.
      if (rng() % 2) continue;   // a free; otherwise a replacement
    }
    std::vector<uint8_t> v = memo_pattern(length, next_tag);
    BlobRef r;
    platform::Status s = storage::memo_store(&f, v.data(), length, &r);
    ASSERT_TRUE(s.ok()) << "step " << step << ": " << s.what;
    // The tag moves on only here, after memo_pattern has used it, so the model records the tag
    // that was stored.
    live[key] = Live{r, length, next_tag++};
    // Switching the mode during a run means values stored in one mode must be readable in the
    // other. A step that ended in a free does not switch, even when it is a multiple of 50.
    if (step % 50 == 0) f.shared = !f.shared;   // a shared table reloads the index each time
    expect_matches(&f, live);
  }
  if (cached) {
    // What reached the file, read by a fresh opener, holds every value.
    ASSERT_TRUE(storage::blob_cache_flush_all().ok());
    MemoFile g;
    g.dev = memo_test::mem_device(&mem);
    ASSERT_TRUE(storage::memo_file_open(&g).ok());
    expect_matches(&g, live);
  }
  for (auto& [key, v] : live) ASSERT_TRUE(storage::memo_free(&f, &v.ref).ok()) << key;
  // In the cached run the last changes may still be held back, so they are written out before the
  // file size is compared.
  ASSERT_TRUE(storage::blob_cache_flush_all().ok());
  storage::MemoSpace sp;
  ASSERT_TRUE(storage::memo_space(&f, &sp).ok());
  EXPECT_EQ(sp.shared_entries, 0u);
  // With every value gone, each block after the header must be a free run or an index block. A
  // block that is neither has been lost.
  EXPECT_EQ(sp.free_run_blocks + sp.index_blocks, f.last_block);
  EXPECT_EQ(f.last_block + 1, mem.bytes.size() / storage::kMemoBlock);
}

TEST(MemoModel, RandomStoresReplacementsAndFreesKeepEveryValueAndLeakNothing) { model_run(false); }
TEST(MemoModel, TheSameThroughTheBlockCache) { model_run(true); }

// A file holding a 100-byte value in a shared block and a 5000-byte run.
void two_value_file(MemFile* mem, MemoFile* f, BlobRef* a, BlobRef* b) {
  f->dev = memo_test::mem_device(mem);
  ASSERT_TRUE(storage::memo_file_create(f).ok());
  std::vector<uint8_t> small = memo_pattern(100, 1), big = memo_pattern(5000, 2);
  ASSERT_TRUE(storage::memo_store(f, small.data(), 100, a).ok());
  ASSERT_TRUE(storage::memo_store(f, big.data(), 5000, b).ok());
}

// The two-value file, damaged by one edit.
struct Damage {
  const char* name;
  uint32_t offset;     // into the file
  uint8_t value;
  bool on_open;        // refused when opened, else when the value is read
};
constexpr uint32_t kShared = 4096, kRun = 8192;
// The entry at 56 + 6 * 672 is the highest in block zero and describes the shared block; slot 63
// is the one the small value takes. Some edits are plausible alone and fail only by comparison: 2
// units hold at most 32 bytes, but the value has 100, and a run length of 4865 does not match the
// 5000 in the reference.
const Damage kDamage[] = {
    {"header type", 0, 7, true},
    {"header capacity", 41, 0x20, true},
    {"lowest entry past capacity", 48, 9, true},
    {"index chain into the run", 45, 0x20, true},
    {"entry of unknown kind", 56 + 6 * 672, 9, true},
    {"shared entry outside the file", 56 + 6 * 672 + 3, 0x40, true},
    {"shared entry with 250 free units", 56 + 6 * 672 + 4, 250, true},
    {"shared block type", kShared, 2, false},
    {"slot first unit in the header area", kShared + 12 + 5 * 63, 5, false},
    {"slot past the data area", kShared + 12 + 5 * 63 + 1, 250, false},
    {"slot units disagree with length", kShared + 12 + 5 * 63 + 1, 2, false},
    {"slot freed", kShared + 12 + 5 * 63, 0, false},
    {"run type", kRun, 4, false},
    {"run length", kRun + 3, 1, false},
    {"run count past the file", kRun + 1, 90, false},
};

TEST(MemoDamage, DamagedFilesAreRefusedWithoutReadingPastAValue) {
  for (const Damage& d : kDamage) {
    SCOPED_TRACE(d.name);
    MemFile mem;
    MemoFile f;
    BlobRef a, b;
    // A fatal failure inside a helper only leaves the helper, so this wrapper is needed to stop
    // the test before it edits a file that was not fully built.
    ASSERT_NO_FATAL_FAILURE(two_value_file(&mem, &f, &a, &b));
    ASSERT_EQ(storage::blob_ref_block(a), kShared);
    ASSERT_EQ(storage::blob_ref_block(b), kRun);
    // The edit is made behind f's back, and g is opened afterwards so that it works from the
    // damaged bytes.
    mem.bytes[d.offset] = d.value;
    MemoFile g;
    g.dev = memo_test::mem_device(&mem);
    platform::Status open = storage::memo_file_open(&g);
    if (d.on_open) {
      EXPECT_EQ(open.code, platform::Code::Corrupt);
      EXPECT_NE(g.internal_error, 0);
      continue;
    }
    ASSERT_TRUE(open.ok()) << open.what;
    // Each edit harms one value only, and its offset tells which: from 8192 on it is the run,
    // below that the small value.
    const BlobRef& hit = d.offset >= kRun ? b : a;
    std::vector<uint8_t> got;
    EXPECT_EQ(storage::memo_read(&g, hit, &got).code, platform::Code::Corrupt);
    // memo_free clears the reference it is given when it succeeds, so it works on a copy and the
    // result is compared with the original.
    BlobRef copy = hit;
    EXPECT_EQ(storage::memo_free(&g, &copy).code, platform::Code::Corrupt);
    EXPECT_EQ(copy.location, hit.location);   // a refused release keeps the reference
    EXPECT_NE(g.internal_error, 0);
  }
}

// References from a record are outside input too.
struct BadRef { const char* name; BlobRef ref; };
// The file has four blocks, 16384 bytes, so position 0x00100000 lies beyond its end. 0x00001100 is
// inside the file but not a multiple of 4096, and slot 64 is one past the last slot, 63.
const BadRef kBadRefs[] = {
    {"zero location", {0x00000000u | 63u, 100, 1}},
    {"slot 64", {kShared | 64u, 100, 1}},
    {"zero length", {kShared | 63u, 0, 1}},
    {"length of another value", {kShared | 63u, 2000, 1}},
    {"block past the end", {0x00100000u | 63u, 100, 1}},
    {"position not on a block", {0x00001100u | 63u, 100, 1}},
    {"run reference to a shared block", {kShared | 0xFFu, 5000, 1}},
    {"length past the largest value", {kRun | 0xFFu, 0xFFFFFFFFu, 1}},
};

TEST(MemoDamage, ImpossibleReferencesAreRefused) {
  MemFile mem;
  MemoFile f;
  BlobRef a, b;
  ASSERT_NO_FATAL_FAILURE(two_value_file(&mem, &f, &a, &b));
  const std::vector<uint8_t> small = memo_pattern(100, 1), big = memo_pattern(5000, 2);
  for (const BadRef& c : kBadRefs) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> got;
    EXPECT_FALSE(storage::memo_read(&f, c.ref, &got).ok());
    BlobRef copy = c.ref;
    // A location without a block means that the value is held in the record, so the first row is
    // tried with a read only.
    if (storage::blob_ref_block(copy) != 0) {
      EXPECT_FALSE(storage::memo_free(&f, &copy).ok());
    }
  }
  std::vector<uint8_t> got;
  // Both real values must still be there: none of the refused calls may have released or changed
  // anything on the way.
  ASSERT_TRUE(storage::memo_read(&f, a, &got).ok());
  EXPECT_EQ(got, small);
  ASSERT_TRUE(storage::memo_read(&f, b, &got).ok());
  EXPECT_EQ(got, big);
}

}  // namespace
