// tests/storage/table_sort_test.cpp: sorting a table into another in memory
// and through the work files gives the order of std::stable_sort; the order
// of two records; duplicates dropped; memo values copied; failures.
#include "storage/table_sort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/collation.h"
#include "storage/storage_state.h"
#include "storage/table_sort_internal.h"
#include "tests/storage/sort_fixture.h"
#include "tests/support/random_seed.h"

namespace {

using namespace storage;
using storage_test::Record;
using storage_test::SortTest;
using storage_test::bytes;
using storage_test::key_name;
using storage_test::key_qty;
using storage_test::read_all;
using storage_test::sort_record;

// sort_record lays a record out as 8 bytes of name, 2 of quantity and 4 of sequence number. The
// place is a uint32_t, so 14 + 4 = 18. The memory limits below are written as multiples of this,
// so a limit of 30 * kSlot reads as room for thirty records.
constexpr uint32_t kSlot = 18;  // a 14-byte record and its place

// The number is padded to five digits so that the order of the names as text is also their numeric
// order: n00009 comes before n00010. That holds up to 100000 records. The sequence field repeats
// the index, so a misplaced record shows up in a comparison of whole records.
std::vector<Record> ascending(size_t n) {
  std::vector<Record> out;
  for (size_t i = 0; i < n; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "n%05zu", i);
    out.push_back(sort_record(name, 0, static_cast<int32_t>(i)));
  }
  return out;
}

// The names are unique, so the result is strictly descending and no two neighbours are already in
// order.
std::vector<Record> descending(size_t n) {
  std::vector<Record> out = ascending(n);
  std::reverse(out.begin(), out.end());
  return out;
}

// want is the exact result of comparing a with b, not just its sign, because the test uses
// EXPECT_EQ against -1, 0 and 1.
struct OrderCase {
  const char* name;
  Record a, b;
  std::vector<SortKey> keys;
  int want;
};

TEST(SortCompare, FirstUnequalActiveKeyDecides) {
  const std::vector<OrderCase> cases = {
    {"smaller name first", sort_record("a", 1, 0), sort_record("b", 0, 0), {key_name()}, -1},
    {"descending name", sort_record("a", 1, 0), sort_record("b", 0, 0), {key_name(true)}, 1},
    {"equal names: equal", sort_record("a", 1, 0), sort_record("a", 2, 0), {key_name()}, 0},
    {"second key decides", sort_record("a", 1, 0), sort_record("a", 2, 0), {key_name(), key_qty()}, -1},
    {"second key descending", sort_record("a", 1, 0), sort_record("a", 2, 0), {key_name(), key_qty(true)}, 1},
    {"negative before positive", sort_record("a", -3, 0), sort_record("a", 2, 0), {key_qty()}, -1},
    {"inactive key skipped", sort_record("b", 1, 0), sort_record("a", 2, 0), {{1, 8, 0, 0, 0, 0}, key_qty()}, -1},
    {"no keys: equal", sort_record("b", 1, 0), sort_record("a", 2, 0), {}, 0},
    {"prefix sorts first", sort_record("ab", 0, 0), sort_record("abc", 0, 0), {key_name()}, -1},
  };
  // Each pair is compared both ways round. A comparison that is not antisymmetric could pass one
  // direction and still give a sort an inconsistent order. For the case that wants 0, both
  // directions must give 0.
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    SortRequest rq;
    rq.keys = c.keys;
    EXPECT_EQ(sort_compare(rq, bytes(c.a), bytes(c.b)), c.want);
    EXPECT_EQ(sort_compare(rq, bytes(c.b), bytes(c.a)), -c.want);
  }
}

// A report comparator that orders by the key's last byte only, with its kind as the sign.
int last_byte_compare(int16_t kind, const uint8_t* a, const uint8_t* b, const SortKey& key) {
  // The bytes are promoted to int before the subtraction, so the difference can be negative and
  // does not wrap. With width 2, "az" against "zb" compares 'z' with 'b', and kind 1 gives 1.
  const int d = a[key.width - 1] - b[key.width - 1];
  return kind * ((d > 0) - (d < 0));
}

