// platform/process_run.h: starting another program and waiting for it: a
// program started directly with its arguments, a command given to /bin/sh,
// and the user's interactive shell. The child inherits only the standard
// streams.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr size_t kCommandLimit = 127;    // the longest command line taken
constexpr int kRunSignalBase = -128;     // a child ended by signal n answers kRunSignalBase - n

enum class RunError { None, TooLong, NotFound, BadFormat, NoMemory, BadMode };

struct RunOutcome {
  RunError error = RunError::None;
  int status = 0;  // the exit code; kRunSignalBase - n after signal n; -1 when it never ran
};

// Splits a command line at blanks; double quotes group a word.
std::vector<std::string> process_split_arguments(std::string_view command);
// argv[0] looked up on PATH and started with the rest as its arguments.
RunOutcome process_run_program(const std::vector<std::string>& argv);
// "/bin/sh -c command": running the command is the point, so the shell reads it.
RunOutcome process_run_command(std::string_view command);
// $SHELL when it names a program, else /bin/sh, with no arguments.
RunOutcome process_run_interactive_shell();
// The interactive shell's program, "" when neither exists.
std::string process_shell_program();

// Sleeps ms milliseconds, resumed after signals (the pause after a program,
// the recorder's play-back delay): never a busy wait.
void process_sleep_ms(int ms);

}  // namespace platform
