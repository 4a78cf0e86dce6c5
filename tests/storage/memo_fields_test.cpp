// tests/storage/memo_fields_test.cpp: memo and BLOB fields of records: their
// .MB length, copies between tables of other widths, duplicates, releases,
// and a random run against a model that must leave the files empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "storage/keyed_add.h"
#include "storage/logical_file.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/memo_fields.h"
#include "storage/memo_file.h"
#include "storage/storage_state.h"
#include "storage/table_create.h"
#include "tests/storage/memo_table_support.h"
#include "tests/support/random_seed.h"

namespace {

using memo_test::memo_pattern;
using storage::BlobRef;

// Exercises memo and BLOB fields through whole records. A field holds leading bytes followed by a
// 10-byte reference, so a width of 20 leaves 10 bytes in the record, and a longer value goes to
// the table's .MB file. The tests build a record, put a value in with set_value, run one operation
// and read back with value_of. Most then release the values and expect memo_file_empty, so space
// that was lost or never given back shows up. Records are plain byte vectors here: copying one
// copies its references, not the values behind them.
class MemoFields : public memo_test::MemoTableTest {};

TEST_F(MemoFields, NewTableGetsAnEmptyMemoFileOnlyWithMemoOrBlobFields) {
  struct Case { const char* name; uint8_t type; bool memo_file; };
  constexpr Case kCases[] = {{"A.DB", 1, false}, {"M.DB", 12, true}, {"B.DB", 13, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string db = make(c.name, storage::NewTable{{{1, 10, "Id"}, {c.type, 30, "F"}}, 0});
    // The memo file shares the table's name, with the last two letters changed from DB to MB.
    std::string mb = db.substr(0, db.size() - 2) + "MB";
    ASSERT_EQ(std::filesystem::exists(mb), c.memo_file);
    if (!c.memo_file) continue;
    std::vector<uint8_t> fresh = storage::memo_fresh_header();
    EXPECT_EQ(storage_test::slurp(mb), std::string(fresh.begin(), fresh.end()));
    int16_t t = -1;
    ASSERT_EQ(storage::open_table_default(db, &t), storage::kOpenOk);
    // Only a memo field opens the .MB with the table; a BLOB's first use does.
    EXPECT_EQ(storage::table_memo_file(t) != nullptr, c.type == 12);
    std::vector<uint8_t> rec = record_for(t);
    set_value(t, rec.data(), 1, memo_pattern(100, 1));
    // The byte copy still names rec's space in the .MB. The duplicate call takes its source from
    // rec and gives copy a reference of its own.
    std::vector<uint8_t> copy = rec;
    ASSERT_TRUE(storage::blob_duplicate_field(rec.data(), copy.data(), t, 1).ok());
    EXPECT_EQ(value_of(t, copy.data(), 1), memo_pattern(100, 1));
    EXPECT_EQ(storage::release_table(t), 0);
  }
}

TEST_F(MemoFields, LengthIsKeptOnlyForValuesInTheMemoFile) {
  int16_t t = open_memo_table("L.DB", {60});
  struct Case { uint32_t length; uint32_t want; };
  // A width of 60 leaves 50 leading bytes. A value of 50 therefore stays in the record and reports
  // length 0, while 51 is the first length that goes to the .MB and reports itself. A reported 0
  // does not mean an empty value, which is why value_of is checked as well.
  constexpr Case kCases[] = {{0, 0}, {1, 0}, {50, 0}, {51, 51}, {2032, 2032}, {5000, 5000}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> rec = record_for(t);
    set_value(t, rec.data(), 1, memo_pattern(c.length, c.length));
    EXPECT_EQ(storage::blob_field_length(t, rec.data(), 1), c.want);
    EXPECT_EQ(value_of(t, rec.data(), 1), memo_pattern(c.length, c.length));
  }
  // Not a memo field, and a reference whose location is gone.
  std::vector<uint8_t> rec = record_for(t);
  // Field 0 is the Id column, which has no reference, so callers must expect a null pointer for
  // such fields.
  EXPECT_EQ(storage::blob_field_ref(t, rec.data(), 0), nullptr);
  EXPECT_EQ(storage::blob_field_length(t, rec.data(), 0), 0u);
  // The stored length of 51 counts for nothing while the location is zero: without a block the
  // value is taken to be in the record only.
  storage::blob_ref_encode(BlobRef{0, 51, 0}, storage::blob_field_ref(t, rec.data(), 1));
  EXPECT_EQ(storage::blob_field_length(t, rec.data(), 1), 0u);
}

TEST_F(MemoFields, DataPositionPointsAtTheValuesBytesInTheFile) {
  int16_t t = open_memo_table("P.DB", {20});
  // 11 is the first length past the 10 leading bytes. 2032 is the largest that goes to a shared
  // block and 2033 the smallest that gets a run, so both kinds of position are covered at their
  // edge.
  for (uint32_t length : {11u, 500u, 2032u, 2033u, 9000u}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> rec = record_for(t);
    set_value(t, rec.data(), 1, memo_pattern(length, length));
    uint32_t pos = 0;
    ASSERT_TRUE(storage::blob_field_position(t, rec.data(), 1, &pos).ok());
    BlobRef r;
    storage::blob_ref_decode(storage::blob_field_ref(t, rec.data(), 1), &r);
    // The reference gives the byte position of the block, so the difference is the offset of the
    // value inside that block.
    const uint32_t in_block = pos - storage::blob_ref_block(r);
    if (length > 2032) {
      EXPECT_EQ(in_block, 9u);   // after the run's head
    } else {
      // The data area starts at 336, which is 21 units of 16 bytes, and each value begins on a
      // unit boundary.
      EXPECT_GE(in_block, 336u);   // a unit of the shared block's data area
      EXPECT_EQ(in_block % 16, 0u);
    }
    // Two layers can hold back changes, and they are emptied from the top down: the blob buffers
    // go to the logical file, then file_flush sends that to disk. In the other order slurp could
    // read a file without the new block.
    ASSERT_EQ(storage::flush_blob_buffers(t), 0);
    storage::file_flush(storage::open_table_entry(t)->memo_file);
    const std::string name = storage::open_table_entry(t)->name;
    const std::string file = storage_test::slurp(name.substr(0, name.size() - 2) + "MB");
    const std::vector<uint8_t> want = memo_pattern(length, length);
    // Only the first 2032 bytes are compared. For a run that is the part right after its head, all
    // inside the first block.
    const size_t n = std::min<size_t>(length, 2032);
    ASSERT_GE(file.size(), pos + n);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + pos, file.begin() + pos + n), std::vector<uint8_t>(want.begin(), want.begin() + n));
  }
  std::vector<uint8_t> inline_only = record_for(t);
  // Five bytes fit in the 10 leading bytes, so no file position exists. The call must fail with
  // its own error number and not hand back a position of 0.
  set_value(t, inline_only.data(), 1, memo_pattern(5, 1));
  uint32_t pos = 0;
  EXPECT_FALSE(storage::blob_field_position(t, inline_only.data(), 1, &pos).ok());
  EXPECT_EQ(storage::storage_state().last_internal_error, 974);
}

