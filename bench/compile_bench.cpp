// bench/compile_bench.cpp: compile time of a generated 10,000-line script
// against luac5.4 compiling the same work written in Lua. The script holds
// what our compiler takes today: assignments of arithmetic, text, logical
// and comparison expressions, each a statement behind its marker, read as
// one file by the lexer. luac runs as a subprocess with -p (it compiles the
// whole chunk and writes nothing), its start-up on an empty file subtracted.
// DUV_BENCH_COMPILE_LINES sets the number of lines (10,000). Without luac5.4
// its row is skipped with a clear line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/other_language_runner.h"
#include "bench/zir_program_builder.h"

namespace {

constexpr int kMarkerOp = 0x1D;

long line_count() {
  const char* v = std::getenv("DUV_BENCH_COMPILE_LINES");
  const long n = v && *v ? std::strtol(v, nullptr, 10) : 10000;
  return n > 0 ? n : 10000;
}

// Line k of the script in either language; the two differ only in how they
// spell joining texts and AND. Each group of five lines reads only numbers
// its own earlier lines made, so the script also runs.
std::string script_line(long k, bool lua) {
  const std::string n = std::to_string(k);
  const std::string a = "v" + std::to_string(k - k % 5), b = "v" + std::to_string(k - k % 5 + 1);
  switch (k % 5) {
    case 0: return "v" + n + " = " + std::to_string(k % 100) + " + " + std::to_string(k % 7) + " * 3";
    case 1: return "v" + n + " = " + a + " * 2 + (" + a + " - 7) / 3";
    case 2: return "t" + n + " = \"abc\"" + (lua ? " .. " : " + ") + "\"def" + n + "\"";
    case 3: return "b" + n + " = " + a + " > 3" + (lua ? " and " : " AND ") + b + " <= 10";
    default: return "v" + n + " = -" + b + " + 12.5 * (" + a + " + " + b + ")";
  }
}

std::string script(long lines, bool lua) {
  std::string s;
  for (long k = 0; k < lines; ++k) s += script_line(k, lua) + "\n";
  return s;
}

// The statement loop as far as the compiler goes today: every statement an
// assignment. The statement count and the code's length, or -1 with *error
// set.
long compile_assignments(const std::string& source, std::vector<uint8_t>& code, size_t* length, std::string* error) {
  compiler::CompileState cs;
  compiler::emit_begin(cs, code);
  try {
    compiler::lex_begin_stream(cs, source, compiler::SourceKind::File, nullptr);
    compiler::lex_next_token(cs);
    long statements = 0;
    while (cs.lex.token != compiler::kTokEnd) {
      // The statement's first token is already read: its text survives the
      // pool being emptied for the statement.
      const std::string first(compiler::lex_token_text(cs));
      compiler::expr_statement_reset(cs);
      compiler::lex_save_token_text(cs, first);
      compiler::emit_statement_marker(cs, kMarkerOp);
      const int32_t target = bench_zir::parse_assignment_target(cs, false);
      if (cs.lex.token != compiler::kTokEqual) {
        *error = "line " + std::to_string(cs.lex.line_number) + " is not an assignment";
        return -1;
      }
      compiler::compile_assignment(cs, target, compiler::parse_expression_fresh(cs, 1));
      ++statements;
    }
    *length = cs.emit.write;
    return cs.emit.statement_count == statements ? statements : -1;
  } catch (const compiler::CompileAbort&) {
    const compiler::Diagnostic& d = cs.diagnostics.back();
    *error = "compile error " + std::to_string(d.number) + " at line " + std::to_string(d.line);
    return -1;
  }
}

// The code of the script's first lines (as many as one procedure holds)
// runs on the machine to its end with no message: "" or what went wrong.
std::string check_compiled_code_runs() {
  constexpr long kCheckedLines = 1000;
  std::vector<uint8_t> room(size_t(kCheckedLines) * 200);
  std::string error;
  size_t length = 0;
  if (compile_assignments(script(kCheckedLines, false), room, &length, &error) != kCheckedLines) return error;
  bench_zir::ProcCode main;
  main.bytes.assign(room.begin(), room.begin() + long(length));
  main.bytes.push_back(bench_zir::kOpEnd);
  const std::string path = bench_other::scratch_path("compiled.dlm");
  if (path.empty()) return "no scratch directory";
  if (std::string e = bench_zir::write_program({{"MAIN", main}}, "MAIN", path); !e.empty()) return e;
  if (std::string e = bench_zir::load_program(path); !e.empty()) return e;
  if (std::string e = bench_zir::run_program(); !e.empty()) return "the compiled code ran with " + e;
  return bench_zir::variable_text("v" + std::to_string(kCheckedLines - 1)) == "?" ? "the last line stored nothing" : "";
}

void BM_CompileZir(benchmark::State& state) {
  const long lines = line_count();
  const std::string source = script(lines, false);
  std::vector<uint8_t> code(size_t(lines) * 200);
  if (std::string e = check_compiled_code_runs(); !e.empty()) {
    state.SkipWithError(("ours: " + e).c_str());
    return;
  }
  auto work = [&]() -> std::string {
    std::string error;
    size_t length = 0;
    if (compile_assignments(source, code, &length, &error) == lines) return "";
    return error.empty() ? "the statement count differs" : error;
  };
  bench_other::time_in_process(state, "compile/zir", [] { return std::string(); }, work);
  state.counters["lines"] = double(lines);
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
