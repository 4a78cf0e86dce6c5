// app/build_setup.h: the compiler's build settings for a build named on the
// command line, the same for RKC and for the development environment's
// start (the resource file is open): the build stamp, the project's file
// nodes, the memory check, the run-time library directories, the statement
// compiler, and the messages on standard output.
#pragma once
#include <string>
#include <vector>

namespace app {

// The running program's own directory, with its trailing slash.
std::string own_directory();
// Appends the non-empty directories of a PATH-like list (null: none).
void add_path_list(const char* list, std::vector<std::string>* dirs);

void command_line_build_setup();
// Parses args (the command line after the program's name) and runs the build
// they name. 0 when they name none (only the system's own switches); 1 when
// the program ends, with the exit code in *exit_code: the usage or help text
// printed, or the build's own code (0 done, 1 failed in batch mode, 101 names
// left for an outside link); 2 after a failed build outside batch mode, when
// the desktop starts.
int run_command_line_build(const std::vector<std::string>& args, int* exit_code);

}  // namespace app
