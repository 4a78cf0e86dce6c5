// compiler/compile.cpp: the compiler's entry points: a unit is read by the
// lexer, compiled statement by statement (compiler/statement.cpp) and closed
// with the end marker and the end-of-script opcode. A compile error unwinds
// here and only here.
#include "compiler/compile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "compiler/compiler_state.h"
#include "compiler/emit.h"
#include "compiler/lexer.h"
#include "compiler/statement.h"
#include "platform/paths.h"
#include "vm/program_loader.h"

namespace compiler {

using platform::Code;
using platform::fail;
using platform::Status;

namespace {

// Turns script text, from memory or from a file, into code bytes in the caller's buffer. Both
// sources pass through one routine, which resets the shared compile state, starts the lexer and
// the emitter, compiles the statements and writes the closing bytes. The error reporters append a
// diagnostic to that state and throw; the routine turns the throw into a failure status. The
// details stay readable in the state until the next compilation clears them.
constexpr int kMsgCannotOpenScript = 221;
constexpr uint8_t kOpEndMarker = 0x64;
constexpr uint8_t kOpEndScript = 0x21;
// Code offsets and sizes are 16-bit in the compiled code.
constexpr size_t kCodeLimit = 65535;

int running_procedure_number(std::string_view name) { return vm::procedure_find(name); }

// The main script's name: the file name without its folder, with its
// extension, so that a procedure of the script's base name ("PROC SHOW" in
// show.sc) is another name.
std::string unit_name(std::string_view path) {
  // "scripts/show.sc" becomes "SHOW.SC".
  std::string name = std::filesystem::path(std::string(path)).filename().string();
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return name;
}

Status compile_in_state(std::string_view source_name, std::string_view source, SourceKind kind,
                        std::span<uint8_t> code, size_t* length) {
  CompilerState& state = compiler_state();
  // The status is dropped on purpose of going on: after a failed load the vocabulary is empty but
  // marked loaded, so compilation continues without keywords or built-in names and the load is not
  // tried again.
  if (!state.vocabulary.loaded) (void)compiler_load_vocabulary();
  CompileState& cs = state.compile;
  // Drops everything the previous compilation left, including its diagnostics and any blocks still
  // open after an abort, so the fields below must be set after this line.
  cs = CompileState{};
  cs.source_name = std::string(source_name);
  cs.stmt.keywords = &state.vocabulary.keywords;
  cs.keywords = cs.stmt.keywords;  // the block statements' view of the same vocabulary
  cs.keyword_statement = compile_keyword_statement;
  cs.stmt.menu_choices = &state.vocabulary.menu_choices;
  cs.stmt.temp_write = state.temp_write;
  *length = 0;
  // Offsets are kept as uint16_t, so a larger buffer is cut to 65535 bytes and a write position
  // can never wrap to 0.
  if (code.size() > kCodeLimit) code = code.first(kCodeLimit);
  try {
    if (kind == SourceKind::Memory) {
      lex_begin_memory(cs, source, true, &state.vocabulary.builtins);
      cs.stmt.in_memory = true;
      // Only text compiled in memory gets this lookup; a function installed in the compiler state
      // takes precedence over the running program's own.
      cs.emit.procedure_number = state.procedure_number ? state.procedure_number : running_procedure_number;
    } else {
      lex_begin_stream(cs, source, kind, &state.vocabulary.builtins);
    }
    emit_begin(cs, code);
    build_opcode_keyword_index(cs);
    if (kind != SourceKind::Memory) compile_mode_clause(cs);
    compile_statements(cs);
    if (kind == SourceKind::Memory) {
      emit_statement_marker(cs, kOpEndMarker);
      ir_emit_byte(cs, kOpEndScript);
    } else {
      // The main code is stored as one more procedure record under the unit name, after those of
      // the script's own procedures. It also stays in the buffer, so the length set below is the
      // main code's alone.
      compile_end_of_script(cs, unit_name(source_name));
    }
    *length = cs.emit.write;
  } catch (const CompileAbort&) {
    *length = 0;
    // The buffer may already hold part of the code; the zero length tells the caller to ignore it.
    return fail(Code::Invalid, "the script has errors");
  }
  return {};
}

}  // namespace

void report_error(CompileState& cs, int line, const char* msg) {
  // Message number 0 marks the text as the complete message, which diagnostic_text returns
  // unchanged.
  cs.diagnostics.push_back(Diagnostic{cs.source_name, line, msg, 0, 0, {}});
  throw CompileAbort{};
}

void compile_error(CompileState& cs, int n, std::string_view text) {
  std::vector<std::string> inserts;
  // An empty text adds no insert, so the message is later formatted as one without slots.
  if (!text.empty()) inserts.emplace_back(text);
  compile_error_inserts(cs, n, std::move(inserts));
}

void compile_error_inserts(CompileState& cs, int n, std::vector<std::string> inserts) {
  // Copied before the vector is moved into the diagnostic; empty when the message has no inserts.
  const std::string first = inserts.empty() ? std::string() : inserts.front();
  cs.diagnostics.push_back(Diagnostic{cs.source_name, cs.lex.line_number, first, cs.lex.column, n, std::move(inserts)});
  throw CompileAbort{};
}

std::string diagnostic_text(const Diagnostic& d) {
  if (d.number == 0) return d.text;
  const std::vector<std::string>& t = d.inserts;
  switch (t.size()) {
    case 0: return sys::message_format(d.number);
    case 1: return sys::message_format(d.number, {t[0]});
    case 2: return sys::message_format(d.number, {t[0], t[1]});
    case 3: return sys::message_format(d.number, {t[0], t[1], t[2]});
    // Four or more inserts end here; those after the fourth are not shown.
    default: return sys::message_format(d.number, {t[0], t[1], t[2], t[3]});
  }
}

Status compile_string(std::string_view source, std::span<uint8_t> code, size_t* length) {
  return compile_in_state("", source, SourceKind::Memory, code, length);
}

Status compile_script_file(std::string_view name, std::span<uint8_t> code, size_t* length) {
  *length = 0;
  std::ifstream in(platform::resolve_path(name), std::ios::binary);
  if (!in) {
    // No compilation has started yet, so this failure is shown at once and adds no diagnostic;
    // those of an earlier compilation remain in the state.
    compiler_show(kMsgCannotOpenScript, name);
    return fail(Code::NotFound, "script file cannot be opened");
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return compile_script_text(name, source, code, length);
}

Status compile_script_text(std::string_view name, std::string_view text, std::span<uint8_t> code, size_t* length) {
  return compile_in_state(name, text, SourceKind::File, code, length);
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
