// system/dos_shell.h: leaving the desktop for a shell or another program and
// coming back: files flushed, the terminal handed over and taken back, the
// screen saved and restored, the exit status kept as RETVAL.
#pragma once
#include <string>
#include <string_view>

#include "platform/process_run.h"
#include "platform/screen.h"
#include "system/hooks.h"

namespace sys {

// What the shell leans on from the rest of the system. Tests put fakes in
// the process entries. The flush, the compiler's file and RETVAL reach up
// and are filled by app/ (dos_shell_reset keeps them).
struct ShellOps {
  sys::Hook<void()> flush_files{"shell.ops.flush_files"};              // every logical file with a real handle flushed
  sys::Hook<void()> close_compiler_work_file{"shell.ops.close_compiler_work_file"}; // the compiler driver's open file
  sys::Hook<void()> terminal_leave{"shell.ops.terminal_leave"};           // the terminal back to its normal mode and main screen
  sys::Hook<void()> terminal_enter{"shell.ops.terminal_enter"};           // the desktop's terminal mode again
  sys::Hook<void(int ms)> sleep_ms{"shell.ops.sleep_ms"};
  sys::Hook<void(int value)> set_retval{"shell.ops.set_retval"};      // the script variable RETVAL
  sys::Hook<void(std::string_view text)> show_message{"shell.ops.show_message"};
  sys::Hook<platform::RunOutcome(const std::vector<std::string>& argv)> run_program{"shell.ops.run_program"};
  sys::Hook<platform::RunOutcome(std::string_view command)> run_command{"shell.ops.run_command"};
  sys::Hook<platform::RunOutcome()> run_shell{"shell.ops.run_shell"};
  sys::Hook<std::string()> shell_program{"shell.ops.shell_program"};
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
