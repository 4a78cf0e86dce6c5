// platform/full_disk_shell.h: the command shell offered when a write finds the
// disk full. It is always /bin/sh (never a program named by the environment)
// and runs only when the program has a terminal; a headless run gets false.
#pragma once

namespace platform {

// True when standard input and output are both terminals and the screen
// switch DUVSCREEN does not say "headless".
bool terminal_attached();
// Clears the screen, writes the two lines of the notice and runs /bin/sh in
// the terminal until the user leaves it. False when there is no terminal or
// the shell could not be started.
bool run_full_disk_shell();

}  // namespace platform
