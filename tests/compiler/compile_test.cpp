// tests/compiler/compile_test.cpp: the compiler's entry points as the rest of
// the system calls them, and its confined unwinding.
#include "compiler/compile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compiler_state.h"
#include "platform/platform_state.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::Code;

std::vector<std::string> g_shown;
// Keeps the number and the first text, or an empty text when none is given, as "221 name".
int record(int n, std::initializer_list<std::string_view> texts) {
  const std::string_view text = texts.size() ? *texts.begin() : std::string_view();
  g_shown.push_back(std::to_string(n) + " " + std::string(text));
  return 0;
}

class Compile : public ::testing::Test {
 protected:
  void SetUp() override {
    compiler::compiler_reset_for_tests();
    compiler::compiler_state().show_msg = record;
    g_shown.clear();
    // This flag lies in state shared by the whole process, so TearDown has to put it back for the
    // tests that follow.
    platform::platform_state().console_quiet = true;
  }
  void TearDown() override { platform::platform_state().console_quiet = false; }
};

TEST_F(Compile, StringReportsThroughItsStatusAndLeavesNoCode) {
  uint8_t code[compiler::kExecuteCodeRoom];
  // Starts at 77 so that the 0 expected below must have been stored by the failing call.
  size_t len = 77;
  const platform::Status s = compiler::compile_string("x", code, &len);
  EXPECT_EQ(s.code, Code::Invalid);
  EXPECT_STREQ(s.what, "the script has errors");
  EXPECT_EQ(len, 0u);
  const auto& d = compiler::compiler_state().compile.diagnostics;
  ASSERT_EQ(d.size(), 1u);
  // A text compiled from memory has no file, so its diagnostics carry an empty source name.
  EXPECT_EQ(d[0].source, "");
  EXPECT_EQ(d[0].number, 74);
}

TEST_F(Compile, StringThatCompilesGivesItsCodeLength) {
  uint8_t code[compiler::kExecuteCodeRoom];
  size_t len = 0;
  ASSERT_TRUE(compiler::compile_string("x = 1", code, &len).ok());
  // marker, the short's slot, the name's slot (count, X, NUL), the slot
  // operation, then the end marker and 21h
  EXPECT_EQ(len, 8u + 4u + 5u + 2u + 8u + 1u);
  // The code is 28 bytes long and its last nine are the end: the 64h marker starts at 19 and 21h
  // stands at 27.
  EXPECT_EQ(code[len - 9], 0x64);
  EXPECT_EQ(code[len - 1], 0x21);
}

TEST_F(Compile, CodeBufferFullIs582InMemoryAnd581ForAFile) {
  // By the layout counted in the test above, a statement takes 19 bytes and the end 9, so three
  // assignments come to 66. The compiler thus reports a full buffer while room is still left in
  // it.
  uint8_t code[120];
  size_t len = 0;
  EXPECT_EQ(compiler::compile_string("x = 1 y = 2 z = 3", code, &len).code, Code::Invalid);
  EXPECT_EQ(compiler::compiler_state().compile.diagnostics.back().number, 582);
  test_support::TempDir dir;
  std::ofstream(dir.path() / "full.sc") << "x = 1\ny = 2\nz = 3\n";
  EXPECT_EQ(compiler::compile_script_file((dir.path() / "full.sc").string(), code, &len).code, Code::Invalid);
  EXPECT_EQ(compiler::compiler_state().compile.diagnostics.back().number, 581);
  // For a file, the diagnostic's text names the script that did not fit.
  EXPECT_EQ(compiler::compiler_state().compile.diagnostics.back().text, (dir.path() / "full.sc").string());
}

TEST_F(Compile, EachCompilationStartsWithFreshDiagnostics) {
  uint8_t code[16];
  size_t len = 0;
  (void)compiler::compile_string("a", code, &len);
  (void)compiler::compile_string("b", code, &len);
  // Both calls fail, so diagnostics carried over from the first would make this 2.
  EXPECT_EQ(compiler::compiler_state().compile.diagnostics.size(), 1u);
}

