// tests/tools/record_copy_test.cpp: one field value converted between types,
// a record copied into another layout, and records compared with their memo
// values wherever each keeps them.
#include "tools/record_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/memo_fields.h"
#include "storage/memo_file.h"
#include "storage/record.h"
#include "storage/stored_value.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "tests/tools/record_texts.h"
#include "tests/tools/tools_desk.h"
#include "tools/table_creation.h"

namespace {

namespace fs = std::filesystem;
constexpr uint8_t kA = 1, kS = 3, kL = 4, kCash = 5, kN = 6, kM = 12;

// Builds the stored form of v in a buffer of exactly the type's width, so the caller can pass
// size() as the source width. The casts cut fractions and don't check the range, so v must fit the
// type.
std::vector<uint8_t> stored(uint8_t type, double v) {
  std::vector<uint8_t> b(type == kS ? 2 : type == kL ? 4 : 8, 0);
  if (type == kS) storage::store_short(int16_t(v), b.data());
  else if (type == kL) storage::store_long(int32_t(v), b.data());
  else storage::store_double(v, b.data());
  return b;
}

// A short's range here is -32,767 to 32,767, as -32,768 is taken by the blank. A value outside it
// must be answered with kValueDoesNotFit and leave a blank.
TEST(ConvertField, NumbersGoBetweenTypesTruncatedTowardZeroAndOnlyWhereTheyFit) {
  struct Case {
    const char* what;
    uint8_t from;
    double value;
    uint8_t to;
    int want;          // convert_field's answer
    double expect;     // the stored result when it fits
  };
  const Case cases[] = {
      {"number 2.9 into a short", kN, 2.9, kS, tools::kValueStored, 2},
      {"number -2.9 into a short", kN, -2.9, kS, tools::kValueStored, -2},
      {"currency 7.99 into a short", kCash, 7.99, kS, tools::kValueStored, 7},
      {"number 40,000 does not fit a short", kN, 40000, kS, tools::kValueDoesNotFit, 0},
      {"number -32,768 is the short's blank, not a value", kN, -32768, kS, tools::kValueDoesNotFit, 0},
      {"number 32,767 fits", kN, 32767, kS, tools::kValueStored, 32767},
      {"short into a number", kS, -12, kN, tools::kValueStored, -12},
      {"short into currency", kS, 5, kCash, tools::kValueStored, 5},
      {"currency into a number", kCash, 12.25, kN, tools::kValueStored, 12.25},
      {"number into currency", kN, -0.5, kCash, tools::kValueStored, -0.5},
      {"number into a long", kN, -70000.7, kL, tools::kValueStored, -70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> src = stored(c.from, c.value);
    // The buffer is 8 bytes whatever the target, filled with 0xEE, so that a short or long written
    // too wide shows in the bytes behind it.
    std::vector<uint8_t> dst(8, 0xEE);
    const int width = c.to == kS ? 2 : c.to == kL ? 4 : 8;
    EXPECT_EQ(tools::convert_field(src.data(), c.from, int(src.size()), dst.data(), c.to, width), c.want);
    if (c.want == tools::kValueDoesNotFit) {
      EXPECT_TRUE(storage::stored_is_blank(dst.data(), size_t(width))) << "stored blank, never wrapped";
    } else {
      // Exact comparison of doubles works because the expected values are whole numbers or binary
      // fractions such as 12.25 and -0.5.
      EXPECT_EQ(tools::value_as_double(dst.data(), c.to), c.expect);
    }
    for (size_t i = size_t(width); i < dst.size(); ++i) EXPECT_EQ(dst[i], 0xEE) << "nothing past the target's width";
  }
}

TEST(ConvertField, TextsAreCutOrPaddedToTheTargetsWidth) {
  uint8_t out[8];
  // The widths passed are the text lengths without the literal's closing zero, so the conversion
  // has to go by width and not look for a terminator.
  ASSERT_EQ(tools::convert_field(reinterpret_cast<const uint8_t*>("abcdef"), kA, 6, out, kA, 3), tools::kValueStored);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "abc");
  // Refilled so that the three zeros expected after "ab" can only come from the conversion's
  // padding.
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(tools::convert_field(reinterpret_cast<const uint8_t*>("ab"), kA, 2, out, kA, 5), tools::kValueStored);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), std::string("ab\0\0\0", 5));
  // A text holding a number becomes the number; one that holds none stays blank.
  ASSERT_EQ(tools::convert_field(reinterpret_cast<const uint8_t*>(" 42 "), kA, 4, out, kS, 2), tools::kValueStored);
  EXPECT_EQ(tools::value_as_double(out, kS), 42);
  // A text without a number answers kValueStored although the result is blank, unlike a number too
  // big for its target. The return value alone doesn't tell that a value arrived.
  ASSERT_EQ(tools::convert_field(reinterpret_cast<const uint8_t*>("twelve"), kA, 6, out, kN, 8), tools::kValueStored);
  EXPECT_TRUE(storage::stored_is_blank(out, 8));
}

