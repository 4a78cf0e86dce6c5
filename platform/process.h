// platform/process.h: what a DOS program asked of its run time and of DOS at
// the process level: the command line, the environment, the console for
// start-up texts, the open-file limit and the exit.
#pragma once
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

// The command line, kept once at start-up and read by the switch lookup.
void save_arguments(int argc, char** argv);
int saved_argc();
const char* saved_arg(int i);  // nullptr past the end

// The running program's own file as the kernel knows it (argv[0] may be a
// relative path, a bare name found on PATH or a link); "" when unknown.
std::string own_executable_path();

// An environment variable, or nullptr when it is not set. Names are taken as
// given: the system's own names are upper case.
const char* env_value(std::string_view name);
// Item index of a list variable such as PATH: ":" separates, or ";" when the
// list holds one (a DOS-style list, whose items may hold drive colons).
std::string env_list_item(std::string_view list, size_t index, bool* more);

// Console output of start-up texts, before the screen is ours: a line on
// standard output, flushed at once. A line shows its control characters
// (below 20h, and 7Fh) in caret form (ESC as "^[", DEL as "^?"), never raw;
// console_write passes its bytes as they are.
void console_line(std::string_view text);
void console_write(std::string_view text);
std::string console_visible(std::string_view text);
// True when standard output is a terminal.
bool console_is_terminal();
// Clears a terminal console (normal attribute, cursor top left).
void console_clear();

// Raises the soft limit on open files to at least want (and the hard limit
// allows). Answers the limit in force afterwards.
int raise_open_file_limit(int want);

// Leaves the process with code; standard streams are flushed first.
[[noreturn]] void process_exit(int code);

// The account name of the user running the program ("" when unknown).
std::string account_user_name();

}  // namespace platform
