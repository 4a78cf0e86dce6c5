// compiler/compile.cpp: the compiler's entry points. The statement compiler
// that drives the lexer, the expression parser and the emitters is not built
// yet: every compilation ends with one diagnostic saying so, through the same
// unwinding the real parser uses.
#include "compiler/compile.h"

#include <fstream>
#include <iterator>

#include "compiler/compiler_state.h"
#include "platform/paths.h"

namespace compiler {

using platform::Code;
using platform::fail;
using platform::Status;

namespace {

constexpr char kNotBuilt[] = "the compiler is not built yet";
constexpr int kMsgCannotOpenScript = 221;

// Where the statement loop will go; for now it refuses every source.
size_t compile_unit(CompileState& cs, std::string_view, std::span<uint8_t>) {
  report_error(cs, 0, kNotBuilt);
}

Status compile_in_state(std::string_view source_name, std::string_view source, std::span<uint8_t> code,
                        size_t* length) {
  CompileState& cs = compiler_state().compile;
  cs = CompileState{};
  cs.source_name = std::string(source_name);
  *length = 0;
  try {
    *length = compile_unit(cs, source, code);
  } catch (const CompileAbort&) {
    return fail(Code::Invalid, kNotBuilt);
  }
  return {};
}

}  // namespace

void report_error(CompileState& cs, int line, const char* msg) {
  cs.diagnostics.push_back(Diagnostic{cs.source_name, line, msg, 0, 0});
  throw CompileAbort{};
}

void compile_error(CompileState& cs, int n, std::string_view text) {
  cs.diagnostics.push_back(Diagnostic{cs.source_name, cs.lex.line_number, std::string(text), cs.lex.column, n});
  throw CompileAbort{};
}

Status compile_string(std::string_view source, std::span<uint8_t> code, size_t* length) {
  return compile_in_state("", source, code, length);
}

Status compile_script_file(std::string_view name, std::span<uint8_t> code, size_t* length) {
  *length = 0;
  std::ifstream in(platform::resolve_path(name), std::ios::binary);
  if (!in) {
    compiler_state().show_msg(kMsgCannotOpenScript, name);
    return fail(Code::NotFound, "script file cannot be opened");
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return compile_in_state(name, source, code, length);
}

Status copy_upper_case(std::string_view text, std::span<char> buffer) {
  if (text.size() > buffer.size()) return fail(Code::TooLong, "text longer than its buffer");
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    buffer[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  return {};
}

}  // namespace compiler
