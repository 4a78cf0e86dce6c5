// tests/storage/index_search_test.cpp: descending a secondary index to a key,
// the locates through an index against the same locates by a scan, and the
// cursor's moves in index order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "storage/block_cache.h"
#include "storage/logical_file.h"
#include "storage/table_header.h"
#include "storage/index_search.h"
#include "storage/primary_index.h"
#include "storage/storage_state.h"
#include "tests/storage/secondary_index_support.h"
#include "tests/support/random_seed.h"

namespace storage_test {
namespace {

using namespace storage;

// Checks two things side by side: which records a locate reaches, and whether an index served it.
// For the second the tests read indexes.search.x, which holds the index's .X table after an
// indexed locate and -1 after a scan.
class IndexSearchTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    // Comes after the base class's SetUp, and gives room for the tables plus the .X and .Y that an
    // index opens beside them.
    open_tables_init(30);
    block_cache_setup(4096 * 12);
  }
  int16_t open_people(const char* name, bool keyed = true) {
    int16_t t = -1;
    EXPECT_EQ(open_table_default(make(name, people_table(keyed)), &t), kOpenOk);
    return t;
  }
  const IndexDescriptor* build(int16_t t, const NewIndex& ix) {
    int16_t x = -1, y = -1;
    EXPECT_EQ(build_secondary_index(t, ix, false, &x, &y), kBuildDone);
    // The descriptor is looked up by the .X table number. A failed build leaves x at -1, so
    // callers check the result for null before using it.
    return index_descriptor_for_table(t, x);
  }
  // Every record a first/next locate of one field reaches, in order.
  std::vector<Record> locate_all(int16_t t, uint8_t field, const Record& value) {
    std::vector<Record> out;
    // Any nonzero answer ends the walk, a failure as well as no more matches. The cap of 5000 lies
    // above the number of records in the tables walked this way, so a locate that never advances
    // ends in a failed comparison and not in an endless loop.
    for (int r = index_locate_first(t, field, bytes(value)); r == 0 && out.size() < 5000;
         r = index_locate_next(t, field, bytes(value)))
      out.push_back(record_under_cursor(t));
    return out;
  }
};

// Probe values are in stored form and exactly as wide as the field: two bytes for Qty.
Record value_short(int16_t v) {
  Record r(2, '\0');
  put_short(&r, 0, v);
  return r;
}
// Padded with NULs to the full width, since the locates take the value's bytes without a length.
Record value_alpha(const std::string& s, size_t width) {
  Record r(width, '\0');
  put_alpha(&r, 0, width, s);
  return r;
}

TEST_F(IndexSearchTest, EqualKeysOverSeveralBlocksFindTheFirstInTheEarlierBlock) {
  int16_t t = open_people("B.DB", false);
  // i / 400 makes four runs of 400 equal keys, 0 to 3, so the first entry of key q is number 400 *
  // q + 1.
  for (int i = 0; i < 1600; ++i) ASSERT_EQ(append_record(t, bytes(person("n", static_cast<int16_t>(i / 400), "c", 0))), 0);
  const IndexDescriptor* d = build(t, index_on({2}, false, false));
  ASSERT_NE(d, nullptr);
  struct Case { int16_t qty; int want_result; int32_t want_number; };
  const Case cases[] = {
      {0, 0, 1},       // below every other entry
      {1, 0, 401},     // the 400 entries of 1 span two .X blocks
      {3, 0, 1201},
      {-5, 1, 1},      // below every entry: the first, not exact
      {4, 1, 1600},    // above every entry: past the last, not exact
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qty);
    Record key = value_short(c.qty);
    // A length of 2 compares the Qty at the front of the index entry and leaves the rest of the
    // entry out. The answer is 0 for an exact hit and 1 otherwise, with the cursor still placed at
    // an end of the index.
    EXPECT_EQ(index_btree_search(d->y_table, d->x_table, bytes(key), 2), c.want_result);
    EXPECT_EQ(open_table_entry(d->x_table)->position, c.want_number);
    // Proves that the entry is the first of its run. For key 1 the run is 401 to 800: entry 800
    // must have the same key in another block, and entry 400 must have key 0. Key 0 is left out
    // because nothing comes before entry 1.
    if (c.want_result == 0 && c.want_number > 1) {
      const uint16_t block = open_table_entry(d->x_table)->block;
      // The last entry of the key lies in a later block than the one found.
      ASSERT_EQ(goto_record_number(d->x_table, c.want_number + 399), 0);
      EXPECT_EQ(record_under_cursor(d->x_table).substr(0, 2), key);
      EXPECT_NE(open_table_entry(d->x_table)->block, block);
      // The entry before the one found is another key.
      ASSERT_EQ(goto_record_number(d->x_table, c.want_number - 1), 0);
      EXPECT_NE(record_under_cursor(d->x_table).substr(0, 2), key);
    }
  }
}

