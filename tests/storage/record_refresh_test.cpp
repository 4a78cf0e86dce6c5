// tests/storage/record_refresh_test.cpp: reading a table again after other
// users may have changed it: the retry-once descent by counts, the header
// re-read of its indexes, and the key range of a prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "storage/block_cache.h"
#include "storage/record_internal.h"
#include "storage/primary_index.h"
#include "storage/storage_state.h"
#include "tests/storage/secondary_index_support.h"

namespace storage_test {
namespace {

using namespace storage;

class RecordRefresh : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    open_tables_init(20);
    block_cache_setup(4096 * 8);
  }
  // Writes n records whose zero-padded keys sort in the order of i, so record number r carries key
  // r - 1: record 123 is "p0122".
  int16_t people(const char* name, int n) {
    int16_t t = -1;
    EXPECT_EQ(open_table_default(make(name, people_table()), &t), kOpenOk);
    for (int i = 0; i < n; ++i) {
      char k[12];
      std::snprintf(k, sizeof k, "p%04d", i);
      EXPECT_EQ(keyed_write_record(t, bytes(person(k, static_cast<int16_t>(i % 7), "c", i))), 0);
    }
    // The retry test expects good blocks in the file after it spoils a cached one, so the records
    // have to be written out first.
    EXPECT_EQ(flush_open_table(t), 0);
    return t;
  }
};

TEST_F(RecordRefresh, TheRetryReadsTheBlocksAgainOnce) {
  int16_t t = people("R.DB", 300);
  ASSERT_EQ(px_goto_by_counts_retry(t, 123), 0);
  EXPECT_EQ(record_under_cursor(t).substr(0, 5), "p0122");
  // The cached root now disagrees with the file (as after another user's
  // change): the first descent fails, the retry reads the file.
  OpenTableEntry* px = open_table_entry(open_table_entry(t)->primary_index);
  BlockRef ref;
  // The index has its own slot among the open tables, and its root block number comes from its own
  // header, not from the table's.
  uint8_t* root = cache_get_block(open_table_entry(t)->primary_index, hdr_u16(px->header.data(), kHdrRootBlock), &ref);
  ASSERT_NE(root, nullptr);
  std::vector<uint8_t> saved(root, root + 2048);
  // The first 6 bytes of the block stay as they are; 6 + 2042 = 2048 clears everything after them.
  std::memset(root + 6, 0, 2042);  // every count 0, every child block 0 (stored -32768)
  // Cleared beforehand so that the check for 0 below proves that a retry which succeeds leaves no
  // error from its failed first descent.
  storage_state().last_internal_error = 0;
  ASSERT_EQ(px_goto_by_counts_retry(t, 250), 0);
  EXPECT_EQ(record_under_cursor(t).substr(0, 5), "p0249");
  EXPECT_EQ(storage_state().last_internal_error, 0);

  struct Fail { const char* name; int16_t table; int want_error; };
  int16_t unkeyed = -1;
  ASSERT_EQ(open_table_default(make("U.DB", people_table(false)), &unkeyed), kOpenOk);
  const Fail fails[] = {{"table not open", 19, 904}, {"no primary index", unkeyed, 903}};
  for (const Fail& f : fails) {
    SCOPED_TRACE(f.name);
    storage_state().last_internal_error = 0;
    EXPECT_NE(px_goto_by_counts_retry(f.table, 1), 0);
    EXPECT_EQ(storage_state().last_internal_error, f.want_error);
  }
}

// All three variants meet the same empty index. Two return kPxDamaged and the third returns 1, and
// each leaves its own error number, which tells a maintainer which path was taken.
TEST_F(RecordRefresh, AnIndexWithoutEntriesIsReportedByEachVariant) {
  int16_t t = -1;
  ASSERT_EQ(open_table_default(make("E.DB", people_table()), &t), kOpenOk);
  struct Case { const char* name; int (*go)(int16_t, int32_t); int want; int error; };
  const Case cases[] = {
      {"plain", px_goto_by_counts, kPxDamaged, 996},
      {"retry", px_goto_by_counts_retry, kPxDamaged, 900},
      {"or 1", px_goto_by_counts_or_1, 1, 912},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset an error left by the case before could stand in for the one expected
    // here.
    storage_state().last_internal_error = 0;
    EXPECT_EQ(c.go(t, 1), c.want);
    EXPECT_EQ(storage_state().last_internal_error, c.error);
  }
}

