// tests/compiler/assign_roundtrip_test.cpp: assignments compiled by the
// compiler's emitters (statement marker, slot loads, slot operation, or the
// expression hand-over) and run on the machine's statement half, comparing
// the variables they leave with the ones they should.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/builtin_names.h"
#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/lexer.h"
#include "system/system_state.h"
#include "tests/compiler/roundtrip_support.h"
#include "tests/vm/program_test_support.h"
#include "vm/expr_opcodes.h"
#include "vm/stmt_opcodes.h"
#include "vm/variables.h"

namespace {

constexpr int kMsgBadStatementOpcode = 480;

const compiler::BuiltinNames& names() { return compiler_test::roundtrip_names(); }

// A variable as "type:value", "unset" when it does not exist.
std::string variable_text(const std::string& name) {
  char buf[300] = {};
  bool blank = false;
  uint16_t type = 0;
  if (vm::variable_read(name, vm::vm_state().vars.proc_level, buf, &blank, &type) != 0) return "unset";
  if (blank) return "blank";
  char b[64];
  int16_t s = 0;
  double d = 0;
  switch (type) {
    case vm::kTypeShort: std::memcpy(&s, buf, 2); return "s:" + std::to_string(s);
    case vm::kTypeLogical: std::memcpy(&s, buf, 2); return s ? "TRUE" : "FALSE";
    case vm::kTypeNumber:
      std::memcpy(&d, buf, 8);
      std::snprintf(b, sizeof b, "n:%g", d);
      return b;
    case vm::kTypeText: return "t:" + std::string(buf);
    default: return "type " + std::to_string(type);
  }
}

class AssignRoundTrip : public vm_test::ProgramTest {
 protected:
  // Compiles each "name = expression" statement behind its 1Dh marker and
  // ends the code with 00h; the markers' offsets go to *markers. Empty on
  // success, else the compile error.
  std::string compile(const std::vector<std::string>& statements, std::vector<uint8_t>* code,
                      std::vector<size_t>* markers) {
    compiler::CompileState cs;
    code->assign(4000, 0);
    compiler::emit_begin(cs, *code);
    try {
      for (const auto& statement : statements) {
        compiler::lex_begin_memory(cs, statement, false, &names());
        compiler::expr_statement_reset(cs);
        markers->push_back(cs.emit.write);
        compiler::emit_statement_marker(cs, 0x1D);
        // The parser reads "x = e" as a comparison: its two operands are
        // the assignment's target and value.
        const int32_t top = compiler::parse_expression_fresh(cs, 1);
        const int32_t target = cs.emit.nodes[size_t(top)].child;
        const int32_t value = cs.emit.nodes[size_t(target)].next;
        compiler::compile_assignment(cs, target, value);
      }
      compiler::ir_emit_byte(cs, 0x00);
    } catch (const compiler::CompileAbort&) {
      return "compile error " + std::to_string(cs.diagnostics.back().number);
    }
    code->resize(cs.emit.write);
    vm_test::fresh_machine();
    sys::system_state().messages.stop_request = 0;
    vm_test::enter_code(*code);
    return "";
  }

  // Compiles the statements and runs them, handing over between the two
  // halves as the input loop does, until the 00h stops the code (message
  // 480). Empty when exactly that happened, else what went wrong.
  std::string run(const std::vector<std::string>& statements) {
    std::vector<uint8_t> code;
    std::vector<size_t> markers;
    if (std::string e = compile(statements, &code, &markers); !e.empty()) return e;
    vm::set_run_mode(1);
    const uint8_t& mode = vm::vm_state().interp.run_mode;
    for (int round = 0; round < 100 && (mode == 1 || mode == 2); ++round) {
      if (mode == 1) vm::run_statement_code();
      else vm::run_expression_code();
    }
    const std::vector<int>& messages = vm_test::log().numbers;
    if (messages.size() != 1 || messages[0] != kMsgBadStatementOpcode) {
      std::string m = "messages";
      for (int n : messages) m += " " + std::to_string(n);
      return m;
    }
    if (mode != 0) return "run mode " + std::to_string(mode);
    return "";
  }
};

TEST_F(AssignRoundTrip, EachStatementStoresItsOwnValue) {
  const struct {
    std::vector<std::string> statements;
    std::vector<std::pair<std::string, std::string>> want;
  } cases[] = {
      {{"x = 5"}, {{"x", "s:5"}}},
      {{"x = 5", "t = TRUE", "f = FALSE", "n = -1.5"},
       {{"x", "s:5"}, {"t", "TRUE"}, {"f", "FALSE"}, {"n", "n:-1.5"}}},
      {{"x = 5", "y = x"}, {{"x", "s:5"}, {"y", "s:5"}}},
      {{"x = 5", "z = x + 1"}, {{"x", "s:5"}, {"z", "s:6"}}},
      {{"x = 5", "z = x + 1", "w = z * 2"}, {{"z", "s:6"}, {"w", "s:12"}}},
      {{"s = \"abc\"", "u = s"}, {{"s", "t:abc"}, {"u", "t:abc"}}},
      {{"x = 5", "x = x - 7"}, {{"x", "s:-2"}}},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& s : c.statements) joined += s + "; ";
    EXPECT_EQ(run(c.statements), "") << joined;
    for (const auto& [name, want] : c.want) EXPECT_EQ(variable_text(name), want) << joined << name;
  }
}

// The error road's skipper, started inside each compiled statement, stops
// at the next statement's marker: the lengths it reads are the ones the
// compiler wrote.
TEST_F(AssignRoundTrip, TheSkipperStopsAtEachCompiledMarker) {
  const std::vector<std::vector<std::string>> cases = {
      {"x = 5", "t = TRUE", "n = -1.5"},
      {"z = x + 1", "w = 2"},
      {"z = x + 1", "w = z * (x - 3)", "s = \"a\" + \"b\""},
      {"s = \"abc\"", "u = s", "v = -u"},
  };
  for (const auto& statements : cases) {
    std::vector<uint8_t> code;
    std::vector<size_t> markers;
    ASSERT_EQ(compile(statements, &code, &markers), "") << statements[0];
    markers.push_back(code.size() - 1);  // the trailing 00h: no marker, so the end
    for (size_t i = 0; i + 1 < markers.size(); ++i) {
      SCOPED_TRACE(statements[i]);
      vm::vm_state().code.code_ip += uint32_t(markers[i] + 8 - vm_test::code_offset());
      const bool last = i + 2 == markers.size();
      EXPECT_EQ(vm::code_skip_to_statement(), !last);
      EXPECT_EQ(vm_test::code_offset(), last ? code.size() : markers[i + 1]);
    }
  }
}

}  // namespace
