// bench/zir_program_builder.h: compiled ZIR programs for the benchmarks.
// Assignments and conditions go through the compiler's own expression and
// assignment emitters; the loops, calls and procedure entries around them are
// assembled here, as the statement compiler will lay them out (a statement
// marker, the condition, 87h over the body, 35h back to the marker). The
// program is written as a linked-program image (layout: vm/program_image.h)
// and run by the two interpreter halves, handing over as the input loop does.
#pragma once
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compile.h"
#include "compiler/compiler_state.h"
#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/lexer.h"
#include "system/cnf.h"
#include "system/system_state.h"
#include "vm/expr_opcodes.h"
#include "vm/input_loop.h"
#include "vm/program_image.h"
#include "vm/program_loader.h"
#include "vm/stmt_opcodes.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace bench_zir {

constexpr uint32_t kStamp = 0x20261226;
constexpr uint8_t kOpMarker = 0x1D;
constexpr uint8_t kOpVariableRef = 0x08;
constexpr uint8_t kOpCall = 0x1F;
constexpr uint8_t kOpJumpBack = 0x35;
constexpr uint8_t kOpJumpUnless = 0x87;
constexpr uint8_t kOpEnter = 0xAD;
constexpr uint8_t kOpReturn = 0xFB;
constexpr uint8_t kOpEnd = 0x00;  // no handler: message 480 ends the run
constexpr int kMsgEndOfCode = 480;
constexpr uint32_t kCodeHeapBudget = 1u << 20;

// One procedure's code being built; error holds the first compile failure.
struct ProcCode {
  std::vector<uint8_t> bytes;
  std::map<std::string, std::vector<size_t>> forward;  // label: u16 places to fill
  std::map<std::string, size_t> back;                  // label: offset a 35h returns to
  std::string error;
};

inline void code_u16(ProcCode& p, uint16_t v) {
  p.bytes.push_back(uint8_t(v & 0xFF));
  p.bytes.push_back(uint8_t(v >> 8));
}

// The target of an assignment: a name, an array element or a field, from
// the next token (read_first) or the current one; the token after it is
// left current.
inline int32_t parse_assignment_target(compiler::CompileState& cs, bool read_first) {
  if (read_first) compiler::lex_next_token(cs);
  if (cs.lex.token == compiler::kTokBracketOpen) return compiler::parse_field_reference(cs, 0);
  const int32_t name = compiler::node_new(cs, compiler::kTokWord);
  cs.emit.nodes[size_t(name)].text_offset = cs.lex.text_offset;
  cs.emit.nodes[size_t(name)].text_length = cs.lex.text_length;
  compiler::lex_next_token(cs);
  if (cs.lex.token == compiler::kTokBracketOpen) return compiler::parse_array_element(cs, name, true);
  return name;
}

// Compiles one statement behind its marker: an assignment "name = e", or
// (condition true) an expression whose truth the next 87h tests.
inline void code_compile(ProcCode& p, std::string_view text, bool condition) {
  if (!p.error.empty()) return;
  compiler::CompileState cs;
  std::vector<uint8_t> room(4000);
  compiler::emit_begin(cs, room);
  try {
    compiler::lex_begin_memory(cs, text, false, nullptr);
    compiler::expr_statement_reset(cs);
    compiler::emit_statement_marker(cs, kOpMarker);
    if (condition) {
      compiler::compile_condition(cs, compiler::parse_expression_fresh(cs, 1));
    } else {
      const int32_t target = parse_assignment_target(cs, true);
      if (cs.lex.token != compiler::kTokEqual) {
        p.error = "not an assignment: " + std::string(text);
        return;
      }
      compiler::compile_assignment(cs, target, compiler::parse_expression_fresh(cs, 1));
    }
  } catch (const compiler::CompileAbort&) {
    p.error = "compile error " + std::to_string(cs.diagnostics.back().number) + " in " + std::string(text);
    return;
  }
  p.bytes.insert(p.bytes.end(), room.begin(), room.begin() + long(cs.emit.write));
}

inline void code_assign(ProcCode& p, std::string_view text) { code_compile(p, text, false); }

// A 35h target: the next statement.
inline void code_mark(ProcCode& p, const std::string& label) { p.back[label] = p.bytes.size(); }

