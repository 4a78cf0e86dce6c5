// bench/table_sqlite_bench.cpp: keyed tables against SQLite on the same data
// in the same run: insert in random key order, point lookups in random
// order, a full scan, and the delete of every tenth record. SQLite is tuned
// for speed in our durability class (a WITHOUT ROWID table keyed like ours,
// one transaction, synchronous and journal off, a page cache holding the
// whole table, memory-mapped I/O); our block cache gets the same memory.
// DUV_BENCH_RECORDS sets the number of records (1,000,000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench/sqlite_bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "storage/block_cache.h"
#include "storage/logical_file.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "storage/table_create.h"
#include "storage/table_open.h"

namespace {

using bench_support::kCacheBytes;

using bench_support::fresh_dir;
using bench_support::record_count;

// The data: key "k" + 8 digits, a number and a date, in random order.
struct Data {
  std::vector<std::string> keys;     // random order
  std::vector<std::string> sorted;   // key order
  Data() {
    size_t n = record_count();
    std::mt19937 rng(12345);
    for (size_t i = 0; i < n; ++i) {
      char k[16];
      // 7919 shares no factor with the modulus, so keys do not repeat for i below 100000007: i = 1
      // gives k00007919 and i = 12628 wraps to k00001125. Remainders from 100000000 up take nine
      // digits, which still fits the 10-byte key field.
      std::snprintf(k, sizeof k, "k%08zu", i * 7919 % 100000007);
      keys.emplace_back(k);
    }
    sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    // Both engines walk this one shuffled order, so neither gains from a kinder sequence of keys.
    std::shuffle(keys.begin(), keys.end(), rng);
  }
};
const Data& data() {
  static Data d;
  return d;
}

// ---- ours ----
struct Ours {
  std::filesystem::path dir = fresh_dir();
  int16_t t = -1, ix = -1;
  Ours() {
    storage::storage_reset_for_tests();
    storage::logical_files_init(10);
    storage::open_tables_init(4);
    storage::block_cache_setup(kCacheBytes);
    std::string db = (dir / "B.DB").string();
    (void)storage::table_create(db, storage::NewTable{{{1, 10, "Key"}, {6, 8, "Amount"}, {2, 4, "When"}}, 1});
    (void)storage::open_table_default(db, &t);
    // Inserts and lookups need the primary index's handle beside the table's own.
    ix = storage::open_table_entry(t)->primary_index;
  }
  ~Ours() {
    (void)storage::release_table(t);
    storage::storage_reset_for_tests();
    std::filesystem::remove_all(dir);
  }
  // Lays out a record as the table declares it: key at 0, zero-filled to 10 bytes, Amount at 10,
  // When at 18. Index 3 gives 1.5 and 700003. Lite::insert_all binds the same values, so a change
  // here belongs there too.
  static void record(const std::string& key, size_t i, uint8_t out[22]) {
    std::memset(out, 0, 22);
    std::memcpy(out, key.data(), key.size());
    storage::store_double(static_cast<double>(i) * 0.5, out + 10);
    storage::store_long(static_cast<int32_t>(700000 + i % 5000), out + 18);
  }
  void insert_all() {
    uint8_t r[22];
    for (size_t i = 0; i < data().keys.size(); ++i) {
      record(data().keys[i], i, r);
      (void)storage::px_insert_record(ix, t, r);
    }
  }
};

// ---- SQLite ----
struct Lite : bench_support::LiteDb {
  // Without a rowid the rows live in the primary key's own tree, so a lookup needs no second
  // search from index to table.
  Lite() : LiteDb(kCacheBytes, "CREATE TABLE t(k TEXT PRIMARY KEY, n REAL, d INTEGER) WITHOUT ROWID;") {}
  void insert_all() {
    exec("BEGIN");
    sqlite3_stmt* s = prepare("INSERT INTO t VALUES(?,?,?)");
    for (size_t i = 0; i < data().keys.size(); ++i) {
      // The key is read in place, not copied; data() keeps the strings alive and unchanged for the
      // whole program.
      sqlite3_bind_text(s, 1, data().keys[i].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_double(s, 2, static_cast<double>(i) * 0.5);
      sqlite3_bind_int(s, 3, static_cast<int>(700000 + i % 5000));
      (void)sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    exec("COMMIT");
  }
};

void fill(Ours& e) { e.insert_all(); }
void fill_lite(Lite& e) { e.insert_all(); }
void nothing(Ours&) {}
void nothing_lite(Lite&) {}

double ours_lookup(Ours& e) {
  double sum = 0;
  uint8_t k[10];
  for (const std::string& key : data().keys) {
    // The search key must carry the same zero fill as the stored field, and no bytes of the key
    // before it.
    std::memset(k, 0, sizeof k);
    std::memcpy(k, key.data(), key.size());
    // Byte 17 is the last of Amount. Reading it makes the lookup reach the record itself; the sum
    // is not meant to equal the one from lite_lookup.
    if (storage::px_descend_to_key(e.ix, e.t, k, 0) == 0) sum += storage::refresh_record_pointer(e.t)[17];
  }
  return sum;
}
double lite_lookup(Lite& e) {
  double sum = 0;
  e.exec("BEGIN");
  sqlite3_stmt* s = e.prepare("SELECT n FROM t WHERE k=?");
  for (const std::string& key : data().keys) {
    sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_STATIC);
    // The key is unique, so one step gives the row if there is one, and the reset ends the query.
    if (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_double(s, 0);
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  e.exec("COMMIT");
  return sum;
}
double ours_scan(Ours& e) {
  double sum = 0;
  // Any result but 0 ends the scan, be it the end of the table or a failure.
  for (int r = storage::first_record(e.t); r == 0; r = storage::next_record(e.t))
    sum += storage::stored_double_value(storage::refresh_record_pointer(e.t) + 10);
  // With all n records in place both scans should reach n(n - 1) / 4, which is 249,999,750,000 for
  // a million.
  return sum;
}
double lite_scan(Lite& e) {
  double sum = 0;
  e.exec("BEGIN");
  sqlite3_stmt* s = e.prepare("SELECT n FROM t");
  while (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_double(s, 0);
  sqlite3_finalize(s);
  e.exec("COMMIT");
  return sum;
}
double ours_delete(Ours& e) {
  uint8_t r[22];
  double n = 0;
  // Every tenth key in key order spreads the deletes evenly over the table; 25 records would give
  // 3, at 0, 10 and 20.
  for (size_t i = 0; i < data().sorted.size(); i += 10) {
    // Only the key is that of the stored record: Amount and When are made for index 0, so the
    // delete has to find its record by key.
    Ours::record(data().sorted[i], 0, r);
    n += storage::delete_matching_record(e.t, r) == 0;
  }
  return n;
}
double lite_delete(Lite& e) {
  double n = 0;
  e.exec("BEGIN");
  sqlite3_stmt* s = e.prepare("DELETE FROM t WHERE k=?");
  for (size_t i = 0; i < data().sorted.size(); i += 10) {
    sqlite3_bind_text(s, 1, data().sorted[i].c_str(), -1, SQLITE_STATIC);
    // SQLite answers SQLITE_DONE even when no row matched, so this counts completed statements,
    // not removed rows.
    n += sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  e.exec("COMMIT");
  return n;
}

}  // namespace

int main() {
  (void)data();
  using bench_support::alternate;
  // Nothing is filled beforehand, as filling is the work measured here; the 0 returned is a mere
  // placeholder.
  alternate<Ours, Lite>("insert", nothing, [](Ours& e) { e.insert_all(); return 0; }, nothing_lite,
                        [](Lite& e) { e.insert_all(); return 0; });
  alternate<Ours, Lite>("lookup", fill, ours_lookup, fill_lite, lite_lookup);
  alternate<Ours, Lite>("scan", fill, ours_scan, fill_lite, lite_scan);
  // The deletes change the table, so this run depends on a fill of its own.
  alternate<Ours, Lite>("delete", fill, ours_delete, fill_lite, lite_delete);
  std::printf("\n%zu records; time ours / time SQLite (below 1 is faster):\n", data().keys.size());
  // These names must match those given to alternate above; print_ratios silently passes over one
  // without samples.
  bench_support::print_ratios({"insert", "lookup", "scan", "delete"});
  return 0;
}