TEST_F(MemoFields, CopyBetweenTablesOfOtherWidthsKeepsValueAndLeadingBytes) {
  int16_t narrow = open_memo_table("N.DB", {20});   // 10 leading bytes
  int16_t wide = open_memo_table("W.DB", {60});     // 50 leading bytes
  struct Case { uint32_t length; };
  // The lengths sit on both sides of each limit. For example, 30 bytes are in the .MB for the
  // narrow table but fit in the record of the wide one, so copying to wide reports length 0 and
  // copying to narrow reports 30.
  constexpr Case kCases[] = {{0}, {5}, {10}, {11}, {30}, {50}, {51}, {2032}, {2033}, {9000}};
  for (const Case& c : kCases) {
    for (bool to_wide : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.length << (to_wide ? " to wide" : " to narrow"));
      const int16_t from = to_wide ? narrow : wide, to = to_wide ? wide : narrow;
      std::vector<uint8_t> src = record_for(from), dst = record_for(to);
      set_value(from, src.data(), 1, memo_pattern(c.length, 1));
      // 3000 bytes exceed the leading bytes of both tables, so the destination owns .MB space
      // before the copy. The copy has to release it, since its reference is overwritten and
      // nothing else could find that space again.
      set_value(to, dst.data(), 1, memo_pattern(3000, 2));   // an old value to be replaced
      const std::vector<uint8_t> src_before = src;
      ASSERT_TRUE(storage::blob_copy_field(src.data(), dst.data(), from, to, 1, 1).ok());
      EXPECT_EQ(value_of(to, dst.data(), 1), memo_pattern(c.length, 1));
      const uint32_t inline_to = to_wide ? 50 : 10;
      EXPECT_EQ(storage::blob_field_length(to, dst.data(), 1), c.length > inline_to ? c.length : 0u);
      EXPECT_EQ(src, src_before);
      // Reading the source again after its bytes compared equal shows that the copy did not
      // release or move the space they refer to.
      EXPECT_EQ(value_of(from, src.data(), 1), memo_pattern(c.length, 1));
      ASSERT_TRUE(storage::blob_free_record_values(from, src.data()).ok());
      ASSERT_TRUE(storage::blob_free_record_values(to, dst.data()).ok());
      EXPECT_TRUE(memo_file_empty(from));
      EXPECT_TRUE(memo_file_empty(to));   // the old value went back too
    }
  }
}

