// tests/compiler/statement_run_test.cpp: small programs of the structured
// statements compiled from source and run on the machine, checked by the
// variables they leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compiler/roundtrip_support.h"
#include "tests/compiler/statement_support.h"

namespace {

class StatementRun : public vm_test::ProgramTest {
 protected:
  void SetUp() override {
    vm_test::ProgramTest::SetUp();
    stmt_test::use_built_vocabulary();
  }
};

TEST_F(StatementRun, ProgramsLeaveTheirValues) {
  const struct {
    const char* name;
    const char* source;
    std::vector<std::pair<std::string, std::string>> want;
  } cases[] = {
      {"if taken", "x = 1 IF x = 1 THEN y = 2 ELSE y = 3 ENDIF", {{"y", "s:2"}}},
      {"else taken", "x = 0 IF x = 1 THEN y = 2 ELSE y = 3 ENDIF", {{"y", "s:3"}}},
      {"if without else not taken", "y = 7 IF 1 = 2 THEN y = 2 ENDIF", {{"y", "s:7"}}},
      {"nested ifs", "a = 1 b = 0 IF a = 1 THEN IF b = 1 THEN r = 1 ELSE r = 2 ENDIF ELSE r = 3 ENDIF",
       {{"r", "s:2"}}},
      {"condition with AND and OR", "a = 1 b = 2 IF a = 1 AND b = 3 OR b = 2 THEN r = 1 ELSE r = 0 ENDIF",
       {{"r", "s:1"}}},
      {"while sums", "i = 0 s = 0 WHILE i < 5 i = i + 1 s = s + i ENDWHILE", {{"i", "s:5"}, {"s", "s:15"}}},
      {"while never runs", "i = 9 WHILE i < 5 i = i + 1 ENDWHILE", {{"i", "s:9"}}},
      {"quitloop", "i = 0 WHILE TRUE i = i + 1 IF i = 3 THEN QUITLOOP ENDIF ENDWHILE", {{"i", "s:3"}}},
      {"loop skips the rest", "i = 0 n = 0 WHILE i < 6 i = i + 1 IF i = 2 THEN LOOP ENDIF n = n + 1 ENDWHILE",
       {{"n", "s:5"}}},
      {"a \";\" ends an EXECUTE text", "x = 1 ; y = 2", {{"x", "s:1"}, {"y", "unset"}}},
      {"a joined text is stored", "s = \"item\" t = s + \"value\" w = \"a\" + \"b\"",
       {{"s", "t:item"}, {"t", "t:itemvalue"}, {"w", "t:ab"}}},
      {"nested whiles", "i = 0 t = 0 WHILE i < 3 i = i + 1 j = 0 WHILE j < i j = j + 1 t = t + 1 ENDWHILE ENDWHILE",
       {{"t", "s:6"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = stmt_test::compile(c.source, true);
    ASSERT_EQ(r.error, "");
    std::vector<uint8_t> code = r.code;
    ASSERT_EQ(code.back(), 0x21);
    code.back() = 0x00;  // stop here rather than return from a script no one called
    ASSERT_EQ(compiler_test::run_until_stopped(code), "");
    for (const auto& [name, want] : c.want) EXPECT_EQ(compiler_test::variable_text(name), want) << name;
  }
}

// Texts that grow on every pass, and a new variable made on each pass,
// leave holes too small for the next growth in the machine's small default
// code heap (5,000 bytes), so it compacts inside the loop, moving the entries
// and text blocks the loop's names lead to: each name still finds its own
// value afterwards, whatever was made after the moves.
TEST_F(StatementRun, NamesFindTheirValuesAfterTheHeapCompactsInsideALoop) {
  constexpr int kTexts = 4, kPasses = 19;
  constexpr size_t kGrowth = 6;
  std::string source = "n = 0 i = 1 ", body;
  for (int k = 0; k < kTexts; ++k) {
    const std::string t = "t" + std::to_string(k);
    source += t + " = \"\" ";
    body += t + " = " + t + " + \"" + std::string(kGrowth, char('a' + k)) + "\" ";
  }
  for (int p = 1; p <= kPasses; ++p)
    body += "IF i = " + std::to_string(p) + " THEN v" + std::to_string(p) + " = \"v\" + t0 ENDIF ";
  source += "WHILE i <= " + std::to_string(kPasses) + " " + body + "n = n + i i = i + 1 ENDWHILE ";
  // Texts made afterwards take the room the moves freed: a name still led
  // to a block's old place would read them.
  for (int k = 0; k < 2; ++k) source += "u" + std::to_string(k) + " = \"" + std::string(30, 'z') + "\" ";
  const auto r = stmt_test::compile(source, true);
  ASSERT_EQ(r.error, "");
  std::vector<uint8_t> code = r.code;
  code.back() = 0x00;
  ASSERT_EQ(compiler_test::run_until_stopped(code), "");
  EXPECT_GE(vm::vm_state().code.compactions, 1u) << "the heap compacted";
  for (int k = 0; k < kTexts; ++k) {
    const std::string want = "t:" + std::string(kGrowth * kPasses, char('a' + k));
    EXPECT_EQ(compiler_test::variable_text("t" + std::to_string(k)), want) << k;
  }
  for (int p = 1; p <= kPasses; ++p) {
    const std::string want = "t:v" + std::string(kGrowth * size_t(p), 'a');  // t0 when v<p> was made
    EXPECT_EQ(compiler_test::variable_text("v" + std::to_string(p)), want) << p;
  }
  EXPECT_EQ(compiler_test::variable_text("n"), "s:" + std::to_string(kPasses * (kPasses + 1) / 2));
}

}  // namespace
