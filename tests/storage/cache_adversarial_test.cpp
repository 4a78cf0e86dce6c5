// tests/storage/cache_adversarial_test.cpp: the page cache under hostile use:
// write-backs that fail while a file is closed, truncated or set uncached,
// files changed behind the cache's back, and reads across page and file ends
// while a one-page cache is shared by interleaved files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/files.h"
#include "storage/logical_file.h"
#include "storage/page_cache.h"
#include "storage/storage_state.h"
#include "tests/storage/storage_fixture.h"

namespace {

using namespace storage;
using storage_test::StorageTest;

bool& writes_fail() { static bool on = false; return on; }
int32_t switchable_write(int h, const void* b, uint32_t n) {
  return writes_fail() ? -platform::kDosWriteFault : platform::dos_write(h, b, n);
}

// What a failed write-back must not do: lose the page. The operation that
// needed it fails (or is left undone) and the bytes reach the disk once
// writes work again.
enum class Op { Close, Truncate, SetUncached, ResizeCache };
struct FailedWriteBackCase { const char* name; Op op; };
constexpr FailedWriteBackCase kFailedWriteBacks[] = {
  {"close",        Op::Close},
  {"truncate",     Op::Truncate},
  {"set uncached", Op::SetUncached},
  {"resize cache", Op::ResizeCache},
};

TEST_F(StorageTest, AFailedWriteBackKeepsThePage) {
  for (const auto& c : kFailedWriteBacks) {
    SCOPED_TRACE(c.name);
    storage_reset_for_tests();
    logical_files_init(10);
    page_cache_setup(storage_test::budget_for_pages(4));
    static platform::FileOps ops;  // outlives the case: the reset closes through it
    ops = platform::posix_file_ops();
    ops.write = switchable_write;
    storage_state().os = &ops;
    writes_fail() = false;
    std::string model = storage_test::pattern_bytes(9000, 7);
    storage_test::spit(path("K.DB"), model);
    int16_t lf = open(path("K.DB"));
    ASSERT_GT(lf, 0);
    std::string bytes = storage_test::pattern_bytes(2048, 8);
    ASSERT_EQ(file_seek(lf, 1024, 0), 1024);
    ASSERT_EQ(file_write(lf, bytes.data(), 2048), 2048);
    model.replace(1024, 2048, bytes);
    writes_fail() = true;
    storage_state().last_internal_error = 0;
    switch (c.op) {
      case Op::Close: EXPECT_EQ(file_close(lf), -1); break;
      case Op::Truncate: file_truncate(lf, 9000); break;
      case Op::SetUncached: file_set_uncached(lf); break;
      case Op::ResizeCache: page_cache_setup(storage_test::budget_for_pages(8)); break;
    }
    EXPECT_EQ(storage_state().last_internal_error, 195);
    ASSERT_NE(logical_file_entry(lf)->flags & kLfInUse, 0);
    EXPECT_EQ(logical_file_entry(lf)->flags & kLfUncached, 0);
    EXPECT_EQ(page_cache_dirty_count(), 1);
    EXPECT_EQ(page_cache_page_count(), 4);
    EXPECT_TRUE(page_cache_validate().ok()) << page_cache_validate().what;
    // The written bytes are still served (bytes around them would need the
    // page written back first, which cannot happen yet).
    std::string got(2048, '\0');
    ASSERT_EQ(file_seek(lf, 1024, 0), 1024);
    ASSERT_EQ(file_read(lf, got.data(), 2048), 2048);
    EXPECT_EQ(got, bytes);
    writes_fail() = false;
    EXPECT_EQ(file_close(lf), 0);
    EXPECT_EQ(storage_test::slurp(path("K.DB")), model);
    storage_state().os = &platform::posix_file_ops();
  }
}

// Another program shrinks the file while pages of it are cached: the cache
// cannot know, but what it hands out past the new end is never the bytes a
// reused buffer held for another page or file.
TEST_F(StorageTest, AFileShrunkBehindTheCacheNeverShowsAnotherPagesBytes) {
  page_cache_setup(storage_test::budget_for_pages(1));
  storage_test::spit(path("S.DB"), std::string(12000, 's'));
  storage_test::spit(path("O.DB"), std::string(5000, 'o'));
  int16_t s = open(path("S.DB")), o = open(path("O.DB"));
  ASSERT_GT(s, 0);
  ASSERT_GT(o, 0);
  std::string buf(4096, '\0');
  ASSERT_EQ(file_read(o, buf.data(), 4096), 4096);  // the one buffer now holds O's bytes
  ASSERT_EQ(::truncate(path("S.DB").c_str(), 100), 0);
  ASSERT_EQ(file_seek(s, 5000, 0), 5000);
  int32_t r = file_read(s, buf.data(), 3000);
  ASSERT_GE(r, 0);
  EXPECT_LE(r, 3000);
  EXPECT_EQ(buf.substr(0, static_cast<size_t>(r)).find_first_not_of('\0'), std::string::npos);
  EXPECT_TRUE(page_cache_validate().ok()) << page_cache_validate().what;
  // Writing on after the shrink lands where it was asked and fills the gap with zeros.
  ASSERT_EQ(file_seek(s, 200, 0), 200);
  ASSERT_EQ(file_write(s, "new", 3), 3);
  ASSERT_EQ(file_close(s), 0);
  std::string disk = storage_test::slurp(path("S.DB"));
  ASSERT_GE(disk.size(), 203u);
  EXPECT_EQ(disk.substr(0, 100), std::string(100, 's'));
  EXPECT_EQ(disk.substr(100, 100), std::string(100, '\0'));
  EXPECT_EQ(disk.substr(200, 3), "new");
  EXPECT_EQ(file_close(o), 0);
}

// Another program grows the file behind the cache: bytes the cache never
// held come from the disk, not from a buffer.
TEST_F(StorageTest, AFileRewrittenBehindTheCacheIsReadFromDiskWherePagesAreNotHeld) {
  page_cache_setup(storage_test::budget_for_pages(1));
  storage_test::spit(path("G.DB"), std::string(8192, 'g'));
  storage_test::spit(path("H.DB"), std::string(4096, 'h'));
  int16_t g = open(path("G.DB")), h = open(path("H.DB"));
  std::string buf(4096, '\0');
  ASSERT_EQ(file_read(g, buf.data(), 4096), 4096);
  ASSERT_EQ(file_read(h, buf.data(), 4096), 4096);  // evicts G's page
  storage_test::spit(path("G.DB"), std::string(4096, 'G') + std::string(4096, 'N'));
  ASSERT_EQ(file_seek(g, 4000, 0), 4000);
  ASSERT_EQ(file_read(g, buf.data(), 200), 200);
  EXPECT_EQ(buf.substr(0, 200), std::string(96, 'G') + std::string(104, 'N'));
  EXPECT_EQ(file_close(g), 0);
  EXPECT_EQ(file_close(h), 0);
}

// Reads across page and file ends, alternating between two files of sizes
// that end inside a page, through one cache page that every step evicts.
struct EdgeRead { const char* name; int file; uint32_t offset; uint32_t length; };
constexpr EdgeRead kEdgeReads[] = {
  {"last byte of a page",         0, 4095, 1},
  {"first byte of the next page", 1, 4096, 1},
  {"across one page end",         0, 4090, 12},
  {"across two page ends",        1, 4000, 5000},
  {"up to the file's end",        0, 10000, 1000},
  {"across the file's end",       1, 6900, 300},
  {"starting at the end",         0, 11000, 10},
  {"starting past the end",       1, 9000, 10},
  {"the whole file and more",     0, 0, 12000},
  {"a page ending the file",      1, 4096, 4096},
};

TEST_F(StorageTest, ReadsAcrossPageAndFileEndsWithInterleavedFiles) {
  page_cache_setup(storage_test::budget_for_pages(1));
  const std::string models[2] = {storage_test::pattern_bytes(11000, 3), storage_test::pattern_bytes(7000, 4)};
  int16_t lfs[2];
  for (int i = 0; i < 2; ++i) {
    std::string n = path(i == 0 ? "E0.DB" : "E1.DB");
    storage_test::spit(n, models[i]);
    lfs[i] = open(n);
    ASSERT_GT(lfs[i], 0);
  }
  for (int round = 0; round < 2; ++round) {  // the second round runs over pages left by the first
    for (const auto& c : kEdgeReads) {
      SCOPED_TRACE(c.name);
      const std::string& m = models[c.file];
      std::string got(c.length, '\x55');
      ASSERT_EQ(file_seek(lfs[c.file], static_cast<int32_t>(c.offset), 0), static_cast<int32_t>(c.offset));
      int32_t r = file_read(lfs[c.file], got.data(), c.length);
      size_t want = c.offset >= m.size() ? 0 : std::min<size_t>(c.length, m.size() - c.offset);
      ASSERT_EQ(r, static_cast<int32_t>(want));
      EXPECT_EQ(got.substr(0, want), m.substr(std::min<size_t>(c.offset, m.size()), want));
      EXPECT_EQ(got.substr(want), std::string(c.length - want, '\x55'));  // nothing written past the count
      EXPECT_EQ(file_seek(lfs[c.file], 0, 1), static_cast<int32_t>(c.offset + want));
      // Dirty the other file's page so the next step must write it back first.
      int other = 1 - c.file;
      ASSERT_EQ(file_seek(lfs[other], 10, 0), 10);
      ASSERT_EQ(file_write(lfs[other], &models[other][10], 5), 5);
    }
  }
  EXPECT_TRUE(page_cache_validate().ok()) << page_cache_validate().what;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(file_close(lfs[i]), 0);
    EXPECT_EQ(storage_test::slurp(path(i == 0 ? "E0.DB" : "E1.DB")), models[i]);
  }
}

}  // namespace
