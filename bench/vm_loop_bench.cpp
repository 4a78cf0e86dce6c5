// bench/vm_loop_bench.cpp: the bytecode interpreter on a counted loop with
// arithmetic (FOR I FROM 1 TO N: TOTAL = TOTAL + I * 2) and on a recursive
// call (FIB(20) the naive way), run from a linked program image through the
// input loop as the desktop runs it. The same work in Lua 5.4 and Python 3
// is timed in the same run when their interpreters are on the machine; the
// ratios (their time over ours) are the counters "lua_x" and "python_x".
// DUV_BENCH_LOOP sets N (1,000,000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vm/input_loop.h"
#include "vm/program_image.h"
#include "vm/program_loader.h"
#include "vm/script_end.h"
#include "vm/vm_state.h"

namespace {

int loop_count() {
  const char* v = std::getenv("DUV_BENCH_LOOP");
  return v && *v ? std::atoi(v) : 1000000;
}
constexpr int kFibArg = 20;

// Just enough of an assembler for the two programs.
struct Code {
  std::vector<uint8_t> b;
  Code& op(uint8_t x) { b.push_back(x); return *this; }
  Code& u16(uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); return *this; }
  Code& shrt(int16_t v) { return op(0x03).u16(uint16_t(v)); }
  Code& number(double v) {
    op(0x04);
    uint8_t r[8];
    std::memcpy(r, &v, 8);
    b.insert(b.end(), r, r + 8);
    return *this;
  }
  Code& name(const char* n) {
    op(0x08).op(uint8_t(std::strlen(n) + 1));
    b.insert(b.end(), n, n + std::strlen(n) + 1);
    return *this;
  }
  Code& slot_name(int slot, const char* n) {
    op(0x24).op(uint8_t(slot << 5 | 27)).op(uint8_t(std::strlen(n) + 1));
    b.insert(b.end(), n, n + std::strlen(n) + 1);
    return *this;
  }
  Code& slot_short(int slot, int16_t v) { return op(0x24).op(uint8_t(slot << 5 | 3)).u16(uint16_t(v)); }
  Code& expr(const Code& e) {
    op(0x16).u16(uint16_t(e.b.size() + 2));
    b.insert(b.end(), e.b.begin(), e.b.end());
    return *this;
  }
  size_t at() const { return b.size(); }
  void patch(size_t operand, size_t to) {
    const uint16_t d = uint16_t(to - (operand + 2));
    std::memcpy(b.data() + operand, &d, 2);
  }
  Code& back_to(size_t target) { op(0x35); return u16(uint16_t(b.size() + 2 - target)); }
};

// TOTAL = 0; FOR I FROM 1 TO n: TOTAL = TOTAL + I * 2; the end.
std::vector<uint8_t> loop_program(int n) {
  Code a;
  a.op(0x1C).number(0).slot_name(0, "TOTAL").op(0x3A).op(0x07);
  a.op(0x1C).number(1).number(n).name("I").op(0x68);
  const size_t exit1 = a.at();
  a.u16(0).op(0x05);
  const size_t body = a.at();
  Code e;
  e.name("TOTAL").name("I").shrt(2).op(0x18).op(0x16).op(0x3D);
  a.op(0x1C).expr(e).slot_name(0, "TOTAL").op(0x3A).op(0x07);
  a.op(0x1C).number(n).name("I").op(0x69).op(0x01).op(0x68);
  const size_t exit2 = a.at();
  a.u16(0).op(0x00);
  a.back_to(body);
  a.patch(exit1, a.at());
  a.patch(exit2, a.at());
  a.op(0x1C).op(0xB0).op(0x00);
  return a.b;
}

// FIB(N): IF N < 2 RETURN N, else RETURN FIB(N - 1) + FIB(N - 2).
std::vector<uint8_t> fib_proc() {
  Code a;
  a.name("N").op(0xAD).op(0).op(0).op(1).op(0);
  a.op(0x1C).slot_name(0, "N").slot_short(1, 2).op(0x3A).op(0x31).op(0x87);
  const size_t more = a.at();
  a.u16(0);
  a.op(0x1C).name("N").op(0xBD).op(1);
  a.patch(more, a.at());
  Code e;
  e.name("N").shrt(1).op(0x17).op(0x3C).op(1).u16(0);
  e.name("N").shrt(2).op(0x17).op(0x3C).op(1).u16(0).op(0x16).op(0x3D);
  a.op(0x1C).expr(e).op(0xBD).op(1);
  return a.b;
}
std::vector<uint8_t> fib_main() {
  Code a, e;
  e.shrt(kFibArg).op(0x3C).op(1).u16(0).op(0x3D);
  a.op(0x1C).expr(e).slot_name(0, "F").op(0x3A).op(0x07).op(0x1C).op(0xB0).op(0x00);
  return a.b;
}

