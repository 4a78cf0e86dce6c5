// bench/vm_scripting_bench.cpp: the same script work run by our interpreter
// and by lua5.4 and python3 in the same run: a counting loop summing
// numbers, string building and comparison, procedure calls with arguments,
// and array element access. Ours runs in process from a linked-program file
// (bench/zir_program_builder.h); the others run as subprocesses timed from
// outside, their start-up (the same script with no work) subtracted. Each
// side prints or leaves its result, which is checked before a time counts.
// The other scripts are written as their users would (locals, a function),
// ours as ZIR keeps variables: by name. DUV_BENCH_SCRIPT_SCALE multiplies
// the work (1). A missing interpreter skips its rows with a clear line.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/other_language_runner.h"
#include "bench/zir_program_builder.h"
#include "vm/arrays.h"

namespace {

using bench_zir::NamedProc;
using bench_zir::ProcCode;

constexpr int kArrayLength = 1000;

long scale() {
  const char* v = std::getenv("DUV_BENCH_SCRIPT_SCALE");
  const long s = v && *v ? std::strtol(v, nullptr, 10) : 1;
  return s > 0 ? s : 1;
}

// One workload: its count (passes of the loop, rounds over the array), our
// program, the other two scripts (taking the count as their argument) and
// the result all three must give.
struct Workload {
  const char* name;
  long base_count;
  std::vector<NamedProc> (*zir)(long count);
  const char* result_variable;  // ours
  std::string (*want)(long count);
  const char* lua;
  const char* python;
};

std::string number_text(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.0f", v);
  return b;
}

// i counts 0 .. count-1; sum adds each.
std::vector<NamedProc> zir_loop(long count) {
  ProcCode m;
  bench_zir::code_assign(m, "i = 0.0");
  bench_zir::code_assign(m, "sum = 0.0");
  bench_zir::code_while(m, "loop", "i < " + std::to_string(count) + ".0");
  bench_zir::code_assign(m, "sum = sum + i");
  bench_zir::code_assign(m, "i = i + 1");
  bench_zir::code_endwhile(m, "loop");
  m.bytes.push_back(bench_zir::kOpEnd);
  return {{"MAIN", m}};
}
std::string want_loop(long count) { return number_text(double(count) * double(count - 1) / 2); }

constexpr char kLuaLoop[] = R"(local n = tonumber(arg[1])
local sum, i = 0, 0
while i < n do
  sum = sum + i
  i = i + 1
end
print(string.format("%.0f", sum))
)";
constexpr char kPythonLoop[] = R"(import sys
def main(n):
    total = 0
    i = 0
    while i < n:
        total = total + i
        i = i + 1
    print("%.0f" % total)
main(int(sys.argv[1]))
)";

// Each pass joins two texts and compares the result with a literal, in one
// expression: a joined text stored into a variable comes out empty today.
std::vector<NamedProc> zir_strings(long count) {
  ProcCode m;
  bench_zir::code_assign(m, "i = 0.0");
  bench_zir::code_assign(m, "c = 0.0");
  bench_zir::code_assign(m, "s = \"item\"");
  bench_zir::code_assign(m, "u = \"value\"");
  bench_zir::code_while(m, "loop", "i < " + std::to_string(count) + ".0");
  bench_zir::code_if_assign(m, "same", "s + u = \"itemvalue\"", "c = c + 1");
  bench_zir::code_assign(m, "i = i + 1");
  bench_zir::code_endwhile(m, "loop");
  m.bytes.push_back(bench_zir::kOpEnd);
  return {{"MAIN", m}};
}
std::string want_count(long count) { return number_text(double(count)); }

constexpr char kLuaStrings[] = R"(local n = tonumber(arg[1])
local i, c = 0, 0
local s, u = "item", "value"
while i < n do
  if s .. u == "itemvalue" then c = c + 1 end
  i = i + 1
end
print(string.format("%.0f", c))
)";
constexpr char kPythonStrings[] = R"(import sys
def main(n):
    i = 0
    c = 0
    s = "item"
    u = "value"
    while i < n:
        if s + u == "itemvalue":
            c = c + 1
        i = i + 1
    print("%.0f" % c)
main(int(sys.argv[1]))
)";

// Each pass calls a procedure of two arguments that adds them.
std::vector<NamedProc> zir_calls(long count) {
  ProcCode add;
  bench_zir::code_enter(add, {"x", "y"});
  bench_zir::code_assign(add, "sum = x + y");
  add.bytes.push_back(bench_zir::kOpReturn);
  ProcCode m;
  bench_zir::code_assign(m, "i = 0.0");
  bench_zir::code_assign(m, "sum = 0.0");
  bench_zir::code_while(m, "loop", "i < " + std::to_string(count) + ".0");
  bench_zir::code_call(m, 0, {"sum", "i"});  // ADD sorts before MAIN
  bench_zir::code_assign(m, "i = i + 1");
  bench_zir::code_endwhile(m, "loop");
  m.bytes.push_back(bench_zir::kOpEnd);
  return {{"ADD", add}, {"MAIN", m}};
}

constexpr char kLuaCalls[] = R"(local n = tonumber(arg[1])
local function add(x, y) return x + y end
local sum, i = 0, 0
while i < n do
  sum = add(sum, i)
  i = i + 1