class RecordCopy : public tools_test::ToolsDesk {
 protected:
  // Returns the new table still open. A failed creation is only reported, and the test goes on
  // with whatever t holds.
  int16_t make(const std::string& name, const std::vector<storage::NewField>& fields) {
    int16_t t = -1;
    EXPECT_EQ(tools::create_table_file(db(name), fields, 0, &t), tools::kCreateDone);
    return t;
  }
  // A memo value written into field f of the record: in the .MB when longer
  // than the field keeps, else in the record.
  void put_memo(int16_t t, std::vector<uint8_t>* rec, int f, const std::string& text) {
    const storage::FieldDescriptor& d = storage::open_table_entry(t)->fields[size_t(f)];
    // A memo field is its leading text followed by the reference, so a width of 15 leaves 5 bytes
    // for text. The width must be at least kBlobRefBytes, or this unsigned value wraps.
    const uint32_t lead = d.width - storage::kBlobRefBytes;
    uint8_t* p = rec->data() + d.offset;
    // Tests call this repeatedly on one record, so the old value is cleared first; otherwise a
    // shorter text would leave the tail of a longer one behind.
    std::memset(p, 0, d.width);
    // The leading bytes go into the record even when the whole text is also stored in the .MB.
    std::memcpy(p, text.data(), std::min<size_t>(lead, text.size()));
    storage::BlobRef ref;
    // A text of exactly lead bytes still fits the record and leaves the reference without a place
    // in the .MB.
    if (text.size() > lead) {
      storage::MemoFile* m = storage::table_memo_file_or_open(t);
      ASSERT_NE(m, nullptr);
      ASSERT_TRUE(storage::memo_store(m, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), &ref).ok());
    }
    // Set after memo_store, which fills ref, and for both kinds of value: a text kept in the
    // record needs its length in the reference too.
    ref.length = uint32_t(text.size());
    storage::blob_ref_encode(ref, p + lead);
  }
};

// A field without rights is never copied: its place stays zero, whatever
// the source holds; the others are converted field by field.
TEST_F(RecordCopy, AFieldWithoutRightsLeavesZerosInAKindZeroCopy) {
  const int16_t s = make("SRC.DB", {{kA, 8, "Name"}, {kN, 8, "Secret"}, {kN, 8, "Qty"}});
  const int16_t t = make("TGT.DB", {{kA, 4, "Name"}, {kN, 8, "Secret"}, {kS, 2, "Qty"}});
  const std::vector<uint8_t> r = tools_test::record_from_texts(s, {"abcdefgh", "99.5", "2.9"});
  // copy_record_converting is given the source table and no record bytes, so the record must be
  // stored and made the current one first.
  ASSERT_EQ(storage::append_record(s, r.data()), 0);
  ASSERT_EQ(storage::goto_record_number(s, 1), storage::kMoveDone);
  storage::open_table_entry(s)->fields[1].rights = 0;
  // Filled with 0xEE so that the zeros checked in Secret's place must have been written by the
  // copy.
  std::vector<uint8_t> out(storage::table_record_size(t), 0xEE);
  // The answer is 3, the number of fields, both here and below with the rights back, so it doesn't
  // show that a field was left out.
  EXPECT_EQ(tools::copy_record_converting(out.data(), s, t, tools::kCopyConverting, false, false), 3);
  const auto& tf = storage::open_table_entry(t)->fields;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data() + tf[0].offset), 4), "abcd");
  EXPECT_TRUE(tools::bytes_all_zero(out.data() + tf[1].offset, 8)) << "no rights: zeros";
  EXPECT_EQ(tools::value_as_double(out.data() + tf[2].offset, kS), 2);
  storage::open_table_entry(s)->fields[1].rights = 3;
  EXPECT_EQ(tools::copy_record_converting(out.data(), s, t, tools::kCopyConverting, false, false), 3);
  EXPECT_EQ(tools::value_as_double(out.data() + tf[1].offset, kN), 99.5) << "with rights it is copied";
}

