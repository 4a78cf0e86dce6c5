// compiler/ide_commands.h: the development environment's menu commands: the
// table through which every IDE menu choice passes, and the build, run and
// option commands. The desktop, the editor and the prompts are reached
// through IdeOps. Table rows: atop compiler/ide_commands.cpp.
#pragma once
#include <cstdint>
#include <string>

namespace compiler {

constexpr int kMsgUnknownCommand = 615;
constexpr int kMsgCompileAllOn = 616;
constexpr int kMsgCompileAllOff = 617;
constexpr int kMsgNoSuchFile = 400;
constexpr int kAnswerEscape = 27;
constexpr int kAnswerMenuKey = -68;

// What an IDE menu choice does; never renumber (tests and the menus name them).
enum class IdeHandler : uint8_t {
  None = 0,        // not in the table: ide_compile_command decides
  MainMenu, EndProgram, NewFile, OpenFile, Save, SaveAs, SaveAll, InsertFile, WriteBlock, Print,
  ChangeDirectory, DosShell, ResetUi, Close, SaveAndClose, PreviewPage, PreviewEnd, Find, FindAgain,
  Edit,            // an editing command of the text editor, by its place in its range
};

struct IdeRoute {
  IdeHandler handler = IdeHandler::None;
  int edit_place = -1;  // Edit: 0 for the first code of its range
};

// The handler a menu choice code reaches.
IdeRoute ide_command_route(int code);

// The services the commands need of the desktop and the editor.
struct IdeOps {
  // Ask for a project or a script: 0 with the name, kAnswerEscape or kAnswerMenuKey.
  int (*prompt_project)(std::string* name) = nullptr;
  int (*prompt_script)(std::string* name) = nullptr;
  // Run the linked program: asks for it, reads its header and starts it.
  int (*run_program)() = nullptr;
  // Every other handler of the table.
  int (*handle)(IdeRoute route) = nullptr;
};

// The build, run and option commands (4402, 4429-4437); any other code is
// message 615. Answers the prompt's answer (27, -68) or 0.
int ide_compile_command(int code, const IdeOps& ops);
// One menu choice: through the table, else to ide_compile_command.
int ide_command_dispatch(int code, const IdeOps& ops);

}  // namespace compiler
