// platform/process_run.cpp: fork and exec of other programs, and their exit
// status decoded (platform/process_run.h).
#include "platform/process_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace platform {

namespace {

// Starts other programs and turns their end into a RunOutcome. The run functions build an argument
// list and hand it to spawn, which forks and execs; the parent then blocks in wait_for, where a
// pipe and the wait status together decide the result.
constexpr const char* kDefaultShell = "/bin/sh";

RunError error_from_errno(int err) {
  switch (err) {
    case E2BIG: return RunError::TooLong;
    case ENOEXEC: return RunError::BadFormat;
    case ENOMEM:
    case EAGAIN: return RunError::NoMemory;
    case EINVAL: return RunError::BadMode;
    default: return RunError::NotFound;
  }
}

// Every descriptor above the standard streams is closed at exec, whoever
// opened it and however.
void close_inherited_files() {
#ifdef SYS_close_range
  constexpr unsigned kCloseRangeCloexec = 4;
  // Marks descriptors instead of closing them, so the report pipe still works if exec fails. When
  // the kernel refuses the call, the loop below does the same work.
  if (syscall(SYS_close_range, 3U, ~0U, kCloseRangeCloexec) == 0) return;
#endif
  rlimit lim{};
  // The cap bounds the loop when the limit is unknown, unlimited or huge.
  long top = getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 65536 ? long(lim.rlim_cur) : 65536;
  for (long fd = 3; fd < top; ++fd) {
    int flags = fcntl(int(fd), F_GETFD);
    if (flags >= 0) fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
  }
}

RunOutcome wait_for(pid_t pid, int report_fd) {
  RunOutcome out;
  int child_errno = 0;
  ssize_t n = 0;
  // Returns 0 bytes once a successful exec closes the child's write end, or the child's errno when
  // exec failed.
  do n = read(report_fd, &child_errno, sizeof child_errno);
  while (n < 0 && errno == EINTR);
  close(report_fd);
  int status = 0;
  pid_t w = 0;
  // Runs after a failed exec too, so that the child is reaped.
  do w = waitpid(pid, &status, 0);
  while (w < 0 && errno == EINTR);
  // Tested before the wait status: the child's exit code 127 would otherwise pass for the
  // program's own.
  if (n == ssize_t(sizeof child_errno)) {
    out.error = error_from_errno(child_errno);
    out.status = -1;
  } else if (w < 0) {
    out.error = RunError::NoMemory;
    out.status = -1;
  } else if (WIFEXITED(status)) {
    out.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // Signal 9 gives -128 - 9 = -137, apart from exit codes and from -1.
    out.status = kRunSignalBase - WTERMSIG(status);
  }
  return out;
}

// The child reports a failed exec through a close-on-exec pipe, so the
// parent tells "could not start" from "ran and failed".
RunOutcome spawn(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return RunOutcome{RunError::NotFound, -1};
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return RunOutcome{RunError::NoMemory, -1};
  pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    return RunOutcome{error_from_errno(errno), -1};
  }
  if (pid == 0) {
    // Ignored signals stay ignored across exec, so the defaults are restored here.
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    close_inherited_files();
    execvp(args[0], args.data());
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    // Skips exit handlers and stdio flushing, which could write the parent's buffered output
    // twice.
    _exit(127);
  }
  // Must precede the wait: while the parent holds a write end, the read never sees end of file.
  close(report[1]);
  return wait_for(pid, report[0]);
}

bool is_program(const char* path) { return path && *path == '/' && access(path, X_OK) == 0; }

}  // namespace

// Quotes are dropped and may open mid-word: a"b c"d gives the one word ab cd. A pair of quotes
// alone gives an empty word, and an unclosed quote runs to the end.
std::vector<std::string> process_split_arguments(std::string_view command) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < command.size()) {
    while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
    if (i >= command.size()) break;
    std::string word;
    bool quoted = false;
    for (; i < command.size() && (quoted || (command[i] != ' ' && command[i] != '\t')); ++i) {
      if (command[i] == '"') {
        quoted = !quoted;
      } else {
        word += command[i];
      }
    }
    out.push_back(word);
  }
  return out;
}

RunOutcome process_run_program(const std::vector<std::string>& argv) { return spawn(argv); }

RunOutcome process_run_command(std::string_view command) {
  return spawn({kDefaultShell, "-c", std::string(command)});
}

std::string process_shell_program() {
  const char* s = std::getenv("SHELL");
  if (is_program(s)) return s;
  return is_program(kDefaultShell) ? kDefaultShell : "";
}

RunOutcome process_run_interactive_shell() {
  std::string shell = process_shell_program();
  if (shell.empty()) return RunOutcome{RunError::NotFound, -1};
  return spawn({shell});
}

void process_sleep_ms(int ms) {
  if (ms <= 0) return;
  timespec t{ms / 1000, long(ms % 1000) * 1000000L};
  // An interrupted nanosleep stores the time left in t, so the next round sleeps only the
  // remainder.
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