TEST(SortCompare, ReportComparatorTakesTheOrdinaryComparisonsPlace) {
  SortRequest rq;
  // The key covers two bytes at offset 0, is active and ascending, and has comparator 1. The two
  // names are chosen so that the first byte and the last byte give opposite orders, which shows
  // which comparison was used.
  rq.keys = {{1, 2, 0, 1, 0, 1}};
  rq.report_compare = last_byte_compare;
  const Record a = sort_record("az", 0, 0), b = sort_record("zb", 0, 0);
  EXPECT_EQ(sort_compare(rq, bytes(a), bytes(b)), 1);  // 'z' after 'b'
  rq.keys[0].comparator = -1;
  EXPECT_EQ(sort_compare(rq, bytes(a), bytes(b)), -1);
  // The descending flag is applied on top of the report comparator's own answer: kind -1 gave -1,
  // and descending turns it into 1.
  rq.keys[0].descending = 1;
  EXPECT_EQ(sort_compare(rq, bytes(a), bytes(b)), 1);
  // The key's comparator is still -1 here. Without a function to call it has no effect, and the
  // whole key is compared in the ordinary way.
  rq.report_compare = nullptr;
  rq.keys[0].descending = 0;
  EXPECT_EQ(sort_compare(rq, bytes(a), bytes(b)), -1);  // 'a' before 'z'
}

// The memory each case gives the sort, and whether the records then go
// through the work files.
struct PlanCase {
  const char* name;
  uint32_t memory;
  size_t records;
  std::vector<Record> (*input)(size_t);
  bool external;
  int work_files;  // -1: depends on the data (2 or 3)
};

// The memory limits are set against the 18 bytes a record takes: 400 records need 7200 bytes but
// get 540, and 5000 need 90000 but get 61074, so both must go through work files. The 700-record
// cases need 12600 bytes and stay in memory.
TEST_F(SortTest, EveryMemoryPlanGivesTheStableOrder) {
  const unsigned seed = test_support::test_seed("EveryMemoryPlanGivesTheStableOrder");
  const PlanCase cases[] = {
    {"all in memory", kSortMemoryDefault, 700, nullptr, false, 0},
    {"one chunk split in thirds", 30 * kSlot, 400, nullptr, true, 3},
    {"two chunks: heap and two halves", 3333 * kSlot + 60 * kSlot, 5000, nullptr, true, -1},
    {"many chunks", 5 * 3333 * kSlot, 40000, nullptr, true, -1},
    {"sorted input makes one run", 30 * kSlot, 400, ascending, true, 1},
    {"reversed input makes a run per heap", 30 * kSlot, 400, descending, true, 3},
    {"sorted input in memory", kSortMemoryDefault, 700, ascending, false, 0},
    {"reversed input in memory", kSortMemoryDefault, 700, descending, false, 0},
  };
  int i = 0;
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Adding the case number to the seed gives each random case its own data while one seed still
    // determines them all.
    std::vector<Record> recs = c.input ? c.input(c.records) : random_records(c.records, seed + static_cast<unsigned>(i));
    std::string src = "S" + std::to_string(i) + ".DB", dst = "D" + std::to_string(i) + ".DB";
    ++i;
    SortRequest rq;
    rq.source = table_with(src.c_str(), recs);
    rq.target = empty_table(dst.c_str());
    // The second key is descending, so the merge of the runs has to respect a mixed order too.
    // Records that tie on both keys must still come out in source order.
    rq.keys = {key_name(), key_qty(true)};
    rq.memory_bytes = c.memory;
    SortResult res;
    ASSERT_TRUE(sort_table(rq, &res).ok());
    EXPECT_EQ(res.external, c.external);
    if (c.work_files >= 0) EXPECT_EQ(res.work_files, c.work_files);
    else EXPECT_GE(res.work_files, 2);
    EXPECT_EQ(res.written, recs.size());
    // Whole records are compared, the sequence field included, so equal keys that changed places
    // are caught although the keys themselves look sorted.
    EXPECT_EQ(read_all(rq.target), stable_sorted(rq, recs));
    // The work files must be gone once the sort has returned, including in the cases that used
    // them.
    EXPECT_TRUE(private_files().empty());
    EXPECT_EQ(read_all(rq.source), recs);  // the source is only read
    release_table(rq.source);
    release_table(rq.target);
  }
}

