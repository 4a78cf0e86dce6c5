// bench/secondary_index_sqlite_bench.cpp: a keyed table with a maintained
// secondary index on a non-key field against SQLite with an index on the
// same column, on the same data in the same run: lookups of single values
// through the index in random order, and range searches that read every
// record of a range of values. SQLite is tuned as in table_sqlite_bench.cpp
// (WITHOUT ROWID keyed table, one transaction, synchronous and journal off,
// a page cache for the whole table, memory-mapped I/O); our block and page
// caches together get the same memory. DUV_BENCH_RECORDS sets the number of records
// (1,000,000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench/sqlite_bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "storage/block_cache.h"
#include "storage/index_search.h"
#include "storage/logical_file.h"
#include "storage/page_cache.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/secondary_index.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "storage/table_create.h"
#include "storage/table_open.h"

namespace {

constexpr uint32_t kCacheBytes = 160u << 20;  // both engines
constexpr int kGroups = 100000;               // distinct values of the indexed field
constexpr size_t kLookups = 200000;
constexpr size_t kRanges = 20000;
constexpr int kRangeWidth = 10;               // values per range: about 100 records

using bench_support::fresh_dir;
using bench_support::record_count;

struct Data {
  std::vector<std::string> keys;   // random order
  std::vector<int32_t> groups;     // the indexed value of each record
  std::vector<int32_t> probes;     // values looked up, random order
  std::vector<int32_t> ranges;     // first values of the ranges
  Data() {
    const size_t n = record_count();
    std::mt19937 rng(4242);
    for (size_t i = 0; i < n; ++i) {
      char k[16];
      std::snprintf(k, sizeof k, "k%08zu", i * 7919 % 100000007);
      keys.emplace_back(k);
      groups.push_back(static_cast<int32_t>(rng() % kGroups));
    }
    std::shuffle(keys.begin(), keys.end(), rng);
    for (size_t i = 0; i < kLookups; ++i) probes.push_back(static_cast<int32_t>(rng() % kGroups));
    for (size_t i = 0; i < kRanges; ++i) ranges.push_back(static_cast<int32_t>(rng() % (kGroups - kRangeWidth)));
  }
};
const Data& data() {
  static Data d;
  return d;
}

// ---- ours: Key A10, Group L4, Amount N8; a maintained index on Group ----
struct Ours {
  std::filesystem::path dir = fresh_dir();
  int16_t t = -1, x = -1, y = -1;
  Ours() {
    storage::storage_reset_for_tests();
    storage::logical_files_init(10);
    storage::open_tables_init(6);
    // The block cache holds at most 32767 blocks (its slot numbers are 16-bit):
    // the rest of the memory SQLite gets goes to the page cache under it.
    storage::block_cache_setup(kCacheBytes);
    const uint32_t block_bytes = static_cast<uint32_t>(storage::block_cache_slot_count()) * 4096u;
    storage::page_cache_setup(kCacheBytes > block_bytes ? kCacheBytes - block_bytes : 0);
    std::string db = (dir / "B.DB").string();
    (void)storage::table_create(db, storage::NewTable{{{1, 10, "Key"}, {2, 4, "Group"}, {6, 8, "Amount"}}, 1});
    (void)storage::open_table_default(db, &t);
    uint8_t r[22];
    const int16_t ix = storage::open_table_entry(t)->primary_index;
    for (size_t i = 0; i < data().keys.size(); ++i) {
      std::memset(r, 0, sizeof r);
      std::memcpy(r, data().keys[i].data(), data().keys[i].size());
      storage::store_long(data().groups[i], r + 10);
      storage::store_double(static_cast<double>(i % 1000), r + 14);
      (void)storage::px_insert_record(ix, t, r);
    }
    storage::NewIndex def;
    def.fields = {2};
    def.maintained = true;
    (void)storage::build_secondary_index(t, def, false, &x, &y);
  }
  ~Ours() {
    (void)storage::release_table(t);
    storage::storage_reset_for_tests();
    std::filesystem::remove_all(dir);
  }
};

// ---- SQLite ----
struct Lite : bench_support::LiteDb {
  Lite() : LiteDb(kCacheBytes, "CREATE TABLE t(k TEXT PRIMARY KEY, g INTEGER, n REAL) WITHOUT ROWID;") {
    exec("BEGIN");
    sqlite3_stmt* s = prepare("INSERT INTO t VALUES(?,?,?)");
    for (size_t i = 0; i < data().keys.size(); ++i) {
      sqlite3_bind_text(s, 1, data().keys[i].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(s, 2, data().groups[i]);
      sqlite3_bind_double(s, 3, static_cast<double>(i % 1000));
      (void)sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    exec("CREATE INDEX tg ON t(g)");
    exec("COMMIT");
  }
};

double amount_of(int16_t t) { return storage::stored_double_value(storage::refresh_record_pointer(t) + 14); }

// The first record of each value in table order, through the index.
double ours_lookup(Ours& e) {
  double sum = 0;
  uint8_t v[4];
  for (int32_t g : data().probes) {
    storage::store_long(g, v);
    if (storage::index_locate_first(e.t, 2, v) == 0) sum += amount_of(e.t);
  }
  return sum;
}
double lite_lookup(Lite& e) {
  double sum = 0;
  e.exec("BEGIN");
  sqlite3_stmt* s = e.prepare("SELECT n FROM t WHERE g=? ORDER BY k LIMIT 1");
  for (int32_t g : data().probes) {
    sqlite3_bind_int(s, 1, g);
    if (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_double(s, 0);
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  e.exec("COMMIT");
  return sum;
}

// Every record whose value lies in [g, g + width), in index order.
double ours_range(Ours& e) {
  double sum = 0;
  uint8_t lo[4], hi[4];
  for (int32_t g : data().ranges) {
    storage::store_long(g, lo);
    storage::store_long(g + kRangeWidth, hi);
    (void)storage::index_btree_search(e.y, e.x, lo, 4);
    for (int r = 0; r == 0; r = storage::next_record(e.x)) {
      const uint8_t* p = storage::refresh_record_pointer(e.x);
      if (!p || std::memcmp(p, hi, 4) >= 0 || std::memcmp(p, lo, 4) < 0) break;
      if (storage::goto_record_from_index_entry(e.x, e.t) == 0) sum += amount_of(e.t);
    }
  }
  return sum;
}
double lite_range(Lite& e) {
  double sum = 0;
  e.exec("BEGIN");
  sqlite3_stmt* s = e.prepare("SELECT n FROM t WHERE g>=? AND g<? ORDER BY g");
  for (int32_t g : data().ranges) {
    sqlite3_bind_int(s, 1, g);
    sqlite3_bind_int(s, 2, g + kRangeWidth);
    while (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_double(s, 0);
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  e.exec("COMMIT");
  return sum;
}

}  // namespace

int main() {
  (void)data();
  auto none = [](Ours&) {};
  auto none_lite = [](Lite&) {};
  bench_support::alternate<Ours, Lite>("lookup", none, ours_lookup, none_lite, lite_lookup);
  bench_support::alternate<Ours, Lite>("range", none, ours_range, none_lite, lite_range);
  std::printf("\n%zu records, %zu lookups, %zu ranges of %d values; time ours / time SQLite (below 1 is faster):\n",
              data().keys.size(), kLookups, kRanges, kRangeWidth);
  bench_support::print_ratios({"lookup", "range"});
  return 0;
}
