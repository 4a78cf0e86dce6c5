// tests/storage/page_cache_test.cpp: cached transfers against a plain-file
// model, eviction with write-back, and the guards around partial pages.
#include "storage/page_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "storage/logical_file.h"
#include "storage/storage_state.h"
#include "tests/storage/storage_fixture.h"

namespace {

using namespace storage;
using storage_test::StorageTest;

// Two full pages of 4096 bytes and 1808 bytes of a third, so the file ends inside a page.
constexpr size_t kInitialSize = 10000;

struct WriteCase { const char* name; uint32_t offset; uint32_t length; };
// The order matters, since each write works on the file the earlier ones left. The first eight
// stay within 10000 bytes, the next grows the file to 10300, and the one at 13000 leaves a gap of
// 2700 bytes. The last starts at 20480, page 5, so the whole of page 4 lies in a gap that no write
// touched.
constexpr WriteCase kWrites[] = {
  {"inside a page",              100,   200},
  {"one byte",                   4095,  1},
  {"straddling two pages",       4000,  200},
  {"straddling three pages",     4090,  4110},
  {"one aligned 1 KB block",     2048,  1024},
  {"two blocks over a page end", 3072,  2048},
  {"a whole page",               4096,  4096},
  {"ending at the file's end",   9900,  100},
  {"at the end",                 10000, 300},
  {"past the end, leaving a gap", 13000, 50},
  {"block past the end",         20480, 1024},
};

// Reads [from, to) of the logical file back and compares it with the model.
void expect_reads_like_model(int16_t lf, const std::string& model, uint32_t from, uint32_t to) {
  // The range is cut to 100 bytes past the model's end, so that a read over the end is still tried
  // without a huge buffer. The outer max keeps to - from from wrapping when from lies beyond even
  // that; the read is then of zero bytes.
  to = std::max(from, std::min<uint32_t>(to, static_cast<uint32_t>(model.size()) + 100));
  std::string got(to - from, '\0');
  // A seek past the end must succeed and return the position asked for. A failed ASSERT leaves
  // only this helper, and the calling test goes on.
  ASSERT_EQ(file_seek(lf, static_cast<int32_t>(from), 0), static_cast<int32_t>(from));
  int32_t r = file_read(lf, got.data(), to - from);
  // The count a plain file would give: with a model of 10000 bytes, from 9950 and to 10100, it is
  // 50.
  uint32_t want_n = from >= model.size() ? 0 : std::min<uint32_t>(to, static_cast<uint32_t>(model.size())) - from;
  ASSERT_EQ(r, static_cast<int32_t>(want_n));
  // The guard is needed because substr throws when from lies past the model's end.
  if (want_n > 0) { EXPECT_EQ(got.substr(0, want_n), model.substr(from, want_n)); }
}

// Does to the model what a write does to a plain file: a gap before offset is filled with zeros,
// then the bytes are replaced or appended. A write never shortens the model.
void apply(std::string* model, uint32_t offset, const std::string& bytes) {
  if (model->size() < offset + bytes.size()) model->resize(offset + bytes.size(), '\0');
  model->replace(offset, bytes.size(), bytes);
}

// The parameter is the number of pages the cache gets; 0 runs the same tests with the cache off.
class CacheSizes : public StorageTest, public ::testing::WithParamInterface<int> {};

TEST_P(CacheSizes, CachedWritesReadBackLikeAPlainFile) {
  page_cache_setup(storage_test::budget_for_pages(GetParam()));
  EXPECT_EQ(page_cache_enabled(), GetParam() > 0);
  std::string model = storage_test::pattern_bytes(kInitialSize, 1);
  storage_test::spit(path("T.DB"), model);
  int16_t lf = open(path("T.DB"));
  ASSERT_GT(lf, 0);
  uint32_t seed = 10;
  for (const auto& c : kWrites) {
    SCOPED_TRACE(c.name);
    std::string bytes = storage_test::pattern_bytes(c.length, seed++);
    ASSERT_EQ(file_seek(lf, static_cast<int32_t>(c.offset), 0), static_cast<int32_t>(c.offset));
    ASSERT_EQ(file_write(lf, bytes.data(), c.length), static_cast<int32_t>(c.length));
    apply(&model, c.offset, bytes);
    // The size must already include bytes that may still be only in the cache.
    EXPECT_EQ(file_size(lf), static_cast<int32_t>(model.size()));
    // 5000 bytes on each side is more than a page, so the neighbours of the written pages are read
    // too. The test against 5000 keeps the unsigned subtraction from wrapping for small offsets.
    uint32_t from = c.offset > 5000 ? c.offset - 5000 : 0;
    expect_reads_like_model(lf, model, from, c.offset + c.length + 5000);
  }
  expect_reads_like_model(lf, model, 0, static_cast<uint32_t>(model.size()));
  ASSERT_EQ(file_close(lf), 0);
  // The disk is compared only after the close, because until then changed pages may exist in the
  // cache alone.
  EXPECT_EQ(storage_test::slurp(path("T.DB")), model);
}

// One page forces an eviction at each change of page, while 64 hold all the pages either test
// touches: six in the test above, and at most four for each of three files in the one below. The
// values apply to every TEST_P of this class, also those that follow.
INSTANTIATE_TEST_SUITE_P(Pages, CacheSizes, ::testing::Values(0, 1, 2, 3, 64));

// Several files through a tiny cache: every step evicts another file's page,
// which must be written back first.
TEST_P(CacheSizes, InterleavedFilesSurviveEviction) {
  page_cache_setup(storage_test::budget_for_pages(GetParam()));
  // Printed so that the sequence of a failing run can be repeated.
  unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  const char* names[] = {"A.DB", "B.DB", "C.DB"};
  std::string models[3];
  int16_t lfs[3];
  for (int i = 0; i < 3; ++i) {
    models[i] = storage_test::pattern_bytes(9000, 100 + i);
    storage_test::spit(path(names[i]), models[i]);
    lfs[i] = open(path(names[i]));
    ASSERT_GT(lfs[i], 0);
  }
  for (int step = 0; step < 300; ++step) {
    int i = static_cast<int>(rng() % 3);
    // Offsets reach 11999 in files that start with 9000 bytes, so some writes leave gaps and some
    // reads begin past the end. The length is at least 1.
    uint32_t off = rng() % 12000, len = 1 + rng() % 3000;
    if (rng() % 2) {
      std::string bytes = storage_test::pattern_bytes(len, static_cast<uint32_t>(step));
      ASSERT_EQ(file_seek(lfs[i], static_cast<int32_t>(off), 0), static_cast<int32_t>(off));
      ASSERT_EQ(file_write(lfs[i], bytes.data(), len), static_cast<int32_t>(len));
      apply(&models[i], off, bytes);
    } else {
      SCOPED_TRACE("step " + std::to_string(step));
      expect_reads_like_model(lfs[i], models[i], off, off + len);
    }
  }
  if (GetParam() > 0) { EXPECT_LE(page_cache_dirty_count(), GetParam()); }
  EXPECT_TRUE(page_cache_validate().ok()) << page_cache_validate().what;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(file_close(lfs[i]), 0);
    EXPECT_EQ(storage_test::slurp(path(names[i])), models[i]) << names[i];
  }
}

