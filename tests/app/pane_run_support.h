// tests/app/pane_run_support.h: the built program on a terminal (a tmux
// pane) in a directory shared through dir/sys, its process id at hand for
// the signals the road tests send it.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tmux_pane.h"

namespace app_test {

// The settings of a run joined to the network of dir/sys as user "tester".
inline std::vector<std::string> shared_run_env(const std::filesystem::path& dir) {
  return {"DUVUVAVSYSTEM=" + (dir / "sys").string(), "DUVUVAVNETCODE=1", "DUVUVAVUSERNAME=tester",
          "PATH=/usr/bin:/bin"};
}

// Starts the program in the pane (its private directory dir/private) with
// its process id written to dir/pid; true once it shows its first screen.
inline bool start_in_pane(test_support::TmuxPane* pane, const std::filesystem::path& dir, int wait_ms) {
  std::string env;
  for (const std::string& e : shared_run_env(dir)) env += e + " ";
  // The shell writes its own id, then becomes the program: the id is the program's.
  const std::string command = "sh -c 'echo \\$\\$ >pid; exec env DUVUVAVPRIVATE=private " + env + DUV_PROGRAM_PATH + "'";
  if (!pane->start(dir.string(), command)) return false;
  return pane->wait_for("Desktop", wait_ms);
}

inline pid_t pane_program_pid(const std::filesystem::path& dir) {
  std::ifstream in(dir / "pid");
  pid_t pid = -1;
  in >> pid;
  return pid;
}

}  // namespace app_test
