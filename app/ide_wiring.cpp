// app/ide_wiring.cpp: the IDE's command table behind its desktop loop
// (app/ide_wiring.h).
#include "app/ide_wiring.h"

#include <string>

#include "compiler/ide_commands.h"
#include "editor/ide_mode.h"
#include "system/menu_line.h"
#include "tools/directory_change.h"
#include "ui/desktop_loop.h"
#include "ui/ui_levels.h"

namespace app {

const char* const kIdeCommandSeams[] = {
    "ide_new_file",            // the text editor: new file
    "ide_open_file",           // ... open file
    "editor_save_command",     // ... save
    "editor_save_as",          // ... save as
    "editor_save_all",         // ... save all
    "editor_insert_file",      // ... insert file
    "editor_write_block",      // ... write block
    "editor_print_command",    // ... print
    "ide_change_directory",    // ... change directory
    "ide_reset_ui",            // ... reset the UI
    "editor_close_command",    // ... close
    "editor_save_and_close",   // ... save and close
    "preview_goto_page",       // ... preview: go to page
    "preview_goto_end",        // ... preview: go to end
    "editor_find_prompted",    // ... find
    "editor_find_again",       // ... find again
    "editor_edit_command",     // ... the editing commands, by place in their range
    "ide_prompt_project",      // the build commands' prompts: the project
    "ide_prompt_script",       // ... the script
    "program_run_from_ide",    // Run: the linked program asked for and started
};
const int kIdeCommandSeamCount = int(sizeof kIdeCommandSeams / sizeof kIdeCommandSeams[0]);

namespace {

using compiler::IdeHandler;

// The user cancelled: what a prompt with nothing to ask answers.
int prompt_seam(std::string*) { return compiler::kAnswerEscape; }

int handle(compiler::IdeRoute route) {
  switch (route.handler) {
    case IdeHandler::MainMenu:
      // The desktop is Main mode's from now on: the mode follows the top
      // window, and on an empty desktop that is Main's main menu.
      // The IDE's sign-on box, painted straight on the screen, goes with it.
      ui::reset_ui_levels();
      editor::leave_ide_desktop();
      sys::remove_signon_box();
      (void)ui::sync_mode_to_top_window();
      return 0;
    case IdeHandler::EndProgram:
      ui::reset_ui_levels();
      ui::desktop_loop().hooks.end_program(0);
      return 0;
    case IdeHandler::DosShell: return tools::tools_dos_shell();
    default:
      return 0;  // the editor's commands: kIdeCommandSeams
  }
}

int command(int code) {
  static const compiler::IdeOps ops = [] {
    compiler::IdeOps o;
    o.prompt_project = prompt_seam;
    o.prompt_script = prompt_seam;
    o.run_program = [] { return 0; };
    o.handle = handle;
    return o;
  }();
  return compiler::ide_command_dispatch(code, ops);
}

}  // namespace

void wire_ide() {
  ui::desktop_loop().hooks.ide_mode_loop = editor::ide_mode_loop;
  editor::ide_mode().hooks.command = command;
}

}  // namespace app