// Equal texts are equal memo values wherever they are kept; the .MB values
// are compared in pieces of 1,000 bytes, so a difference in any piece counts.
TEST_F(RecordCopy, MemoValuesCompareByTheirContentsWhereverTheyAreKept) {
  const int16_t a = make("MA.DB", {{kA, 4, "Id"}, {kM, 15, "Note"}});   // keeps 5 bytes in the record
  const int16_t b = make("MB.DB", {{kA, 4, "Id"}, {kM, 20, "Note"}});   // keeps 10
  std::vector<uint8_t> ra(storage::table_record_size(a), 0), rb(storage::table_record_size(b), 0);
  put_memo(a, &ra, 1, "abcdefgh");  // in the .MB
  put_memo(b, &rb, 1, "abcdefgh");  // in the record
  // Makes sure the setup does what the test is about: the 8-byte text exceeds the 5 bytes a keeps
  // and goes to the .MB, but fits the 10 bytes of b.
  ASSERT_GT(storage::blob_field_length(a, ra.data(), 1), 0u);
  ASSERT_EQ(storage::blob_field_length(b, rb.data(), 1), 0u);
  EXPECT_EQ(tools::memo_values_equal(a, b, ra.data(), rb.data(), 1), 1);
  // Only the eighth byte differs, past the five that a's record holds, so the difference can't be
  // found without reading the .MB.
  put_memo(b, &rb, 1, "abcdefgX");
  EXPECT_EQ(tools::memo_values_equal(a, b, ra.data(), rb.data(), 1), 0);

  std::vector<uint8_t> rc(storage::table_record_size(a), 0);
  // 2,500 bytes make two full pieces and one of 500, so the cases reach both sides of the first
  // boundary and the end of the short last piece.
  const std::string long_text(2500, 'q');
  struct Case { const char* what; size_t at; int want; };
  for (const Case& c : {Case{"equal across the piece boundary", std::string::npos, 1},
                        Case{"the last byte of the first piece", 999, 0},
                        Case{"the first byte of the second piece", 1000, 0},
                        Case{"the last byte of all", 2499, 0}}) {
    SCOPED_TRACE(c.what);
    std::string other = long_text;
    if (c.at != std::string::npos) other[c.at] = 'r';
    put_memo(a, &ra, 1, long_text);
    put_memo(a, &rc, 1, other);
    EXPECT_EQ(tools::memo_values_equal(a, a, ra.data(), rc.data(), 1), c.want);
    // Both records get the same Id, so the answer of records_equal depends on the memo alone and
    // must agree with memo_values_equal.
    std::memcpy(ra.data(), "K001", 4);
    std::memcpy(rc.data(), "K001", 4);
    EXPECT_EQ(tools::records_equal(a, ra.data(), a, rc.data()), c.want);
  }
  // ra still holds the 2,500 bytes from the last round. This text is the same but one byte
  // shorter, so no compared byte differs and only the length can tell them apart.
  put_memo(a, &rc, 1, long_text.substr(0, 2499));
  EXPECT_EQ(tools::memo_values_equal(a, a, ra.data(), rc.data(), 1), 0) << "another length";
}

// The record is compared with itself, so the change from 1 to 0 can only come from the rights
// taken from Qty.
TEST_F(RecordCopy, RecordsWithAFieldWithoutRightsAreNeverEqual) {
  const int16_t t = make("R.DB", {{kA, 4, "Id"}, {kN, 8, "Qty"}});
  const std::vector<uint8_t> r = tools_test::record_from_texts(t, {"K1", "3"});
  EXPECT_EQ(tools::records_equal(t, r.data(), t, r.data()), 1);
  storage::open_table_entry(t)->fields[1].rights = 0;
  EXPECT_EQ(tools::records_equal(t, r.data(), t, r.data()), 0);
}

// Here 0 means the same and -1 different, unlike records_equal, where 1 means equal. Case counts
// when structures are compared, but not when a field is looked up by name: "qty" finds QTY at
// position 1.
TEST_F(RecordCopy, StructuresAreTheSameWhenEveryFieldDescriptionIs) {
  const int16_t a = make("A.DB", {{kA, 4, "Id"}, {kN, 8, "Qty"}});
  const int16_t b = make("B.DB", {{kA, 4, "Id"}, {kN, 8, "Qty"}});
  const int16_t c = make("C.DB", {{kA, 4, "Id"}, {kN, 8, "QTY"}});
  EXPECT_EQ(tools::tables_have_same_structure(a, a), 0);
  EXPECT_EQ(tools::tables_have_same_structure(a, b), 0);
  EXPECT_EQ(tools::tables_have_same_structure(a, c), -1) << "a name in another case is another description";
  EXPECT_EQ(tools::table_field_position(c, "qty"), 1);
  EXPECT_EQ(tools::table_field_position(c, "none"), -1);
}

}  // namespace