TEST_F(StorageTest, EvictionWritesTheDirtyPageBack) {
  page_cache_setup(storage_test::budget_for_pages(1));
  storage_test::spit(path("A.DB"), std::string(8192, 'a'));
  storage_test::spit(path("B.DB"), std::string(8192, 'b'));
  int16_t a = open(path("A.DB")), b = open(path("B.DB"));
  ASSERT_EQ(file_write(a, "XYZ", 3), 3);
  EXPECT_EQ(storage_test::slurp(path("A.DB")).substr(0, 3), "aaa");  // still only in the cache
  char c;
  ASSERT_EQ(file_read(b, &c, 1), 1);  // takes the one page
  // The fourth byte shows that the page went back with the file's own bytes behind the three new
  // ones.
  EXPECT_EQ(storage_test::slurp(path("A.DB")).substr(0, 4), "XYZa");
  // Pages are looked up by the file handle, not by the logical file number, hence the conversion;
  // -1 means the page is not cached.
  EXPECT_EQ(page_cache_find(static_cast<int16_t>(file_handle(a)), 0), -1);
  EXPECT_GE(page_cache_find(static_cast<int16_t>(file_handle(b)), 0), 0);
}

// Of 200 bytes asked for at 4900 only 100 exist. That read leaves the position at 5000, so the
// next one gives 0. Starting well past the end also gives 0 and not an error.
TEST_F(StorageTest, ReadsAtAndAcrossTheEnd) {
  page_cache_setup(storage_test::budget_for_pages(4));
  storage_test::spit(path("E.DB"), std::string(5000, 'e'));
  int16_t lf = open(path("E.DB"));
  char buf[200];
  ASSERT_EQ(file_seek(lf, 4900, 0), 4900);
  EXPECT_EQ(file_read(lf, buf, 200), 100);
  EXPECT_EQ(file_read(lf, buf, 200), 0);
  ASSERT_EQ(file_seek(lf, 9000, 0), 9000);
  EXPECT_EQ(file_read(lf, buf, 10), 0);
}

