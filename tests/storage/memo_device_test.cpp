// tests/storage/memo_device_test.cpp: a .MB file over a logical file, with the
// page cache on and off, and its file lock seen by a second open.
#include <gtest/gtest.h>

#include "platform/locks.h"
#include "storage/memo_file_device.h"
#include "tests/storage/memo_test_support.h"
#include "tests/storage/storage_fixture.h"

namespace {

using storage::BlobRef;
using storage::MemoFile;

// Runs memo storage over a logical file on disk. One test stores two values through one MemoFile
// and reads them back through a second on the same logical file, first with no page cache and then
// with four pages. The other takes the device's lock and tries the same byte through a separate
// handle.
class MemoDeviceTest : public storage_test::StorageTest {};

TEST_F(MemoDeviceTest, ValuesRoundTripThroughALogicalFile) {
  for (int pages : {0, 4}) {
    SCOPED_TRACE(pages);
    storage::page_cache_setup(storage_test::budget_for_pages(pages));
    const std::string name = path(pages ? "CACHED.MB" : "PLAIN.MB");
    int16_t lf = open(name, 0x0262);
    ASSERT_GT(lf, 0);
    MemoFile f;
    f.dev = storage::memo_device_for_file(lf);
    ASSERT_TRUE(storage::memo_file_create(&f).ok());
    std::vector<uint8_t> small = memo_test::memo_pattern(300, 1), big = memo_test::memo_pattern(9000, 2);
    BlobRef a, b;
    ASSERT_TRUE(storage::memo_store(&f, small.data(), 300, &a).ok());
    ASSERT_TRUE(storage::memo_store(&f, big.data(), 9000, &b).ok());
    MemoFile g;
    // g starts with only the device, so its block count and both values have to come from what f
    // wrote.
    g.dev = storage::memo_device_for_file(lf);
    ASSERT_TRUE(storage::memo_file_open(&g).ok());
    // A 9-byte head precedes the value in a run, so 9000 bytes need 9009 / 4096, rounded up to
    // three blocks: 2, 3 and 4.
    EXPECT_EQ(g.last_block, 4u);   // header, shared block, three-block run
    std::vector<uint8_t> got;
    ASSERT_TRUE(storage::memo_read(&g, a, &got).ok());
    EXPECT_EQ(got, small);
    ASSERT_TRUE(storage::memo_read(&g, b, &got).ok());
    EXPECT_EQ(got, big);
    ASSERT_EQ(storage::file_close(lf), 0);
  }
}

TEST_F(MemoDeviceTest, TheFileLockIsAByteRangeLockOthersSee) {
  storage::page_cache_setup(storage_test::budget_for_pages(0));
  int16_t lf = open(path("T.MB"), 0x0262);
  ASSERT_GT(lf, 0);
  storage::MemoDevice dev = storage::memo_device_for_file(lf);
  ASSERT_TRUE(dev.lock(dev.ctx, storage::kMemoFileLockOffset));
  int other = platform::dos_open(path("T.MB"), 0x0002, 0x40, 0x0180);
  ASSERT_GE(other, 0);
  EXPECT_NE(platform::lock_range(other, storage::kMemoFileLockOffset, 1), 0);
  // The same attempt must succeed after this, which shows that the refusal came from dev's lock
  // and not from the handle or the offset.
  dev.unlock(dev.ctx, storage::kMemoFileLockOffset);
  EXPECT_EQ(platform::lock_range(other, storage::kMemoFileLockOffset, 1), 0);
  EXPECT_EQ(platform::unlock_range(other, storage::kMemoFileLockOffset, 1), 0);
  platform::dos_close(other);
  ASSERT_EQ(storage::file_close(lf), 0);
}

}  // namespace
