// compiler/build_compile.cpp: a script compiled for the build
// (compiler/build_compile.h).
#include "compiler/build_compile.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "compiler/build_report.h"
#include "compiler/compile.h"
#include "compiler/compiler_state.h"
#include "platform/paths.h"

namespace compiler {

namespace {

// Turns one script into an object unit: the whole file is read, run through the statement
// compiler, and the results are copied out of the shared compile state. Each procedure brings its
// code and markers; each called name becomes an import. An unreadable script, a failed compile or
// a procedure with incomplete code is reported through the build's error functions and returns
// false.
constexpr size_t kScriptCodeRoom = 65535;
constexpr int kMsgCannotOpenScript = 221;

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

}  // namespace

// On false, *out may already hold some procedures, so use it only after true.
bool compile_source_with_statements(const std::string& path, const std::string& display_name, ObjectFile* out) {
  *out = ObjectFile{};
  std::ifstream in(platform::resolve_path(path), std::ios::binary);
  if (!in) {
    build_error(kMsgCannotOpenScript, display_name);
    return false;
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> code(kScriptCodeRoom);
  size_t length = 0;
  const platform::Status s = compile_script_text(display_name, source, code, &length);
  CompileState& cs = compiler_state().compile;
  if (!s.ok()) {
    for (const Diagnostic& d : cs.diagnostics) build_compile_error(d);
    // A failure without diagnostics still has to be reported, so the status text goes out under
    // number 0.
    if (cs.diagnostics.empty()) build_error(0, s.what);
    return false;
  }
  for (const ProcRecord& r : cs.stmt.procs) {
    ObjectProc proc;
    proc.name = r.name;
    proc.markers = r.statement_count;
    proc.line = r.line;
    proc.source_pos = r.source_position;
    // Offset 100 with size 50 gives end 150, so temp_code must hold at least 150 bytes before the
    // copy below.
    const size_t end = size_t(r.file_offset) + r.code_size;
    if (end > cs.stmt.temp_code.size()) {
      build_error(0, "the compiled code of " + r.name + " is incomplete");
      return false;
    }
    proc.code.assign(cs.stmt.temp_code.begin() + r.file_offset, cs.stmt.temp_code.begin() + long(end));
    out->procs.push_back(std::move(proc));
  }
  for (size_t i = 0; i < cs.emit.called.size(); ++i) {
    ObjectImport imp;
    imp.name = upper(cs.emit.called[i]);
    imp.line = i < cs.emit.called_line.size() ? uint32_t(cs.emit.called_line[i]) : 0;
    out->imports.push_back(std::move(imp));
  }
  return true;
}

}  // namespace compiler
