// bench/zir_program_builder.h: compiled ZIR programs for the benchmarks.
// Procedure bodies are ZIR source compiled by the compiler's text entry; a
// called procedure's entry (its formal parameters) is assembled here, since
// a text compiled in memory holds no PROC. The procedures are written as a
// linked-program image (layout: vm/program_image.h) and run by the two
// interpreter halves, handing over as the input loop does.
#pragma once
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compile.h"
#include "compiler/compiler_state.h"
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
constexpr uint8_t kOpVariableRef = 0x08;
constexpr uint8_t kOpEnter = 0xAD;
constexpr uint8_t kOpReturn = 0xFB;
constexpr uint8_t kOpEnd = 0x00;  // no handler: message 480 ends the run
constexpr int kMsgEndOfCode = 480;
constexpr uint32_t kCodeHeapBudget = 1u << 20;

// One procedure's code being built; error holds the first failure.
struct ProcCode {
  std::vector<uint8_t> bytes;
  std::string error;
};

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

// A procedure body compiled from ZIR source by the compiler's text entry
// (the vocabulary loaded) after the bytes of prologue; its closing opcode
// becomes last: the end of code for a main procedure, a return for one
// that is called.
inline ProcCode code_from_source(const std::string& source, uint8_t last = kOpEnd, const ProcCode& prologue = {}) {
  ProcCode p = prologue;
  std::vector<uint8_t> room(65535);
  size_t length = 0;
  if (!compiler::compile_string(source, room, &length).ok()) {
    p.error = last_diagnostic();
    return p;
  }
  if (length == 0) p.error = "no code";
  p.bytes.insert(p.bytes.end(), room.begin(), room.begin() + long(length));
  if (length) p.bytes.back() = last;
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
