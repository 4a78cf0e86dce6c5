// tests/vm/code_skip_test.cpp: the skipper of the error road stops exactly at
// the next statement marker over every variable-length form, and at the end
// of the code when there is none or the code cannot be measured.
#include <gtest/gtest.h>

#include <vector>

#include "tests/vm/code_assembler.h"
#include "tests/vm/program_test_support.h"
#include "vm/stmt_opcodes.h"

namespace {

using vm_test::CodeAsm;

class CodeSkip : public vm_test::ProgramTest {};

TEST_F(CodeSkip, StopsAtTheNextMarkerOverEveryOperandForm) {
  const struct {
    const char* what;
    std::vector<uint8_t> body;  // holds bytes that look like markers inside operands
  } kCases[] = {
      {"short string", {0x01, 0x03, 0x1C, 0x1D, 0x00}},
      {"long string", {0x02, 0x03, 0x00, 0x64, 0x1C, 0x00}},
      {"name", {0x08, 0x02, 0x1C, 0x00}},
      {"expression", {0x16, 0x06, 0x00, 0x03, 0x1C, 0x00, 0x3D}},  // the length counts itself
      {"menu choice text", {0x18, 0x02, 0x1C, 0x00}},
      {"keystrokes", {0x1B, 0x03, 0x1C, 0x1C, 0x00}},
      {"slot text", {0x24, 0x01, 0x02, 0x1C, 0x00}},
      {"slot number", {0x24, 0x06, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C}},
      {"window command 2", {0xFA, 0x02, 0x1C}},
      {"window command 6", {0xFA, 0x06, 0x64}},
      {"window command 1", {0xFA, 0x01}},
      {"extension with operands", {0xFF, 0x01, 0x1C, 0x1D}},
      {"jump distance", {0x34, 0x1C, 0x64}},
      {"debug marker operands are not markers", {0x03, 0x1D, 0x00}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    vm_test::fresh_machine();
    std::vector<uint8_t> code = c.body;
    code.push_back(0x64);
    code.insert(code.end(), {1, 2, 3, 4, 5, 6, 7, 0x00});
    vm_test::enter_code(code);
    EXPECT_TRUE(vm::code_skip_to_statement());
    EXPECT_EQ(vm_test::code_offset(), c.body.size());
  }
}

TEST_F(CodeSkip, NoMarkerOrUnmeasurableCodeEndsAtTheEnd) {
  const struct {
    const char* what;
    std::vector<uint8_t> code;
  } kCases[] = {
      {"no marker", {0x03, 0x01, 0x00, 0x37}},
      {"string past the end", {0x01, 0x09, 'a', 0x1C}},
      {"slot of an unknown type", {0x24, 0x1F, 0x1C}},
      {"extension cut", {0xFF}},
      {"expression length shorter than itself", {0x16, 0x01, 0x00, 0x1C, 0x1C}},
      {"expression past the end", {0x16, 0x09, 0x00, 0x03, 0x1C, 0x00, 0x3D}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    vm_test::fresh_machine();
    vm_test::enter_code(c.code);
    EXPECT_FALSE(vm::code_skip_to_statement());
    EXPECT_EQ(vm_test::code_offset(), c.code.size());
  }
}

TEST_F(CodeSkip, BadStatementOpcodeGoesOnAtTheNextStatement) {
  CodeAsm a;
  a.op(0x00).shrt(1).op(0x1C).op(0x3E).op(0x00);
  vm_test::enter_code(a.bytes());
  EXPECT_EQ(vm::run_statement_code(), 0);
  EXPECT_EQ(vm_test::code_offset(), 4u) << "at the marker after the damaged statement";
  EXPECT_EQ(vm_test::values_pushed(), 0) << "the short of the damaged statement was not pushed";
}

}  // namespace
