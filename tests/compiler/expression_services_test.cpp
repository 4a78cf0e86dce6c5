// tests/compiler/expression_services_test.cpp: single expressions compiled
// for calculated fields and reports, outside any script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/compiler_state.h"
#include "compiler/expression_services.h"
#include "tests/support/hex_text.h"

namespace {

using test_support::hex;

class ExpressionServices : public ::testing::Test {
 protected:
  void SetUp() override {
    compiler::compiler_reset_for_tests();
    compiler::compiler_use_vocabulary(compiler::Vocabulary{});
  }
  void TearDown() override { compiler::compiler_reset_for_tests(); }
};

TEST_F(ExpressionServices, CalculatedFieldsCompileToBareCode) {
  uint8_t code[64];
  size_t n = compiler::compile_expression_for_display("x + 1", -1, code, sizeof code);
  EXPECT_EQ(hex(code, n), "08 02 58 00 03 01 00 16 3D");
  n = compiler::compile_expression_for_display("5", -1, code, sizeof code);
  EXPECT_EQ(hex(code, n), "03 05 00 3D");
  // A text that does not compile, and code that does not fit, answer 0.
  EXPECT_EQ(compiler::compile_expression_for_display("(1 +", -1, code, sizeof code), 0u);
  EXPECT_EQ(compiler::compile_expression_for_display("x + 1", -1, code, 4), 0u);
}

TEST_F(ExpressionServices, ReportExpressionsReplaceTheirText) {
  uint8_t buffer[64] = {};
  std::strcpy(reinterpret_cast<char*>(buffer), "[#]");
  const size_t n = compiler::report_compile_expression(buffer, sizeof buffer, -1);
  EXPECT_EQ(hex(buffer, n), "3F 00 3D");
  // Without a terminator in the buffer nothing is compiled.
  uint8_t full[3] = {'[', '#', ']'};
  EXPECT_EQ(compiler::report_compile_expression(full, sizeof full, -1), 0u);
}

}  // namespace
