// tests/query/query_answer_copy_test.cpp: the copy into the answer on
// tables on disk (headless desktop, built DUVUVAV.CNF): its order, its
// duplicates by stored bytes and memo contents, and memo values that go
// into the answer's own .MB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "query/query_answer_copy.h"
#include "query/query_records.h"
#include "storage/collation.h"
#include "storage/memo_file.h"
#include "storage/memo_fields.h"
#include "storage/table_check.h"
#include "storage/value_match_record.h"
#include "storage/table_memo.h"
#include "tests/views/check_tables.h"

namespace {

using check_tables::kA;
using check_tables::kM;
using check_tables::kS;

// Builds a source and an answer table of the same shape on disk, copies records between them, and
// compares the answer as lines of text. The fixture's make writes the source records, long notes
// going through the source's memo file; a test then calls the copy under trial, and answer_rows
// reads the result back and checks the table's structure. The copy tests vary the column marks,
// which decide order and duplicates. The last test appends a single record and then frees the
// source's memo value, to show that the answer does not depend on it.
struct Rec {
  std::string name;
  int16_t qty;
  std::string note;
};

class AnswerCopy : public check_tables::TablesOnDisk {
 protected:
  void SetUp() override {
    TablesOnDisk::SetUp();
    // Done after the base set-up and before make creates tables with a memo field.
    storage::table_memo_install_hooks();
  }
  // A source and an answer of one shape: Name A8, Qty S2, Note M15 (5 bytes
  // kept in the record).
  void make(const std::string& stem, const std::vector<Rec>& records) {
    const storage::NewTable shape{{{kA, 8, "Name"}, {kS, 2, "Qty"}, {kM, 15, "Note"}}, 0};
    create((stem + "S.DB").c_str(), shape);
    create((stem + "A.DB").c_str(), shape);
    source = open((stem + "S.DB").c_str());
    answer = open((stem + "A.DB").c_str());
    for (const Rec& r : records) {
      std::vector<uint8_t> rec = record(source, {text(r.name.c_str()), short_value(r.qty)});
      const storage::FieldDescriptor& d = storage::open_table_entry(source)->fields[2];
      // The record keeps the first five bytes of the note, whatever its length; the reference
      // follows them within the field's 15 bytes.
      std::memcpy(rec.data() + d.offset, r.note.data(), std::min<size_t>(r.note.size(), 5));
      storage::BlobRef ref{0, uint32_t(r.note.size()), 0};
      // A note over five bytes goes to the memo file whole, not just its remainder, and the store
      // fills in the reference. A shorter one keeps a reference that carries only its length.
      if (r.note.size() > 5) {
        ASSERT_TRUE(storage::memo_store(storage::table_memo_file_or_open(source),
                                        reinterpret_cast<const uint8_t*>(r.note.data()), uint32_t(r.note.size()), &ref)
                        .ok());
      }
      // Encoded after the store, which completes the reference, and before the append, which
      // writes the record.
      storage::blob_ref_encode(ref, rec.data() + d.offset + 5);
      ASSERT_EQ(storage::append_record(source, rec.data()), 0);
    }
  }
  // One mark per column, in field order; 0 leaves the column unmarked.
  static std::vector<query::QueryField> columns(std::initializer_list<uint8_t> marks) {
    std::vector<query::QueryField> out;
    for (uint8_t m : marks) {
      query::QueryField f;
      f.flags = m;
      out.push_back(f);
    }
    return out;
  }
  // The answer's records as "name/qty/note", the note read from the
  // answer's own .MB.
  std::vector<std::string> answer_rows() {
    std::vector<std::string> out;
    const storage::OpenTableEntry* e = storage::open_table_entry(answer);
    for (int m = storage::first_record(answer); m == storage::kMoveDone; m = storage::next_record(answer)) {
      // Fetched anew after each move, so the pointer belongs to the current record.
      const uint8_t* r = storage::refresh_record_pointer(answer);
      // A name of eight characters fills its field with no NUL, hence the bounded length.
      std::string name(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), 8));
      // The conversion works in place, so it gets a copy and the table's record stays as stored.
      uint8_t q[2] = {r[8], r[9]};
      storage::stored_to_short(q);
      int16_t qty;
      std::memcpy(&qty, q, 2);
      const storage::FieldDescriptor& d = e->fields[2];
      storage::BlobRef ref;
      storage::blob_ref_decode(r + d.offset + 5, &ref);
      std::string note;
      // Nonzero means the text lies in the memo file; otherwise it is complete in the record's
      // first five bytes.
      if (storage::memo_outside_length(r + d.offset + 5, d.width) != 0) {
        std::vector<uint8_t> v;
        EXPECT_TRUE(storage::memo_read(storage::table_memo_file(answer), ref, &v).ok());
        note.assign(v.begin(), v.end());
      } else {
        note.assign(reinterpret_cast<const char*>(r + d.offset), std::min<uint32_t>(ref.length, 5));
      }
      out.push_back(name + "/" + std::to_string(qty) + "/" + note);
    }
    storage::TableCheckReport report;
    // Each reading of the rows also checks the table, so every test that calls this covers the
    // structure of the answer.
    EXPECT_TRUE(storage::table_check(answer, &report).ok());
    return out;
  }
  // Table handles, -1 until make opens the pair; a later make replaces them.
  int16_t source = -1, answer = -1;
};

