// tests/storage/memo_search_test.cpp: text and pattern searches in memo
// values, in a buffer and over a table's .MB, and a value's start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "storage/memo_search.h"
#include "storage/value_match_record.h"
#include "tests/storage/memo_table_support.h"

namespace {

using storage::BlobRef;
using storage::MemoSearchMode;

// Checks text and pattern searches over memo values at three levels: a plain buffer, a value kept
// in a table's .MB, and a query compared with a record's field. The buffer tests walk the constant
// tables, one row per case. The table tests open a real table, put a value into a record with
// set_value, then either decode the field's reference and search through it or hand the record to
// the field matchers. SCOPED_TRACE labels a row so that a failure names its case.
struct TextCase {
  const char* data;
  const char* text;
  bool case_sensitive;
  bool found;
  // Compared only when found is true; the 0 in a not-found row is filler, not an expected
  // position.
  size_t at;
};
constexpr TextCase kTextCases[] = {
    {"the quick brown fox", "quick", true, true, 4},
    {"the quick brown fox", "QUICK", true, false, 0},
    {"the quick brown fox", "QUICK", false, true, 4},
    {"the quick brown fox", "fox", true, true, 16},       // at the very end
    {"the quick brown fox", "the", true, true, 0},        // at the very start
    {"abababc", "ababc", true, true, 2},                  // a false start first
    {"fox", "foxes", true, false, 0},                     // longer than the data
    {"fox", "", true, false, 0},                          // empty text
    {"", "a", true, false, 0},
};

TEST(MemoSearch, TextIsFoundAtItsFirstOccurrence) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(testing::Message() << c.data << " / " << c.text << (c.case_sensitive ? "" : " nocase"));
    // No row expects 999, so a search that answers true without setting the position fails the
    // check below.
    size_t at = 999;
    EXPECT_EQ(storage::memo_find_text(c.data, c.text, c.case_sensitive, &at), c.found);
    if (c.found) {
      EXPECT_EQ(at, c.at);
    }
  }
}

struct PatternCase {
  const char* data;
  const char* pattern;
  // Only the verdict is kept, since memo_find_pattern is given no place to report a position.
  bool found;
};
constexpr PatternCase kPatternCases[] = {
    {"the quick brown fox", "quick", true},
    {"the quick brown fox", "QU@CK", true},     // any one character, either case
    {"the quick brown fox", "q..n", true},      // a run inside the value
    {"the quick brown fox", "fox..", true},
    {"the quick brown fox", "n..q", false},     // the order matters
    {"the quick brown fox", "quack", false},
    {"price 5..6", "\"5..6\"", true},           // a quoted run is literal
    {"price 5 to 6", "\"5..6\"", false},
    {"", "a", false},
};

TEST(MemoSearch, PatternMatchesSomeStretchOfTheValue) {
  for (const PatternCase& c : kPatternCases) {
    SCOPED_TRACE(testing::Message() << c.data << " / " << c.pattern);
    EXPECT_EQ(storage::memo_find_pattern(c.data, c.pattern), c.found);
  }
}

class MemoSearchTable : public memo_test::MemoTableTest {};