// Value a gets 1 + a % 5 records, so groups hold one to five: "a0" has one, "a17" three, "a39" and
// "a4" five each. The names sort as text, with "a10" before "a2", so the expected ranges are
// searched for in the records read back.
TEST_F(RecordRefresh, AKeyRangeCoversEveryRecordOfThePrefix) {
  int16_t t = -1;
  ASSERT_EQ(open_table_default(make("K.DB", {{{1, 4, "A"}, {3, 2, "B"}}, 2}), &t), kOpenOk);
  for (int a = 0; a < 40; ++a)
    for (int b = 0; b < 1 + a % 5; ++b) {
      Record r(6, '\0');
      put_alpha(&r, 0, 4, "a" + std::to_string(a));
      put_short(&r, 4, static_cast<int16_t>(b));
      ASSERT_EQ(keyed_write_record(t, bytes(r)), 0);
    }
  // Brute force over the records in key order.
  const std::vector<Record> all = read_all(t);
  for (const char* prefix : {"a0", "a17", "a39", "a4", "zz"}) {
    SCOPED_TRACE(prefix);
    Record key(4, '\0');
    put_alpha(&key, 0, 4, prefix);
    // Record numbers start at 1, so 0 can mean that no record has the prefix, as for "zz".
    int32_t want_first = 0, want_last = 0;
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].substr(0, 4) == key) {
        if (!want_first) want_first = static_cast<int32_t>(i + 1);
        want_last = static_cast<int32_t>(i + 1);
      }
    int32_t first = -1, last = -1;
    // A length of 4 covers the first key field only, so the second field is left open and the
    // whole group should match.
    const int r = key_range_records(t, bytes(key), 4, &first, &last);
    if (want_first == 0) {
      EXPECT_NE(r, kPxFound);
      continue;
    }
    ASSERT_EQ(r, kPxFound);
    EXPECT_EQ(first, want_first);
    EXPECT_EQ(last, want_last);
    EXPECT_EQ(open_table_entry(t)->position, first);
  }
}

// One index has a header changed on disk, the other a header changed in memory. The reload must
// take the first from the file and keep the second.
TEST_F(RecordRefresh, IndexHeadersAreReadAgainFromTheirFiles) {
  int16_t t = people("H.DB", 20);
  int16_t x = -1, y = -1;
  ASSERT_EQ(build_secondary_index(t, index_on({2}, true, false), false, &x, &y), kBuildDone);
  // Flushed first, so that the headers on disk and in memory agree before the file is edited and
  // the +3 can be checked against the value in memory.
  ASSERT_EQ(flush_open_table(t), 0);
  // Another user's change of the .X header on disk.
  const std::string x_name = open_table_entry(x)->name;
  std::string bytes_on_disk = slurp(platform::native_path(x_name));
  bytes_on_disk[kHdrChangeCounter] = static_cast<char>(bytes_on_disk[kHdrChangeCounter] + 3);
  spit(platform::native_path(x_name), bytes_on_disk);
  const uint8_t before = open_table_entry(x)->header[kHdrChangeCounter];
  // This user's own unwritten change of the .Y header survives the re-read.
  open_table_entry(y)->header[kHdrStampV4] = 77;
  // This flag marks the header as not yet written. The reload must keep the value 77 and leave the
  // flag cleared.
  open_table_entry(y)->header_changed = 1;
  ASSERT_EQ(reload_table_indexes(t), 0);
  // The cast wraps as the stored byte does: a counter of 254 becomes 1 after adding 3.
  EXPECT_EQ(open_table_entry(x)->header[kHdrChangeCounter], static_cast<uint8_t>(before + 3));
  EXPECT_EQ(open_table_entry(y)->header[kHdrStampV4], 77);
  EXPECT_EQ(open_table_entry(y)->header_changed, 0);
}

}  // namespace
}  // namespace storage_test
