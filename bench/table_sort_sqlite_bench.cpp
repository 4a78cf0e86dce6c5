// bench/table_sort_sqlite_bench.cpp: the table sort against SQLite on the
// same records in the same run: our sort of an unkeyed table into a new one
// (in memory for short records, through the work files for longer ones)
// against SQLite's CREATE INDEX and a copy in ORDER BY order into a new
// table. SQLite runs without journal or sync and with a cache holding the
// whole table. DUV_BENCH_RECORDS sets the number of records (1,000,000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/sqlite_bench_support.h"
#include "storage/block_cache.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "storage/table_sort.h"

namespace {

using bench_support::kCacheBytes;
using bench_support::record_count;
using bench_support::seconds;

// Names of 8 random letters, a quantity in 0..999 and an amount.
struct Row {
  // Eight letters and a closing zero; both engines are given the 8 letters alone, so the zero
  // reaches neither table.
  char name[9];
  int16_t qty;
  double amount;
};
// Built on the first call and kept to the end of the program, so both engines load identical rows
// and SQLite can be bound straight to their bytes.
const std::vector<Row>& rows() {
  static std::vector<Row> r = [] {
    std::vector<Row> out(record_count());
    // The fixed seed, with plain remainders in place of library distributions, gives the same rows
    // on every run.
    std::mt19937 rng(4242);
    for (Row& row : out) {
      for (int i = 0; i < 8; ++i) row.name[i] = static_cast<char>('a' + rng() % 26);
      row.name[8] = 0;
      row.qty = static_cast<int16_t>(rng() % 1000);
      // Whole cents from 0.00 to 999.99: a draw of 12345 becomes 123.45.
      row.amount = static_cast<double>(rng() % 100000) / 100.0;
    }
    return out;
  }();
  return r;
}

std::filesystem::path fresh_dir() { return bench_support::fresh_dir("duvsort"); }

// ---- ours ----
struct Ours {
  std::filesystem::path dir = fresh_dir();
  int16_t source = -1, target = -1;
  bool wide;
  explicit Ours(bool wide_records) : wide(wide_records) {
    // The storage state belongs to the process, not to this struct, so only one Ours may be alive
    // at a time, and it starts by clearing what an earlier one left.
    storage::storage_reset_for_tests();
    storage::logical_files_init(12);
    storage::open_tables_init(4);
    storage::block_cache_setup(kCacheBytes);
    std::filesystem::create_directories(dir / "priv");
    (void)storage::set_up_directories(dir.string() + "/", (dir / "priv").string() + "/");
    // A short record takes 8 + 2 = 10 bytes; the Amount pushed below makes a wide one of 18, the
    // size of the buffer r.
    storage::NewTable spec{{{1, 8, "Name"}, {3, 2, "Qty"}}, 0};
    if (wide) spec.fields.push_back({6, 8, "Amount"});
    std::string s = (dir / "S.DB").string(), t = (dir / "T.DB").string();
    (void)storage::table_create(s, spec);
    (void)storage::table_create(t, spec);
    (void)storage::open_table_default(s, &source);
    (void)storage::open_table_default(t, &target);
    uint8_t r[18];
    for (const Row& row : rows()) {
      std::memset(r, 0, sizeof r);
      std::memcpy(r, row.name, 8);
      storage::store_short(row.qty, r + 8);
      if (wide) storage::store_double(row.amount, r + 10);
      (void)storage::append_record(source, r);
    }
  }
  ~Ours() {
    (void)storage::release_table(source);
    (void)storage::release_table(target);
    // The tables are released before the state that holds them is reset, and the files go last.
    storage::storage_reset_for_tests();
    std::filesystem::remove_all(dir);
  }
  double sort() {
    storage::SortRequest rq;
    rq.source = source;
    rq.target = target;
    // Name (8 bytes at offset 0), then Qty (2 bytes at offset 8): the columns SQLite sorts as
    // name, qty DESC. A change to the order on one side needs the same change on the other.
    rq.keys = {{1, 8, 0, 1, 0, 0}, {3, 2, 8, 1, 1, 0}};
    storage::SortResult res;
    (void)storage::sort_table(rq, &res);
    return res.written;
  }
};

// ---- SQLite ----
struct Lite {
  std::filesystem::path dir = fresh_dir();
  sqlite3* db = nullptr;
  explicit Lite(bool wide) {
    (void)sqlite3_open((dir / "s.sqlite").string().c_str(), &db);
    // A negative cache_size counts KiB and mmap_size counts bytes: 96 MiB becomes -98304 for the
    // first and 100663296 for the second.
    std::string setup = "PRAGMA locking_mode=EXCLUSIVE; PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF; PRAGMA cache_size=-" +
                        std::to_string(kCacheBytes / 1024) + "; PRAGMA mmap_size=" + std::to_string(kCacheBytes) + ";" +
                        (wide ? "CREATE TABLE t(name TEXT, qty INTEGER, amount REAL);"
                              : "CREATE TABLE t(name TEXT, qty INTEGER);");
    exec(setup.c_str());
    // The empty target is made here, untimed, just as Ours creates and opens T.DB before its sort.
    exec(wide ? "CREATE TABLE u(name TEXT, qty INTEGER, amount REAL);" : "CREATE TABLE u(name TEXT, qty INTEGER);");
    // One transaction around the load; otherwise each INSERT would commit on its own.
    exec("BEGIN");
    sqlite3_stmt* s = nullptr;
    (void)sqlite3_prepare_v2(db, wide ? "INSERT INTO t VALUES(?,?,?)" : "INSERT INTO t VALUES(?,?)", -1, &s, nullptr);
    for (const Row& row : rows()) {
      // SQLITE_STATIC makes SQLite read the bytes in place, which works because rows() outlives
      // the statement. The length 8 leaves out the closing zero.
      sqlite3_bind_text(s, 1, row.name, 8, SQLITE_STATIC);
      sqlite3_bind_int(s, 2, row.qty);
      if (wide) sqlite3_bind_double(s, 3, row.amount);
      (void)sqlite3_step(s);
      // A stepped statement must be reset before it takes new bindings.
      sqlite3_reset(s);
    }
    // An unfinalized statement would make sqlite3_close refuse and leave the database open.
    sqlite3_finalize(s);
    exec("COMMIT");
  }
  ~Lite() {
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
  }
  void exec(const char* sql) { (void)sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  double create_index() {
    // The index holds the two key columns and a rowid, so this sorts less data than a full copy:
    // amount stays behind in t.
    exec("CREATE INDEX i ON t(name, qty DESC)");
    return 0;
  }
  // Writes whole rows in key order into a second table, the closest match to what Ours::sort()
  // does. The commit is part of the timed work.
  double order_by_copy() {
    exec("BEGIN");
    exec("INSERT INTO u SELECT * FROM t ORDER BY name, qty DESC");
    exec("COMMIT");
    return 0;
  }
};

template <typename Engine, typename Op>
void run(benchmark::State& state, const std::string& name, bool wide, Op op) {
  (void)rows();
  // The engine is built and loaded inside the make step, which timed() leaves out of the figure.
  // The name is the key under which main() later finds the seconds.
  bench_support::timed(state, name, rows().size(), [&] { return std::make_unique<Engine>(wide); }, op);
}

void BM_SortOursInMemory(benchmark::State& s) { run<Ours>(s, "short ours", false, [](Ours& e) { return e.sort(); }); }
void BM_SqliteIndexShort(benchmark::State& s) { run<Lite>(s, "short index", false, [](Lite& e) { return e.create_index(); }); }
void BM_SqliteOrderByShort(benchmark::State& s) { run<Lite>(s, "short orderby", false, [](Lite& e) { return e.order_by_copy(); }); }
void BM_SortOursWorkFiles(benchmark::State& s) { run<Ours>(s, "wide ours", true, [](Ours& e) { return e.sort(); }); }
void BM_SqliteIndexWide(benchmark::State& s) { run<Lite>(s, "wide index", true, [](Lite& e) { return e.create_index(); }); }
void BM_SqliteOrderByWide(benchmark::State& s) { run<Lite>(s, "wide orderby", true, [](Lite& e) { return e.order_by_copy(); }); }

// One iteration each: a repeat would load a new engine all over again, seconds() would keep just
// the last time, and the item count passed to timed() is that of a single pass.
BENCHMARK(BM_SortOursInMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteIndexShort)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteOrderByShort)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortOursWorkFiles)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteIndexWide)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteOrderByWide)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%zu records; time ours / time SQLite (below 1 is faster):\n", rows().size());
  for (const char* kind : {"short", "wide"}) {
    auto o = seconds().find(std::string(kind) + " ours");
    // A benchmark filter on the command line can leave a run out; its name is then missing from
    // the map and its rows are skipped.
    if (o == seconds().end()) continue;
    for (const char* op : {"index", "orderby"}) {
      auto l = seconds().find(std::string(kind) + " " + op);
      if (l != seconds().end())
        std::printf("  %-5s records: ours %7.3f s  sqlite %-12s %7.3f s  ratio %.2f\n", kind, o->second,
                    std::strcmp(op, "index") == 0 ? "CREATE INDEX" : "ORDER BY", l->second, o->second / l->second);
    }
  }
  return 0;
}
