// system/dos_shell.h: leaving the desktop for a shell or another program and
// coming back: files flushed, the terminal handed over and taken back, the
// screen saved and restored, the exit status kept as RETVAL.
#pragma once
#include <string>
#include <string_view>

#include "platform/process_run.h"
#include "platform/screen.h"

namespace sys {

// What the shell leans on from the rest of the system; null entries are
// skipped. Tests put fakes in the process entries. The first two reach up
// and are filled by app/ (dos_shell_reset keeps them).
struct ShellOps {
  void (*flush_files)();              // every logical file with a real handle flushed
  void (*close_compiler_work_file)(); // the compiler driver's open file
  void (*terminal_leave)();           // the terminal back to its normal mode and main screen
  void (*terminal_enter)();           // the desktop's terminal mode again
  void (*sleep_ms)(int ms);
  void (*set_retval)(int value);      // the script variable RETVAL
  void (*show_message)(std::string_view text);
  platform::RunOutcome (*run_program)(const std::vector<std::string>& argv);
  platform::RunOutcome (*run_command)(std::string_view command);
  platform::RunOutcome (*run_shell)();
  std::string (*shell_program)();
};

// Part of SystemState.
struct DosShellState {
  ShellOps ops;              // filled by dos_shell_reset
  std::string last_message;  // the failure text last shown ("" none)
  int retval = 0;            // the last result, as RETVAL got it
  // While the child runs: the screen back end closed for it (null none) and
  // whether the terminal's keyboard was open, both set by terminal_leave.
  const platform::ScreenBackend* left_backend = nullptr;
  bool left_keyboard = false;
};

DosShellState& dos_shell_state();
void dos_shell_reset();

// Runs the command (or, for "COMMAND.COM", the interactive shell) and
// answers its result: the exit status, or -1 when it could not start.
int shell_to_dos(int pause, bool keep_screen, bool no_restore, bool no_shell, std::string_view command);

}  // namespace sys