TEST_F(IndexSearchTest, LocateNextFollowsTheTableOrderNotTheIndexOrder) {
  int16_t t = open_people("O.DB");
  // Rome holders inserted out of key order; the index on City lists them by Name.
  const char* names[] = {"m", "c", "x", "a", "q", "b"};
  // Written in the order m, c, x, a, q, b, so an answer in order of writing would differ from the
  // wanted a, b, c, m, q, x.
  for (int i = 0; i < 6; ++i) ASSERT_EQ(keyed_write_record(t, bytes(person(names[i], 1, "Rome", i))), 0);
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(keyed_write_record(t, bytes(person("z" + std::to_string(i), 2, i % 2 ? "Oslo" : "Lima", i))), 0);
  // Both kinds of index must give the same order among equal cities.
  for (bool maintained : {true, false}) {
    SCOPED_TRACE(maintained ? "maintained" : "plain");
    const IndexDescriptor* d = build(t, index_on({3}, maintained, false));
    ASSERT_NE(d, nullptr);
    std::vector<std::string> got;
    // The Rome holders have names of one letter, so the first byte identifies the record.
    for (const Record& r : locate_all(t, 3, value_alpha("Rome", 8))) got.push_back(r.substr(0, 1));
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "m", "q", "x"}));
    EXPECT_EQ(storage_state().indexes.search.x, d->x_table);  // the index served, not a scan
    // Dropped so that the second pass can't be served by the first pass's index.
    drop_secondary_index(t, "City");
  }
}

