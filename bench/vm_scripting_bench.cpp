// bench/vm_scripting_bench.cpp: the same script work run by our interpreter
// and by lua5.4 and python3 in the same run: a counting loop summing
// numbers, string building and comparison, procedure calls with arguments,
// a recursive call, and array element access. Ours is ZIR source compiled
// by the statement compiler and run in process from a linked-program file
// (bench/zir_program_builder.h); the others run as subprocesses timed from
// outside, their start-up (the same script with no work) subtracted. Each
// side prints or leaves its result, which is checked before a time counts.
// The other scripts are written as their users would (locals, a function),
// ours as ZIR keeps variables: by name. DUV_BENCH_SCRIPT_SCALE multiplies
// the work (1; a fraction shrinks it). A missing interpreter skips its rows with a clear line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/other_language_runner.h"
#include "bench/zir_program_builder.h"
#include "compiler/compiler_state.h"
#include "vm/arrays.h"

namespace {

using bench_zir::NamedProc;
using bench_zir::ProcCode;

constexpr int kArrayLength = 1000;

// A scale below 1 shrinks the work (at least one pass), so an instruction
// count under a simulator stays short.
long scaled(long base) {
  const char* v = std::getenv("DUV_BENCH_SCRIPT_SCALE");
  const double s = v && *v ? std::strtod(v, nullptr) : 1;
  const double n = s > 0 ? double(base) * s : double(base);
  return n >= 1 ? long(n) : 1;
}

// One workload: its count (passes of the loop, rounds over the array), our
// program (leaving its result in sum), the other two scripts (taking the
// count as their argument, printing the result) and the result all three
// must give.
struct Workload {
  const char* name;
  long base_count;
  std::vector<NamedProc> (*zir)(long count);
  std::string (*want)(long count);
  int array_length;    // of our array A, made before the run; 0 none
  const char* lua;     // the body: n is the count, sum the result
  const char* python;  // the body of main(n): total is the result
};

std::string number_text(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.0f", v);
  return b;
}

// Procedure calls in compiled code name procedure 0: the one procedure a
// workload's main calls, sorting before MAIN.
int called_procedure_number(std::string_view) { return 0; }

// A procedure with formal parameters and its body compiled from source.
ProcCode called_procedure(const std::vector<std::string>& params, const std::string& body) {
  ProcCode prologue;
  bench_zir::code_enter(prologue, params);
  compiler::compiler_state().procedure_number = called_procedure_number;
  return bench_zir::code_from_source(body, bench_zir::kOpReturn, prologue);
}

// The main procedure: sum from 0, setup, then body while i counts 0 .. count-1.
ProcCode counted_main(long count, const std::string& body, const std::string& setup = "") {
  compiler::compiler_state().procedure_number = called_procedure_number;
  return bench_zir::code_from_source("i = 0.0\nsum = 0.0\n" + setup + "WHILE i < " + std::to_string(count) + ".0\n" +
                                     body + "  i = i + 1\nENDWHILE\n");
}

// sum adds each i.
std::vector<NamedProc> zir_loop(long count) { return {{"MAIN", counted_main(count, "  sum = sum + i\n")}}; }
std::string want_loop(long count) { return number_text(double(count) * double(count - 1) / 2); }

constexpr char kLuaLoop[] = R"(local sum, i = 0, 0
while i < n do
  sum = sum + i
  i = i + 1
end
)";
constexpr char kPythonLoop[] = R"(    total = 0
    i = 0
    while i < n:
        total = total + i
        i = i + 1
)";

// Each pass joins two texts and compares the result with a literal, in one
// expression: a joined text stored into a variable comes out empty today.
std::vector<NamedProc> zir_strings(long count) {
  return {{"MAIN", counted_main(count, "  IF s + u = \"itemvalue\" THEN\n    sum = sum + 1\n  ENDIF\n",
                                "s = \"item\"\nu = \"value\"\n")}};
}
std::string want_count(long count) { return number_text(double(count)); }

constexpr char kLuaStrings[] = R"(local i, sum = 0, 0
local s, u = "item", "value"
while i < n do
  if s .. u == "itemvalue" then sum = sum + 1 end
  i = i + 1
end
)";
constexpr char kPythonStrings[] = R"(    i = 0
    total = 0
    s = "item"
    u = "value"
    while i < n:
        if s + u == "itemvalue":
            total = total + 1
        i = i + 1
)";

// Each pass calls a procedure of two arguments that adds them.
std::vector<NamedProc> zir_calls(long count) {
  return {{"ADD", called_procedure({"x", "y"}, "sum = x + y\n")}, {"MAIN", counted_main(count, "  ADD(sum, i)\n")}};
}

constexpr char kLuaCalls[] = R"(local function add(x, y) return x + y end
local sum, i = 0, 0
while i < n do
  sum = add(sum, i)
  i = i + 1
