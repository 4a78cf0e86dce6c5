// bench/compile_bench.cpp: compile time of a generated 10,000-line script
// against luac5.4 compiling the same work written in Lua. The script is
// procedures of assignments (arithmetic, text, logical and comparison
// expressions) and IF/ENDIF blocks, compiled from its file by the
// compiler's script entry with the vocabulary of the resource file the build
// makes. luac runs as a subprocess with -p (it compiles the whole chunk and
// writes nothing), its start-up on an empty file subtracted.
// DUV_BENCH_COMPILE_LINES sets the number of lines (10,000). Without luac5.4
// its row is skipped with a clear line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/other_language_runner.h"
#include "bench/zir_program_builder.h"

namespace {

long line_count() {
  const char* v = std::getenv("DUV_BENCH_COMPILE_LINES");
  const long n = v && *v ? std::strtol(v, nullptr, 10) : 10000;
  return n > 0 ? n : 10000;
}

constexpr long kLinesPerProcedure = 500;  // a procedure's code stays well inside its 64 KiB

// The statements of group g (five source lines) in either language; the two
// differ only in how they spell joining texts, AND, IF and TRUE. Each group
// reads only numbers its own earlier lines made.
std::vector<std::string> script_group(long g, bool lua) {
  const std::string n = std::to_string(g), a = "v" + n + "a", b = "v" + n + "b";
  return {
      a + " = " + std::to_string(g % 100) + " + " + std::to_string(g % 7) + " * 3",
      b + " = " + a + " * 2 + (" + a + " - 7) / 3",
      (lua ? "if " : "IF ") + a + " > 3" + (lua ? " and " : " AND ") + b + " <= 10" + (lua ? " then" : " THEN"),
      "  t" + n + " = \"abc\"" + (lua ? " .. " : " + ") + "\"def" + n + "\"",
      lua ? "end" : "ENDIF",
  };
}

// About lines lines (exactly, from 2 on): procedures P0, P1, ... of
// kLinesPerProcedure lines, each its header, groups, plain assignments to
// fill, and its end.
std::string script(long lines, bool lua) {
  std::string s;
  long group = 0;
  for (long left = lines, proc = 0; left >= 2; ++proc) {
    const long body = std::min(left, kLinesPerProcedure) - 2;
    left -= body + 2;
    s += (lua ? "function P" : "PROC P") + std::to_string(proc) + "()\n";
    for (long k = 0; k < body / 5; ++k)
      for (const std::string& line : script_group(group++, lua)) s += "  " + line + "\n";
    for (long k = 0; k < body % 5; ++k) s += "  x = " + std::to_string(k) + "\n";
    s += lua ? "end\n" : "ENDPROC\n";
  }
  return s;
}

void BM_CompileZir(benchmark::State& state) {
  const long lines = line_count();
  const std::string file = bench_other::scratch_file("script.sc", script(lines, false));
  if (bench_other::skipped(state, file.empty() ? "cannot write the script" : "")) return;
  if (bench_other::skipped(state, bench_zir::load_vocabulary(DUV_CNF_PATH))) return;
  std::vector<uint8_t> code(65535);
  size_t procedure_bytes = 0;
  auto work = [&]() -> std::string {
    size_t length = 0;
    if (!compiler::compile_script_file(file, code, &length).ok()) return bench_zir::last_diagnostic();
    procedure_bytes = compiler::compiler_state().compile.stmt.temp_code.size();
    return procedure_bytes ? "" : "no procedure code";
  };
  bench_other::time_in_process(state, "compile/zir", [] { return std::string(); }, work);
  state.counters["lines"] = double(lines);
  state.counters["code_bytes"] = double(procedure_bytes);
}

void BM_CompileLua(benchmark::State& state) {
  const std::string file = bench_other::scratch_file("script.lua", script(line_count(), true));
  const std::string empty = bench_other::scratch_file("empty.lua", "");
  if (file.empty() || empty.empty()) {
    state.SkipWithError("cannot write the script");
    return;
  }
  bench_other::time_subprocess(state, "compile/luac5.4", "luac5.4", {"-p", file}, {"-p", empty}, "");
}

}  // namespace

BENCHMARK(BM_CompileZir)->Name("compile/zir")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileLua)->Name("compile/luac5.4")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench_other::print_ratios({"compile"}, "zir", {"luac5.4"});
  return 0;
}