// The image in memory as the program file.
std::vector<uint8_t>& image_bytes() {
  static std::vector<uint8_t> b;
  return b;
}
size_t g_pos = 0;
const vm::ProgramFileOps kMemFile = {
    [](const char*) { g_pos = 0; return 3; },
    [](int, uint32_t p) { g_pos = p; return true; },
    [](int, void* buf, size_t n) {
      const size_t k = g_pos >= image_bytes().size() ? 0 : std::min(n, image_bytes().size() - g_pos);
      std::memcpy(buf, image_bytes().data() + g_pos, k);
      g_pos += k;
      return long(k);
    },
    [](int) { return int64_t(image_bytes().size()); },
    [](int) {},
};
bool g_ended = false;
const vm::ScriptEndOps kQuietEnd = {[](int) { g_ended = true; }, [](std::string_view) { return 0; },
                                     [](std::string_view) { return 0; }, [] {}, nullptr, nullptr, nullptr, nullptr};
int g_messages = 0;
const vm::VmMessageOps kCount = {[](int, const std::string_view*, size_t) { return ++g_messages, 0; },
                                 [](int) { ++g_messages; }};

void load(std::vector<std::pair<std::string, std::vector<uint8_t>>> procs) {
  vm::ProgramImage image;
  image.header.build_stamp = 1;
  for (auto& [name, code] : procs) {
    if (name == "MAIN") image.header.main = int16_t(image.names.size());
    image.procs.push_back(vm::ProcInfo{});
    image.names.push_back(name);
    image.code.push_back(code);
  }
  image_bytes().clear();
  (void)vm::program_image_encode(image, &image_bytes());
  vm::vm_state().msg = &kCount;
  vm::VmConfig config;
  config.code_heap_budget = 200000;
  vm::vm_setup(config);
  vm::script_end_set_ops(&kQuietEnd);
  vm::program_set_file_ops(&kMemFile);
  (void)vm::program_load("bench.dlm", false, 1, true);
}

// One run of the loaded program to its end; its seconds.
double run_once() {
  g_ended = false;
  const auto t0 = std::chrono::steady_clock::now();
  (void)vm::program_start();
  while (!g_ended) (void)vm::input_by_run_mode();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The other interpreter's seconds for the same work, timed inside it; a
// negative answer when it is not on the machine.
double foreign_seconds(const char* interpreter, const std::string& program) {
  const std::string probe = std::string("command -v ") + interpreter + " >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) return -1;
  const std::string cmd = std::string(interpreter) + " -e '" + program + "' 2>/dev/null";
  const std::string py = std::string(interpreter) + " -c '" + program + "' 2>/dev/null";
  FILE* p = popen(std::string(interpreter).find("python") != std::string::npos ? py.c_str() : cmd.c_str(), "r");
  if (!p) return -1;
  double s = -1;
  if (std::fscanf(p, "%lf", &s) != 1) s = -1;
  pclose(p);
  return s;
}

std::string python_loop(int n) {
  return "import time\nt=time.perf_counter()\ntotal=0.0\nfor i in range(1," + std::to_string(n + 1) +
         "):\n  total=total+i*2\nprint(time.perf_counter()-t)";
}
std::string lua_loop(int n) {
  return "local t=os.clock() local total=0.0 for i=1," + std::to_string(n) + " do total=total+i*2 end print(os.clock()-t)";
}
std::string python_fib() {
  return "import time\ndef fib(n):\n  return n if n<2 else fib(n-1)+fib(n-2)\nt=time.perf_counter()\nfib(" +
         std::to_string(kFibArg) + ")\nprint(time.perf_counter()-t)";
}
std::string lua_fib() {
  return "local function fib(n) if n<2 then return n end return fib(n-1)+fib(n-2) end local t=os.clock() fib(" +
         std::to_string(kFibArg) + ") print(os.clock()-t)";
}

void report_ratios(benchmark::State& state, double ours, const std::string& lua, const std::string& python) {
  static std::vector<std::pair<std::string, double>> cache;
  auto timed = [&](const char* who, const std::string& program) {
    for (auto& [k, v] : cache)
      if (k == program) return v;
    const double s = foreign_seconds(who, program);
    cache.emplace_back(program, s);
    return s;
  };
  const double l = timed("lua5.4", lua), p = timed("python3", python);
  if (l > 0) state.counters["lua_x"] = l / ours;
  if (p > 0) state.counters["python_x"] = p / ours;
  if (l <= 0) state.SetLabel("lua5.4 not on this machine");
}

// Times runs of the program to its end and sets the ratios.
void time_program(benchmark::State& state, std::vector<std::pair<std::string, std::vector<uint8_t>>> procs,
                  const std::string& lua, const std::string& python) {
  load(std::move(procs));
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    total += run_once();
    ++runs;
  }
  state.counters["messages"] = g_messages;
  report_ratios(state, total / runs, lua, python);
}

void BM_CountedLoop(benchmark::State& state) {
  const int n = loop_count();
  time_program(state, {{"MAIN", loop_program(n)}}, lua_loop(n), python_loop(n));
}
BENCHMARK(BM_CountedLoop)->Unit(benchmark::kMillisecond);

void BM_RecursiveCall(benchmark::State& state) {
  time_program(state, {{"FIB", fib_proc()}, {"MAIN", fib_main()}}, lua_fib(), python_fib());
}
BENCHMARK(BM_RecursiveCall)->Unit(benchmark::kMillisecond);

}  // namespace