TEST_F(IndexSearchTest, ACaseInsensitiveIndexFindsAnyCaseAndACaseSensitiveOneDoesNot) {
  int16_t t = open_people("S.DB");
  ASSERT_EQ(keyed_write_record(t, bytes(person("n1", 1, "SMITH", 0))), 0);
  ASSERT_EQ(keyed_write_record(t, bytes(person("n2", 1, "jones", 0))), 0);
  ASSERT_EQ(keyed_write_record(t, bytes(person("n3", 1, "Smith", 0))), 0);
  struct Case { const char* name; NewIndex ix; std::vector<std::string> found; };
  // The probe is "smith", a spelling no record has: the folding index finds SMITH and Smith and
  // passes over jones, the case-sensitive one finds nothing.
  const Case cases[] = {
      {"case-insensitive", index_on({3}, true, true, "ci"), {"n1", "n3"}},
      {"case-sensitive", index_on({3}, true, false), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IndexDescriptor* d = build(t, c.ix);
    ASSERT_NE(d, nullptr);
    std::vector<std::string> got;
    for (const Record& r : locate_all(t, 3, value_alpha("smith", 8))) got.push_back(r.substr(0, 2));
    EXPECT_EQ(got, c.found);
    // Leaves the next case's index as the only one the locate could choose.
    ASSERT_EQ(delete_all_table_indexes(t), 0);
  }
}

TEST_F(IndexSearchTest, LocatesThroughAnIndexReachTheSameRecordsAsAScan) {
  const uint32_t seed = test_support::test_seed("index search");
  std::mt19937 rng(seed);
  struct Case { const char* name; bool keyed; NewIndex ix; uint8_t field; };
  const Case cases[] = {
      {"keyed, maintained on Qty", true, index_on({2}, true, false), 2},
      {"keyed, plain on Qty", true, index_on({2}, false, false), 2},
      {"keyed, plain on City then Qty", true, index_on({3, 2}, false, false, "cq"), 3},
      {"keyed, maintained on City then Amount", true, index_on({3, 4}, true, false, "ca"), 3},
      {"unkeyed, plain on City", false, index_on({3}, false, false), 3},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
    int16_t t = open_people(("L" + std::to_string(i++) + ".DB").c_str(), c.keyed);
    const char* cities[] = {"a", "b", "c", "d"};
    for (int n = 0; n < 700; ++n) {
      // Qty runs from 0 to 5 and there are four cities, so 700 records give long runs of equal
      // values. Names may repeat, which is why a write has to answer at least 0 and not exactly 0.
      Record r = person("k" + std::to_string(rng() % 5000), static_cast<int16_t>(rng() % 6), cities[rng() % 4], rng() % 3);
      ASSERT_GE(c.keyed ? keyed_write_record(t, bytes(r)) : append_record(t, bytes(r)), 0);
    }
    std::vector<Record> values;
    // One value beyond each end, -1 and 6, so that locates without a match are compared too; "e"
    // does the same for the cities.
    for (int16_t q = -1; q <= 6; ++q) values.push_back(value_short(q));
    std::vector<Record> texts;
    for (const char* s : {"a", "b", "d", "e"}) texts.push_back(value_alpha(s, 8));
    const std::vector<Record>& probe = c.field == 2 ? values : texts;
    // The reference answers are taken before the index is built, while a scan is the one way to
    // find a record; the check on -1 confirms it.
    std::vector<std::vector<Record>> scanned;
    for (const Record& v : probe) scanned.push_back(locate_all(t, c.field, v));
    EXPECT_EQ(storage_state().indexes.search.x, -1);
    const IndexDescriptor* d = build(t, c.ix);
    ASSERT_NE(d, nullptr);
    for (size_t k = 0; k < probe.size(); ++k) {
      // Compares whole records in order, so a missing match, an extra one and a changed order
      // would each fail.
      EXPECT_EQ(locate_all(t, c.field, probe[k]), scanned[k]) << "value " << k;
      EXPECT_EQ(storage_state().indexes.search.x, d->x_table);
    }
    // Two fields at once: the first match of both, through the index or not.
    uint8_t numbers[2] = {3, 2};
    // The value bytes follow the order of numbers: eight for City, then two for Qty. That isn't
    // the table's field order, where Qty comes first.
    Record both = value_alpha("b", 8) + value_short(2);
    ASSERT_EQ(index_locate_value(t, numbers, 2, bytes(both), kScanFirst), 0);
    Record first = record_under_cursor(t);
    EXPECT_EQ(first.substr(kCityAt, 8), value_alpha("b", 8));
    EXPECT_EQ(first.substr(kQtyAt, 2), value_short(2));
    int hits = 1;
    while (index_locate_value(t, numbers, 2, bytes(both), kScanNext) == 0) ++hits;
    // With the index gone, the same locate has to start on the same record and count as many
    // matches by scanning.
    ASSERT_EQ(delete_all_table_indexes(t), 0);
    ASSERT_EQ(index_locate_value(t, numbers, 2, bytes(both), kScanFirst), 0);
    EXPECT_EQ(record_under_cursor(t), first);
    int scan_hits = 1;
    while (index_locate_value(t, numbers, 2, bytes(both), kScanNext) == 0) ++scan_hits;
    EXPECT_EQ(hits, scan_hits);
    ASSERT_EQ(release_table(t), 0);
  }
}

TEST_F(IndexSearchTest, ThroughTheActiveIndexLocatesAndMovesFollowIndexOrder) {
  int16_t t = open_people("A.DB");
  // Qty descending as the key ascends, so index order is the reverse.
  for (int i = 0; i < 300; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "k%03d", i);
    // k000 gets Qty 1000 and k299 gets 701. Index order therefore starts at k299, and the record
    // number n in index order lies at physical position 301 - n.
    ASSERT_EQ(keyed_write_record(t, bytes(person(name, static_cast<int16_t>(1000 - i), i % 3 ? "p" : "q", i))), 0);
  }
  const IndexDescriptor* d = build(t, index_on({2}, true, false));
  ASSERT_NE(d, nullptr);
  OpenTableEntry* e = open_table_entry(t);
  // Setting this field is what makes the moves below follow the index; record_number then counts
  // in index order while position stays physical.
  e->active_index = d->x_table;
  ASSERT_EQ(first_record(t), 0);
  EXPECT_EQ(record_under_cursor(t).substr(0, 4), "k299");
  EXPECT_EQ(e->record_number, 1);
  EXPECT_EQ(e->position, 300);  // physically the last
  for (int n = 2; n <= 300; ++n) {
    ASSERT_EQ(next_record(t), 0);
    ASSERT_EQ(e->record_number, n);
    ASSERT_EQ(e->position, 301 - n);
  }
  // Running off either end of the active index gives this code; the step back from the first
  // record is checked further down.
  EXPECT_EQ(next_record(t), kMoveIndexFailed);
  struct Goto { int32_t n; const char* name; };
  // The nth record in index order is k(300 - n), so 7 leads to k293.
  const Goto gotos[] = {{1, "k299"}, {300, "k000"}, {150, "k150"}, {7, "k293"}};
  for (const Goto& g : gotos) {
    SCOPED_TRACE(g.n);
    ASSERT_EQ(goto_record_number(t, g.n), 0);
    EXPECT_EQ(record_under_cursor(t).substr(0, 4), g.name);
    EXPECT_EQ(e->record_number, g.n);
    // The unindexed move ignores the active index: n is the physical position here.
    ASSERT_EQ(goto_record_unindexed(t, g.n), 0);
    EXPECT_EQ(e->position, g.n);
  }
  ASSERT_EQ(first_record(t), 0);
  EXPECT_EQ(prev_record(t), kMoveIndexFailed);
  // While the no-refresh mark is pushed the moves leave the active index aside, so the first
  // record is k000, the first in key order. The pop brings index order back for the locates below.
  ASSERT_TRUE(push_no_refresh());
  ASSERT_EQ(first_record(t), 0);
  EXPECT_EQ(record_under_cursor(t).substr(0, 4), "k000");
  pop_no_refresh();
  // A locate on Qty through the active index, and the next in index order.
  ASSERT_EQ(index_locate_first(t, 2, bytes(value_short(900))), 0);
  EXPECT_EQ(record_under_cursor(t).substr(0, 4), "k100");
  // Qty 900 belongs to k100, number 300 - 100 = 200 in index order. The Qty values are unique, so
  // the next locate finds nothing.
  EXPECT_EQ(e->record_number, 200);
  EXPECT_EQ(index_locate_next(t, 2, bytes(value_short(900))), 1);
  // A locate on City (no index) walks in index order too: the first "q" of
  // the highest Qty.
  ASSERT_EQ(index_locate_first(t, 3, bytes(value_alpha("q", 8))), 0);
  // From k299 on, k299 and k298 hold "p" since neither number divides by 3; k297 is the first "q",
  // and the next one is three records on, k294.
  EXPECT_EQ(record_under_cursor(t).substr(0, 4), "k297");
  ASSERT_EQ(index_locate_next(t, 3, bytes(value_alpha("q", 8))), 0);
  EXPECT_EQ(record_under_cursor(t).substr(0, 4), "k294");
}

