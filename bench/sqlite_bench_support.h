// bench/sqlite_bench_support.h: what the benchmarks against SQLite share:
// a fresh directory per engine, SQLite opened as a user after speed in our
// durability class would open it (exclusive locking, synchronous and journal
// off, a page cache and memory map of the given size), runs of the two
// engines in turn timed in CPU time, and the closing table of median ratios.
#pragma once
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench/bench_runs.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

constexpr uint32_t kCacheBytes = 96u << 20;  // both engines get the same memory

inline std::map<std::string, double>& seconds() {
  static std::map<std::string, double> s;
  return s;
}

inline std::filesystem::path fresh_dir(const char* stem = "duvbench") {
  std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(stem) + ".XXXXXX")).string();
  return ::mkdtemp(tmpl.data());
}

// Builds the engine untimed with make(), then times op(engine) alone.
template <typename Make, typename Op>
void timed(benchmark::State& state, const std::string& name, size_t items, Make make, Op op) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto engine = make();
      state.ResumeTiming();
      auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(op(*engine));
      seconds()[name] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(items));
}

inline size_t record_count() {
  const char* v = std::getenv("DUV_BENCH_RECORDS");
  return v && *v ? std::strtoul(v, nullptr, 10) : 1000000;
}

struct LiteDb {
  std::filesystem::path dir = fresh_dir();
  sqlite3* db = nullptr;
  LiteDb(uint32_t cache_bytes, const char* create_table) {
    (void)sqlite3_open((dir / "b.sqlite").string().c_str(), &db);
    std::string pragmas = "PRAGMA locking_mode=EXCLUSIVE; PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF; "
                          "PRAGMA cache_size=-" + std::to_string(cache_bytes / 1024) + "; PRAGMA mmap_size=" +
                          std::to_string(cache_bytes) + ";" + create_table;
    exec(pragmas.c_str());
  }
  ~LiteDb() {
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
  }
  LiteDb(const LiteDb&) = delete;
  LiteDb& operator=(const LiteDb&) = delete;
  void exec(const char* sql) { (void)sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    (void)sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    return s;
  }
};

// The median "<op> ours" against the median "<op> sqlite" for each op run.
inline void print_ratios(std::initializer_list<const char*> ops) {
  for (const char* op : ops) {
    auto o = samples().find(std::string(op) + " ours"), l = samples().find(std::string(op) + " sqlite");
    if (o == samples().end() || l == samples().end()) continue;
    const double mo = median(o->second), ml = median(l->second);
    std::printf("  %-7s ours %9.3f s  sqlite %9.3f s  ratio %.2f  (CPU, median of %zu)\n", op, mo, ml, mo / ml,
                o->second.size());
  }
}

}  // namespace bench_support
