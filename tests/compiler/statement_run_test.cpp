// tests/compiler/statement_run_test.cpp: small programs of the structured
// statements compiled from source and run on the machine, checked by the
// variables they leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compiler/roundtrip_support.h"
#include "tests/compiler/statement_support.h"
#include "vm/arrays.h"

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
      {"joins of joins, each made from the block the one before left",
       "s = \"it\" u = \"em\" w = s + u + \"value\" + s + u IF s + u + \"\" = \"item\" THEN r = 1 ENDIF",
       {{"w", "t:itemvalueitem"}, {"r", "s:1"}}},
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

// An element's index is a variable read as the element is: each read finds
// the value the index has at that point of the expression and of the loop.
TEST_F(StatementRun, ElementsReadByAVariableIndexFindTheIndexOfTheirMoment) {
  const auto r = stmt_test::compile(
      "A[1] = 10 A[2] = 20 A[3] = 30 j = 1 t = A[j] + A[j + 1] * 100 j = 3 u = A[j] * 2 "
      "s = 0 j = 1 WHILE j <= 3 s = s + A[j] * j j = j + 1 ENDWHILE",
      true);
  ASSERT_EQ(r.error, "");
  std::vector<uint8_t> code = r.code;
  code.back() = 0x00;
  ASSERT_EQ(compiler_test::run_until_stopped(code, [] { ASSERT_EQ(vm::array_create("A", 3, 0), 0); }), "");
  EXPECT_EQ(compiler_test::variable_text("t"), "s:2010");
  EXPECT_EQ(compiler_test::variable_text("u"), "s:60");
  EXPECT_EQ(compiler_test::variable_text("s"), "s:140");
}

// The loops below run on the machine's default code heap (5,000 bytes):
// texts t0, t1 ... that grow by kGrowth characters a pass, and a variable
// v<p> made on pass p from t0, fill it until it compacts.
constexpr size_t kGrowth = 6;

void add_growing_texts(int count, std::string* source, std::string* body) {
  for (int k = 0; k < count; ++k) {
    const std::string t = "t" + std::to_string(k);
    *source += t + " = \"\" ";
    *body += t + " = " + t + " + \"" + std::string(kGrowth, char('a' + k)) + "\" ";
  }
}

std::string made_each_pass(int passes) {
  std::string made;
  for (int p = 1; p <= passes; ++p)
    made += "IF i = " + std::to_string(p) + " THEN v" + std::to_string(p) + " = \"v\" + t0 ENDIF ";
  return made;
}

void run_compacting(const std::string& source) {
  const auto r = stmt_test::compile(source, true);
  ASSERT_EQ(r.error, "");
  std::vector<uint8_t> code = r.code;
  code.back() = 0x00;
  ASSERT_EQ(compiler_test::run_until_stopped(code), "");
  EXPECT_GE(vm::vm_state().code.compactions, 1u) << "the heap compacted";
}

void expect_grown_texts(int count, int passes) {
  for (int k = 0; k < count; ++k)
    EXPECT_EQ(compiler_test::variable_text("t" + std::to_string(k)), "t:" + std::string(kGrowth * size_t(passes), char('a' + k)))
        << k;
}

// Texts that grow on every pass, and a new variable made on each pass,
// leave holes too small for the next growth in the machine's small default
// code heap (5,000 bytes), so it compacts inside the loop, moving the entries
// and text blocks the loop's names lead to: each name still finds its own
// value afterwards, whatever was made after the moves.
TEST_F(StatementRun, NamesFindTheirValuesAfterTheHeapCompactsInsideALoop) {
  constexpr int kTexts = 4, kPasses = 19;
  std::string source = "n = 0 i = 1 ", body;
  add_growing_texts(kTexts, &source, &body);
  body += made_each_pass(kPasses);
  source += "WHILE i <= " + std::to_string(kPasses) + " " + body + "n = n + i i = i + 1 ENDWHILE ";
  // Texts made afterwards take the room the moves freed: a name still led
  // to a block's old place would read them.
  for (int k = 0; k < 2; ++k) source += "u" + std::to_string(k) + " = \"" + std::string(30, 'z') + "\" ";
  ASSERT_NO_FATAL_FAILURE(run_compacting(source));
  expect_grown_texts(kTexts, kPasses);
  for (int p = 1; p <= kPasses; ++p) {
    const std::string want = "t:v" + std::string(kGrowth * size_t(p), 'a');  // t0 when v<p> was made
    EXPECT_EQ(compiler_test::variable_text("v" + std::to_string(p)), want) << p;
  }
  EXPECT_EQ(compiler_test::variable_text("n"), "s:" + std::to_string(kPasses * (kPasses + 1) / 2));
}