TEST_F(IndexSearchTest, AnIndexItsStampsDoNotTrustIsNeverSearched) {
  int16_t t = open_people("W.DB");
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(keyed_write_record(t, bytes(person("w" + std::to_string(i), static_cast<int16_t>(i % 4), "c", 0))), 0);
  const IndexDescriptor* d = build(t, index_on({2}, false, false));
  ASSERT_NE(d, nullptr);
  // Wrong entries behind a .Y that no longer belongs to its .X: a search
  // through it would find the wrong records.
  ASSERT_EQ(first_record(d->x_table), 0);
  uint8_t* e = refresh_record_pointer(d->x_table);
  ASSERT_NE(e, nullptr);
  // An entry here is two bytes of Qty followed by the record number, hence the offset of 2 and the
  // length of 4.
  std::memset(e + 2, 0xFF, 4);  // the first entry's record number
  OpenTableEntry* ye = open_table_entry(d->y_table);
  // The stamp is a single byte, so the sum wraps at 256 and still differs from the old value.
  ye->header[kHdrIndexStamp] = static_cast<uint8_t>(ye->header[kHdrIndexStamp] + 1);
  const std::vector<Record> found = locate_all(t, 2, value_short(0));
  EXPECT_EQ(storage_state().indexes.search.x, -1);  // the table was scanned
  // i % 4 is 0 for 0, 4, ... 48: 13 of the 50 records.
  ASSERT_EQ(found.size(), 13u);
  for (const Record& r : found) EXPECT_EQ(r.substr(kQtyAt, 2), value_short(0));
}

