// tests/storage/flush_all_test.cpp: a record appended to an open table is
// on disk once every open file is flushed, and not before.
#include "storage/flush_all.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/record.h"
#include "storage/table_open.h"
#include "tests/storage/table_fixture.h"

namespace {

using storage_test::TableTest;

// Checks the flush from outside the cache: the file is read back by its path, so the marker text
// is found there only after the record's block has been written out.
TEST_F(TableTest, FlushAllOpenFilesPutsCachedRecordsOnDisk) {
  std::string db = make("T.DB", storage::NewTable{{{1, 10, "Name"}, {3, 2, "Qty"}}, 0});
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(db, &t), storage::kOpenOk);
  const std::string before = storage_test::slurp(db);
  // Ten bytes of Name and two of Qty make the 12-byte record. The seven marker letters go into
  // Name and the other bytes stay zero.
  std::vector<uint8_t> rec(12, 0);
  const std::string marker = "FLUSHME";
  for (size_t i = 0; i < marker.size(); ++i) rec[i] = uint8_t(marker[i]);
  ASSERT_EQ(storage::append_record(t, rec.data()), 0);
  EXPECT_EQ(storage_test::slurp(db).find(marker), std::string::npos) << "the block is still only in the cache";
  EXPECT_EQ(storage::flush_all_open_files(), 0);
  const std::string after = storage_test::slurp(db);
  EXPECT_NE(after.find(marker), std::string::npos);
  EXPECT_NE(after, before);
  storage::release_table(t);
}

}  // namespace
