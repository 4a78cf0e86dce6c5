// tests/views/val_file_test.cpp: the .VAL file: the fields the conversion
// touches, and the whole file written and read against a hand-written one.
#include "views/val_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/views/val_fixture.h"

namespace {

using platform::Code;

// The buffer is filled with 0xCC and is 60 bytes long, so a field read from the wrong offset picks
// up filler instead of zero, and a buffer longer than the 53-byte head must still decode.
TEST(ValFile, HeadFieldsSitAtTheirOffsets) {
  std::vector<uint8_t> b(60, 0xCC);
  b[0] = 0x21;
  b[1] = 0;
  b[2] = 3;
  // Four different byte values pin the order as well as the offset: 44 33 22 11 at bytes 3 to 6
  // must decode low byte first to 0x11223344. Bytes 7 and 8 do the same for a 16-bit field, 0B 00
  // giving 11.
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

// Adding one zero byte turns refusal into success, so an all-zero head is acceptable and only the
// length decides here.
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
  // Filling with 0xEE first makes the zero check below meaningful: a byte the encoder skipped
  // would show up as 0xEE.
  std::memset(out, 0xEE, sizeof out);
  views::val_head_encode_converted(h, out);
  // The second byte is 9 although h.mark is 0, because the encoder writes the converted mark
  // itself. The other fields come from h, low byte first, so 0x0102 becomes 02 01.
  const uint8_t want_lead[9] = {0x5A, 9, 2, 0xD4, 0xC3, 0xB2, 0xA1, 0x02, 0x01};
  EXPECT_EQ(0, std::memcmp(out, want_lead, 9));
  for (size_t i = 9; i < views::kValHeadSize; ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST(ValFile, EntryFieldsAreReadAndRewrittenInPlace) {
  // Head, 28 fixed entry bytes, 80 text bytes and 20 spare bytes, all 0x77, so a write outside the
  // intended fields or past the entry is visible.
  std::vector<uint8_t> b(53 + 28 + 80 + 20, 0x77);
  ASSERT_TRUE(views::val_entry_rewrite(b, 53, 0x01000000, 0, std::span<const uint8_t>(
                                                                  reinterpret_cast<const uint8_t*>("LOOKUP"), 6))
                  .ok());
  EXPECT_EQ(b[53 + 4], 0x00);
  EXPECT_EQ(b[53 + 7], 0x01);
  EXPECT_EQ(b[53 + 8], 0);
  EXPECT_EQ(b[53 + 3], 0x77);   // bytes the conversion does not touch stay
  EXPECT_EQ(b[53 + 12], 0x77);
  // The six characters are followed by zeros up to the last of the 80 text bytes, which replaces
  // whatever text was there before. The byte after that belongs to whatever follows and must keep
  // its 0x77.
  EXPECT_EQ(std::memcmp(b.data() + 53 + 28, "LOOKUP\0\0", 8), 0);
  EXPECT_EQ(b[53 + 28 + 79], 0);
  EXPECT_EQ(b[53 + 28 + 80], 0x77);
  views::ValEntryTouched e;
  ASSERT_TRUE(views::val_entry_read(b, 53, &e).ok());
  EXPECT_EQ(e.lookup_word, 0x01000000u);
  EXPECT_EQ(e.zero_word, 0u);
  // The text is a pointer into b, not a copy, so it is valid only while the buffer lives and is
  // not reallocated.
  EXPECT_EQ(e.text, b.data() + 53 + 28);
}

TEST(ValFile, EntriesOutsideTheFileAreRefused) {
  struct Case { const char* name; size_t size; size_t at; bool ok; };
  // An entry takes 28 + 80 = 108 bytes and may not start before byte 53. The size_t(-1) case
  // guards the bounds arithmetic: adding 108 to it wraps to 107, which would seem to fit in 200
  // bytes.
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
  // The entry itself fits, since 53 + 108 = 161 is below 300, so the 81 characters of text are the
  // only reason for refusal.
  std::vector<uint8_t> b(300, 0);
  std::vector<uint8_t> text(81, 'T');
  EXPECT_EQ(views::val_entry_rewrite(b, 53, 0, 0, text).code, Code::TooLong);
}

}  // namespace

// The whole file: a hand-written one with every kind of check.
namespace {

using views::ValParse;
using views::ValRecord;

using val_fixture::fixture;
using val_fixture::fixture_records;
using val_fixture::kStamp;
using val_fixture::kWidths;

void expect_same(const ValRecord& a, const ValRecord& b) {
  EXPECT_EQ(a.field, b.field);
  EXPECT_EQ(a.required, b.required);
  EXPECT_EQ(a.lookup_kind, b.lookup_kind);
  EXPECT_EQ(a.auto_flags, b.auto_flags);
  EXPECT_EQ(a.has_lookup, b.has_lookup);
  EXPECT_EQ(a.lookup_name, b.lookup_name);
  EXPECT_EQ(a.low, b.low);
  EXPECT_EQ(a.high, b.high);
  EXPECT_EQ(a.default_value, b.default_value);
  EXPECT_EQ(a.picture, b.picture);
}

TEST(ValFileWhole, RecordsAreWrittenByteForByteAsTheFixture) {
  std::vector<uint8_t> out;
  ASSERT_TRUE(views::val_encode(kStamp, kWidths, fixture_records(), &out));
  EXPECT_EQ(out, fixture());
}

TEST(ValFileWhole, FixtureReadsBackIntoItsRecords) {
  std::vector<ValRecord> got;
  ASSERT_EQ(views::val_parse(fixture(), kStamp, kWidths, &got), ValParse::Read);
  const std::vector<ValRecord> want = fixture_records();
  // This must stop the test on a mismatch, because the loop indexes got by the size of want.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    expect_same(got[i], want[i]);
  }
}

TEST(ValFileWhole, PresenceWordsAreTestedForNonZeroOnly) {
  std::vector<uint8_t> f = fixture();
  f[53 + 4] = 0x55;  // any non-zero lookup word
  f[53 + 7] = 0;
  // The first record's 80-byte lookup name follows its 28 fixed bytes, so the second record starts
  // at 53 + 28 + 80 = 161. Its low word, at bytes 12 to 15, stays non-zero through its top byte
  // alone, and the bound must still be read.
  f[53 + 28 + 80 + 12] = 0;  // low word of Qty written another way
  f[53 + 28 + 80 + 14] = 0;
  f[53 + 28 + 80 + 15] = 1;
  std::vector<ValRecord> got;
  ASSERT_EQ(views::val_parse(f, kStamp, kWidths, &got), ValParse::Read);
  EXPECT_TRUE(got[0].has_lookup);
  EXPECT_EQ(got[1].low, (std::vector<uint8_t>{0x80, 0x05}));
}

TEST(ValFileWhole, ForeignOrDamagedFilesGiveNoChecks) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; each one edits a
    // fresh copy of the fixture, so cases do not affect one another.
    void (*damage)(std::vector<uint8_t>*);
    ValParse want;
  };
  // The mark counts only when the stamp differs: 9 then gives TakenOver, while with a matching
  // stamp it is ignored. A file under 53 bytes is ShortHead, but a complete head with its records
  // missing is Obsolete. The record count ends the reading, so trailing bytes do no harm.
  const Case cases[] = {
      {"another stamp", [](std::vector<uint8_t>* f) { (*f)[0] = 0x11; }, ValParse::Obsolete},
      {"another stamp marked for take-over", [](std::vector<uint8_t>* f) { (*f)[0] = 0x11, (*f)[1] = 9; },
       ValParse::TakenOver},
      {"the mark with the table's own stamp", [](std::vector<uint8_t>* f) { (*f)[1] = 9; }, ValParse::Read},
      {"no records", [](std::vector<uint8_t>* f) { (*f)[2] = 0; }, ValParse::Obsolete},
      {"a field the table lacks", [](std::vector<uint8_t>* f) { (*f)[53 + 28 + 80 + 32 + 28 + 4] = 4; },
       ValParse::Obsolete},
      {"more records than the file holds", [](std::vector<uint8_t>* f) { (*f)[2] = 5; }, ValParse::Obsolete},
      {"cut inside the picture", [](std::vector<uint8_t>* f) { f->pop_back(); }, ValParse::Obsolete},
      {"cut inside a lookup name", [](std::vector<uint8_t>* f) { f->resize(53 + 28 + 40); }, ValParse::Obsolete},
      {"cut inside a value", [](std::vector<uint8_t>* f) { f->resize(53 + 28 + 80 + 28 + 3); }, ValParse::Obsolete},
      {"cut inside a record", [](std::vector<uint8_t>* f) { f->resize(53 + 10); }, ValParse::Obsolete},
      {"head only", [](std::vector<uint8_t>* f) { f->resize(53); }, ValParse::Obsolete},
      {"short head", [](std::vector<uint8_t>* f) { f->resize(52); }, ValParse::ShortHead},
      {"bytes after the last record", [](std::vector<uint8_t>* f) { f->insert(f->end(), 30, 0xAB); }, ValParse::Read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> f = fixture();
    c.damage(&f);
    std::vector<ValRecord> got;
    EXPECT_EQ(views::val_parse(f, kStamp, kWidths, &got), c.want);
    const bool read = c.want == ValParse::Read || c.want == ValParse::TakenOver;
    // A refused file must yield nothing, not the records parsed before the fault: losing the final
    // byte spoils only the picture, yet got has to stay empty.
    EXPECT_EQ(got.size(), read ? 4u : 0u);
  }
}

TEST(ValFileWhole, RecordsThatDoNotFitTheTableAreNotWritten) {
  struct Case {
    const char* name;
    void (*change)(std::vector<ValRecord>*);
  };
  // Each case breaks one rule in otherwise valid records, so the refusal can be traced to that
  // change.
  const Case cases[] = {
      {"no record", [](std::vector<ValRecord>* r) { r->clear(); }},
      {"a field the table lacks", [](std::vector<ValRecord>* r) { (*r)[3].field = 4; }},
      {"a value of another width", [](std::vector<ValRecord>* r) { (*r)[1].low.push_back(0); }},
      {"a lookup name over 79 characters", [](std::vector<ValRecord>* r) { (*r)[0].lookup_name.assign(80, 'L'); }},
      {"a picture too long for its length byte", [](std::vector<ValRecord>* r) { (*r)[3].picture.assign(255, '#'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ValRecord> r = fixture_records();
    c.change(&r);
    std::vector<uint8_t> out;
    EXPECT_FALSE(views::val_encode(kStamp, kWidths, r, &out));
  }
  // These are the longest accepted lengths, one below the refused ones above. A name of 79 leaves
  // one of its 80 bytes for a closing zero, and a picture stops at 254, although a byte can hold
  // 255.
  std::vector<ValRecord> r = fixture_records();
  r[0].lookup_name.assign(79, 'L');
  r[3].picture.assign(254, '#');
  std::vector<uint8_t> out;
  EXPECT_TRUE(views::val_encode(kStamp, kWidths, r, &out));
}

}  // namespace
