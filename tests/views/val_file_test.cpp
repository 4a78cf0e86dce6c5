// tests/views/val_file_test.cpp: the .VAL fields the conversion touches.
#include "views/val_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using platform::Code;

TEST(ValFile, HeadFieldsSitAtTheirOffsets) {
  std::vector<uint8_t> b(60, 0xCC);
  b[0] = 0x21;
  b[1] = 0;
  b[2] = 3;
  b[3] = 0x44; b[4] = 0x33; b[5] = 0x22; b[6] = 0x11;
  b[7] = 0x0B; b[8] = 0x00;
  views::ValHead h;
  ASSERT_TRUE(views::val_head_decode(b, &h).ok());
  EXPECT_EQ(h.stamp, 0x21);
  EXPECT_EQ(h.mark, 0);
  EXPECT_EQ(h.check_count, 3);
  EXPECT_EQ(h.header_value_96, 0x11223344u);
  EXPECT_EQ(h.field_count_plus_1, 11);
}

TEST(ValFile, HeadShorterThanFiftyThreeBytesIsRefused) {
  std::vector<uint8_t> b(52, 0);
  views::ValHead h;
  EXPECT_EQ(views::val_head_decode(b, &h).code, Code::Corrupt);
  b.push_back(0);
  EXPECT_TRUE(views::val_head_decode(b, &h).ok());
}

TEST(ValFile, ConvertedHeadIsMarkedAndCleared) {
  views::ValHead h;
  h.stamp = 0x5A;
  h.mark = 0;
  h.check_count = 2;
  h.header_value_96 = 0xA1B2C3D4;
  h.field_count_plus_1 = 0x0102;
  uint8_t out[views::kValHeadSize];
  std::memset(out, 0xEE, sizeof out);
  views::val_head_encode_converted(h, out);
  const uint8_t want_lead[9] = {0x5A, 9, 2, 0xD4, 0xC3, 0xB2, 0xA1, 0x02, 0x01};
  EXPECT_EQ(0, std::memcmp(out, want_lead, 9));
  for (size_t i = 9; i < views::kValHeadSize; ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST(ValFile, EntryFieldsAreReadAndRewrittenInPlace) {
  std::vector<uint8_t> b(53 + 28 + 80 + 20, 0x77);
  ASSERT_TRUE(views::val_entry_rewrite(b, 53, 0x01000000, 0, std::span<const uint8_t>(
                                                                  reinterpret_cast<const uint8_t*>("LOOKUP"), 6))
                  .ok());
  EXPECT_EQ(b[53 + 4], 0x00);
  EXPECT_EQ(b[53 + 7], 0x01);
  EXPECT_EQ(b[53 + 8], 0);
  EXPECT_EQ(b[53 + 3], 0x77);   // bytes the conversion does not touch stay
  EXPECT_EQ(b[53 + 12], 0x77);
  EXPECT_EQ(std::memcmp(b.data() + 53 + 28, "LOOKUP\0\0", 8), 0);
  EXPECT_EQ(b[53 + 28 + 79], 0);
  EXPECT_EQ(b[53 + 28 + 80], 0x77);
  views::ValEntryTouched e;
  ASSERT_TRUE(views::val_entry_read(b, 53, &e).ok());
  EXPECT_EQ(e.lookup_word, 0x01000000u);
  EXPECT_EQ(e.zero_word, 0u);
  EXPECT_EQ(e.text, b.data() + 53 + 28);
}

TEST(ValFile, EntriesOutsideTheFileAreRefused) {
  struct Case { const char* name; size_t size; size_t at; bool ok; };
  const Case cases[] = {
      {"entry ends at the file's end", 53 + 108, 53, true},
      {"one byte short", 53 + 107, 53, false},
      {"inside the head", 200, 52, false},
      {"offset past the end", 200, 201, false},
      {"offset far past", 200, size_t(-1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b(c.size, 0);
    views::ValEntryTouched e;
    EXPECT_EQ(views::val_entry_read(b, c.at, &e).ok(), c.ok);
    EXPECT_EQ(views::val_entry_rewrite(b, c.at, 1, 2, {}).ok(), c.ok);
  }
  std::vector<uint8_t> b(300, 0);
  std::vector<uint8_t> text(81, 'T');
  EXPECT_EQ(views::val_entry_rewrite(b, 53, 0, 0, text).code, Code::TooLong);
}

}  // namespace
