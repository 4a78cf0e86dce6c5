// tests/storage/table_sort_place_test.cpp: a table sorted into itself keeps
// its header and is replaced only when the sort is complete; refusals leave
// the file byte for byte; memo values go into the target's memo file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "storage/memo_file.h"
#include "storage/storage_state.h"
#include "storage/table_header.h"
#include "storage/table_memo.h"
#include "storage/table_sort.h"
#include "storage/block_cache.h"
#include "storage/directories.h"
#include "tests/storage/failing_ops.h"
#include "tests/storage/sort_fixture.h"

namespace {

using namespace storage;
using storage_test::Record;
using storage_test::SortTest;
using storage_test::bytes;
using storage_test::key_name;
using storage_test::key_qty;
using storage_test::read_all;
using storage_test::slurp;
using storage_test::sort_record;

class SortInPlace : public SortTest {
 protected:
  // The table written out and closed, then opened again: its file is what the sort starts from.
  int16_t settled(const char* name, const std::vector<Record>& recs, const NewTable& spec = storage_test::sort_table_spec()) {
    // After the flush, the release and the reopen nothing is pending in memory, so a slurp taken
    // before the sort is a fair picture to compare with afterwards.
    int16_t t = table_with(name, recs, spec);
    EXPECT_EQ(flush_open_table(t), 0);
    release_table(t);
    EXPECT_EQ(open_table_default(work_ + name, &t), kOpenOk);
    return t;
  }
  // The two sets must be equal, so a work file left behind and a table gone missing both fail.
  bool work_dir_has_only(const std::set<std::string>& names) {
    std::set<std::string> got;
    for (const auto& e : std::filesystem::directory_iterator(work_)) got.insert(e.path().filename().string());
    return got == names;
  }
};

TEST_F(SortInPlace, SortedTableReplacesTheSourceAndKeepsItsOtherHeaderBytes) {
  // The default memory holds the whole sort, while 30 * 18 = 540 bytes is too little for 300
  // records and sends it through the work files.
  for (uint32_t memory : {kSortMemoryDefault, 30u * 18u}) {
    SCOPED_TRACE(memory);
    // The name comes from the memory size: 540 % 1000 gives P540.DB and the default gives P0.DB,
    // so the two rounds do not touch each other's file.
    const std::string name = "P" + std::to_string(memory % 1000) + ".DB";
    std::vector<Record> recs = random_records(300, memory);
    SortRequest rq;
    rq.source = settled(name.c_str(), recs);
    const std::string before = slurp(work_ + name);
    rq.in_place = true;
    rq.keys = {key_qty(), key_name(true)};
    rq.memory_bytes = memory;
    SortResult res;
    ASSERT_TRUE(sort_table(rq, &res).ok());
    // From here on the table is reached through res.table and not rq.source, because the sorted
    // file has taken the place of the one that was open.
    ASSERT_NE(open_table_entry(res.table), nullptr);
    EXPECT_EQ(read_all(res.table), stable_sorted(rq, recs));
    EXPECT_TRUE(storage_test::table_ok(res.table));
    ASSERT_EQ(flush_open_table(res.table), 0);
    const std::string after = slurp(work_ + name);
    const int header = hdr_u16(reinterpret_cast<const uint8_t*>(before.data()), kHdrHeaderSize);
    ASSERT_GE(after.size(), static_cast<size_t>(header));
    for (int i = 0; i < header; ++i) {
      // Bytes 6 to 17, the change counter and bytes 58 and 59 may differ after the sort; a
      // difference in any other header byte fails with its offset.
      const bool may_change = (i >= 6 && i <= 17) || i == kHdrChangeCounter || i == 58 || i == 59;
      if (!may_change) {
        EXPECT_EQ(after[static_cast<size_t>(i)], before[static_cast<size_t>(i)]) << "header byte " << i;
      }
    }
    EXPECT_NE(after[kHdrChangeCounter], before[kHdrChangeCounter]);  // the table's indexes no longer pass for current
    EXPECT_TRUE(private_files().empty());
    release_table(res.table);
  }
  EXPECT_TRUE(work_dir_has_only({"P0.DB", "P540.DB"}));
}

TEST_F(SortInPlace, TablesOfNoneOrOneRecordAreLeftAsTheyAre) {
  // With fewer than two records there is no order to change: the caller's slot comes back, nothing
  // is counted as written and even the change counter stays the same.
  for (size_t n : {0u, 1u}) {
    SCOPED_TRACE(n);
    const std::string name = "O" + std::to_string(n) + ".DB";
    SortRequest rq;
    rq.source = settled(name.c_str(), std::vector<Record>(n, sort_record("a", 1, 1)));
    const std::string before = slurp(work_ + name);
    rq.in_place = true;
    rq.keys = {key_name()};
    SortResult res;
    ASSERT_TRUE(sort_table(rq, &res).ok());
    EXPECT_EQ(res.table, rq.source);
    EXPECT_EQ(res.written, 0u);
    EXPECT_EQ(slurp(work_ + name), before);
    release_table(rq.source);
  }
}

TEST_F(SortInPlace, RefusalsAndFailuresLeaveTheFileAsItWas) {
  struct Case { const char* name; NewTable spec; void (*prepare)(SortRequest*); const char* what; };
  const Case cases[] = {
    {"a field is hidden", storage_test::sort_table_spec(),
     [](SortRequest* r) { open_table_entry(r->source)->fields[1].rights = 0; },
     "fields hidden by the password's rights would be written back as zeros"},
    {"keyed table", NewTable{{{1, 8, "Name"}, {3, 2, "Qty"}, {2, 4, "Seq"}}, 1}, [](SortRequest*) {},
     "a keyed table keeps its key order: sort it into a new table"},
    {"no room for the work buffers", storage_test::sort_table_spec(), [](SortRequest* r) { r->memory_bytes = 36; },
     "no room for the sort's work buffers"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "R" + std::to_string(i++) + ".DB";
    // The names run c, a, b, so a sort that went ahead in spite of the refusal would change the
    // file and be seen.
    std::vector<Record> recs = {sort_record("c", 1, 0), sort_record("a", 2, 1), sort_record("b", 3, 2)};
    SortRequest rq;
    // The keyed table is left empty, since these records are not in key order. The refusal must
    // therefore come before the shortcut for tables of none or one record, which would answer ok.
    rq.source = settled(name.c_str(), c.spec.key_fields ? std::vector<Record>{} : recs, c.spec);
    rq.in_place = true;
    rq.keys = {key_name()};
    // Runs once the table is open, because the hidden-field case changes the open entry, and
    // before the file is read for comparison.
    c.prepare(&rq);
    const std::string before = slurp(work_ + name);
    SortResult res;
    EXPECT_STREQ(sort_table(rq, &res).what, c.what);
    EXPECT_EQ(slurp(work_ + name), before);
    EXPECT_NE(open_table_entry(rq.source), nullptr);  // still open for the caller
    release_table(rq.source);
  }
  // rfind with position 0 matches only at the start, so this asks that no name in the directory
  // begins with SRT.
  for (const auto& e : std::filesystem::directory_iterator(work_))
    EXPECT_EQ(e.path().filename().string().rfind("SRT", 0), std::string::npos) << e.path();
}

class SortMemo : public SortTest {
 protected:
  void SetUp() override {
    SortTest::SetUp();
    table_memo_install_hooks();
  }
  // Name A8, Notes M20 (10 inline bytes, then the reference): 28-byte records.
  static NewTable memo_spec() { return {{{1, 8, "Name"}, {12, 20, "Notes"}}, 0}; }
  int16_t memo_table(const char* name, bool with_mb) {
    // The hook is off while the table is made, since its .MB does not exist yet. With with_mb
    // false the table stays open without one, which the test for error 1095 relies on.
    storage_state().tables.hooks.memo_open = nullptr;
    int16_t t = empty_table(name, memo_spec());
    if (with_mb) {
      EXPECT_EQ(blob_file_create(t, work_ + name), 0);
    }
    table_memo_install_hooks();
    return t;
  }
  // A record whose memo value of `length` bytes of `fill` is stored in t's .MB.
  static Record memo_record(int16_t t, const std::string& name, size_t length, char fill) {
    // The 28 bytes are the name in 0 to 7, the first ten bytes of the value in 8 to 17 and the
    // reference in 18 to 27.
    Record r(28, '\0');
    storage_test::put_alpha(&r, 0, 8, name);
    std::string value(length, fill);
    storage_test::put_alpha(&r, 8, 10, value.substr(0, 10));
    BlobRef ref;
    EXPECT_TRUE(memo_store(table_memo_file(t), reinterpret_cast<const uint8_t*>(value.data()),
                           static_cast<uint32_t>(length), &ref).ok());
    blob_ref_encode(ref, reinterpret_cast<uint8_t*>(&r[18]));
    return r;
  }
  static std::string value_of(int16_t t, const Record& r) {
    BlobRef ref;
    blob_ref_decode(reinterpret_cast<const uint8_t*>(&r[18]), &ref);
    std::vector<uint8_t> v;
    if (!memo_read(table_memo_file(t), ref, &v).ok()) return "<unreadable>";
    return std::string(v.begin(), v.end());
  }
};

TEST_F(SortMemo, MemoValuesAreCopiedIntoTheTargetMemoFile) {
  // A single record going to another table must still have its value copied, unlike the sort in
  // place, which leaves such a table alone.
  for (size_t n : {1u, 3u}) {
    SCOPED_TRACE(n);
    const std::string s = "M" + std::to_string(n) + ".DB", d = "N" + std::to_string(n) + ".DB";
    int16_t src = memo_table(s.c_str(), true);
    std::vector<Record> recs;
    const char* names[] = {"c", "a", "b"};
    // Record 0 gets 300 bytes of 'x', record 1 gets 5300 of 'w' and record 2 gets 10300 of 'v', so
    // a mix-up of values shows in both length and content.
    for (size_t i = 0; i < n; ++i) recs.push_back(memo_record(src, names[i], 300 + 5000 * i, static_cast<char>('x' - i)));
    for (const Record& r : recs) ASSERT_EQ(append_record(src, bytes(r)), 0);
    SortRequest rq;
    rq.source = src;
    rq.target = memo_table(d.c_str(), true);
    rq.keys = {key_name()};
    rq.copy_memo_values = true;
    SortResult res;
    ASSERT_TRUE(sort_table(rq, &res).ok());
    std::vector<Record> got = read_all(rq.target);
    ASSERT_EQ(got.size(), n);
    for (const Record& g : got) {
      // Matched on the first 18 bytes, name and inline part, because the reference points into the
      // target's own .MB and need not equal the source's.
      auto from = std::find_if(recs.begin(), recs.end(), [&](const Record& r) { return r.substr(0, 18) == g.substr(0, 18); });
      ASSERT_NE(from, recs.end());
      EXPECT_EQ(value_of(rq.target, g), value_of(src, *from));
    }
    EXPECT_EQ(got.front().substr(0, 1), n == 1 ? "c" : "a");
  }
}

TEST_F(SortMemo, CopyWithoutTargetMemoFileIsInternalError1095) {
  int16_t src = memo_table("M.DB", true);
  Record r = memo_record(src, "a", 500, 'q');
  ASSERT_EQ(append_record(src, bytes(r)), 0);
  SortRequest rq;
  rq.source = src;
  rq.target = memo_table("N.DB", false);
  rq.keys = {key_name()};
  rq.copy_memo_values = true;
  SortResult res;
  EXPECT_FALSE(sort_table(rq, &res).ok());
  EXPECT_EQ(storage_state().last_internal_error, 1095);
  // The failure must come before any record is added to the target.
  EXPECT_EQ(table_record_count(rq.target), 0u);
}

TEST_F(SortMemo, DuplicatesCompareWholeMemoValuesWhenAsked) {
  int16_t src = memo_table("M.DB", true);
  // Same inline part; the first two values are equal, the third differs past the inline part.
  std::vector<Record> recs = {memo_record(src, "a", 400, 'k'), memo_record(src, "a", 400, 'k')};
  Record differs = memo_record(src, "a", 401, 'k');
  recs.push_back(differs);
  for (const Record& r : recs) ASSERT_EQ(append_record(src, bytes(r)), 0);
  struct Case { bool compare_memo; size_t want; };
  // All three records have the same name and the same ten inline bytes. Comparing whole values
  // finds the two of 400 bytes equal and leaves 2. Without it the references are what differ, as
  // each value was stored on its own, and all 3 stay.
  for (const Case c : {Case{true, 2}, Case{false, 3}}) {
    SCOPED_TRACE(c.compare_memo);
    SortRequest rq;
    rq.source = src;
    rq.target = memo_table(c.compare_memo ? "A.DB" : "B.DB", true);
    rq.keys = {key_name()};
    rq.drop_duplicates = true;
    rq.compare_memo_values = c.compare_memo;
    rq.copy_memo_values = true;
    SortResult res;
    ASSERT_TRUE(sort_table(rq, &res).ok());
    EXPECT_EQ(res.written, c.want);
  }
}

}  // namespace

namespace {

using storage_test::Fault;
using storage_test::plan;

class SortFault : public SortInPlace, public ::testing::WithParamInterface<Fault> {};

TEST_P(SortFault, EveryFailureLeavesTheTableAsItWasOrSortedWhole) {
  const std::vector<Record> recs = random_records(120, 77);
  // Each round lets the fault strike one call later than the round before. The loop ends with the
  // first round in which the sort finishes with the fault still unfired, so every call of that
  // kind has had its turn.
  for (int at = 1;; ++at) {
    SCOPED_TRACE("fault at call " + std::to_string(at));
    // A failed round can leave tables open and blocks cached, so the whole storage state is built
    // again before the next one.
    storage_reset_for_tests();
    logical_files_init(20);
    open_tables_init(8);
    block_cache_setup(4096);
    ASSERT_EQ(set_up_directories(work_, priv_), 0);
    std::filesystem::remove(work_ + "F.DB");
    SortRequest rq;
    rq.source = settled("F.DB", recs);
    const std::string before = slurp(work_ + "F.DB");
    rq.in_place = true;
    rq.keys = {key_name(), key_qty()};
    rq.memory_bytes = 30 * 18;  // through the work files
    // Armed after the table is settled and `before` is read, so call 1 is the first call of this
    // kind made by the sort itself.
    plan() = storage_test::FaultPlan{GetParam(), at, 0, false};
    storage_state().os = &storage_test::failing_file_ops();
    SortResult res;
    const platform::Status s = sort_table(rq, &res);
    // The normal file operations come back before the checks, since an unfired fault could
    // otherwise strike while the table is reopened.
    storage_state().os = &platform::posix_file_ops();
    // A failure may come after the sorted table took the source's place
    // (reopening it): then the file is sorted whole, else as it was.
    const std::string after = slurp(work_ + "F.DB");
    if (s.ok() || after != before) {
      // The state is reset so that the records are read from the file on disk and not from what
      // the sort left in memory.
      storage_reset_for_tests();
      logical_files_init(20);
      open_tables_init(8);
      block_cache_setup(4096);
      int16_t t = -1;
      ASSERT_EQ(open_table_default(work_ + "F.DB", &t), kOpenOk) << s.what;
      EXPECT_EQ(read_all(t), stable_sorted(rq, recs)) << s.what;
    }
    EXPECT_TRUE(work_dir_has_only({"F.DB"})) << s.what;
    EXPECT_TRUE(private_files().empty());
    // Tested after the checks, so the last round, a sort with no fault at all, is checked like the
    // others.
    if (!plan().fired) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SortFault, ::testing::Values(Fault::Read, Fault::Write, Fault::Seek));

}  // namespace
