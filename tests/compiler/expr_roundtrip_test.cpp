// tests/compiler/expr_roundtrip_test.cpp: expressions compiled and then run
// on the machine's expression half, comparing the value they leave with the
// one they should: the compiler and the interpreter checked together.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/builtin_names.h"
#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/lexer.h"
#include "tests/compiler/roundtrip_support.h"
#include "tests/vm/program_test_support.h"
#include "vm/dates.h"
#include "vm/expr_opcodes.h"
#include "vm/value_stack.h"

namespace {

// Compiles an expression from a text in memory, runs the code on a fresh machine and compares the
// one value left on the stack. run() turns each outcome into text, a compile error or a wrong
// stack depth included, so every case is a single string comparison. render() puts the value's
// type in front, which makes a result of the right size but the wrong type fail as well.
const compiler::BuiltinNames& names() { return compiler_test::roundtrip_names(); }

// The value as "type:value", or what went wrong.
std::string render(const vm::ValueCell& c) {
  char b[64];
  // The prefix keeps a short apart from a floating number: 12 / 4 / 3 has to give "s:1", while 7 /
  // 2 has to give "n:3.5". An unexpected type is shown by its number.
  switch (c.type) {
    case vm::kTypeShort: return "s:" + std::to_string(vm::cell_get<int16_t>(c));
    case vm::kTypeLogical: return vm::cell_get<int16_t>(c) ? "TRUE" : "FALSE";
    case vm::kTypeDate: return "d:" + std::to_string(vm::cell_get<int32_t>(c));
    case vm::kTypeNumber:
      std::snprintf(b, sizeof b, "n:%g", vm::cell_get<double>(c));
      return b;
    case vm::kTypeText: return "t:" + std::string(vm::cell_text(c, nullptr));
    default: return "type " + std::to_string(c.type);
  }
}

class ExprRoundTrip : public vm_test::ProgramTest {
 protected:
  std::string run(std::string_view source) {
    compiler::CompileState cs;
    std::vector<uint8_t> code(2000);
    compiler::lex_begin_memory(cs, source, false, &names());
    compiler::emit_begin(cs, code);
    cs.emit.setting = compiler::ExprSetting::CalcField;  // bare code ended by 3Dh
    try {
      compiler::compile_expression(cs, 1);
    } catch (const compiler::CompileAbort&) {
      return "compile error " + std::to_string(cs.diagnostics.back().number);
    }
    // Cut to the bytes written; the check of the stopping place below compares with this size.
    code.resize(cs.emit.write);
    vm_test::fresh_machine();
    sys::system_state().messages.stop_request = 0;
    vm_test::enter_code(code);
    vm::set_run_mode(2);
    vm::run_expression_code();
    if (vm_test::values_pushed() != 1) return "left " + std::to_string(vm_test::values_pushed()) + " values";
    // A run that stops early can still leave one plausible value, for example after a wrong jump
    // distance, so the end position is checked too.
    if (vm_test::code_offset() != code.size()) return "stopped inside the code";
    return render(*vm::value_top());
  }
};

TEST_F(ExprRoundTrip, ValuesOfEveryPrecedenceLevel) {
  // The date cases need this order: 3/15/1990 is expected as year 1990, month 3, day 15.
  vm::date_set_order(2);
  // With spaces 12 / 4 / 3 is a division from left to right, without them 3/15/1990 is a date. In
  // the text case \065 is the decimal code of A, and \q is plain q.
  const struct {
    const char* source;
    std::string want;
  } cases[] = {
      {"5", "s:5"},
      {"-5", "s:-5"},
      {"- - 5", "s:5"},
      {"1.5e3", "n:1500"},
      {"-2.5", "n:-2.5"},
      {"\"abc\"", "t:abc"},
      {"\"\\065\\q\"", "t:Aq"},
      {"TRUE", "TRUE"},
      {"3/15/1990", "d:" + std::to_string(vm::date_from_ymd(1990, 3, 15))},
      {"1 + 2 * 3", "s:7"},
      {"(1 + 2) * 3", "s:9"},
      {"10 - 4 - 3", "s:3"},
      {"12 / 4 / 3", "s:1"},
      {"7 / 2", "n:3.5"},
      {"-(2 + 3) * 2", "s:-10"},
      {"-(2) - -3", "s:1"},
      {"2 < 3", "TRUE"},
      {"2 >= 3", "FALSE"},
      {"2 <> 3", "TRUE"},
      {"1 + 1 = 2", "TRUE"},
      {"(1 = 1) = TRUE", "TRUE"},
      {"NOT 1 = 2", "TRUE"},
      {"NOT NOT FALSE", "FALSE"},
      {"TRUE AND FALSE", "FALSE"},
      {"TRUE AND TRUE AND 1 < 2", "TRUE"},
      {"FALSE OR FALSE OR TRUE", "TRUE"},
      {"FALSE AND TRUE OR TRUE", "TRUE"},
      {"TRUE OR FALSE AND FALSE", "TRUE"},
      {"NOT TRUE OR TRUE", "TRUE"},
      {"IIF(1 < 2, 10, 20)", "s:10"},
      {"IIF(1 > 2, 10, 20)", "s:20"},
      {"IIF(FALSE, 1, IIF(TRUE, 2, 3)) * 5", "s:10"},
      {"\"ab\" + \"cd\"", "t:abcd"},
      {"3/15/1990 + 1", "d:" + std::to_string(vm::date_from_ymd(1990, 3, 16))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(run(c.source), c.want);
  }
}

}  // namespace