// Fills in the forward jumps to label: u16 distances from the end of each operand.
inline void code_label(ProcCode& p, const std::string& label) {
  for (size_t at : p.forward[label]) {
    const uint16_t d = uint16_t(p.bytes.size() - (at + 2));
    std::memcpy(p.bytes.data() + at, &d, 2);
  }
  p.forward.erase(label);
}

inline void code_jump_unless(ProcCode& p, const std::string& label) {
  p.bytes.push_back(kOpJumpUnless);
  p.forward[label].push_back(p.bytes.size());
  code_u16(p, 0);
}

inline void code_jump_back(ProcCode& p, const std::string& label) {
  p.bytes.push_back(kOpJumpBack);
  code_u16(p, uint16_t(p.bytes.size() + 2 - p.back.at(label)));
}

// WHILE condition ... ENDWHILE as a pair: the body goes between them.
inline void code_while(ProcCode& p, const std::string& label, std::string_view condition) {
  code_mark(p, label);
  code_compile(p, condition, true);
  code_jump_unless(p, label + ".end");
}
inline void code_endwhile(ProcCode& p, const std::string& label) {
  code_jump_back(p, label);
  code_label(p, label + ".end");
}

// IF condition THEN statement ENDIF.
inline void code_if_assign(ProcCode& p, const std::string& label, std::string_view condition,
                           std::string_view statement) {
  code_compile(p, condition, true);
  code_jump_unless(p, label);
  code_assign(p, statement);
  code_label(p, label);
}

// The compiler with the vocabulary of the build's resource file (at path):
// "" or what failed.
inline std::string load_vocabulary(const char* path) {
  sys::system_reset_for_tests();
  compiler::compiler_reset_for_tests();
  if (platform::Status s = sys::cnf_open(path); !s.ok()) return std::string("resource file: ") + s.what;
  platform::Status s = sys::cnf_load_tables(0);
  if (s.ok()) s = compiler::compiler_load_vocabulary();
  sys::cnf_close();
  return s.ok() ? "" : std::string("vocabulary: ") + s.what;
}

inline std::string last_diagnostic() {
  const auto& d = compiler::compiler_state().compile.diagnostics;
  if (d.empty()) return "no diagnostic";
  return "error " + std::to_string(d.back().number) + " " + d.back().text + " at line " + std::to_string(d.back().line);
}

// A whole procedure body compiled from ZIR source by the compiler's text
// entry (the vocabulary loaded); its closing return becomes the end of code.
inline ProcCode code_from_source(const std::string& source) {
  ProcCode p;
  std::vector<uint8_t> room(65535);
  size_t length = 0;
  if (!compiler::compile_string(source, room, &length).ok()) {
    p.error = last_diagnostic();
    return p;
  }
  p.bytes.assign(room.begin(), room.begin() + long(length));
  if (p.bytes.empty()) p.error = "no code";
  else p.bytes.back() = kOpEnd;
  return p;
}

inline std::string upper(std::string_view s) {
  std::string u(s);
  std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return u;
}

inline void code_variable_ref(ProcCode& p, std::string_view name) {
  const std::string u = upper(name);
  p.bytes.push_back(kOpVariableRef);
  p.bytes.push_back(uint8_t(u.size() + 1));
  p.bytes.insert(p.bytes.end(), u.begin(), u.end());
  p.bytes.push_back(0);
}

// A procedure call statement whose arguments are the named variables.
inline void code_call(ProcCode& p, uint16_t proc, const std::vector<std::string>& args) {
  p.bytes.push_back(kOpMarker);
  p.bytes.insert(p.bytes.end(), 7, 0);
  for (const std::string& a : args) code_variable_ref(p, a);
  p.bytes.push_back(kOpCall);
  p.bytes.push_back(uint8_t(args.size()));
  code_u16(p, proc);
}

// The procedure's entry: its formal parameters, bound to the arguments in order.
inline void code_enter(ProcCode& p, const std::vector<std::string>& params) {
  for (auto it = params.rbegin(); it != params.rend(); ++it) code_variable_ref(p, *it);
  p.bytes.push_back(kOpEnter);
  p.bytes.push_back(0);                     // privates
  p.bytes.push_back(0);                     // links
  p.bytes.push_back(uint8_t(params.size()));
  p.bytes.push_back(0);                     // open: the caller's variables are seen
}

