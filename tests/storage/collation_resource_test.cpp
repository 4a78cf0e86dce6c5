// tests/storage/collation_resource_test.cpp: the resource file the build
// makes carries exactly the collation tables this layer generates, so an
// index built under one sort order is read back under the same order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "storage/collation.h"
#include "system/cnf.h"
#include "system/system_state.h"

TEST(CollationResource, BuiltResourceFileHoldsTheGeneratedSets) {
  std::vector<uint8_t> want(storage::kCollationSetSize * storage::kCollationSetCount);
  ASSERT_TRUE(storage::collation_parse_source(storage::collation_source_text(), want.data()).ok());
  sys::system_reset_for_tests();
  ASSERT_TRUE(sys::cnf_open(DUV_CNF_PATH).ok());
  uint32_t offset = 0, size = 0;
  ASSERT_TRUE(sys::cnf_entry_location(4, &offset, &size));
  ASSERT_EQ(size, want.size());
  std::vector<uint8_t> got(size);
  ASSERT_EQ(pread(sys::system_state().cnf.fd, got.data(), size, off_t(offset)), ssize_t(size));
  EXPECT_EQ(got, want);
  sys::cnf_close();
}