TEST_F(AnswerCopy, OrderAndDuplicatesFollowTheMarks) {
  using query::kMarkCheck;
  using query::kMarkCheckDescending;
  using query::kMarkCheckPlus;
  using query::kMarkGroupBy;
  // Both notes are 15 bytes long and begin with the same five, "a lon", so the record part alone
  // cannot tell them apart.
  const std::string long1 = "a long note one", long2 = "a long note two";
  // One CheckPlus turns off sorting and the dropping of duplicates, even with a plain Check beside
  // it. In the descending case "b" comes before "a", while the two "a" records still go up by
  // quantity, 1 then 3.
  const struct {
    const char* name;
    std::vector<Rec> records;
    std::vector<query::QueryField> marks;
    std::vector<std::string> want;
  } cases[] = {
      {"CheckPlus keeps everything in production order",
       {{"b", 2, ""}, {"a", 1, ""}, {"b", 2, ""}},
       columns({kMarkCheckPlus, kMarkCheck, 0}),
       {"b/2/", "a/1/", "b/2/"}},
      {"Check sorts and drops equal records",
       {{"b", 2, ""}, {"a", 1, ""}, {"b", 2, ""}, {"a", 0, ""}},
       columns({kMarkCheck, kMarkCheck, 0}),
       {"a/0/", "a/1/", "b/2/"}},
      {"CheckDescending orders its column descending",
       {{"a", 1, ""}, {"b", 2, ""}, {"a", 3, ""}},
       columns({kMarkCheckDescending, kMarkCheck, 0}),
       {"b/2/", "a/1/", "a/3/"}},
      {"memo values differing only past the record are both kept",
       {{"a", 1, long1}, {"a", 1, long2}},
       columns({kMarkCheck, kMarkCheck, kMarkCheck}),
       {"a/1/" + long1, "a/1/" + long2}},
      {"equal memo values kept in different places are one",
       {{"a", 1, long1}, {"a", 1, long1}},
       columns({kMarkCheck, kMarkCheck, kMarkCheck}),
       {"a/1/" + long1}},
      {"a GroupBy-only answer is ordered and without duplicates",
       {{"c", 1, ""}, {"a", 1, ""}, {"c", 1, ""}},
       columns({kMarkGroupBy, kMarkGroupBy, 0}),
       {"a/1/", "c/1/"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new stem each time, T0, T1 and so on, since all the cases create their tables within one
    // test.
    make("T" + std::to_string(n++), c.records);
    ASSERT_EQ(query::qbe_copy_into_answer(source, answer, c.marks), 0);
    EXPECT_EQ(answer_rows(), c.want);
  }
}

TEST_F(AnswerCopy, DuplicatesAreEqualBytesNotEqualUnderTheSortOrder) {
  // Under "intl" the sharp s sorts as "ss", but a name written with it is
  // another value than one written with "ss": both stay.
  (void)storage::collation_install(false, 1, nullptr, 0);  // the built-in tables of "intl"
  // With plain byte order the two names would differ anyway and the test would prove nothing.
  ASSERT_FALSE(storage::collate_plain_bytes());
  // The literal is split because the hex escape would otherwise take the following "e" as another
  // digit.
  const std::string sharp = "stra\xE1" "e";
  ASSERT_EQ(storage::collate_ops().compare("strasse", sharp.c_str()), 0);
  make("C", {{"strasse", 1, ""}, {sharp, 1, ""}});
  const int result = query::qbe_copy_into_answer(source, answer, columns({query::kMarkCheck, query::kMarkCheck, 0}));
  std::vector<std::string> rows = answer_rows();
  (void)storage::collation_install(true, 0, nullptr, 0);
  // Asserted only after the collation is put back, so a failure here cannot leave "intl" in force
  // for later tests.
  ASSERT_EQ(result, 0);
  // The two names are equal under the collation, so their order in the answer is not relied on;
  // sorting by bytes puts "strasse" first, as 's' is below 0xE1.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"strasse/1/", sharp + "/1/"}));
}

TEST_F(AnswerCopy, AppendedRecordsGetTheirOwnMemoValues) {
  // Longer than five bytes, so the value lies in the source's memo file and the append has to copy
  // it.
  make("M", {{"a", 1, "a long note of its own"}});
  ASSERT_EQ(storage::first_record(source), storage::kMoveDone);
  const uint8_t* r = storage::refresh_record_pointer(source);
  ASSERT_EQ(query::append_record_copy_blobs(answer, r, source), 0);
  // The source's value goes; the answer's copy stays readable.
  const std::vector<std::string> before = answer_rows();
  ASSERT_EQ(before, std::vector<std::string>{"a/1/a long note of its own"});
  // The values are freed through a copy of the record, so the call does not write to the table's
  // own bytes.
  std::vector<uint8_t> rec(r, r + storage::table_record_size(source));
  ASSERT_TRUE(storage::blob_free_record_values(source, rec.data()).ok());
  // Had the answer taken over the source's reference, the note could no longer be relied on to
  // read back the same.
  EXPECT_EQ(answer_rows(), before);
}

}  // namespace
