// compiler/ide_commands.cpp: the IDE's command table and its build commands.
//
// The table's 88 codes fall in parallel ranges (the IDE menu 4400+, the
// editor's File menu 1200+ and its other menus 4800+); codes at the same
// place reach the same handler. The editing ranges are of unequal length, so
// their codes map by place from each range's start: 1207 + k, 4413 + k and
// 4807 + k are editing command k (k up to 17, 15 and 12).
//
//   codes                          handler
//   4400 4438                      main menu
//   4401 4439                      end the program
//   1200 4403 4800                 new file
//   1201 4404 4801                 open file
//   1202 4405 4802                 save
//   1203 4406 4803                 save as
//   4407                           save all
//   1204 4408 4804                 insert file
//   1205 4409 4805                 write block
//   1206 4411 4806                 print
//   4410                           change directory
//   4412                           DOS shell
//   1225 4820 5204                 reset the UI
//   1226 4821 5205                 close
//   1228 4823                      save and close
//   5200 5201 5202 5203            preview page, preview end, find, find again
//   1207-1224 4413-4428 4807-4819  editing commands by place
// Build commands (not in the table):
//   4402 a script alone, compile all on; 4429 project .TLN; 4430 compile
//   only; 4431 .EXE; 4432 .DLM; 4433 .EXE with .DLM; 4434 4435 run;
//   4436 compile all off; 4437 compile all on.
#include "compiler/ide_commands.h"

#include <vector>

#include "compiler/build.h"
#include "compiler/compiler_state.h"
#include "compiler/project.h"

namespace compiler {

namespace {

struct Row {
  int code;
  IdeHandler handler;
};

constexpr Row kRows[] = {
    {4400, IdeHandler::MainMenu},     {4438, IdeHandler::MainMenu},   {4401, IdeHandler::EndProgram},
    {4439, IdeHandler::EndProgram},   {1200, IdeHandler::NewFile},    {4403, IdeHandler::NewFile},
    {4800, IdeHandler::NewFile},      {1201, IdeHandler::OpenFile},   {4404, IdeHandler::OpenFile},
    {4801, IdeHandler::OpenFile},     {1202, IdeHandler::Save},       {4405, IdeHandler::Save},
    {4802, IdeHandler::Save},         {1203, IdeHandler::SaveAs},     {4406, IdeHandler::SaveAs},
    {4803, IdeHandler::SaveAs},       {4407, IdeHandler::SaveAll},    {1204, IdeHandler::InsertFile},
    {4408, IdeHandler::InsertFile},   {4804, IdeHandler::InsertFile}, {1205, IdeHandler::WriteBlock},
    {4409, IdeHandler::WriteBlock},   {4805, IdeHandler::WriteBlock}, {1206, IdeHandler::Print},
    {4411, IdeHandler::Print},        {4806, IdeHandler::Print},      {4410, IdeHandler::ChangeDirectory},
    {4412, IdeHandler::DosShell},     {1225, IdeHandler::ResetUi},    {4820, IdeHandler::ResetUi},
    {5204, IdeHandler::ResetUi},      {1226, IdeHandler::Close},      {4821, IdeHandler::Close},
    {5205, IdeHandler::Close},        {1228, IdeHandler::SaveAndClose}, {4823, IdeHandler::SaveAndClose},
    {5200, IdeHandler::PreviewPage},  {5201, IdeHandler::PreviewEnd}, {5202, IdeHandler::Find},
    {5203, IdeHandler::FindAgain},
};

struct EditRange {
  int first, last;
};
constexpr EditRange kEditRanges[] = {{1207, 1224}, {4413, 4428}, {4807, 4819}};

int show(int n) { return compiler_state().show_msg(n, {}); }

// A project build of the given kind, after its prompt.
int project_build(const IdeOps& ops, uint8_t kind) {
  BuildState& b = compiler_state().build;
  b.single = false;
  b.batch = false;
  b.kind = kind;
  std::string name;
  for (;;) {
    if (!ops.prompt_project) return kAnswerEscape;
    if (int answer = ops.prompt_project(&name)) return answer;
    if (project_read(name, kind, b.file_nodes, &b.project)) break;  // a failed read showed why; ask again
  }
  b.sources = b.project.scripts;
  std::vector<std::string> externals;
  (void)compile_all_ide(&externals);
  return 0;
}

int script_build(const IdeOps& ops) {
  BuildState& b = compiler_state().build;
  std::string name;
  if (!ops.prompt_script) return kAnswerEscape;
  if (int answer = ops.prompt_script(&name)) return answer;
  const bool all = b.compile_all;
  b.compile_all = true;
  b.single = true;
  b.kind = kKindLinked;
  b.project = ProjectRecord{};
  b.sources = {name};
  std::vector<std::string> externals;
  (void)compile_all_ide(&externals);
  b.compile_all = all;
  return 0;
}

}  // namespace

IdeRoute ide_command_route(int code) {
  for (const Row& r : kRows)
    if (r.code == code) return {r.handler, -1};
  for (const EditRange& e : kEditRanges)
    if (code >= e.first && code <= e.last) return {IdeHandler::Edit, code - e.first};
  return {};
}

int ide_compile_command(int code, const IdeOps& ops) {
  BuildState& b = compiler_state().build;
  b.error_file_name.clear();
  switch (code) {
    case 4402: return script_build(ops);
    case 4429: return project_build(ops, kKindLinked);
    case 4430: return project_build(ops, kKindCompileOnly);
    case 4431: return project_build(ops, kKindExe);
    case 4432: return project_build(ops, kKindDlm);
    case 4433: return project_build(ops, kKindExeDlm);
    case 4434: case 4435: return ops.run_program ? ops.run_program() : 0;
    case 4436: b.compile_all = false; show(kMsgCompileAllOff); return 0;
    case 4437: b.compile_all = true; show(kMsgCompileAllOn); return 0;
    default: show(kMsgUnknownCommand); return 0;
  }
}

int ide_command_dispatch(int code, const IdeOps& ops) {
  const IdeRoute r = ide_command_route(code);
  if (r.handler == IdeHandler::None) return ide_compile_command(code, ops);
  return ops.handle ? ops.handle(r) : 0;
}

}  // namespace compiler
