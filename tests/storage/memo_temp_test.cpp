// tests/storage/memo_temp_test.cpp: the .XX undo copy's records, its 24-bit
// position limit, and damaged copies or references refused cleanly.
#include <gtest/gtest.h>

#include "storage/blob_temp.h"
#include "storage/memo_file_internal.h"
#include "tests/storage/memo_test_support.h"

namespace {

using memo_test::MemFile;
using memo_test::memo_pattern;
using storage::BlobRef;
using storage::MemoFile;

// A copy in memory. `base` bytes stand before `bytes` without being kept, so
// a copy near the 24-bit limit costs nothing; the first of them reads "X".
struct MemTemp {
  // The position that bytes[0] stands for: with a base of 0xFFFFFF, the first stored byte is at
  // position 0xFFFFFF.
  uint32_t base = 0;
  std::vector<uint8_t> bytes;
  int writes_left = -1;   // writes before every later one fails; -1 never
};
// Fails at the first byte past the end, by which time the earlier part of `out` may already be
// filled.
bool temp_read(void* c, uint32_t pos, uint8_t* out, uint32_t n) {
  auto* m = static_cast<MemTemp*>(c);
  for (uint32_t i = 0; i < n; ++i, ++pos) {
    // The 'X' is made up only when base is above 0; with a base of 0 the mark has to be in the
    // stored bytes.
    if (pos < m->base) out[i] = pos == 0 ? 'X' : 0;
    else if (pos - m->base < m->bytes.size()) out[i] = m->bytes[pos - m->base];
    else return false;
  }
  return true;
}
bool temp_write(void* c, uint32_t pos, const uint8_t* in, uint32_t n) {
  auto* m = static_cast<MemTemp*>(c);
  // A write below base is refused, as there are no bytes there to hold it.
  if (m->writes_left == 0 || pos < m->base) return false;
  if (m->writes_left > 0) --m->writes_left;
  // A write beyond the end grows the copy, and resize fills a gap with zeros.
  if (m->bytes.size() < pos - m->base + n) m->bytes.resize(pos - m->base + n);
  std::memcpy(m->bytes.data() + (pos - m->base), in, n);
  return true;
}
bool temp_size(void* c, uint32_t* out) {
  auto* m = static_cast<MemTemp*>(c);
  *out = m->base + static_cast<uint32_t>(m->bytes.size());
  return true;
}
storage::TempDevice temp_device(MemTemp* m) { return storage::TempDevice{m, temp_read, temp_write, temp_size}; }

struct Fixture : memo_test::MemoFixture {
  MemTemp xx;
};

TEST(MemoTemp, ValuesRoundTripThroughTheCopyAtEveryLength) {
  Fixture x;
  // 4087 is the longest value written in one piece; 4088 is the first to need the filler and a
  // second piece.
  const uint32_t kLengths[] = {1, 2032, 2033, 4087, 4088, 4096, 10000};
  std::vector<BlobRef> saved;
  uint32_t expect_pos = 1;   // the first record follows the "X"
  for (uint32_t length : kLengths) {
    SCOPED_TRACE(length);
    BlobRef r = x.store(length, length), s;
    ASSERT_TRUE(storage::blob_temp_append(temp_device(&x.xx), &x.f, r, &s).ok());
    EXPECT_EQ(s.location, r.location);
    // The saved reference keeps its location, but the low 24 bits of its length now give the
    // record's position in the copy.
    EXPECT_EQ(s.length & storage::kBlobTempMaxPosition, expect_pos);
    EXPECT_EQ(storage::memo_get32(x.xx.bytes.data() + expect_pos), length);
    // A record is a 4-byte length, the value, and 9 filler bytes if it is long. The first starts
    // at 1 and holds 1 byte, so the second starts at 1 + 4 + 1 = 6 and the third at 6 + 4 + 2032 =
    // 2042.
    expect_pos += 4 + length + (length > 4087 ? 9 : 0);
    // Once the original is freed, the restore below has to take the bytes from the copy.
    ASSERT_TRUE(storage::memo_free(&x.f, &r).ok());
    saved.push_back(s);
  }
  EXPECT_EQ(x.xx.bytes[0], 'X');
  EXPECT_EQ(x.xx.bytes.size(), expect_pos);
  // A long value's rest follows 9 filler bytes after its first 4087.
  const uint32_t at = saved[5].length & storage::kBlobTempMaxPosition;
  // saved[5] is the 4096-byte value: its byte 4087 stands 4 + 4087 + 9 = 4100 bytes after the
  // start of the record.
  EXPECT_EQ(x.xx.bytes[at + 4 + 4087 + 9], memo_pattern(4096, 4096)[4087]);
  for (size_t i = 0; i < saved.size(); ++i) {
    SCOPED_TRACE(kLengths[i]);
    BlobRef back;
    ASSERT_TRUE(storage::blob_temp_restore_value(temp_device(&x.xx), &x.f, saved[i], &back).ok());
    EXPECT_EQ(back.length, kLengths[i]);
    std::vector<uint8_t> got;
    ASSERT_TRUE(storage::memo_read(&x.f, back, &got).ok());
    EXPECT_EQ(got, memo_pattern(kLengths[i], kLengths[i]));
  }
}

TEST(MemoTemp, RecordPastTwentyFourBitsIsRefused) {
  struct Case { uint32_t size_before; bool ok; };
  // Only the start of a record must fit in 24 bits. One that begins at 0xFFFFFF is accepted
  // although its bytes run past that position; one byte further on is refused.
  constexpr Case kCases[] = {{0xFFFFFF, true}, {0x1000000, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.size_before);
    Fixture x;
    // With no bytes stored yet, the device reports exactly this size, which is where the next
    // record would start.
    x.xx.base = c.size_before;
    BlobRef r = x.store(300, 3), s{0, 77, 0};
    platform::Status st = storage::blob_temp_append(temp_device(&x.xx), &x.f, r, &s);
    EXPECT_EQ(st.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(s.length & storage::kBlobTempMaxPosition, c.size_before);
      BlobRef back;
      ASSERT_TRUE(storage::blob_temp_restore_value(temp_device(&x.xx), &x.f, s, &back).ok());
      std::vector<uint8_t> got;
      ASSERT_TRUE(storage::memo_read(&x.f, back, &got).ok());
      EXPECT_EQ(got, memo_pattern(300, 3));
    } else {
      EXPECT_EQ(st.code, platform::Code::NoSpace);
      // The refusal comes before the first write, so the copy has not grown and the marker 77 is
      // still in place.
      EXPECT_TRUE(x.xx.bytes.empty());
      EXPECT_EQ(s.length, 77u);
    }
  }
}

TEST(MemoTemp, DamagedCopyOrReferenceIsRefusedWithoutTakingSpace) {
  struct Case { const char* name; uint32_t pos; uint32_t length_field; uint8_t magic; };
  // The sound copy is 1 + 4 + 300 = 305 bytes, so a length of 301 runs one byte past the end. The
  // huge length would wrap in 32 bits: 1 + 4 + 0xFFFFFFFF gives 4, which a careless end check
  // would accept.
  const Case kCases[] = {{"position 0", 0, 300, 'X'},          {"position past the end", 5000, 300, 'X'},
                         {"length past the end", 1, 301, 'X'}, {"huge length", 1, 0xFFFFFFFFu, 'X'},
                         {"zero length", 1, 0, 'X'},           {"not a copy", 1, 300, 'Y'}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fixture x;
    BlobRef r = x.store(300, 1), s;
    ASSERT_TRUE(storage::blob_temp_append(temp_device(&x.xx), &x.f, r, &s).ok());
    ASSERT_TRUE(storage::memo_free(&x.f, &r).ok());
    // Overwrites the length at the head of the only record, which starts at position 1, after the
    // mark.
    storage::memo_put32(x.xx.bytes.data() + 1, c.length_field);
    x.xx.bytes[0] = c.magic;
    const uint32_t blocks = x.f.last_block;
    storage::MemoSpace before, after;
    ASSERT_TRUE(storage::memo_space(&x.f, &before).ok());
    BlobRef back;
    // The reference is built by hand: the position goes in the low 24 bits, and 0x80000000 sets a
    // bit outside them.
    platform::Status st = storage::blob_temp_restore_value(temp_device(&x.xx), &x.f,
                                                          BlobRef{s.location, c.pos | 0x80000000u, 0}, &back);
    EXPECT_EQ(st.code, platform::Code::Corrupt);
    ASSERT_TRUE(storage::memo_space(&x.f, &after).ok());
    // Units and blocks are added only to compare the two totals; the sum is not a size. Together
    // with last_block it shows that no space was taken before the damage was noticed.
    EXPECT_EQ(after.shared_free_units + after.free_run_blocks, before.shared_free_units + before.free_run_blocks);
    EXPECT_EQ(x.f.last_block, blocks);
  }
}

TEST(MemoTemp, FailedWriteReportsAndLeavesTheReference) {
  // Allowing 0 writes fails on the "X"; allowing 3 lets the first 4087 bytes through and fails on
  // the filler.
  for (int writes = 0; writes < 4; ++writes) {
    SCOPED_TRACE(writes);
    Fixture x;
    // The values 1, 2, 3 are markers: a failed append must not leave a half-made reference in `s`.
    BlobRef r = x.store(5000, 9), s{1, 2, 3};
    x.xx.writes_left = writes;
    platform::Status st = storage::blob_temp_append(temp_device(&x.xx), &x.f, r, &s);
    // "X", the length, the first 4087 bytes, the filler, the rest: five writes.
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(st.code, platform::Code::IoError);
    EXPECT_EQ(s.location, 1u);
    EXPECT_EQ(s.length, 2u);
  }
}

}  // namespace
