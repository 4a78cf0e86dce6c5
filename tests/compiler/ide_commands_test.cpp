// tests/compiler/ide_commands_test.cpp: the IDE's command table (parallel
// ranges reach one handler, editing codes by place) and its build and option
// commands.
#include "compiler/ide_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "compiler/compiler_state.h"
#include "tests/compiler/message_record.h"
#include "tests/support/temp_dir.h"

namespace {

using compiler::IdeHandler;
using compiler::IdeOps;
using compiler::IdeRoute;

// A reference to the recorder's own list, not a copy, so what a command shows appears here at once
// and clearing this name clears the record.
std::vector<int>& g_shown = message_record::shown();

class Ide : public message_record::CompilerTest {};

TEST_F(Ide, ParallelRangesReachTheSameHandler) {
  struct Row { std::vector<int> codes; IdeHandler handler; };
  // Codes in a row come from separate ranges that do not run in step: 1203, 4406 and 4803 are all
  // SaveAs, but 4407 is SaveAll, so 1204 pairs with 4408; ChangeDirectory at 4410 shifts the 4400
  // range once more, pairing 1206 with 4411. One subtraction per range would therefore pick wrong
  // handlers.
  const Row rows[] = {
      {{4400, 4438}, IdeHandler::MainMenu},        {{4401, 4439}, IdeHandler::EndProgram},
      {{1200, 4403, 4800}, IdeHandler::NewFile},   {{1201, 4404, 4801}, IdeHandler::OpenFile},
      {{1202, 4405, 4802}, IdeHandler::Save},      {{1203, 4406, 4803}, IdeHandler::SaveAs},
      {{4407}, IdeHandler::SaveAll},               {{1204, 4408, 4804}, IdeHandler::InsertFile},
      {{1205, 4409, 4805}, IdeHandler::WriteBlock}, {{1206, 4411, 4806}, IdeHandler::Print},
      {{4410}, IdeHandler::ChangeDirectory},       {{4412}, IdeHandler::DosShell},
      {{1225, 4820, 5204}, IdeHandler::ResetUi},   {{1226, 4821, 5205}, IdeHandler::Close},
      {{1228, 4823}, IdeHandler::SaveAndClose},    {{5200}, IdeHandler::PreviewPage},
      {{5201}, IdeHandler::PreviewEnd},            {{5202}, IdeHandler::Find},
      {{5203}, IdeHandler::FindAgain},
  };
  for (const Row& r : rows) {
    for (int code : r.codes) {
      SCOPED_TRACE(code);
      EXPECT_EQ(compiler::ide_command_route(code).handler, r.handler);
    }
  }
}

TEST_F(Ide, EditingCodesMapByPlaceFromTheirRangesStart) {
  struct Row { int code; int place; };
  // The place is the code less the start of its range (1207, 4413 or 4807): 1224 - 1207 = 17, 4428
  // - 4413 = 15, 4819 - 4807 = 12. These three are also the last editing codes of their ranges.
  const Row rows[] = {{1207, 0}, {4413, 0}, {4807, 0}, {1208, 1}, {4414, 1}, {4808, 1},
                      {1224, 17}, {4428, 15}, {4819, 12}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    const IdeRoute route = compiler::ide_command_route(r.code);
    EXPECT_EQ(route.handler, IdeHandler::Edit);
    EXPECT_EQ(route.edit_place, r.place);
  }
  // Gaps and edges: 1227 and 4822 lie between Close and SaveAndClose, 1199 just below the first
  // range, 4824 and 5206 just past the last codes of theirs. 4402, 4429 and 4437 get None here
  // because the build commands take them.
  for (int code : {1227, 4402, 4429, 4437, 4822, 1199, 4820 + 4, 5206}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(compiler::ide_command_route(code).handler, IdeHandler::None);
  }
}

std::vector<IdeRoute> g_handled;
int handle(IdeRoute r) {
  g_handled.push_back(r);
  return 0;
}

TEST_F(Ide, CodesOutsideTheTableGoToTheBuildCommands) {
  // The list outlives a test, so it is emptied before the check that nothing reached the handler.
  g_handled.clear();
  IdeOps ops;
  ops.handle = handle;
  compiler::BuildState& b = compiler::compiler_state().build;
  // 4437 goes first so that the flag is seen to rise before 4436 has to lower it.
  EXPECT_EQ(compiler::ide_command_dispatch(4437, ops), 0);
  EXPECT_TRUE(b.compile_all);
  EXPECT_EQ(compiler::ide_command_dispatch(4436, ops), 0);
  EXPECT_FALSE(b.compile_all);
  EXPECT_EQ(compiler::ide_command_dispatch(9999, ops), 0);
  EXPECT_EQ(g_shown, (std::vector<int>{616, 617, 615}));
  EXPECT_TRUE(g_handled.empty());
  EXPECT_EQ(compiler::ide_command_dispatch(4801, ops), 0);
  // Stops the test if nothing was recorded, since the next line indexes the first element.
  ASSERT_EQ(g_handled.size(), 1u);
  EXPECT_EQ(g_handled[0].handler, IdeHandler::OpenFile);
}

std::vector<std::string> g_answers;
int next_answer(std::string* name) {
  // With no answers left the prompt acts as if Esc were pressed, so a command that keeps asking
  // still comes to an end.
  if (g_answers.empty()) return compiler::kAnswerEscape;
  *name = g_answers.front();
  g_answers.erase(g_answers.begin());
  return 0;
}

TEST_F(Ide, ProjectBuildsAskUntilAProjectIsReadAndKeepTheirKind) {
  test_support::TempDir tmp;
  test_support::ChangeDir cd(tmp.path());
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // build opens it.
  std::ofstream("good.kvj") << "SCRIPT\nmain\nENDSCRIPT\n";
  IdeOps ops;
  ops.prompt_project = next_answer;
  g_answers = {"missing", "good"};
  EXPECT_EQ(compiler::ide_compile_command(4431, ops), 0);
  const compiler::BuildState& b = compiler::compiler_state().build;
  // Both answers were used: "missing" was refused and the prompt came again. The empty list also
  // makes the 4429 command below meet Esc at its first prompt.
  EXPECT_TRUE(g_answers.empty());
  EXPECT_EQ(b.kind, compiler::kKindExe);
  EXPECT_TRUE(b.project.read);
  EXPECT_FALSE(b.single);
  ASSERT_EQ(b.sources.size(), 1u);
  // 223 for the missing project; the good one's script is missing: 275 and 583.
  EXPECT_EQ(g_shown.front(), 223);
  EXPECT_EQ(g_shown.back(), 583);
  // Esc at the prompt ends the command and builds nothing.
  g_shown.clear();
  EXPECT_EQ(compiler::ide_compile_command(4429, ops), compiler::kAnswerEscape);
  EXPECT_TRUE(g_shown.empty());
}

TEST_F(Ide, ScriptAloneCompilesEverythingAndRestoresCompileAll) {
  IdeOps ops;
  ops.prompt_script = next_answer;
  // The script does not exist, so nothing compiles, yet the command still returns 0 and leaves its
  // build settings to be examined.
  g_answers = {"/nonexistent/one.sc"};
  compiler::BuildState& b = compiler::compiler_state().build;
  b.compile_all = false;
  EXPECT_EQ(compiler::ide_compile_command(4402, ops), 0);
  EXPECT_FALSE(b.compile_all);
  EXPECT_TRUE(b.single);
  EXPECT_EQ(b.kind, compiler::kKindLinked);
  EXPECT_EQ(b.sources, std::vector<std::string>{"/nonexistent/one.sc"});
}

}  // namespace