end
print(string.format("%.0f", sum))
)";
constexpr char kPythonCalls[] = R"(import sys
def add(x, y):
    return x + y
def main(n):
    total = 0
    i = 0
    while i < n:
        total = add(total, i)
        i = i + 1
    print("%.0f" % total)
main(int(sys.argv[1]))
)";

// count rounds over a 1,000-element array: each element is stored, then
// read back into the sum.
std::vector<NamedProc> zir_arrays(long count) {
  ProcCode m;
  bench_zir::code_assign(m, "r = 0.0");
  bench_zir::code_assign(m, "sum = 0.0");
  bench_zir::code_while(m, "round", "r < " + std::to_string(count) + ".0");
  bench_zir::code_assign(m, "j = 1");
  bench_zir::code_while(m, "element", "j <= " + std::to_string(kArrayLength));
  bench_zir::code_assign(m, "a[j] = j + r");
  bench_zir::code_assign(m, "sum = sum + a[j]");
  bench_zir::code_assign(m, "j = j + 1");
  bench_zir::code_endwhile(m, "element");
  bench_zir::code_assign(m, "r = r + 1");
  bench_zir::code_endwhile(m, "round");
  m.bytes.push_back(bench_zir::kOpEnd);
  return {{"MAIN", m}};
}
std::string want_arrays(long count) {
  const double r = double(count), n = kArrayLength;
  return number_text(r * n * (n + 1) / 2 + n * r * (r - 1) / 2);
}

constexpr char kLuaArrays[] = R"(local n = tonumber(arg[1])
local a = {}
for k = 1, 1000 do a[k] = 0 end
local r, sum = 0, 0
while r < n do
  local j = 1
  while j <= 1000 do
    a[j] = j + r
    sum = sum + a[j]
    j = j + 1
  end
  r = r + 1
end
print(string.format("%.0f", sum))
)";
constexpr char kPythonArrays[] = R"(import sys
def main(n):
    a = [0] * 1001
    r = 0
    total = 0
    while r < n:
        j = 1
        while j <= 1000:
            a[j] = j + r
            total = total + a[j]
            j = j + 1
        r = r + 1
    print("%.0f" % total)
main(int(sys.argv[1]))
)";

const Workload kWorkloads[] = {
    {"loop", 1000000, zir_loop, "sum", want_loop, kLuaLoop, kPythonLoop},
    {"strings", 1000000, zir_strings, "c", want_count, kLuaStrings, kPythonStrings},
    {"calls", 1000000, zir_calls, "sum", want_loop, kLuaCalls, kPythonCalls},
    {"arrays", 1000, zir_arrays, "sum", want_arrays, kLuaArrays, kPythonArrays},
};

void run_ours(benchmark::State& state, const Workload& w) {
  const long count = w.base_count * scale();
  const std::string path = (bench_other::scratch().path / (std::string(w.name) + ".dlm")).string();
  if (std::string e = bench_zir::write_program(w.zir(count), "MAIN", path); !e.empty()) {
    state.SkipWithError(e.c_str());
    return;
  }
  const std::string want = w.want(count);
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    if (std::string e = bench_zir::load_program(path); !e.empty()) {
      state.SkipWithError(e.c_str());
      return;
    }
    if (std::string(w.name) == "arrays" &&
        vm::array_create("A", kArrayLength, int16_t(vm::vm_state().vars.proc_level)) != 0) {
      state.SkipWithError("the array could not be made");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string e = bench_zir::run_program();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string got = bench_zir::variable_text(w.result_variable);
    if (!e.empty() || got != want) {
      state.SkipWithError(("ours: " + e + " result " + got + ", not " + want).c_str());
      return;
    }
    state.SetIterationTime(t);
    total += t;
    ++n;
  }
  state.counters["count"] = double(count);
  bench_other::record_own(std::string(w.name) + "/zir", total, n);
}

void run_other(benchmark::State& state, const Workload& w, bool lua) {
  const long count = w.base_count * scale();
  const char* ext = lua ? ".lua" : ".py";
  const std::string file = bench_other::scratch_file(std::string(w.name) + ext, lua ? w.lua : w.python);
  if (file.empty()) {
    state.SkipWithError("cannot write the script");
    return;
  }
  const std::string program = lua ? "lua5.4" : "python3";
  bench_other::time_subprocess(state, std::string(w.name) + "/" + program, program, {file, std::to_string(count)},
                               {file, "0"}, w.want(count) + "\n");
}

void register_all() {
  for (const Workload& w : kWorkloads) {
    const std::string n = w.name;
    benchmark::RegisterBenchmark((n + "/zir").c_str(), [&w](benchmark::State& s) { run_ours(s, w); })
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((n + "/lua5.4").c_str(), [&w](benchmark::State& s) { run_other(s, w, true); })
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((n + "/python3").c_str(), [&w](benchmark::State& s) { run_other(s, w, false); })
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::vector<std::string> names;
  for (const Workload& w : kWorkloads) names.push_back(w.name);
  bench_other::print_ratios(names, "zir", {"lua5.4", "python3"});
  return 0;
}
