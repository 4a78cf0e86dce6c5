// bench/table_create_bench.cpp: tables made one by one (a keyed table with
// its primary index each) in a directory of 10 files and in one of 10,000.
// Every create, rename and delete of the program's own goes into the
// directory's cached listing in place: the aim is that the crowded directory
// costs the same. DUV_BENCH_TABLES sets the tables made per run (500);
// times are CPU time, the median of five runs in turn.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_engine.h"
#include "bench/bench_runs.h"
#include "platform/dir_listing.h"
#include "storage/table_create.h"

namespace {

size_t table_count() { return bench_support::count_from_env("DUV_BENCH_TABLES", 500); }

// A directory of `files` filler files, and an engine for each run.
struct Dir : bench_support::BenchDir {
  explicit Dir(size_t files) : BenchDir("duvmake") { fill_to(files); }
};
struct Small : bench_support::EngineRun {};
struct Large : bench_support::EngineRun {};
Dir* small_dir = nullptr;
Dir* large_dir = nullptr;

void remove_tables(const Dir& d) {
  for (size_t i = 0; i < table_count(); ++i)
    for (const char* ext : {".DB", ".PX"}) std::filesystem::remove(d.dir / ("T" + std::to_string(i) + ext));
}

double make_tables(const Dir& d) {
  const uint64_t reads = platform::dir_listing_reads();
  for (size_t i = 0; i < table_count(); ++i) {
    const std::string db = (d.dir / ("T" + std::to_string(i) + ".DB")).string();
    if (!storage::table_create(db, storage::NewTable{{{1, 10, "Key"}, {1, 20, "Name"}, {3, 2, "Qty"}}, 1}).ok()) return -1;
  }
  return static_cast<double>(platform::dir_listing_reads() - reads);
}

}  // namespace

int main() {
  Dir small(10), large(10000);
  small_dir = &small;
  large_dir = &large;
  double reads_small = 0, reads_large = 0;
  bench_support::alternate<Small, Large>(
      "make", [](Small&) { remove_tables(*small_dir); },
      [&](Small&) { return reads_small = make_tables(*small_dir); }, [](Large&) { remove_tables(*large_dir); },
      [&](Large&) { return reads_large = make_tables(*large_dir); }, "small", "large");
  auto& s = bench_support::samples();
  const double a = bench_support::median(s["make small"]), b = bench_support::median(s["make large"]);
  std::printf("\n%zu keyed tables made one by one (CPU, median of %zu):\n", table_count(), s["make small"].size());
  std::printf("  10 files %9.3f s (%.0f tables/s)  10,000 files %9.3f s (%.0f tables/s)  ratio %.2f (the aim: 1)\n", a,
              table_count() / a, b, table_count() / b, b / a);
  std::printf("  directory reads in the last run: %.0f and %.0f\n", reads_small, reads_large);
  return 0;
}