end
)";
constexpr char kPythonCalls[] = R"(    def add(x, y):
        return x + y
    total = 0
    i = 0
    while i < n:
        total = add(total, i)
        i = i + 1
)";

// Each pass starts a recursion kRecursionDepth deep: the procedure adds its
// argument to the sum and calls itself with one less, down to 0.
constexpr int kRecursionDepth = 100;

std::vector<NamedProc> zir_recursion(long count) {
  // DOWN is a word of the language: the procedure is DESCEND.
  return {{"DESCEND", called_procedure({"k"}, "IF k > 0 THEN\n  sum = sum + k\n  DESCEND(k - 1)\nENDIF\n")},
          {"MAIN", counted_main(count, "  DESCEND(" + std::to_string(kRecursionDepth) + ")\n")}};
}
std::string want_recursion(long count) {
  return number_text(double(count) * kRecursionDepth * (kRecursionDepth + 1) / 2);
}

constexpr char kLuaRecursion[] = R"(local sum = 0
local function down(k)
  if k > 0 then
    sum = sum + k
    down(k - 1)
  end
end
local i = 0
while i < n do
  down(100)
  i = i + 1
end
)";
constexpr char kPythonRecursion[] = R"(    total = 0
    def down(k):
        nonlocal total
        if k > 0:
            total = total + k
            down(k - 1)
    i = 0
    while i < n:
        down(100)
        i = i + 1
)";

// count rounds over a 1,000-element array: each element is stored, then
// read back into the sum.
std::vector<NamedProc> zir_arrays(long count) {
  return {{"MAIN", bench_zir::code_from_source(
                       "r = 0.0\nsum = 0.0\nWHILE r < " + std::to_string(count) + ".0\n  j = 1\n  WHILE j <= " +
                       std::to_string(kArrayLength) +
                       "\n    a[j] = j + r\n    sum = sum + a[j]\n    j = j + 1\n  ENDWHILE\n  r = r + 1\nENDWHILE\n")}};
}
std::string want_arrays(long count) {
  const double r = double(count), n = kArrayLength;
  return number_text(r * n * (n + 1) / 2 + n * r * (r - 1) / 2);
}

constexpr char kLuaArrays[] = R"(local a = {}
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
)";
constexpr char kPythonArrays[] = R"(    a = [0] * 1001
    r = 0
    total = 0
    while r < n:
        j = 1
        while j <= 1000:
            a[j] = j + r
            total = total + a[j]
            j = j + 1
        r = r + 1
)";

const Workload kWorkloads[] = {
    {"loop", 1000000, zir_loop, want_loop, 0, kLuaLoop, kPythonLoop},
    {"strings", 1000000, zir_strings, want_count, 0, kLuaStrings, kPythonStrings},
    {"calls", 1000000, zir_calls, want_loop, 0, kLuaCalls, kPythonCalls},
    {"recursion", 10000, zir_recursion, want_recursion, 0, kLuaRecursion, kPythonRecursion},
    {"arrays", 1000, zir_arrays, want_arrays, kArrayLength, kLuaArrays, kPythonArrays},
};

void run_ours(benchmark::State& state, const Workload& w) {
  const long count = scaled(w.base_count);
  const std::string path = bench_other::scratch_path(std::string(w.name) + ".dlm");
  if (bench_other::skipped(state, path.empty() ? "no scratch directory" : "")) return;
  if (bench_other::skipped(state, bench_zir::load_vocabulary(DUV_CNF_PATH))) return;
  if (bench_other::skipped(state, bench_zir::write_program(w.zir(count), "MAIN", path))) return;
  const std::string want = w.want(count);
  auto setup = [&]() -> std::string {
    if (std::string e = bench_zir::load_program(path); !e.empty()) return e;
    if (w.array_length &&
        vm::array_create("A", w.array_length, int16_t(vm::vm_state().vars.proc_level)) != 0)
      return "the array could not be made";
    return "";
  };
  auto work = [&]() -> std::string {
    const std::string e = bench_zir::run_program();
    const std::string got = bench_zir::variable_text("sum");
    return e.empty() && got == want ? "" : e + " result " + got + ", not " + want;
  };
  bench_other::time_in_process(state, std::string(w.name) + "/zir", setup, work);
  state.counters["count"] = double(count);
}

void run_other(benchmark::State& state, const Workload& w, bool lua) {
  const long count = scaled(w.base_count);
  const char* ext = lua ? ".lua" : ".py";
  const std::string text = lua ? std::string("local n = tonumber(arg[1])\n") + w.lua +
                                       "print(string.format(\"%.0f\", sum))\n"
                                 : std::string("import sys\ndef main(n):\n") + w.python +
                                       "    print(\"%.0f\" % total)\nmain(int(sys.argv[1]))\n";
  const std::string file = bench_other::scratch_file(std::string(w.name) + ext, text);
  if (bench_other::skipped(state, file.empty() ? "cannot write the script" : "")) return;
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