TEST_F(Compile, ScriptFileThatCannotBeOpenedIsNotFound) {
  test_support::TempDir dir;
  uint8_t code[16];
  size_t len = 5;
  const platform::Status s = compiler::compile_script_file((dir.path() / "NOPE.SC").string(), code, &len);
  EXPECT_EQ(s.code, Code::NotFound);
  EXPECT_EQ(len, 0u);
  // A file that cannot be opened is reported through the message hook and leaves no diagnostic,
  // since compiling never began.
  EXPECT_EQ(g_shown, std::vector<std::string>{"221 " + (dir.path() / "NOPE.SC").string()});
  EXPECT_TRUE(compiler::compiler_state().compile.diagnostics.empty());
}

TEST_F(Compile, ScriptFileIsFoundWhateverTheCaseOfItsName) {
  test_support::TempDir dir;
  std::ofstream(dir.path() / "play.sc") << "x\n";
  uint8_t code[1000];
  size_t len = 5;
  const platform::Status s = compiler::compile_script_file((dir.path() / "PLAY.SC").string(), code, &len);
  EXPECT_EQ(s.code, Code::Invalid);  // opened: its error is the compiler's own
  EXPECT_TRUE(g_shown.empty());
  ASSERT_EQ(compiler::compiler_state().compile.diagnostics.size(), 1u);
  // The diagnostic keeps the name as the caller spelled it, not as the directory has it.
  EXPECT_EQ(compiler::compiler_state().compile.diagnostics[0].source, (dir.path() / "PLAY.SC").string());
  EXPECT_EQ(compiler::compiler_state().compile.diagnostics[0].number, 74);
  EXPECT_EQ(compiler::compiler_state().compile.diagnostics[0].line, 1);
}

TEST_F(Compile, ReportErrorRecordsThenUnwinds) {
  compiler::CompileState cs;
  cs.source_name = "A.SC";
  bool unwound = false;
  try {
    // Called on a state of its own. The line and text come from the arguments, the source from
    // source_name, and the entry must be in place before the exception leaves.
    compiler::report_error(cs, 12, "expected THEN");
  } catch (const compiler::CompileAbort&) {
    unwound = true;
  }
  EXPECT_TRUE(unwound);
  ASSERT_EQ(cs.diagnostics.size(), 1u);
  EXPECT_EQ(cs.diagnostics[0].line, 12);
  EXPECT_EQ(cs.diagnostics[0].source, "A.SC");
  EXPECT_EQ(cs.diagnostics[0].text, "expected THEN");
}

TEST(CopyUpperCase, UpperCasesOnlyAToZAndAddsNoNul) {
  struct Case { const char* name; std::string_view in; std::string_view want; };
  const Case cases[] = {
      {"letters", "customer", "CUSTOMER"},
      {"mixed with digits and marks", "a1_b-z.db", "A1_B-Z.DB"},
      {"bytes above 127 untouched", "\xE4x", "\xE4X"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buf[16];
    // The filler shows up a stray write: the byte after the copied text must still be '#', so no
    // NUL was added.
    std::memset(buf, '#', sizeof buf);
    ASSERT_TRUE(compiler::copy_upper_case(c.in, buf).ok());
    EXPECT_EQ(std::string_view(buf, c.want.size()), c.want);
    EXPECT_EQ(buf[c.want.size()], '#');
  }
  char small[3] = {'#', '#', '#'};
  // A text that does not fit is refused before its first byte is copied.
  EXPECT_EQ(compiler::copy_upper_case("abcd", small).code, Code::TooLong);
  EXPECT_EQ(small[0], '#');
  // Three letters fill the three bytes exactly, which works because no room is needed for a NUL.
  EXPECT_TRUE(compiler::copy_upper_case("abc", small).ok());
}

}  // namespace
