// tests/compiler/statement_support.h: what the statement compiler's tests
// share: compiling a script with the resource file's vocabulary, a listing
// of statement code with the markers' source positions left out, and a
// jump simulator that follows the control flow under chosen outcomes.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "compiler/compiler_state.h"
#include "system/cnf.h"
#include "system/system_state.h"
#include "tests/support/temp_dir.h"
#include "vm/operands.h"
#include "vm/stmt_opcodes.h"

namespace stmt_test {

// The vocabulary the build made, loaded once per test.
inline void use_built_vocabulary() {
  sys::system_reset_for_tests();
  compiler::compiler_reset_for_tests();
  ASSERT_TRUE(sys::cnf_open(DUV_CNF_PATH).ok());
  ASSERT_TRUE(sys::cnf_load_tables(0).ok());
  ASSERT_TRUE(compiler::compiler_load_vocabulary().ok());
  sys::cnf_close();
}

struct Compiled {
  std::string error;          // "" or "E<number> <text> @<line>"
  std::vector<uint8_t> code;  // the main code
};

inline std::string error_text() {
  const auto& d = compiler::compiler_state().compile.diagnostics;
  if (d.empty()) return "no diagnostic";
  // The inserted texts, one per slot of the message, joined by ", ".
  std::string inserts = d.back().inserts.empty() ? d.back().text : "";
  for (const std::string& t : d.back().inserts) inserts += (inserts.empty() ? "" : ", ") + t;
  return "E" + std::to_string(d.back().number) + " " + inserts + " @" + std::to_string(d.back().line);
}

// A script file (procedures allowed) or, with memory, an EXECUTE text.
inline Compiled compile(const std::string& source, bool memory = false) {
  Compiled c;
  std::vector<uint8_t> buffer(20000);
  size_t len = 0;
  platform::Status s;
  if (memory) {
    s = compiler::compile_string(source, buffer, &len);
  } else {
    test_support::TempDir dir;
    const auto path = dir.path() / "unit.sc";
    std::ofstream(path, std::ios::binary) << source;
    s = compiler::compile_script_file(path.string(), buffer, &len);
  }
  if (!s.ok()) {
    c.error = error_text();
    return c;
  }
  c.code.assign(buffer.begin(), buffer.begin() + long(len));
  return c;
}

// Bytes after the opcode at code[at] at statement level.
inline size_t operand_bytes(const std::vector<uint8_t>& code, size_t at) {
  const uint8_t op = code[at];
  const std::span<const uint8_t> all(code);
  size_t n = 0;
  if (op == 0xFF) return vm::ext_operand_length(code[at + 1]);
  if (vm::stmt_operand_length(op) != vm::kVariableLength) return vm::stmt_operand_length(op);
  switch (op) {
    case 0x16: return size_t(code[at + 1] | code[at + 2] << 8);
    case 0x24: EXPECT_TRUE(vm::operand_slot_length(all, at + 1, &n).ok()); return n;
    case 0xFA: return (code[at + 1] == 2 || code[at + 1] == 6) ? 2 : 1;
    default: EXPECT_TRUE(vm::operand_length(all, at + 1, &n).ok()); return n;
  }
}

inline bool is_marker(uint8_t op) { return op == 0x1D || op == 0x64; }
inline int marker_line(const std::vector<uint8_t>& code, size_t at) {
  return code[at + 5] | code[at + 6] << 8 | code[at + 7] << 16;
}

// The code as hex bytes, a marker as its opcode alone, an expression as
// "16[...]" with its inner bytes.
inline std::string listing(const std::vector<uint8_t>& code, size_t from = 0, size_t to = SIZE_MAX) {
  std::string out;
  char b[8];
  auto hex = [&](uint8_t v) {
    std::snprintf(b, sizeof b, "%02X", v);
    if (!out.empty() && out.back() != '[') out += ' ';
    out += b;
  };
  for (size_t at = from; at < code.size() && at < to;) {
    const size_t n = operand_bytes(code, at);
    hex(code[at]);
    if (code[at] == 0x16) {
      out += '[';
      for (size_t i = 3; i <= n; ++i) hex(code[at + i]);
      out += ']';
    } else if (!is_marker(code[at])) {
      for (size_t i = 1; i <= n && at + i < code.size(); ++i) hex(code[at + i]);
    }
    at += 1 + n;
  }
  return out;
}

// The lines of the 1Dh markers the control flow passes, following the
// jumps with the outcomes given in order: for a condition (87h, F8h, 65h)
// true goes on; for a loop test (68h, 78h, C1h) true means "done". Stops at
// 21h, after too many steps, or when the outcomes run out at a choice.
inline std::vector<int> visits(const std::vector<uint8_t>& code, std::vector<bool> outcomes) {
  std::vector<int> seen;
  size_t next = 0;
  auto take = [&](bool* v) {
    if (next >= outcomes.size()) return false;
    *v = outcomes[next++];
    return true;
  };
  auto distance = [&](size_t at) { return size_t(code[at + 1] | code[at + 2] << 8); };
  for (size_t at = 0, steps = 0; at < code.size() && steps < 10000; ++steps) {
    const uint8_t op = code[at];
    const size_t end = at + 1 + operand_bytes(code, at);
    bool v = false;
    switch (op) {
      case 0x1D: seen.push_back(marker_line(code, at)); at = end; break;
      case 0x21: return seen;
      case 0x34:
      case 0x88: at = end + distance(at); break;
      case 0x35: at = end - distance(at); break;
      case 0x36: at = end + 11; break;  // the exit jump's 3 bytes and the marker before them
      case 0x87:
      case 0xF8:
        if (!take(&v)) return seen;
        at = v ? end : end + distance(at);
        break;
      case 0x65:
        if (!take(&v)) return seen;
        at = v ? end : end - distance(at);
        break;
      case 0x68:
      case 0x78:
      case 0xC1:
        // The element loop's key push (flags 1) always goes on to the body.
        if (op == 0x78 && code[at + 3] == 1) {
          at = end + distance(at);
          break;
        }
        if (!take(&v)) return seen;
        at = v ? end + distance(at) : end;
        break;
      default: at = end;
    }
  }
  return seen;
}

}  // namespace stmt_test