TEST_F(MemoFields, CopyRefusalsTable) {
  int16_t a = open_memo_table("A.DB", {20});
  int16_t b = open_memo_table("B.DB", {30});
  std::vector<uint8_t> ra = record_for(a), rb = record_for(b);
  set_value(a, ra.data(), 1, memo_pattern(100, 1));
  // The lambdas capture nothing, so they convert to this plain function pointer and each row can
  // pick the arguments it needs from the two tables and records.
  struct Case { const char* name; int number; platform::Status (*run)(int16_t, int16_t, uint8_t*, uint8_t*); };
  const Case kCases[] = {
      {"copy within one table", 7090,
       [](int16_t x, int16_t, uint8_t* rx, uint8_t*) { return storage::blob_copy_field(rx, rx, x, x, 1, 1); }},
      {"copy from a field that is not a memo", 7090,
       [](int16_t x, int16_t y, uint8_t* rx, uint8_t* ry) { return storage::blob_copy_field(rx, ry, x, y, 0, 1); }},
      {"value copy between widths", 1045,
       [](int16_t x, int16_t y, uint8_t* rx, uint8_t* ry) {
         // This call names the destination first, table before record, while blob_copy_field takes
         // the source record first. Mixing up the two orders would still compile when the types
         // line up.
         return storage::copy_blob_field_value(y, ry, 1, x, rx, 1);
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, because two rows expect 7090 and a number left by the row before would
    // pass for a new one.
    storage::storage_state().last_internal_error = 0;
    // A refusal has to come before any change to the destination, so its bytes are kept for
    // comparison.
    const std::vector<uint8_t> before = rb;
    EXPECT_FALSE(c.run(a, b, ra.data(), rb.data()).ok());
    EXPECT_EQ(storage::storage_state().last_internal_error, c.number);
    EXPECT_EQ(rb, before);
  }
  // The first row names the same field as source and destination. Had it released the old value
  // before refusing, this read would fail.
  EXPECT_EQ(value_of(a, ra.data(), 1), memo_pattern(100, 1));
}

TEST_F(MemoFields, DuplicateGetsItsOwnSpaceThatOutlivesTheOriginal) {
  // Widths 20 and 40 leave 10 and 30 leading bytes, so length 4 keeps both values in the record
  // and the longer ones put both in the .MB.
  int16_t t = open_memo_table("D.DB", {20, 40});
  for (uint32_t length : {4u, 100u, 2032u, 4088u, 12000u}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> rec = record_for(t);
    set_value(t, rec.data(), 1, memo_pattern(length, 7));
    set_value(t, rec.data(), 2, memo_pattern(length + 1, 8));
    // Until the two calls below, copy and rec refer to the same space, and releasing either would
    // take the value from both.
    std::vector<uint8_t> copy = rec;
    ASSERT_TRUE(storage::blob_duplicate_field(rec.data(), copy.data(), t, 1).ok());
    ASSERT_TRUE(storage::blob_duplicate_field(rec.data(), copy.data(), t, 2).ok());
    for (int field : {1, 2}) {
      BlobRef a, b;
      storage::blob_ref_decode(storage::blob_field_ref(t, rec.data(), field), &a);
      storage::blob_ref_decode(storage::blob_field_ref(t, copy.data(), field), &b);
      // Values held in the record have no location in either copy, so only those with a nonzero
      // length can be expected to differ.
      if (storage::blob_field_length(t, rec.data(), field) != 0) {
        EXPECT_NE(a.location, b.location) << field;
      }
    }
    // The originals go first. A duplicate that still shared their space would lose its value here.
    ASSERT_TRUE(storage::blob_free_record_values(t, rec.data()).ok());
    EXPECT_EQ(value_of(t, copy.data(), 1), memo_pattern(length, 7));
    EXPECT_EQ(value_of(t, copy.data(), 2), memo_pattern(length + 1, 8));
    ASSERT_TRUE(storage::blob_free_record_values(t, copy.data()).ok());
    EXPECT_TRUE(memo_file_empty(t));
  }
}

TEST_F(MemoFields, ValueCopyIntoAnotherTableOfTheSameWidth) {
  int16_t a = open_memo_table("S.DB", {40});
  int16_t b = open_memo_table("T.DB", {40});
  std::vector<uint8_t> ra = record_for(a);
  set_value(a, ra.data(), 1, memo_pattern(6000, 3));
  // The leading bytes are already right because both fields are 40 wide. Only the reference has to
  // change, from a's space to new space in b's file.
  std::vector<uint8_t> rb = ra;   // the record as copied, still naming a's space
  ASSERT_TRUE(storage::copy_blob_field_value(b, rb.data(), 1, a, ra.data(), 1).ok());
  // The source is still whole after the copy, so it can be released, and b's value must then stand
  // without it.
  ASSERT_TRUE(storage::blob_free_record_values(a, ra.data()).ok());
  EXPECT_TRUE(memo_file_empty(a));
  EXPECT_EQ(value_of(b, rb.data(), 1), memo_pattern(6000, 3));
}

TEST_F(MemoFields, FreeingClearsTheReferenceAndIgnoresBlankOnes) {
  int16_t t = open_memo_table("F.DB", {30});
  std::vector<uint8_t> rec = record_for(t);
  set_value(t, rec.data(), 1, memo_pattern(700, 1));
  uint8_t* ref = storage::blob_field_ref(t, rec.data(), 1);
  ASSERT_TRUE(storage::blob_free_value(t, ref).ok());
  // All ten reference bytes are cleared: location, length and modification. The leading bytes come
  // before ref and are not checked here.
  EXPECT_EQ(std::vector<uint8_t>(ref, ref + 10), std::vector<uint8_t>(10, 0));
  EXPECT_TRUE(memo_file_empty(t));
  ASSERT_TRUE(storage::blob_free_value(t, ref).ok());   // blank: nothing to do
  // A location of zero with a length of 9 describes a value held in the record. There is nothing
  // to release, so the reference is left as it was.
  uint8_t inline_only[10] = {0, 0, 0, 0, 9, 0, 0, 0, 0, 0};
  ASSERT_TRUE(storage::blob_free_value(t, inline_only).ok());
  EXPECT_EQ(inline_only[4], 9);
}

// Random copies, duplicates, replacements and releases between two tables,
// each record's values checked against a model after every step.
TEST_F(MemoFields, RandomFieldOperationsAgainstAModelLeakNothing) {
  const uint32_t seed = test_support::test_seed("memo fields model");
  SCOPED_TRACE(seed);
  std::mt19937 rng(seed);
  // Both tables have the same two widths, leaving 10 and 50 leading bytes, so a copy from field 1
  // to field 2 or back also crosses widths.
  const int16_t tables[2] = {open_memo_table("X.DB", {20, 60}), open_memo_table("Y.DB", {20, 60})};
  constexpr uint32_t kLengths[] = {0, 1, 10, 11, 50, 51, 2032, 2033, 4087, 4088, 9000};
  // The model is indexed by field number. Entry 0 stands for the Id column and stays unused.
  struct Rec { std::vector<uint8_t> bytes; std::vector<uint8_t> model[3]; };
  std::vector<Rec> recs[2];
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 6; ++i) {
      Rec r{record_for(tables[k]), {}};
      recs[k].push_back(r);
    }
  // A new tag for each stored value gives it its own pattern, so a read that lands on another
  // value's bytes is noticed even when the lengths agree.
  uint32_t tag = 1;
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(step);
    const int k = static_cast<int>(rng() % 2), field = 1 + static_cast<int>(rng() % 2);
    Rec& r = recs[k][rng() % 6];
    switch (rng() % 4) {
      case 0: {   // a new value replaces the old
        // The old value is released before its reference is overwritten; otherwise its space would
        // still be taken when the files are checked at the end.
        ASSERT_TRUE(storage::blob_free_value(tables[k], storage::blob_field_ref(tables[k], r.bytes.data(), field)).ok());
        r.model[field] = memo_pattern(kLengths[rng() % std::size(kLengths)], tag++);
        set_value(tables[k], r.bytes.data(), field, r.model[field]);
        break;
      }
      case 1: {   // copy from the other table
        // No release comes before this copy, because blob_copy_field gives back the destination's
        // old value itself.
        Rec& s = recs[1 - k][rng() % 6];
        const int sf = 1 + static_cast<int>(rng() % 2);
        ASSERT_TRUE(storage::blob_copy_field(s.bytes.data(), r.bytes.data(), tables[1 - k], tables[k], sf, field).ok());
        r.model[field] = s.model[sf];
        break;
      }
      case 2: {   // duplicate into another record of the same table
        Rec& d = recs[k][rng() % 6];
        // The same record can be drawn twice. Going on would release the very value that is about
        // to be duplicated.
        if (&d == &r) break;
        // The order matters: d's old value is released while d still names it. After the memcpy
        // its reference is r's, and a release then would free r's value.
        ASSERT_TRUE(storage::blob_free_value(tables[k], storage::blob_field_ref(tables[k], d.bytes.data(), field)).ok());
        const auto& fd = storage::open_table_entry(tables[k])->fields[static_cast<size_t>(field)];
        // The whole field is copied, leading bytes and reference together, since the duplicate
        // call then swaps only the shared reference for a new one.
        std::memcpy(d.bytes.data() + fd.offset, r.bytes.data() + fd.offset, fd.width);
        ASSERT_TRUE(storage::blob_duplicate_field(r.bytes.data(), d.bytes.data(), tables[k], field).ok());
        d.model[field] = r.model[field];
        break;
      }
      default:
        ASSERT_TRUE(storage::blob_free_record_values(tables[k], r.bytes.data()).ok());
        // A fresh record replaces the old bytes, and both model values are emptied with it,
        // because the release covers every memo field of the record.
        r.bytes = record_for(tables[k]);
        r.model[1].clear();
        r.model[2].clear();
    }
    // Every value of all twelve records is read, not just the one changed, so damage to a
    // neighbour's space shows at the step that caused it.
    for (int kk = 0; kk < 2; ++kk)
      for (Rec& x : recs[kk])
        for (int f : {1, 2}) ASSERT_EQ(value_of(tables[kk], x.bytes.data(), f), x.model[f]);
  }
  for (int k = 0; k < 2; ++k) {
    for (Rec& x : recs[k]) ASSERT_TRUE(storage::blob_free_record_values(tables[k], x.bytes.data()).ok());
    EXPECT_TRUE(memo_file_empty(tables[k]));
  }
}