TEST_F(MemoSearchTable, ValuesInTheMemoFileAreSearchedAcrossBlocks) {
  // set_value reserves the last 10 bytes of a field for its reference, so a width of 20 leaves 10
  // inline. The memo is field 1, because field 0 is the Id.
  int16_t t = open_memo_table("S.DB", {20});
  // The needle straddles the first block's end (byte 4087) of a run.
  std::string text(9000, '.');
  // The needle covers bytes 4080 to 4091: "needle-" lies before byte 4087 and "in-it" from it on,
  // so neither block holds the whole text.
  text.replace(4080, 12, "needle-in-it");
  // Bytes 8990 to 8994, with five dots after them: the search has to go on through the later
  // blocks to find this one.
  text.replace(8990, 5, "tail!");
  std::vector<uint8_t> rec = record_for(t);
  set_value(t, rec.data(), 1, std::vector<uint8_t>(text.begin(), text.end()));
  BlobRef r;
  storage::blob_ref_decode(storage::blob_field_ref(t, rec.data(), 1), &r);
  // want is an int because blob_match_text answers a number: 1 for a match and 0 for none.
  struct Case { const char* text; MemoSearchMode mode; bool case_sensitive; int want; };
  const Case kCases[] = {
      {"needle-in-it", MemoSearchMode::Text, true, 1},   {"NEEDLE", MemoSearchMode::Text, true, 0},
      {"NEEDLE", MemoSearchMode::Text, false, 1},        {"tail!", MemoSearchMode::Text, true, 1},
      {"hay", MemoSearchMode::Text, true, 0},            {"", MemoSearchMode::Text, true, 0},
      {"ne@dle..it", MemoSearchMode::Pattern, true, 1},  {"needle..hay", MemoSearchMode::Pattern, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // 77 is a marker that shows whether the call wrote the length.
    uint32_t length = 77;
    EXPECT_EQ(storage::blob_match_text(t, c.text, c.mode, r, c.case_sensitive, &length), c.want);
    if (c.want == 1 && c.mode == MemoSearchMode::Text) {
      // A text match reports the length of the text it found, such as 12 for "needle-in-it" or 5
      // for "tail!".
      EXPECT_EQ(length, std::strlen(c.text));
    } else {
      // A pattern leaves the length alone even when it matches: "ne@dle..it" answers 1 and the
      // marker stays.
      EXPECT_EQ(length, 77u);
    }
  }
  std::vector<uint8_t> start;
  ASSERT_TRUE(storage::blob_read_start(t, r, &start).ok());
  // Only the first 256 of the 9000 bytes come back.
  EXPECT_EQ(start, std::vector<uint8_t>(text.begin(), text.begin() + 256));
  // A damaged reference is simply not found.
  uint32_t length = 0;
  // The location is real, but the length 5 disagrees with the 9000 bytes stored there. The
  // expected answer is a plain 0, the same as for an absent text.
  EXPECT_EQ(storage::blob_match_text(t, "needle", MemoSearchMode::Text, BlobRef{r.location, 5, 0}, true, &length), 0);
}

TEST_F(MemoSearchTable, QueriesCompareAndMatchValuesKeptInTheMemoFile) {
  int16_t t = open_memo_table("Q.DB", {20});
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  const int count = static_cast<int>(e->fields.size());
  std::vector<uint8_t> rec = record_for(t);
  const std::string kept = "fifteen letters";  // past the 10 inline bytes: kept in the .MB
  set_value(t, rec.data(), 1, std::vector<uint8_t>(kept.begin(), kept.end()));
  // A nonzero length here means the value lies in the .MB and not inline. Without that, the cases
  // below would pass or fail without testing the file.
  ASSERT_NE(storage::blob_field_length(t, rec.data(), 1), 0u);
  // Field numbers count from 1 here, while set_value takes an index from 0: number 2 and index 1
  // are the same memo field.
  const uint8_t numbers[] = {2};
  // Lays the query out as a zero-padded field of the full 20 bytes. The query may therefore run
  // past the 10 inline bytes into the part where the record holds its reference.
  auto value = [](const std::string& v) {
    std::vector<uint8_t> out(20, 0);
    std::memcpy(out.data(), v.data(), std::min<size_t>(v.size(), out.size()));
    return out;
  };
  struct Case {
    const char* what;
    std::string query;
    // With -1 there is no table through which to reach the .MB, so even the exact value and the
    // pattern that matches with the table are expected to fail.
    int16_t table;
    // pattern picks which matcher runs; equal is the answer expected from that matcher.
    bool equal, pattern;
  };
  const Case cases[] = {
      {"the whole value", kept, t, true, false},
      {"a leading part only", "fifteen", t, false, false},
      {"longer than the value", kept + "!", t, false, false},
      {"without the table", kept, -1, false, false},
      {"a pattern over the value", "..LETTERS", t, true, true},
      {"a pattern that is not there", "..numbers", t, false, true},
      {"a pattern without the table", "..LETTERS", -1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> v = value(c.query);
    const bool got = c.pattern ? storage::record_fields_match_pattern(rec.data(), e->fields.data(), count, v.data(),
                                                                      numbers, 1, c.table)
                               : storage::record_fields_match(rec.data(), e->fields.data(), count, v.data(), numbers,
                                                              1, c.table);
    EXPECT_EQ(got, c.equal);
  }
}

}  // namespace