TEST_F(IndexSearchTest, TheNoRefreshStackHoldsTwentyAndRefusesMore) {
  TableStore& ts = storage_state().tables;
  ts.no_refresh = 0;
  // The two pushes alternate and i = 19 is the plain one, so the mark ends at 1. A refused push
  // leaves the depth at 20, and must not be matched by a pop.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(i % 2 ? push_no_refresh() : push_no_refresh_cleared()) << i;
  EXPECT_EQ(ts.no_refresh, 1);
  EXPECT_FALSE(push_no_refresh());
  EXPECT_EQ(ts.no_refresh_depth, 20);
  for (int i = 0; i < 20; ++i) pop_no_refresh();
  // Twenty pops hand back the values saved by the pushes in reverse, down to the 0 set at the
  // start.
  EXPECT_EQ(ts.no_refresh, 0);
  storage_state().last_internal_error = 0;
  // A pop with nothing pushed raises internal error 455 and leaves the mark as it was.
  pop_no_refresh();
  EXPECT_EQ(storage_state().last_internal_error, 455);
  EXPECT_EQ(ts.no_refresh, 0);
}

TEST_F(IndexSearchTest, ALocateByKeyPrefixFindsTheFirstRecordOfThePrefix) {
  int16_t t = -1;
  ASSERT_EQ(open_table_default(make("P.DB", {{{1, 4, "A"}, {3, 2, "B"}, {1, 6, "C"}}, 2}), &t), kOpenOk);
  for (int a = 0; a < 30; ++a)
    for (int b = 0; b < 5; ++b) {
      Record r(12, '\0');
      put_alpha(&r, 0, 4, "a" + std::to_string(a));
      // B takes the values 0, 10, 20, 30 and 40, so the 25 probed below falls between two stored
      // keys.
      put_short(&r, 4, static_cast<int16_t>(b * 10));
      put_alpha(&r, 6, 6, "c");
      ASSERT_EQ(keyed_write_record(t, bytes(r)), 0);
    }
  // A null first marks a case that must not be found; its cursor isn't checked.
  struct Case { const char* name; Record values; int count; int want; const char* first; };
  const Case cases[] = {
      {"one field", value_alpha("a17", 4), 1, 0, "a17"},
      {"two fields", value_alpha("a3", 4) + value_short(20), 2, 0, "a3"},
      {"missing first field", value_alpha("a99", 4), 1, 1, nullptr},
      {"missing second field", value_alpha("a3", 4) + value_short(25), 2, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(locate_by_key_prefix(t, bytes(c.values), c.count), c.want);
    if (c.first) {
      Record r = record_under_cursor(t);
      EXPECT_EQ(r.substr(0, 4), value_alpha(c.first, 4));
      // Compares as many bytes as the probe has: four for one field, six for two.
      EXPECT_EQ(r.substr(0, c.values.size()), c.values);
    }
  }
}

// Reads of the disk by the engine, counted (the files are read past the page
// cache, so each block loaded is one read).
int& disk_reads() {
  static int n = 0;
  return n;
}
// Has the signature of the read operation, so it can stand in for it: it counts the call and
// passes it on unchanged.
int32_t counted_read(int h, void* b, uint32_t n) {
  ++disk_reads();
  return platform::dos_read(h, b, n);
}

// A value that half the records share: the search goes down the tree to the
// first of them, it never walks the blocks of the matches before it.
TEST_F(IndexSearchTest, AValueThatManyRecordsShareIsFoundInABoundedNumberOfBlocks) {
  // Replaces the fixture's small cache, which would make building an index over 300000 records
  // slow.
  block_cache_setup(4096 * 2000);
  int16_t t = open_people("TWO.DB");
  const int total = 300000;
  int ones = 0;
  for (int i = 0; i < total; ++i) {
    char name[12];
    // 7919 is prime and doesn't divide 300000, so the products modulo the total run through each
    // number once: the names are unique but arrive out of order. LL is needed because the product
    // passes the range of a 32-bit int.
    std::snprintf(name, sizeof name, "N%07d", static_cast<int>((i * 7919LL) % total));
    const int16_t qty = static_cast<int16_t>(1 + (i * 7) % 2);
    ones += qty == 1;
    ASSERT_EQ(px_insert_record(open_table_entry(t)->primary_index, t, bytes(person(name, qty, "x", i))), 0);
  }
  const IndexDescriptor* d = build(t, index_on({2}, true, false));
  ASSERT_NE(d, nullptr);
  const int16_t x = d->x_table, y = d->y_table;
  const int levels = open_table_entry(y)->header[kHdrLevels];
  ASSERT_GE(levels, 2);
  // Static, because the storage state keeps its address: a copy of the normal operations with the
  // read replaced.
  static platform::FileOps ops = [] {
    platform::FileOps o = platform::posix_file_ops();
    o.read = counted_read;
    return o;
  }();
  storage_state().os = &ops;
  for (int16_t f : {t, x, y}) file_set_uncached(open_table_entry(f)->logical_file);
  struct Case { int16_t qty; int32_t first; };
  const Case cases[] = {{1, 1}, {2, ones + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qty);
    // Drops the blocks the build and earlier searches left in the cache, so the count begins from
    // nothing.
    ASSERT_TRUE(cache_drop_table(x) && cache_drop_table(y));
    disk_reads() = 0;
    ASSERT_EQ(index_btree_search(y, x, bytes(value_short(c.qty)), 2), kSearchExact);
    // The bound depends on the height of the tree and not on the matches: two levels allow 6
    // reads, although half of the 300000 entries share the value.
    EXPECT_LE(disk_reads(), 2 * (levels + 1)) << "blocks read for one search";
    EXPECT_EQ(open_table_entry(x)->position, c.first);
    EXPECT_EQ(std::memcmp(refresh_record_pointer(x), bytes(value_short(c.qty)), 2), 0);
    // A step back must work exactly when entries come before the one found. For Qty 2, found at
    // ones + 1, the entry before must hold 1, which shows that the search stopped on the first
    // match.
    ASSERT_EQ(prev_record(x) == 0, c.first > 1);
    if (c.first > 1) {
      EXPECT_EQ(std::memcmp(refresh_record_pointer(x), bytes(value_short(1)), 2), 0);
    }
  }
  // Puts the normal file operations back, so tests that run later don't read through the counter.
  storage_state().os = &platform::posix_file_ops();
}

}  // namespace
}  // namespace storage_test
