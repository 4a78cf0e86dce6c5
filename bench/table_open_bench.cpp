// bench/table_open_bench.cpp: opening and closing a keyed table with three
// secondary indexes, in a directory of 10 files and in one of 10,000 files.
// A name is resolved against the directory for every family member looked
// for, found or not (.PX, .MB, .X??, .Y??): the aim is that the crowded
// directory costs the same. DUV_BENCH_OPENS sets the number of opens
// (10,000); times are CPU time, the median of five runs in turn.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_engine.h"
#include "bench/bench_runs.h"
#include "storage/block_cache.h"
#include "storage/logical_file.h"
#include "storage/primary_index.h"
#include "storage/secondary_index.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "storage/table_create.h"
#include "storage/table_open.h"

namespace {

size_t open_count() { return bench_support::count_from_env("DUV_BENCH_OPENS", 10000); }

// A directory holding T.DB keyed on "Key" with 100 records, its .PX, three
// maintained indexes (.X02/.Y02, .X03/.Y03, .X04/.Y04) and filler files up
// to `files` in all.
struct Dir : bench_support::BenchDir {
  std::string db = (dir / "T.DB").string();
  explicit Dir(size_t files) : BenchDir("duvopen") {
    storage::storage_reset_for_tests();
    storage::logical_files_init(20);
    storage::open_tables_init(12);
    storage::block_cache_setup(1u << 20);
    (void)storage::table_create(db, storage::NewTable{{{1, 10, "Key"}, {1, 10, "A"}, {3, 2, "B"}, {6, 8, "C"}}, 1});
    int16_t t = -1;
    (void)storage::open_table_default(db, &t);
    const int16_t ix = storage::open_table_entry(t)->primary_index;
    for (int i = 0; i < 100; ++i) {
      uint8_t r[30] = {};
      std::snprintf(reinterpret_cast<char*>(r), 10, "k%06d", i);
      std::snprintf(reinterpret_cast<char*>(r + 10), 10, "a%03d", i % 37);
      storage::store_short(static_cast<int16_t>(i % 11), r + 20);
      storage::store_double(i * 0.5, r + 22);
      (void)storage::px_insert_record(ix, t, r);
    }
    for (uint8_t f = 2; f <= 4; ++f) {
      storage::NewIndex def;
      def.fields = {f};
      def.maintained = true;
      int16_t x = -1, y = -1;
      (void)storage::build_secondary_index(t, def, false, &x, &y);
    }
    (void)storage::release_table(t);
    storage::storage_reset_for_tests();
    fill_to(files);
  }
};

// A run: a fresh engine opens and closes the table `open_count()` times.
struct Small : bench_support::EngineRun {};
struct Large : bench_support::EngineRun {};
Dir* small_dir = nullptr;
Dir* large_dir = nullptr;

double open_close(const Dir& d) {
  double indexes = 0;
  for (size_t i = 0; i < open_count(); ++i) {
    int16_t t = -1;
    if (storage::open_table_default(d.db, &t) != storage::kOpenOk) return -1;
    indexes += storage::open_table_entry(t)->index_count;
    (void)storage::release_table(t);
  }
  return indexes;
}

}  // namespace

int main() {
  Dir small(10), large(10000);
  small_dir = &small;
  large_dir = &large;
  auto none = [](bench_support::EngineRun&) {};
  bench_support::alternate<Small, Large>(
      "open", none, [](Small&) { return open_close(*small_dir); }, none, [](Large&) { return open_close(*large_dir); },
      "small", "large");
  auto& s = bench_support::samples();
  const double a = bench_support::median(s["open small"]), b = bench_support::median(s["open large"]);
  std::printf("\n%zu opens and closes of a keyed table with three indexes (CPU, median of %zu):\n", open_count(),
              s["open small"].size());
  std::printf("  10 files %9.3f s  10,000 files %9.3f s  ratio %.2f (the aim: 1)\n", a, b, b / a);
  return 0;
}
