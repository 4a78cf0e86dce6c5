// bench/other_language_runner.h: running another language's interpreter or
// compiler as a timed subprocess for the comparison benchmarks: finding it on
// PATH, a scratch directory for its source files, a bounded run whose
// standard output comes back for checking, and the table of measured times
// the benchmarks print their ratios from.
#pragma once
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench_other {

// A run that has not ended by then is killed and counts as failed.
constexpr int kRunLimitSeconds = 300;

// The full path of an executable found on PATH, "" when there is none.
inline std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "";
  size_t from = 0;
  while (from <= all.size()) {
    size_t to = all.find(':', from);
    if (to == std::string::npos) to = all.size();
    const std::string dir = all.substr(from, to - from);
    if (!dir.empty()) {
      const std::string full = dir + "/" + name;
      struct stat st {};
      if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0) return full;
    }
    from = to + 1;
  }
  return "";
}

// A directory for the generated sources, removed when the process ends.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    char tmpl[] = "/tmp/duv_bench_XXXXXX";
    if (::mkdtemp(tmpl)) path = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};
inline ScratchDir& scratch() {
  static ScratchDir d;
  return d;
}

// The path of a file of the scratch directory; "" when there is none.
inline std::string scratch_path(const std::string& name) {
  return scratch().path.empty() ? "" : (scratch().path / name).string();
}

// Writes text to a file of the scratch directory; "" when it cannot.
inline std::string scratch_file(const std::string& name, const std::string& text) {
  const std::string p = scratch_path(name);
  if (p.empty()) return "";
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  return out ? p : "";
}

struct RunResult {
  bool ok = false;      // started, ended by itself with exit status 0
  double seconds = 0;   // wall time from the spawn to the end
  double cpu = 0;       // the child's user and system time
  std::string output;   // what it wrote on standard output
};