// Deleting a record by its contents takes its values out of the .MB; the
// keep-blobs form leaves them for the copy that still refers to them.
TEST_F(MemoFields, DeleteByContentsFreesTheValuesUnlessTheyAreKept) {
  for (bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "keyed" : "unkeyed");
    // Both passes create D.DB, so the fixture is set up and torn down around each one, besides the
    // calls the test framework makes itself.
    SetUp();
    storage::NewTable spec{{{1, 10, "Id"}, {12, 30, "Notes"}}, keyed ? 1 : 0};
    int16_t t = -1;
    ASSERT_EQ(storage::open_table_default(make("D.DB", spec), &t), storage::kOpenOk);
    std::vector<std::vector<uint8_t>> recs;
    for (int i = 0; i < 2; ++i) {
      std::vector<uint8_t> r = record_for(t);
      // The first byte sets the two records apart, as key in the keyed pass and as contents in
      // both.
      r[0] = static_cast<uint8_t>('a' + i);
      set_value(t, r.data(), 1, memo_pattern(3000 + 100 * i, static_cast<uint32_t>(i)));
      ASSERT_EQ(keyed ? storage::keyed_write_record(t, r.data()) : storage::append_record(t, r.data()), 0);
      // The saved bytes include the reference, so they serve both to find the record and to reach
      // its value after the record is gone.
      recs.push_back(r);
    }
    // With the record deleted, recs[1] holds the one reference left to this value, and the test
    // must release it through that copy.
    ASSERT_EQ(storage::delete_matching_record_keep_blobs(t, recs[1].data()), 0);
    EXPECT_EQ(value_of(t, recs[1].data(), 1), memo_pattern(3100, 1)) << "a kept value stays readable";
    ASSERT_EQ(storage::delete_matching_record(t, recs[0].data()), 0);
    EXPECT_EQ(storage::table_record_count(t), 0u);
    // The table has no records at this point, so what is still in use belongs to the kept value.
    EXPECT_FALSE(memo_file_empty(t)) << "only the kept value is left";
    ASSERT_TRUE(storage::blob_free_record_values(t, recs[1].data()).ok());
    EXPECT_TRUE(memo_file_empty(t)) << "the deleted record's value went";
    ASSERT_EQ(storage::release_table(t), 0);
    TearDown();
  }
}

}  // namespace

