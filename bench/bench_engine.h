// bench/bench_engine.h: the storage engine set up afresh for each timed run
// of the table benchmarks (20 logical files, 12 open tables, a 1 MB block
// cache), and reset after it; a directory of the benchmark's own, removed
// after it.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_runs.h"
#include "storage/block_cache.h"
#include "storage/logical_file.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"

namespace bench_support {

struct EngineRun {
  EngineRun() {
    storage::storage_reset_for_tests();
    storage::logical_files_init(20);
    storage::open_tables_init(12);
    storage::block_cache_setup(1u << 20);
  }
  ~EngineRun() { storage::storage_reset_for_tests(); }
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;
};

struct BenchDir {
  std::filesystem::path dir;
  explicit BenchDir(const char* prefix) : dir(fresh_bench_dir(prefix)) {}
  ~BenchDir() { std::filesystem::remove_all(dir); }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  // Filler files up to `files` in all.
  void fill_to(size_t files) const {
    size_t have = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) have += e.is_regular_file();
    for (size_t i = have; i < files; ++i) std::ofstream(dir / ("F" + std::to_string(i) + ".TXT")) << i;
  }
};

}  // namespace bench_support
