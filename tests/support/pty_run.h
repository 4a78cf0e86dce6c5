// tests/support/pty_run.h: a program run on a terminal of its own (a pseudo
// terminal), so that a test sees what the program leaves the terminal's modes
// at and what it wrote there. Every wait is bounded.
#pragma once
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

namespace test_support {

struct PtyRun {
  pid_t pid = -1;         // the child, -1 when none was started
  int master = -1;        // our side of the terminal
  int slave = -1;         // kept open by us too, so its modes can be read after the child ended
  termios before{};       // the modes the terminal had when the child started
  std::string output;     // what the child wrote to the terminal so far
  int exit_code = -1;     // once ended: its exit code, -1 when a signal ended it
  bool ended = false;
};

// Starts program with argv (argv[0] included) and the whole environment env
// in cwd, its standard input, output and error on a new terminal of 80 x 25.
bool pty_start(PtyRun* run, const std::string& program, const std::vector<std::string>& argv,
               const std::vector<std::string>& env, const std::string& cwd);
// Reads what the child writes until text has appeared (true) or timeout_ms passed.
bool pty_wait_for(PtyRun* run, const std::string& text, int timeout_ms);
// Reads until the child ends (true) or timeout_ms passed; a child still
// running then is killed and false answered.
bool pty_wait_exit(PtyRun* run, int timeout_ms);
// The terminal's modes now.
termios pty_modes(const PtyRun& run);
// Closes the terminal; kills the child when it still runs.
void pty_close(PtyRun* run);

// True when the local, input and output modes of the two agree.
bool same_terminal_modes(const termios& a, const termios& b);

}  // namespace test_support