// The write covers 500..599 of a page that was never read, neither starting nor ending on a 1 KB
// boundary. Reading 0..699 must give the file's bytes on both sides of it.
TEST_F(StorageTest, BytesBeforeASmallWriteComeFromTheFile) {
  page_cache_setup(storage_test::budget_for_pages(4));
  std::string model = storage_test::pattern_bytes(8000, 7);
  storage_test::spit(path("S.DB"), model);
  int16_t lf = open(path("S.DB"));
  std::string w(100, 'w');
  ASSERT_EQ(file_seek(lf, 500, 0), 500);
  ASSERT_EQ(file_write(lf, w.data(), 100), 100);
  apply(&model, 500, w);
  expect_reads_like_model(lf, model, 0, 700);
}

// A whole 1 KB block written into a page never read leaves the rest of the
// buffer unknown: a read past the block must still give the file's bytes.
TEST_F(StorageTest, NoStaleBytesPastAWholeBlockWrite) {
  page_cache_setup(storage_test::budget_for_pages(1));
  std::string model = storage_test::pattern_bytes(12288, 3);
  storage_test::spit(path("P.DB"), model);
  storage_test::spit(path("Q.DB"), std::string(4096, 'q'));
  int16_t p = open(path("P.DB")), q = open(path("Q.DB"));
  char c;
  ASSERT_EQ(file_read(q, &c, 1), 1);  // the one buffer now holds Q's bytes
  std::string block(1024, 'B');
  ASSERT_EQ(file_seek(p, 1024, 0), 1024);
  ASSERT_EQ(file_write(p, block.data(), 1024), 1024);
  apply(&model, 1024, block);
  // Starts ahead of the written block and runs to the page end, so one read takes bytes from
  // before, inside and after 1024..2047.
  expect_reads_like_model(p, model, 512, 4096);
  // Two pages through one buffer: the second page can only come in after the changed first one has
  // been written back.
  expect_reads_like_model(p, model, 0, 8192);
}

TEST_F(StorageTest, UncachedAndDenyAllFilesBypassTheCache) {
  page_cache_setup(storage_test::budget_for_pages(4));
  storage_test::spit(path("U.DB"), std::string(100, 'u'));
  storage_test::spit(path("D.DB"), std::string(100, 'd'));
  int16_t u = open(path("U.DB"));
  // This file bypasses the cache through its open arguments alone; only the other one needs the
  // call below.
  int16_t d = open(path("D.DB"), 0x0202, 0x10);
  file_set_uncached(u);
  ASSERT_EQ(file_write(u, "UU", 2), 2);
  ASSERT_EQ(file_write(d, "DD", 2), 2);
  EXPECT_EQ(storage_test::slurp(path("U.DB")).substr(0, 3), "UUu");
  EXPECT_EQ(storage_test::slurp(path("D.DB")).substr(0, 3), "DDd");
  EXPECT_EQ(page_cache_dirty_count(), 0);
}

TEST_F(StorageTest, FlushWritesDirtyPagesUnlessDiscarded) {
  page_cache_setup(storage_test::budget_for_pages(4));
  int16_t keep = open(path("K.DB"), 0x0262), work = open(path("W.DB"), 0x0262);
  ASSERT_GT(keep, 0);
  ASSERT_GT(work, 0);
  file_discard_on_close(work);
  file_discard_on_close(-1);  // ignored
  ASSERT_EQ(file_write(keep, "keep", 4), 4);
  ASSERT_EQ(file_write(work, "work", 4), 4);
  EXPECT_EQ(page_cache_dirty_count(), 2);
  file_flush(keep);
  file_flush(work);
  // Flushing the discarded file clears its dirty page too, but without writing: its file on disk
  // is still empty below.
  EXPECT_EQ(page_cache_dirty_count(), 0);
  EXPECT_EQ(storage_test::slurp(path("K.DB")), "keep");
  EXPECT_EQ(storage_test::slurp(path("W.DB")), "");
  // Discarding outlasts the flush: a later write is dropped at the close as well, and the close
  // still reports success.
  ASSERT_EQ(file_write(work, "more", 4), 4);
  ASSERT_EQ(file_close(work), 0);
  EXPECT_EQ(storage_test::slurp(path("W.DB")), "");
}

