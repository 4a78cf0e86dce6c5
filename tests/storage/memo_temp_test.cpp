// tests/storage/memo_temp_test.cpp: the .XX undo copy's records and its
// 24-bit position limit.
#include <gtest/gtest.h>

#include "storage/blob_temp.h"
#include "storage/memo_file_internal.h"
#include "tests/storage/memo_test_support.h"

namespace {

using storage::BlobRef;

TEST(MemoTemp, ValuesRoundTripAtEveryLength) {
  std::vector<uint8_t> xx;
  std::vector<BlobRef> refs;
  const uint32_t kLengths[] = {0, 1, 2032, 4087, 4088, 4096, 10000};
  for (uint32_t length : kLengths) {
    std::vector<uint8_t> v = memo_test::memo_pattern(length, length);
    BlobRef r;
    ASSERT_TRUE(storage::blob_temp_append(&xx, v.data(), length, &r).ok());
    EXPECT_EQ(r.length >> 24, storage::kBlobTempSavedMark);
    refs.push_back(r);
  }
  EXPECT_EQ(xx[0], 'X');
  EXPECT_EQ(refs[0].length & 0xFFFFFF, 1u);   // the first record follows the "X"
  for (size_t i = 0; i < refs.size(); ++i) {
    SCOPED_TRACE(kLengths[i]);
    std::vector<uint8_t> got;
    ASSERT_TRUE(storage::blob_temp_read(xx, refs[i], &got).ok());
    EXPECT_EQ(got, memo_test::memo_pattern(kLengths[i], kLengths[i]));
  }
  // A long value's rest follows 9 filler bytes after its first 4087.
  const uint32_t at = refs[5].length & 0xFFFFFF;
  EXPECT_EQ(xx[at + 4 + 4087 + 9], memo_test::memo_pattern(4096, 4096)[4087]);
}

TEST(MemoTemp, RecordPastTwentyFourBitsIsRefused) {
  struct Case { uint32_t size_before; bool ok; };
  constexpr Case kCases[] = {{0xFFFFFF, true}, {0x1000000, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.size_before);
    std::vector<uint8_t> xx(c.size_before, 0);
    xx[0] = 'X';
    const uint8_t v[3] = {1, 2, 3};
    BlobRef r{0, 77, 0};
    platform::Status s = storage::blob_temp_append(&xx, v, 3, &r);
    EXPECT_EQ(s.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(s.code, platform::Code::NoSpace);
      EXPECT_EQ(xx.size(), c.size_before);
      EXPECT_EQ(r.length, 77u);
    }
  }
}

TEST(MemoTemp, DamagedCopyOrReferenceIsRefused) {
  std::vector<uint8_t> xx;
  const uint8_t v[5] = {1, 2, 3, 4, 5};
  BlobRef r;
  ASSERT_TRUE(storage::blob_temp_append(&xx, v, 5, &r).ok());
  struct Case { const char* name; uint32_t pos; uint32_t length_field; };
  const Case kCases[] = {{"position 0", 0, 5}, {"position past the end", 100, 5}, {"length past the end", 1, 6},
                         {"huge length", 1, 0xFFFFFFFFu}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> copy = xx;
    storage::memo_put32(copy.data() + 1, c.length_field);
    std::vector<uint8_t> got;
    EXPECT_EQ(storage::blob_temp_read(copy, BlobRef{0, c.pos | 0x80000000u, 0}, &got).code, platform::Code::Corrupt);
  }
  xx[0] = 'Y';
  std::vector<uint8_t> got;
  EXPECT_EQ(storage::blob_temp_read(xx, r, &got).code, platform::Code::Corrupt);
}

}  // namespace