// Both sorts are called directly on every length, on either side of the limit, so each is checked
// beyond the lengths it is normally given. For "abab..." with n = 3 the records are a0, b1, a2,
// and both must give a0, a2, b1.
TEST_F(SortTest, StretchesAroundTheQuicksortLimitSortStably) {
  // Ten records go to the quicksort, eleven to the natural merge sort.
  const SortRequest rq{-1, -1, {key_name()}};
  // The context is filled by hand because no table is open: the request's table numbers are -1. It
  // holds pointers into rq, which must therefore outlive it.
  SortContext c;
  c.rq = &rq;
  c.record_size = 14;
  c.slot = kSlot;
  c.keys = {&rq.keys[0]};
  const char* patterns[] = {"aaaaaaaaaaaa", "abcdefghijkl", "lkjihgfedcba", "abababababab", "cbacbacbacba", "aabbaabbaabb"};
  // The lengths must not exceed 12, the length of the patterns, since p[i] is read for each i
  // below n.
  for (uint32_t n : {2u, 9u, 10u, 11u, 12u})
    for (const char* p : patterns) {
      SCOPED_TRACE(std::string(p) + " n=" + std::to_string(n));
      std::vector<Record> recs;
      for (uint32_t i = 0; i < n; ++i) recs.push_back(sort_record(std::string(1, p[i]), 0, static_cast<int32_t>(i)));
      std::vector<uint8_t> slots;
      for (uint32_t i = 0; i < n; ++i) {
        slots.insert(slots.end(), recs[i].begin(), recs[i].end());
        // The four bytes of i follow the record as its place in the input, in the machine's own
        // byte order. Slots must be built in input order for the places to be right.
        slots.insert(slots.end(), reinterpret_cast<uint8_t*>(&i), reinterpret_cast<uint8_t*>(&i) + 4);
      }
      // The sorts rearrange the slots in place, so each gets its own copy of the unsorted input.
      std::vector<uint8_t> merged = slots, quick = slots;
      natural_merge_sort(c, merged.data(), n);
      ASSERT_TRUE(quick_sort_records(c, quick.data(), n));
      std::vector<Record> want = stable_sorted(rq, recs);
      // Only the 14 record bytes of each slot are compared; the place after them is left out.
      for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(Record(reinterpret_cast<char*>(&merged[i * kSlot]), 14), want[i]) << "merge " << i;
        EXPECT_EQ(Record(reinterpret_cast<char*>(&quick[i * kSlot]), 14), want[i]) << "quick " << i;
      }
    }
}

TEST_F(SortTest, DescendingAlphaKeyPutsBBeforeAWhateverTheOrder) {
  for (bool ascii : {true, false}) {
    SCOPED_TRACE(ascii ? "ascii" : "intl");
    (void)collation_install(ascii, 0, nullptr, 0);  // intl falls back to its built-in tables
    const std::string s = ascii ? "SA.DB" : "SI.DB", d = ascii ? "DA.DB" : "DI.DB";
    // The sequence numbers make all four records distinct, so the two "a" records can be told
    // apart. Nothing is asserted about "B", since its position depends on the collation: by byte
    // value 'B' (66) is below 'a' (97) and comes last in descending order.
    std::vector<Record> recs = {sort_record("a", 0, 0), sort_record("b", 0, 1), sort_record("B", 0, 2),
                                sort_record("a", 0, 3)};
    SortRequest rq;
    rq.source = table_with(s.c_str(), recs);
    rq.target = empty_table(d.c_str());
    rq.keys = {key_name(true)};
    SortResult res;
    ASSERT_TRUE(sort_table(rq, &res).ok());
    std::vector<Record> got = read_all(rq.target);
    ASSERT_EQ(got.size(), 4u);
    // Gives a record's index in the sorted table, so a smaller value means it was written earlier.
    auto pos = [&](const Record& r) { return std::find(got.begin(), got.end(), r) - got.begin(); };
    EXPECT_LT(pos(recs[1]), pos(recs[0]));
    EXPECT_LT(pos(recs[1]), pos(recs[3]));
    EXPECT_LT(pos(recs[0]), pos(recs[3]));  // equal keys keep their order
  }
}