TEST_F(StorageTest, TruncateDropsPagesAndSetsTheSize) {
  page_cache_setup(storage_test::budget_for_pages(4));
  storage_test::spit(path("R.DB"), std::string(9000, 'r'));
  int16_t lf = open(path("R.DB"));
  ASSERT_EQ(file_write(lf, "zz", 2), 2);
  // The two bytes just written may be only in the cache, yet they must be in the file after the
  // cut. The read of 20 bytes below then gets 10, so no cached page supplies bytes past the new
  // end.
  file_truncate(lf, 10);
  EXPECT_EQ(file_size(lf), 10);
  EXPECT_EQ(storage_test::slurp(path("R.DB")), "zz" + std::string(8, 'r'));
  char buf[20];
  ASSERT_EQ(file_seek(lf, 0, 0), 0);
  EXPECT_EQ(file_read(lf, buf, 20), 10);
}

struct Breakage { const char* what; void (*do_it)(PageCache&); };
// Each entry pairs one kind of damage with the exact text the check must report. They rely on the
// state the test sets up: 9000 bytes fill three pages and leave one of four free. Without the free
// page, free_head would be no valid index for the last entry, and with a single used page, head
// and tail would be equal already.
const Breakage kBreakages[] = {
  {"LRU order broken",                [](PageCache& c) { c.pages[c.lru_head].lru_prev = 2; }},
  {"LRU tail wrong",                  [](PageCache& c) { c.lru_tail = c.lru_head; }},
  {"page in the wrong bucket",        [](PageCache& c) { c.pages[c.buckets[0] >= 0 ? c.buckets[0] : 0].page_position += 4096 * 3; }},
  {"valid range outside its page",    [](PageCache& c) { for (auto& p : c.pages) if (p.handle >= 0) { p.valid_end = 5000; break; } }},
  {"dirty page holds no data",        [](PageCache& c) { for (auto& p : c.pages) if (p.handle >= 0) { p.flags = kPageDirty; break; } }},
  {"page not on exactly one list",    [](PageCache& c) { c.free_head = -1; }},
  {"free list holds a used page",     [](PageCache& c) { for (size_t i = 0; i < c.pages.size(); ++i) if (c.pages[i].handle >= 0) { c.pages[c.free_head].handle = c.pages[i].handle; break; } }},
};

TEST_F(StorageTest, TheCacheCheckFindsBrokenLinks) {
  for (const auto& b : kBreakages) {
    SCOPED_TRACE(b.what);
    // Every round starts from fresh state, so that damage from the round before cannot cause the
    // expected report.
    storage_reset_for_tests();
    logical_files_init(10);
    page_cache_setup(storage_test::budget_for_pages(4));
    storage_test::spit(path("V.DB"), std::string(9000, 'v'));
    int16_t lf = open(path("V.DB"));
    char buf[9000];
    ASSERT_EQ(file_read(lf, buf, 9000), 9000);  // three pages used, one free
    ASSERT_TRUE(page_cache_validate().ok()) << page_cache_validate().what;
    b.do_it(storage_state().cache);
    platform::Status s = page_cache_validate();
    EXPECT_EQ(s.code, platform::Code::Corrupt);
    EXPECT_STREQ(s.what, b.what);
    page_cache_setup(0);  // the broken links must not reach the close
  }
}

TEST_F(StorageTest, ResizingTheCacheWritesItsPagesFirst) {
  page_cache_setup(storage_test::budget_for_pages(4));
  int16_t lf = open(path("Z.DB"), 0x0262);
  ASSERT_EQ(file_write(lf, "kept", 4), 4);
  page_cache_setup(storage_test::budget_for_pages(8));
  EXPECT_EQ(storage_test::slurp(path("Z.DB")), "kept");
  // The old pages are gone after a resize, so the file's entry must no longer point at one of
  // them.
  EXPECT_EQ(logical_file_entry(lf)->first_page, -1);
  EXPECT_TRUE(page_cache_validate().ok());
  // With the cache off, the bytes can only come from the file itself.
  page_cache_setup(0);
  char buf[4];
  ASSERT_EQ(file_seek(lf, 0, 0), 0);
  EXPECT_EQ(file_read(lf, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "kept");
}

TEST_F(StorageTest, CacheSizingFollowsTheBudget) {
  struct SizeCase { uint32_t budget; int pages; };
  // The page count stays below budget / 4096. Small budgets lose one unit, so 8192 gives 1 page
  // and 8191 none; at the large end two are lost, so 4097 units give 4095 pages.
  const SizeCase cases[] = {
    {0, 0}, {4095, 0}, {4096, 0}, {8191, 0}, {8192, 1}, {3 * 4096, 2},
    {4097u * 4096u, 4095}, {4098u * 4096u, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    page_cache_setup(c.budget);
    EXPECT_EQ(page_cache_page_count(), c.pages);
    EXPECT_EQ(page_cache_enabled(), c.pages > 0);
  }
}

}  // namespace
