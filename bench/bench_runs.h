// bench/bench_runs.h: runs of two engines (or two set-ups) in turn, each
// timed in CPU time, and the median of each.
#pragma once
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

// The CPU time of this process (user and system), in seconds: other
// processes on a loaded machine do not count against either engine.
inline double cpu_seconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// DUV_BENCH_RUNS: the runs of each engine per operation (at least 5).
inline int run_count() {
  const char* v = std::getenv("DUV_BENCH_RUNS");
  int n = v && *v ? std::atoi(v) : 5;
  return n < 5 ? 5 : n;
}

inline std::map<std::string, std::vector<double>>& samples() {
  static std::map<std::string, std::vector<double>> s;
  return s;
}

// A count the environment may set (DUV_BENCH_...), else the default.
inline size_t count_from_env(const char* name, size_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoul(v, nullptr, 10) : fallback;
}

// A fresh directory of the benchmark's own under the temporary directory.
inline std::string fresh_bench_dir(const char* prefix) {
  std::string tmpl = std::string(std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/" +
                     prefix + ".XXXXXX";
  // A benchmark with no directory of its own would write, and then remove,
  // wherever it stands: it stops instead.
  if (!::mkdtemp(tmpl.data())) {
    std::fprintf(stderr, "cannot make a directory %s: %s\n", tmpl.c_str(), std::strerror(errno));
    std::abort();
  }
  return tmpl;
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// One run of op on a fresh engine, its CPU time kept under name; prepare(e)
// fills the engine untimed first.
template <typename Engine, typename Prepare, typename Op>
void run_once(const std::string& name, Prepare prepare, Op op) {
  Engine e;
  prepare(e);
  const double start = cpu_seconds();
  benchmark::DoNotOptimize(op(e));
  samples()[name].push_back(cpu_seconds() - start);
}

// "<op> a" and "<op> b" ("ours" and "sqlite" unless named) run in turn, run_count() times each, so a
// swing of the machine's load falls on both.
template <typename Ours, typename Lite, typename Prepare1, typename Op1, typename Prepare2, typename Op2>
void alternate(const char* op, Prepare1 prep_ours, Op1 ours, Prepare2 prep_lite, Op2 lite, const char* a = "ours",
               const char* b = "sqlite") {
  for (int i = 0; i < run_count(); ++i) {
    run_once<Ours>(std::string(op) + " " + a, prep_ours, ours);
    run_once<Lite>(std::string(op) + " " + b, prep_lite, lite);
    std::fprintf(stderr, "%s: run %d of %d\n", op, i + 1, run_count());
  }
}

}  // namespace bench_support
