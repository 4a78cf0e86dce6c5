// bench/sqlite_bench_support.h: what the benches against SQLite share: the
// number of records (DUV_BENCH_RECORDS, 1,000,000), a fresh directory per
// engine, and the timing of one operation per engine into a table of
// seconds that main() prints as ratios.
#pragma once
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace bench_support {

constexpr uint32_t kCacheBytes = 96u << 20;  // both engines

inline size_t record_count() {
  const char* v = std::getenv("DUV_BENCH_RECORDS");
  return v && *v ? std::strtoul(v, nullptr, 10) : 1000000;
}

inline std::map<std::string, double>& seconds() {
  static std::map<std::string, double> s;
  return s;
}

inline std::filesystem::path fresh_dir(const char* stem) {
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

}  // namespace bench_support
