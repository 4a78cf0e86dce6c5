// tests/storage/file_rollback_test.cpp: a logical file's rollback keeps the
// pieces written over (and only those) and puts the file back byte for
// byte, whatever mix of writes, extensions and cuts came after it began.
#include "storage/file_rollback.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "storage/logical_file.h"
#include "storage/page_cache.h"
#include "storage/storage_state.h"
#include "tests/storage/storage_fixture.h"
#include "tests/support/random_seed.h"

namespace {

using namespace storage;

class Rollback : public storage_test::StorageTest {
 protected:
  std::string file_of(size_t size) {
    const std::string p = path("F.DAT");
    storage_test::spit(p, storage_test::pattern_bytes(size, 11));
    return p;
  }
  static void write_at(int16_t lf, uint32_t at, const std::string& bytes) {
    ASSERT_EQ(file_seek(lf, int32_t(at), 0), int32_t(at));
    ASSERT_EQ(file_write(lf, bytes.data(), uint32_t(bytes.size())), int32_t(bytes.size()));
  }
};

TEST_F(Rollback, RandomWritesExtensionsAndCutsAreAllPutBack) {
  const unsigned seed = test_support::test_seed("Rollback");
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int cache_pages : {0, 3}) {
    SCOPED_TRACE(cache_pages);
    storage_reset_for_tests();
    logical_files_init(10);
    page_cache_setup(cache_pages ? storage_test::budget_for_pages(cache_pages) : 0);
    const std::string p = file_of(40000);
    const std::string before = storage_test::slurp(p);
    const int16_t lf = open(p);
    ASSERT_GT(lf, 0);
    file_rollback_begin(lf);
    for (int step = 0; step < 60; ++step) {
      const uint32_t at = rng() % 50000, n = 1 + rng() % 5000;
      if (rng() % 10 == 0) {
        file_truncate(lf, at);
      } else {
        write_at(lf, at, storage_test::pattern_bytes(n, 100 + step));
      }
    }
    ASSERT_TRUE(file_rollback_restore(lf));
    ASSERT_EQ(file_close(lf), 0);
    EXPECT_TRUE(storage_test::slurp(p) == before);
    EXPECT_EQ(storage_state().rollbacks.kept_bytes, 0u);
  }
}

TEST_F(Rollback, KeepsOnlyThePiecesWrittenOver) {
  page_cache_setup(storage_test::budget_for_pages(4));
  const std::string p = file_of(1 << 20);
  const int16_t lf = open(p);
  file_rollback_begin(lf);
  write_at(lf, 100, "ten bytes!");              // one piece
  write_at(lf, 101, "again");                   // the same piece: kept once
  write_at(lf, 3 * kRollbackPiece - 2, "four");  // across two pieces
  write_at(lf, 1 << 20, "past the end");        // nothing there to keep
  EXPECT_EQ(storage_state().rollbacks.kept_bytes, 3u * kRollbackPiece);
  // Kept bytes go when the rollback ends, with the file as it is now.
  file_rollback_end(lf);
  EXPECT_EQ(storage_state().rollbacks.kept_bytes, 0u);
  EXPECT_EQ(file_size(lf), (1 << 20) + 12);
  ASSERT_EQ(file_close(lf), 0);
}

TEST_F(Rollback, ClosingTheFileEndsItsRollback) {
  const std::string p = file_of(10000);
  int16_t lf = open(p);
  file_rollback_begin(lf);
  write_at(lf, 0, "x");
  ASSERT_EQ(file_close(lf), 0);
  EXPECT_TRUE(storage_state().rollbacks.files.empty());
  // The entry's next user keeps nothing of the old file's rollback.
  lf = open(p);
  EXPECT_TRUE(file_rollback_restore(lf)) << "no rollback: nothing to put back";
  ASSERT_EQ(file_close(lf), 0);
  EXPECT_EQ(storage_test::slurp(p)[0], 'x');
}

}  // namespace
