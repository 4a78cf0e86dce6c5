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

const compiler::BuiltinNames& names() { return compiler_test::roundtrip_names(); }
using compiler_test::variable_text;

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
    return "";
  }

  // Compiles the statements and runs them, handing over between the two
  // halves as the input loop does, until the 00h stops the code (message
  // 480). Empty when exactly that happened, else what went wrong.
  std::string run(const std::vector<std::string>& statements) {
    std::vector<uint8_t> code;
    std::vector<size_t> markers;
    if (std::string e = compile(statements, &code, &markers); !e.empty()) return e;
    return compiler_test::run_until_stopped(code);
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
    compiler_test::enter_fresh(code);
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
