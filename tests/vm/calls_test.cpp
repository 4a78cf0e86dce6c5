// tests/vm/calls_test.cpp: the statements that start code: a call by name,
// PLAY of a procedure or of a script compiled at run time, EXECUTE of a
// text, and the debug statement. The compiler is a fake here that hands back
// fixed code and records the room it was given.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "system/system_state.h"
#include "tests/vm/code_assembler.h"
#include "tests/vm/program_test_support.h"
#include "vm/calls.h"
#include "vm/input_loop.h"
#include "vm/stmt_opcodes.h"
#include "vm/value_stack.h"

namespace {

using vm_test::CodeAsm;

// The service number that follows the 0x1C prefix in the code below. Running it notes which
// procedure is executing.
constexpr uint8_t kRecord = 0x47;

using vm_test::ran;
const vm::StmtServiceOps kOps = vm_test::services_with({{kRecord, vm_test::record_procedure}});

// The fake compiler: any source becomes a statement that records and an end.
struct Compiled {
  // Each compile adds one entry to both lists, so sources[i] and rooms[i] belong to the same call.
  std::vector<std::string> sources;
  std::vector<size_t> rooms;
};
Compiled& compiled() {
  // The compile functions are plain functions with no context argument, so they record into this
  // one shared object.
  static Compiled c;
  return c;
}
// Answers the number of code bytes written, where 0 means that the compile failed.
size_t fake_compile(std::string_view source, uint8_t* code, size_t room) {
  compiled().sources.emplace_back(source);
  compiled().rooms.push_back(room);
  if (source.find("bad") != std::string_view::npos) return 0;  // the compiler has reported
  const uint8_t out[] = {0x1C, kRecord, 0x1C, 0x21};
  std::memcpy(code, out, sizeof out);
  return sizeof out;
}
// One fake serves both entries, so the tests tell PLAY from EXECUTE by the source and room
// recorded.
const vm::CompileOps kFakeCompiler = {fake_compile, fake_compile};

class Calls : public vm_test::FreshProgramTest {
 protected:
  void fresh() override {
    fresh_with(&kOps);
    // Tests with several cases call fresh before each run, which brings the fake compiler back and
    // empties its record.
    vm::calls_set_compile_ops(&kFakeCompiler);
    compiled() = Compiled{};
  }
  // MAIN pushes text, runs opcode op on it, then records itself; SUB records.
  void run_with(const std::string& text, uint8_t op) {
    CodeAsm main, sub;
    // MAIN records itself only after the tested opcode is done, so its name comes last in the list
    // and proves that control came back.
    main.op(0x1C).text(text).op(op).op(0x1C).op(kRecord).op(0x1C).op(0x21);
    sub.op(0x1C).op(kRecord).op(0x1C).op(0xFB);
    vm_test::enter_program({{"MAIN", main.bytes()}, {"SUB", sub.bytes()}}, "MAIN");
    // The limit of 50 steps ends a run that never shuts down, and the check below then fails
    // instead of the test hanging.
    for (int i = 0; i < 50 && vm_test::end_log().shutdowns.empty(); ++i) (void)vm::input_by_run_mode();
    EXPECT_EQ(vm_test::end_log().shutdowns, std::vector<int>{0}) << "the run reached its end";
    EXPECT_EQ(vm_test::log().internal, std::vector<int>{}) << "the stacks were empty at the end";
  }
};

TEST_F(Calls, CallByNameFindsTheProcedureInAnyCase) {
  struct Case {
    const char* name;
    std::vector<std::string> ran;
    std::vector<int> messages;
  };
  const Case cases[] = {
      {"SUB", {"SUB", "MAIN"}, {}},
      {"sub", {"SUB", "MAIN"}, {}},
      {"nosuch", {"MAIN"}, {199, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    run_with(c.name, 0x70);
    EXPECT_EQ(ran(), c.ran);
    EXPECT_EQ(vm_test::log().numbers, c.messages);
  }
}

TEST_F(Calls, PlayOfAProcedureNameCallsItWithoutCompiling) {
  // The folder, with either kind of slash, and the .SC are dropped and case is ignored before the
  // procedures are searched, so each of these comes down to SUB.
  for (const char* name : {"SUB", "sub", "sub.sc", "SUB.SC", "C:\\X\\sub", "c:\\x\\Sub.Sc", "dir/sub"}) {
    SCOPED_TRACE(name);
    fresh();
    run_with(name, 0xA7);
    EXPECT_EQ(ran(), (std::vector<std::string>{"SUB", "MAIN"}));
    EXPECT_TRUE(compiled().sources.empty());
  }
}

TEST_F(Calls, PlayOfAScriptFileCompilesItIntoTheSnippetStack) {
  run_with("reports/monthly", 0xA7);
  EXPECT_EQ(compiled().sources, std::vector<std::string>{"reports/monthly.SC"}) << ".SC is added to the file name";
  // The size comes from a default configuration, so this holds only while the fixture's scope is
  // set up with the same one.
  const size_t snippets = vm::VmConfig{}.snippet_bytes;
  EXPECT_EQ(compiled().rooms, std::vector<size_t>{snippets - 4 - 2 - 24}) << "the stack's room less 24 bytes";
  EXPECT_EQ(ran(), (std::vector<std::string>{"snippet", "MAIN"}));
  EXPECT_EQ(vm::vm_state().strings.snippet_top, 0) << "the snippet block went with its frame";
}

TEST_F(Calls, PlayOfNoProcedureAndNoFileRaises199WithTheScriptName) {
  struct Case {
    const char* what;
    const vm::CompileOps* compiler;
  };
  const Case cases[] = {{"no compiler", nullptr}, {"the compile fails", &kFakeCompiler}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    // This has to follow fresh, which puts the fake compiler in place again.
    vm::calls_set_compile_ops(c.compiler);
    run_with("bad", 0xA7);
    EXPECT_EQ(vm_test::log().numbers, std::vector<int>{199});
    ASSERT_EQ(vm_test::log().texts.size(), 1u);
    EXPECT_EQ(vm_test::log().texts[0], std::vector<std::string>{"bad.SC"});
    EXPECT_EQ(ran(), std::vector<std::string>{"MAIN"});
  }
}

TEST_F(Calls, ExecuteRunsTheCompiledTextAndComesBack) {
  struct Case {
    const char* text;
    std::vector<std::string> ran;
  };
  // Unlike PLAY, EXECUTE hands over the text unchanged and offers a fixed room. When the compile
  // fails, nothing is run for it and MAIN goes on.
  const Case cases[] = {
      {"x = 1", {"snippet", "MAIN"}},
      {"bad text", {"MAIN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fresh();
    run_with(c.text, 0x71);
    EXPECT_EQ(compiled().sources, std::vector<std::string>{c.text});
    EXPECT_EQ(compiled().rooms, std::vector<size_t>{vm::kExecuteRoom});
    EXPECT_EQ(ran(), c.ran);
    EXPECT_EQ(vm::vm_state().strings.snippet_top, 0);
  }
}

TEST_F(Calls, ExecuteWithoutACompilerRunsNothing) {
  vm::calls_set_compile_ops(nullptr);
  run_with("x = 1", 0x71);
  EXPECT_EQ(ran(), std::vector<std::string>{"MAIN"});
}

TEST_F(Calls, DebugStatementDropsItsArguments) {
  struct Case {
    const char* what;
    // With {7, 20} the code 20 is on top of the stack and its text argument, 7, lies below it.
    std::vector<int16_t> pushed;  // first argument pushed last
    uint8_t count;
  };
  const Case cases[] = {
      {"a code alone", {10}, 1},
      {"code 20 and its text", {7, 20}, 2},
      {"a code and two more", {1, 2, 11}, 3},
      {"nothing", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    CodeAsm a;
    a.op(0x1C).shrt(99);  // stays: the statement drops its own arguments only
    for (int16_t v : c.pushed) a.shrt(v);
    // The byte after 0x38 tells how many values to drop: with {1, 2, 11} and a count of 3, only
    // the 99 is left.
    a.op(0x38).byte(c.count).op(0x1C).op(0x00);
    vm_test::enter_code(a.bytes());
    vm::run_statement_code();
    EXPECT_EQ(vm_test::values_pushed(), 1);
    EXPECT_EQ(vm::cell_get<int16_t>(vm_test::pushed(0)), 99);
  }
}

}  // namespace
