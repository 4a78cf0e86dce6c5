// bench/block_cache_bench.cpp: the table block cache: random block reads of
// a table the cache holds whole (hits) or one four times its size (load-order
// replacement), plain and enciphered.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_runs.h"
#include "storage/block_cache.h"
#include "storage/logical_file.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_open.h"

namespace {

// Times cache_get_block on pseudo-random block numbers of a table built for the run. The
// constructor resets the storage state, sizes the cache, makes the table, adds its blocks and
// drops them from the cache, so the timed loop starts without them. random_reads owns one table
// per run, and the destructor releases it before deleting its directory and resetting the state.
struct BenchTable {
  std::filesystem::path dir;
  int16_t t = -1;
  BenchTable(int slots, int blocks, bool enciphered) {
    storage::storage_reset_for_tests();
    storage::logical_files_init(10);
    storage::open_tables_init(4);
    // 64 slots request 52 * 4096 = 212,992 bytes; 12 or fewer request 0, so the unsigned size
    // cannot wrap.
    storage::block_cache_setup(static_cast<uint32_t>(slots > 12 ? slots - 12 : 0) * 4096u);
    dir = bench_support::fresh_bench_dir("duvbench");
    std::string db = (dir / "B.DB").string();
    (void)storage::table_create(db, storage::NewTable{{{1, 100, "Text"}}, 0});
    (void)storage::open_table_default(db, &t);
    if (enciphered) {
      storage::OpenTableEntry* e = storage::open_table_entry(t);
      // Key and cipher kind are set before the first block is added, so no block predates them.
      storage::password_key("bench", e->header.data() + storage::kHdrCipherV9);
      storage::file_set_cipher_kind(e->logical_file, storage::kCipherTableBlocks);
    }
    storage::BlockRef ref;
    for (int i = 0; i < blocks; ++i) {
      if (!storage::cache_new_block(t, static_cast<uint16_t>(i), &ref)) break;
      storage::cache_mark_dirty(ref);
    }
    (void)storage::cache_drop_table(t);
  }
  ~BenchTable() {
    (void)storage::release_table(t);
    std::filesystem::remove_all(dir);
    storage::storage_reset_for_tests();
  }
};

void random_reads(benchmark::State& state, bool enciphered) {
  int slots = static_cast<int>(state.range(0));
  int blocks = static_cast<int>(state.range(1));
  BenchTable b(slots, blocks, enciphered);
  uint32_t x = 12345;
  storage::BlockRef ref;
  for (auto _ : state) {
    // The fixed seed gives each run the same sequence; the unsigned product wraps modulo 2^32.
    x = x * 1103515245u + 12345u;
    // Block numbers run from 1 to blocks: the first x is 3554416254, shifted 13884438, and
    // 13884438 % 32 + 1 is block 23.
    benchmark::DoNotOptimize(storage::cache_get_block(b.t, static_cast<uint16_t>(1 + (x >> 8) % blocks), &ref));
  }
}

void BM_BlockReadsPlain(benchmark::State& s) { random_reads(s, false); }
void BM_BlockReadsEnciphered(benchmark::State& s) { random_reads(s, true); }
BENCHMARK(BM_BlockReadsPlain)->Args({64, 32})->Args({64, 256});
BENCHMARK(BM_BlockReadsEnciphered)->Args({64, 32})->Args({64, 256});

}  // namespace
