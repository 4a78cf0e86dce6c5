// bench/page_cache_bench.cpp: the page cache under the engine's usual load:
// 1 KB block reads and writes on a 4 KB grid, hits and evictions.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_runs.h"
#include "storage/logical_file.h"
#include "storage/page_cache.h"
#include "storage/storage_state.h"

namespace {

struct BenchFile {
  std::filesystem::path dir;
  int16_t lf = -1;
  BenchFile(int cache_pages, uint32_t file_bytes) {
    storage::storage_reset_for_tests();
    storage::logical_files_init(10);
    storage::page_cache_setup(static_cast<uint32_t>(cache_pages + 1) * 4096u);
    dir = bench_support::fresh_bench_dir("duvbench");
    storage::FileOpenRequest rq;
    (void)storage::file_request((dir / "BENCH.DB").string(), 0x0262, 0x0180, 0x40, &rq);
    lf = storage::file_open(rq);
    std::vector<char> zero(4096, 0);
    for (uint32_t at = 0; at < file_bytes; at += 4096) (void)storage::file_write(lf, zero.data(), 4096);
    storage::file_flush(lf);
  }
  ~BenchFile() {
    (void)storage::file_close(lf);
    std::filesystem::remove_all(dir);
    storage::storage_reset_for_tests();
  }
};

// Random 1 KB blocks over a file the cache holds whole (all hits) or one
// four times the cache (mostly misses; writes then also write back).
void block_transfers(benchmark::State& state, bool write) {
  int pages = static_cast<int>(state.range(0));
  uint32_t file_bytes = static_cast<uint32_t>(state.range(1)) * 4096u;
  BenchFile f(pages, file_bytes);
  char buf[1024] = {1};
  uint32_t x = 12345, blocks = file_bytes / 1024;
  for (auto _ : state) {
    x = x * 1103515245u + 12345u;
    (void)storage::file_seek(f.lf, static_cast<int32_t>(((x >> 8) % blocks) * 1024), 0);
    benchmark::DoNotOptimize(write ? storage::file_write(f.lf, buf, sizeof buf) : storage::file_read(f.lf, buf, sizeof buf));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}
void BM_BlockReads(benchmark::State& state) { block_transfers(state, false); }
void BM_BlockWrites(benchmark::State& state) { block_transfers(state, true); }
BENCHMARK(BM_BlockReads)->Args({256, 128})->Args({64, 256});
BENCHMARK(BM_BlockWrites)->Args({256, 128})->Args({64, 256});

// Small header-sized reads at the start of the file: the hottest path.
void BM_HeaderReads(benchmark::State& state) {
  BenchFile f(16, 16 * 4096);
  char buf[120];
  for (auto _ : state) {
    (void)storage::file_seek(f.lf, 0, 0);
    benchmark::DoNotOptimize(storage::file_read(f.lf, buf, sizeof buf));
  }
}
BENCHMARK(BM_HeaderReads);

}  // namespace