// Counters made on the first passes lie among the texts that grow on every
// pass, so the compactions the texts force move them. Each pass makes its
// new variable, counts, lets the texts grow and counts again: after a move
// nothing but the move itself tells a name search that its answer from the
// first count is gone, and a counter read and written at its old place
// would lose counts.
TEST_F(StatementRun, CountersMovedByACompactionInsideALoopKeepEveryPass) {
  constexpr int kCounters = 4, kTexts = 4, kPasses = 17;
  std::string source, body = made_each_pass(kPasses), made, count;
  for (int k = 0; k < kCounters; ++k) {  // counter k is made on pass k + 2
    const std::string c = "c" + std::to_string(k);
    made += "IF i = " + std::to_string(k + 2) + " THEN " + c + " = 0 ENDIF ";
    count += "IF i >= " + std::to_string(k + 2) + " THEN " + c + " = " + c + " + 1 ENDIF ";
  }
  body += made + count;
  add_growing_texts(kTexts, &source, &body);
  body += count;
  source += "i = 1 WHILE i <= " + std::to_string(kPasses) + " " + body + "i = i + 1 ENDWHILE after = 1";
  ASSERT_NO_FATAL_FAILURE(run_compacting(source));
  for (int k = 0; k < kCounters; ++k)
    EXPECT_EQ(compiler_test::variable_text("c" + std::to_string(k)), "s:" + std::to_string(2 * (kPasses - k - 1))) << k;
  expect_grown_texts(kTexts, kPasses);
}

}  // namespace

namespace {

// The line of the last statement the debugger was told of after the run, or
// -1 when the run failed.
long debugger_line_after(const std::string& source, uint32_t program_kind) {
  const auto r = stmt_test::compile(source);
  if (!r.error.empty()) return -1;
  std::vector<uint8_t> code = r.code;
  if (code.back() != 0x21) return -1;
  code.back() = 0x00;
  compiler_test::enter_fresh(code);
  sys::set_param_word(0, program_kind);
  vm::vm_state().code.cur_proc = 0;  // the debugger follows procedures only
  vm::set_run_mode(1);
  const uint8_t& mode = vm::vm_state().interp.run_mode;
  for (int round = 0; round < 1000 && (mode == 1 || mode == 2); ++round)
    mode == 1 ? (void)vm::run_statement_code() : vm::run_expression_code();
  return long(vm::vm_state().end.debug_line);
}

}  // namespace

// The program's kind is read as the run starts: a run in the development
// environment tells the debugger every statement's line (the last one
// stays), a bound program's run tells it none, and a run started after the
// kind changed follows the new kind.
TEST_F(StatementRun, StatementMarkersTellTheDebuggerTheirLinesOnlyInTheDevelopmentEnvironment) {
  const std::string source = "x = 1\ni = 0\nWHILE i < 3\n  i = i + 1\nENDWHILE\ny = 2\n";
  const struct {
    const char* what;
    uint32_t kind;
    long want;
  } cases[] = {
      {"development environment", vm::kProgramIde, 6},
      {"bound program", vm::kProgramBound, 0},
      {"development environment again", vm::kProgramIde, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(debugger_line_after(source, c.kind), c.want);
    EXPECT_EQ(compiler_test::variable_text("i"), "s:3");
  }
  sys::set_param_word(0, vm::kProgramBound);
}
