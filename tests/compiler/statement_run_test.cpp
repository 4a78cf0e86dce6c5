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

}  // namespace