// Sorting by name alone leaves a1, a2, a1, a2, b1, b1, so comparing each record only with the one
// before it would drop just one b1. The result must be a1, a2, b1, the first of each in sorted
// order.
TEST_F(SortTest, DropDuplicatesLeavesOneOfEachEvenWhenApart) {
  // Both "a 1" records have the same key as "a 2" between them.
  std::vector<Record> recs = {sort_record("a", 1, 7), sort_record("a", 2, 7), sort_record("a", 1, 7),
                              sort_record("b", 1, 7), sort_record("b", 1, 7), sort_record("a", 2, 7)};
  // Six records need 108 bytes. The second limit gives 54, three slots, so dropping is also
  // checked with too little memory for all of them; two slots are refused in
  // RefusedRequestsChangeNothing.
  for (uint32_t memory : {kSortMemoryDefault, 3 * kSlot}) {
    SCOPED_TRACE(memory);
    const std::string s = "S" + std::to_string(memory) + ".DB", d = "D" + std::to_string(memory) + ".DB";
    SortRequest rq;
    rq.source = table_with(s.c_str(), recs);
    rq.target = empty_table(d.c_str());
    rq.keys = {key_name()};
    rq.drop_duplicates = true;
    rq.memory_bytes = memory;
    SortResult res;
    ASSERT_TRUE(sort_table(rq, &res).ok());
    EXPECT_EQ(read_all(rq.target), (std::vector<Record>{recs[0], recs[1], recs[3]}));
    EXPECT_EQ(res.written, 3u);
  }
}

TEST_F(SortTest, HiddenFieldsAreZeroInTheCopyAndDoNotKeepDuplicatesApart) {
  // The first two records differ only in the sequence field. Once it is hidden they are equal, so
  // only one of them is written.
  std::vector<Record> recs = {sort_record("a", 1, 100), sort_record("a", 1, 200), sort_record("b", 1, 300)};
  SortRequest rq;
  rq.source = table_with("S.DB", recs);
  rq.target = empty_table("D.DB");
  // The rights are changed in the open table's entry, after the records were written with their
  // real values and before the sort reads them.
  open_table_entry(rq.source)->fields[2].rights = 0;  // Seq may not be read
  rq.keys = {key_name()};
  rq.drop_duplicates = true;
  SortResult res;
  ASSERT_TRUE(sort_table(rq, &res).ok());
  // The expected records keep the first 10 bytes, name and quantity, and end in four raw zero
  // bytes rather than in the stored form of a number.
  EXPECT_EQ(read_all(rq.target), (std::vector<Record>{Record(sort_record("a", 1, 0).substr(0, 10) + std::string(4, '\0')),
                                                      Record(sort_record("b", 1, 0).substr(0, 10) + std::string(4, '\0'))}));
}

TEST_F(SortTest, EmptyAndOneRecordTables) {
  SortRequest rq;
  rq.source = empty_table("E.DB");
  rq.target = empty_table("D.DB");
  rq.keys = {key_name()};
  SortResult res;
  ASSERT_TRUE(sort_table(rq, &res).ok());
  EXPECT_EQ(table_record_count(rq.target), 0u);
  release_table(rq.source);
  std::vector<Record> one = {sort_record("z", 5, 1)};
  // The same target can be used again because the sort of the empty table left it empty.
  rq.source = table_with("O.DB", one);
  rq.memory_bytes = 0;  // one record needs no sort memory
  ASSERT_TRUE(sort_table(rq, &res).ok());
  EXPECT_EQ(read_all(rq.target), one);
}

