// platform/full_disk_shell.cpp: /bin/sh in the terminal for a full disk.
#include "platform/full_disk_shell.h"

#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"

namespace platform {

bool terminal_attached() {
  // The screen's own switch wins: a run told to be headless stays headless
  // even when started from a terminal.
  if (const char* v = env_value("DUVSCREEN"); v && ::strcasecmp(v, "headless") == 0) return false;
  return ::isatty(0) == 1 && ::isatty(1) == 1;
}

bool run_full_disk_shell() {
  if (!terminal_attached()) return false;
  console_write("\033[2J\033[H");
  console_line("Delete unused files");
  console_line("");
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::execl("/bin/sh", "sh", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

}  // namespace platform