struct NamedProc {
  std::string name;  // upper case
  ProcCode code;
};

// Writes the procedures (sorted by name, numbered in that order) as a
// program image at path; "" or what failed.
inline std::string write_program(std::vector<NamedProc> procs, const std::string& main, const std::string& path) {
  std::sort(procs.begin(), procs.end(), [](const NamedProc& a, const NamedProc& b) { return a.name < b.name; });
  vm::ProgramImage image;
  image.header.build_stamp = kStamp;
  for (size_t i = 0; i < procs.size(); ++i) {
    if (!procs[i].code.error.empty()) return procs[i].code.error;
    if (!procs[i].code.forward.empty()) return "a jump of " + procs[i].name + " has no label";
    if (procs[i].name == main) image.header.main = int16_t(i);
    vm::ProcInfo info;
    info.fileno = uint16_t(i + 1);
    image.procs.push_back(info);
    image.names.push_back(procs[i].name);
    image.code.push_back(procs[i].code.bytes);
  }
  std::vector<uint8_t> out;
  if (platform::Status s = vm::program_image_encode(image, &out); !s.ok()) return s.what;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(out.data()), long(out.size()));
  return f ? "" : "cannot write " + path;
}

// Messages the run raised, kept instead of shown.
struct RunLog {
  std::vector<int> messages;
  std::vector<int> internal;
};
inline RunLog& run_log() {
  static RunLog l;
  return l;
}
inline int log_message(int n, const std::string_view*, size_t) {
  run_log().messages.push_back(n);
  return 0;
}
inline void log_internal(int n) { run_log().internal.push_back(n); }
inline const vm::VmMessageOps kLogOps = {log_message, log_internal};

// A fresh machine with the program at path loaded and main current.
inline std::string load_program(const std::string& path) {
  vm::vm_reset_for_tests();
  vm::vm_state().msg = &kLogOps;
  // Variables, texts and arrays live in the code heap beside the code; the
  // bench gives it the room a machine with memory to spare would.
  vm::VmConfig config;
  config.code_heap_budget = kCodeHeapBudget;
  vm::vm_setup(config);
  sys::system_state().messages.stop_request = 0;
  run_log() = RunLog{};
  vm::program_set_file_ops(nullptr);
  if (platform::Status s = vm::program_load(path, false, kStamp, true); !s.ok()) return s.what;
  if (vm::program_start() != 0) return "the program did not start";
  return "";
}

// Runs the current program to its end: "" when the end of code was the only
// message, else what went wrong.
inline std::string run_program() {
  vm::set_run_mode(vm::kRunStatementsMode);
  const uint8_t& mode = vm::vm_state().interp.run_mode;
  while (mode == vm::kRunStatementsMode || mode == vm::kRunExpressionMode) {
    if (mode == vm::kRunStatementsMode) {
      if (vm::run_statement_code() > 0) break;
    } else {
      vm::run_expression_code();
    }
  }
  const RunLog& l = run_log();
  if (l.messages.size() == 1 && l.messages[0] == kMsgEndOfCode && l.internal.empty()) return "";
  std::string m = "messages";
  for (int n : l.messages) m += " " + std::to_string(n);
  for (int n : l.internal) m += " internal " + std::to_string(n);
  return m;
}

// A variable as text ("12", "3.5", "abc"), "?" when unset.
inline std::string variable_text(std::string_view name) {
  char buf[300] = {};
  bool blank = false;
  uint16_t type = 0;
  if (vm::variable_read(upper(name), vm::vm_state().vars.proc_level, buf, &blank, &type) != 0 || blank) return "?";
  int16_t s = 0;
  double d = 0;
  char out[64];
  switch (type) {
    case vm::kTypeShort:
      std::memcpy(&s, buf, 2);
      return std::to_string(s);
    case vm::kTypeNumber:
      std::memcpy(&d, buf, 8);
      std::snprintf(out, sizeof out, "%.0f", d);
      return out;
    case vm::kTypeText:
      return buf;
    default:
      return "type " + std::to_string(type);
  }
}

}  // namespace bench_zir