// Runs argv[0] (a full path) with the arguments as given: no shell sees them.
inline RunResult run_timed(const std::vector<std::string>& argv) {
  RunResult r;
  int out[2];
  if (::pipe(out) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addclose(&fa, out[1]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return r;
  }
  // The pipe is drained while the child runs so that a talkative child never
  // blocks; the read end is non-blocking for the polling below.
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  int status = 0;
  bool ended = false;
  struct rusage usage {};
  const auto deadline = start + std::chrono::seconds(kRunLimitSeconds);
  char buf[4096];
  for (;;) {
    for (long n; (n = ::read(out[0], buf, sizeof buf)) > 0;) r.output.append(buf, size_t(n));
    const pid_t w = ::wait4(pid, &status, WNOHANG, &usage);
    if (w == pid) {
      ended = true;
      break;
    }
    if (w < 0 || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ended) {
    ::kill(pid, SIGKILL);
    (void)::waitpid(pid, &status, 0);
  }
  for (long n; (n = ::read(out[0], buf, sizeof buf)) > 0;) r.output.append(buf, size_t(n));
  ::close(out[0]);
  r.ok = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return r;
}

// Skips the benchmark's row with what, unless it is "": true when skipped.
inline bool skipped(benchmark::State& state, const std::string& what) {
  if (what.empty()) return false;
  state.SkipWithError(what.c_str());
  return true;
}

// A launcher script on PATH (a version manager's shim) would add its own
// start-up to every run: python3 is asked for the interpreter it really is.
inline std::string real_executable(const std::string& found) {
  if (found.empty() || found.find("python") == std::string::npos) return found;
  RunResult r = run_timed({found, "-c", "import sys; print(sys.executable)"});
  while (!r.output.empty() && (r.output.back() == '\n' || r.output.back() == '\r')) r.output.pop_back();
  return r.ok && !r.output.empty() && ::access(r.output.c_str(), X_OK) == 0 ? r.output : found;
}

// The fastest of a few runs (wall and CPU apart): the start-up to subtract.
inline bool fastest_run(const std::vector<std::string>& argv, int runs, RunResult* best) {
  for (int i = 0; i < runs; ++i) {
    RunResult r = run_timed(argv);
    if (!r.ok) return false;
    if (i == 0 || r.seconds < best->seconds) best->seconds = r.seconds;
    if (i == 0 || r.cpu < best->cpu) best->cpu = r.cpu;
  }
  return true;
}

// This process's CPU time, for our side of the ratios.
inline double cpu_now() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU seconds per run of each benchmark, by its name, for the ratio lines:
// on a shared machine they move less with the load than wall time does.
inline std::map<std::string, double>& measured() {
  static std::map<std::string, double> m;
  return m;
}

// Times argv once per benchmark iteration, less the start-up, and checks
// the output: the wall time is the benchmark's, the CPU time goes to the
// ratios. A missing interpreter skips with a clear line.
inline void time_subprocess(benchmark::State& state, const std::string& key, const std::string& program,
                            const std::vector<std::string>& work, const std::vector<std::string>& startup,
                            const std::string& want) {
  const std::string exe = real_executable(find_on_path(program));
  if (exe.empty()) {
    std::printf("%s: %s not found on PATH: skipped\n", key.c_str(), program.c_str());
    state.SkipWithError((program + " not found on PATH").c_str());
    return;
  }
  std::vector<std::string> run = {exe}, idle = {exe};
  run.insert(run.end(), work.begin(), work.end());
  idle.insert(idle.end(), startup.begin(), startup.end());
  RunResult base;
  if (!fastest_run(idle, 3, &base)) {
    state.SkipWithError((program + " did not run its start-up script").c_str());
    return;
  }
  double cpu = 0;
  int64_t n = 0;
  for (auto _ : state) {
    RunResult r = run_timed(run);
    if (!r.ok || r.output != want) {
      state.SkipWithError((program + " failed or printed \"" + r.output + "\", not \"" + want + "\"").c_str());
      return;
    }
    state.SetIterationTime(std::max(0.0, r.seconds - base.seconds));
    cpu += std::max(0.0, r.cpu - base.cpu);
    ++n;
  }
  state.counters["startup_ms"] = base.seconds * 1000;
  if (n) measured()[key] = cpu / double(n);
  if (n) state.counters["cpu_ms"] = cpu / double(n) * 1000;
}

// Times work once per benchmark iteration in this process, after setup
// (not timed). Each answers "" or what went wrong, which skips the row.
inline void time_in_process(benchmark::State& state, const std::string& key,
                            const std::function<std::string()>& setup, const std::function<std::string()>& work) {
  double cpu = 0;
  int64_t n = 0;
  for (auto _ : state) {
    if (std::string e = setup(); !e.empty()) {
      state.SkipWithError(e.c_str());
      return;
    }
    const double cpu_start = cpu_now();
    const auto start = std::chrono::steady_clock::now();
    const std::string e = work();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double c = cpu_now() - cpu_start;
    if (!e.empty()) {
      state.SkipWithError(("ours: " + e).c_str());
      return;
    }
    state.SetIterationTime(t);
    cpu += c;
    ++n;
  }
  if (!n) return;
  measured()[key] = cpu / double(n);
  state.counters["cpu_ms"] = cpu / double(n) * 1000;
}

// "ours against theirs" lines for each workload that has both times.
inline void print_ratios(const std::vector<std::string>& workloads, const std::string& ours,
                         const std::vector<std::string>& theirs) {
  std::printf("\nRatios of CPU time, start-up excluded (ours / theirs; above 1: ours is slower)\n");
  for (const std::string& w : workloads) {
    auto o = measured().find(w + "/" + ours);
    if (o == measured().end()) continue;
    std::printf("  %-10s %s %10.3f ms", w.c_str(), ours.c_str(), o->second * 1000);
    for (const std::string& t : theirs) {
      auto x = measured().find(w + "/" + t);
      if (x == measured().end()) {
        std::printf("   %s not measured", t.c_str());
        continue;
      }
      std::printf("   %s %9.3f ms ratio %7.2f", t.c_str(), x->second * 1000,
                  x->second > 0 ? o->second / x->second : 0.0);
    }
    std::printf("\n");
  }
}

}  // namespace bench_other