// Each case is a valid request with one thing changed, so the failure has a single cause. The
// status text names the cause, while last_message is set only by the two memory failures and stays
// 0 for the others.
TEST_F(SortTest, RefusedRequestsChangeNothing) {
  std::vector<Record> recs = random_records(20, 5);
  SortRequest rq;
  rq.source = table_with("S.DB", recs);
  rq.target = empty_table("D.DB");
  rq.keys = {key_name()};
  SortResult res;
  struct Bad { const char* name; void (*change)(SortRequest*); const char* what; int message; };
  const Bad cases[] = {
    {"no memory at all", [](SortRequest* r) { r->memory_bytes = kSlot - 1; }, "no memory for the sort", 3},
    {"memory for one slot only", [](SortRequest* r) { r->memory_bytes = 2 * kSlot; }, "no room for the sort's work buffers", 5},
    {"key past the record", [](SortRequest* r) { r->keys = {{1, 8, 10, 1, 0, 0}}; }, "sort key past the record", 0},
    {"target not open", [](SortRequest* r) { r->target = 7; }, "sort target is not open", 0},
    {"target is the source", [](SortRequest* r) { r->target = r->source; }, "sort target is the source: sort in place instead", 0},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.name);
    // The change is made to a copy. Two of the cases overwrite the target, so the checks below use
    // rq, which still names the real tables.
    SortRequest r = rq;
    b.change(&r);
    // Cleared first so that the number left by an earlier case cannot be taken for this one's.
    storage_state().last_message = 0;
    platform::Status s = sort_table(r, &res);
    EXPECT_STREQ(s.what, b.what);
    EXPECT_EQ(storage_state().last_message, b.message);
    EXPECT_EQ(table_record_count(rq.target), 0u);
    EXPECT_EQ(read_all(rq.source), recs);
    EXPECT_TRUE(private_files().empty());
  }
}

}  // namespace

namespace {

using storage_test::SortTest;

TEST_F(SortTest, WorkFilesThatCannotBeMadeFailTheSortAndLeaveTheSource) {
  std::vector<storage_test::Record> recs = random_records(200, 11);
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "into a new table");
    const std::string s = in_place ? "PS.DB" : "NS.DB";
    storage::SortRequest rq;
    rq.source = table_with(s.c_str(), recs);
    // The records must be in the file before its bytes are read, or the comparison after the
    // failed sort would not start from the table's full contents.
    ASSERT_EQ(storage::flush_open_table(rq.source), 0);
    const std::string before = storage_test::slurp(work_ + s);
    if (!in_place) rq.target = empty_table("NT.DB");
    rq.in_place = in_place;
    rq.keys = {storage_test::key_name()};
    // 540 bytes against the 3600 that 200 records need, so the sort cannot stay in memory and has
    // to ask for work files.
    rq.memory_bytes = 30 * 18;
    std::filesystem::remove_all(priv_);  // the private directory is gone
    storage::SortResult res;
    // In place the work table is refused first: it could not be noted for the clean-up.
    EXPECT_STREQ(storage::sort_table(rq, &res).what, in_place ? "the sort's work table cannot be noted in the private directory"
                                                              : "sort work file cannot be created");
    EXPECT_EQ(storage_test::slurp(work_ + s), before);
    if (!in_place) {
      EXPECT_EQ(storage::table_record_count(rq.target), 0u);
    }
    // rfind with position 0 matches only at the start of the name, so this checks that no file
    // beginning with SRT is left beside the source.
    for (const auto& e : std::filesystem::directory_iterator(work_))
      EXPECT_EQ(e.path().filename().string().rfind("SRT", 0), std::string::npos);
    // Put back so that the next pass starts with the directory in place and removes it itself.
    std::filesystem::create_directories(priv_);
  }
}

}  // namespace
