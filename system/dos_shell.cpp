// system/dos_shell.cpp: the one way out to a shell or another program and
// back (system/dos_shell.h).
#include "system/dos_shell.h"

#include <cstring>
#include <vector>

#include "platform/keyboard.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/platform_state.h"
#include "platform/screen.h"
#include "system/directories.h"
#include "system/handlers.h"
#include "system/message_box.h"
#include "system/mouse.h"
#include "system/system_state.h"

namespace sys {

namespace {

DosShellState& ss() { return system_state().shell; }

constexpr const char* kInteractive = "COMMAND.COM";
constexpr const char* kWarningLines[] = {
    "WARNING! Do not delete or edit Duvuvav objects, or load RAM-resident programs.",
    "To return, type exit.",
};
constexpr uint8_t kWarningAttr = 7;
constexpr const char* kNoInterpreter = "No passed command and command interpreter cannot be found";

struct ErrorText {
  platform::RunError error;
  const char* through_shell;  // the text when the command went through the shell
  const char* direct;         // the text when the program was started directly
};
constexpr ErrorText kErrorTexts[] = {
    {platform::RunError::TooLong, "Arguments list exceeds 128 bytes", "Arguments list exceeds 128 bytes"},
    {platform::RunError::NotFound, "Command interpreter cannot be found", "Path or file not found"},
    {platform::RunError::BadFormat, "Command interpreter has invalid format", "Path or file not found"},
    {platform::RunError::NoMemory, "Not enough memory or invalid block exists", "Not enough memory"},
    {platform::RunError::BadMode, "Command interpreter cannot be found", "The 'mode' argument is invalid"},
};

// The child gets the terminal as the user's shell knows it: the mouse
// reports off, then the screen back end closed.
void default_terminal_leave() {
  DosShellState& s = ss();
  platform::ScreenDevice& d = platform::platform_state().screen;
  s.left_backend = d.backend;
  if (!s.left_backend || s.left_backend == &platform::screen_headless_backend()) {
    s.left_backend = nullptr;
    return;
  }
  s.left_keyboard = platform::platform_state().keyboard.terminal;
  if (s.left_keyboard) platform::keyboard_terminal_close();
  platform::screen_close();
}

// A reopened terminal is a new one to the terminal library: its key and
// mouse modes go with the screen that closed, so the keyboard opens again
// as at start-up, or no key and no click would reach the desktop.
void default_terminal_enter() {
  DosShellState& s = ss();
  if (!s.left_backend) return;
  const platform::ScreenBackend* b = s.left_backend;
  s.left_backend = nullptr;
  (void)platform::screen_open(*b);
  if (s.left_keyboard) platform::keyboard_terminal_open();
  s.left_keyboard = false;
  platform::platform_state().screen.shown_valid = false;
  platform::screen_present();
}

void default_show_message(std::string_view text) { (void)show_message(text); }

bool is_interactive(std::string_view command) { return platform::upper_case(command) == kInteractive; }

void report(platform::RunError error, bool direct) {
  for (const ErrorText& e : kErrorTexts) {
    if (e.error != error) continue;
    ss().last_message = direct ? e.direct : e.through_shell;
    if (ss().ops.show_message) ss().ops.show_message(ss().last_message);
  }
}

platform::RunOutcome run(bool no_shell, const std::string& command) {
  const ShellOps& ops = ss().ops;
  if (command.size() > platform::kCommandLimit) return platform::RunOutcome{platform::RunError::TooLong, -1};
  if (no_shell) return ops.run_program(platform::process_split_arguments(command));
  if (is_interactive(command)) return ops.run_shell();
  return ops.run_command(command);
}

void back_to_working_directory(const std::string& before) {
  const std::string& wd = system_state().startup.dirs.working_dir;
  if (!wd.empty() && select_drive_and_dir(wd)) return;
  (void)platform::change_directory(before);
}

}  // namespace

DosShellState& dos_shell_state() { return ss(); }

void dos_shell_reset() {
  // The flush, the compiler's file and RETVAL belong to higher layers: what
  // app/ put in them stays.
  const ShellOps above = ss().ops;
  ss() = DosShellState{};
  ShellOps& o = ss().ops;
  o.flush_files = above.flush_files;
  o.close_compiler_work_file = above.close_compiler_work_file;
  o.set_retval = above.set_retval;
  o.terminal_leave = default_terminal_leave;
  o.terminal_enter = default_terminal_enter;
  o.sleep_ms = platform::process_sleep_ms;
  o.show_message = default_show_message;
  o.run_program = platform::process_run_program;
  o.run_command = platform::process_run_command;
  o.run_shell = platform::process_run_interactive_shell;
  o.shell_program = platform::process_shell_program;
}

int shell_to_dos(int pause, bool keep_screen, bool no_restore, bool no_shell, std::string_view command_in) {
  DosShellState& s = ss();
  if (!s.ops.run_program) dos_shell_reset();
  const ShellOps& ops = s.ops;
  const std::string command(command_in);
  s.last_message.clear();
  std::string before = platform::current_directory();

  ops.flush_files();
  ops.close_compiler_work_file();
  // The child gets the default actions; a Ctrl-C typed to it reaches us too
  // (one terminal, one foreground group), and must not stay behind as a
  // break for the desktop.
  restore_system_handlers();
  stop_mouse_events();
  platform::CellScreen& screen = platform::screen();
  std::vector<uint8_t> saved(screen.cells, screen.cells + sizeof screen.cells);
  bool warn = pause == 0 && !keep_screen && !no_restore && is_interactive(command);
  if (!keep_screen) {
    platform::screen_fill(screen, 0, 0, kWarningAttr, ' ', platform::kScreenCols * screen.rows);
    platform::screen_place_cursor(screen, 0, 0);
  }
  if (warn) {
    for (int row = 0; row < 2; ++row) platform::screen_write_text(screen, 0, row, kWarningAttr, kWarningLines[row]);
    platform::screen_place_cursor(screen, 0, 2);
  }
  platform::screen_present();
  if (ops.terminal_leave) ops.terminal_leave();
  // The desktop's screen is gone once the terminal is handed over: the user
  // sees the warning on the terminal itself.
  if (warn && platform::console_is_terminal()) {
    platform::console_clear();
    for (const char* line : kWarningLines) platform::console_line(line);
  }

  int result = 0;
  platform::RunError failure = platform::RunError::None;
  if (command.empty()) {
    if (ops.shell_program().empty()) {
      s.last_message = kNoInterpreter;
      result = -1;
    }
  } else {
    platform::RunOutcome out = run(no_shell, command);
    result = out.status;
    failure = out.error;
    if (failure != platform::RunError::None) result = -1;
  }
  result = int(int16_t(result));
  s.retval = result;
  ops.set_retval(result);
  if (pause > 0 && ops.sleep_ms) ops.sleep_ms(pause);

  if (ops.terminal_enter) ops.terminal_enter();
  if (!no_restore) {
    std::memcpy(screen.cells, saved.data(), saved.size());
    for (bool& d : screen.dirty) d = true;
    platform::screen_present();
  }
  (void)reset_mouse_driver();
  install_mouse_routine();
  reinstall_system_handlers();
  set_mouse_position(0, 0);
  show_mouse();
  back_to_working_directory(before);
  if (!s.last_message.empty() && ops.show_message) ops.show_message(s.last_message);
  if (failure != platform::RunError::None) report(failure, no_shell);
  return result;
}

}  // namespace sys