namespace {

// Gives the keyed add test a suite of its own; the setup is all inherited.
class MemoKeyedAdd : public memo_test::MemoTableTest {};

// Add replacing a record whose memo lives in the .MB gives that space back
// (the hook start-up installs), and leaves the record being replaced alone.
TEST_F(MemoKeyedAdd, AReplacedRecordsMemoValueLeavesTheMemoFile) {
  storage::NewTable spec{{{1, 10, "Id"}, {12, 20, "Note"}}, 1};
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(make("K.DB", spec), &t), storage::kOpenOk);
  std::vector<uint8_t> rec = record_for(t);
  std::memcpy(rec.data(), "a", 1);
  set_value(t, rec.data(), 1, std::vector<uint8_t>(3000, 'x'));
  ASSERT_EQ(storage::keyed_write_record(t, rec.data()), 0);
  // Confirms that the 3000 bytes went to the .MB. Without this, the final check could pass on a
  // file that had been empty all along.
  ASSERT_FALSE(memo_file_empty(t));
  std::vector<uint8_t> replacement = record_for(t);
  std::memcpy(replacement.data(), "a", 1);
  // Four bytes fit in the 10 leading bytes, so the replacement takes no .MB space. An empty file
  // afterwards can then only mean that the old value was released.
  set_value(t, replacement.data(), 1, std::vector<uint8_t>(4, 'y'));  // short: kept in the record
  int16_t keyviol = storage::kNoSideTable, changed = storage::kNoSideTable;
  ASSERT_EQ(storage::keyed_add_record(t, replacement.data(), &keyviol, &changed, -1), 0);
  EXPECT_TRUE(memo_file_empty(t));
}

}  // namespace
