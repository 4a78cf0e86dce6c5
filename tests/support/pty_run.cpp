// tests/support/pty_run.cpp: a child on a pseudo terminal (tests/support/pty_run.h).
#include "tests/support/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace test_support {

namespace {

// Runs a program on a pseudo terminal of 25 rows by 80 columns. pty_start opens both ends, saves
// the terminal modes and forks; the wait functions gather output in the run record through
// read_some; pty_wait_exit or pty_close collects the child. The parent keeps the slave end open as
// well, so the modes can still be read after the child has gone.
long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

enum class Read { Nothing, Some, Closed };

// Reads what arrives within wait_ms.
Read read_some(PtyRun* run, int wait_ms) {
  pollfd p{run->master, POLLIN, 0};
  // A timeout and a failed poll both count as nothing read.
  if (::poll(&p, 1, wait_ms) <= 0) return Read::Nothing;
  char buf[4096];
  ssize_t n = ::read(run->master, buf, sizeof buf);
  if (n <= 0) return Read::Closed;  // no writer left on the other side
  run->output.append(buf, size_t(n));
  return Read::Some;
}

void reap(PtyRun* run, int status) {
  run->ended = true;
  // A child ended by a signal has no exit code and gets -1.
  run->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

[[noreturn]] void child(const PtyRun& run, const char* slave_name, const std::string& program,
                        const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const std::string& cwd) {
  ::setsid();
  int fd = ::open(slave_name, O_RDWR);  // the first terminal a session leader opens becomes its own
  if (fd < 0) ::_exit(127);
  (void)::ioctl(fd, TIOCSCTTY, 0);
  ::dup2(fd, 0);
  ::dup2(fd, 1);
  ::dup2(fd, 2);
  ::close(run.master);
  ::close(run.slave);
  // When the open itself returned 0, 1 or 2, closing it would take away a standard stream.
  if (fd > 2) ::close(fd);
  if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
  std::vector<char*> args, envs;
  // The arrays only point into the strings, which stay alive until execve replaces the process.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : env) envs.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envs.push_back(nullptr);
  ::execve(program.c_str(), args.data(), envs.data());
  ::_exit(127);
}

}  // namespace

bool pty_start(PtyRun* run, const std::string& program, const std::vector<std::string>& argv,
               const std::vector<std::string>& env, const std::string& cwd) {
  run->master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (run->master < 0 || ::grantpt(run->master) != 0 || ::unlockpt(run->master) != 0) return false;
  const char* name = ::ptsname(run->master);
  if (!name) return false;
  // ptsname may reuse its buffer on a later call, so the name is copied.
  const std::string slave_name = name;
  run->slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  if (run->slave < 0) return false;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  (void)::ioctl(run->slave, TIOCSWINSZ, &ws);
  // Saved before the fork, so nothing the child changes can be in it.
  if (::tcgetattr(run->slave, &run->before) != 0) return false;
  run->pid = ::fork();
  if (run->pid < 0) return false;
  if (run->pid == 0) child(*run, slave_name.c_str(), program, argv, env, cwd);
  return true;
}

bool pty_wait_for(PtyRun* run, const std::string& text, int timeout_ms) {
  const long long end = now_ms() + timeout_ms;
  // Searches all output since the start, so text that arrived before the call matches at once.
  while (run->output.find(text) == std::string::npos) {
    if (now_ms() >= end || read_some(run, 20) == Read::Closed) return run->output.find(text) != std::string::npos;
  }
  return true;
}

bool pty_wait_exit(PtyRun* run, int timeout_ms) {
  const long long end = now_ms() + timeout_ms;
  // Output is read while waiting, because a child blocked on a full terminal would never exit.
  while (!run->ended && now_ms() < end) {
    (void)read_some(run, 20);
    int status = 0;
    if (::waitpid(run->pid, &status, WNOHANG) == run->pid) reap(run, status);
  }
  if (run->ended) {
    // Picks up what the child wrote just before it ended.
    while (read_some(run, 0) == Read::Some) {
    }
    return true;
  }
  ::kill(run->pid, SIGKILL);
  int status = 0;
  (void)::waitpid(run->pid, &status, 0);
  reap(run, status);
  return false;
}

termios pty_modes(const PtyRun& run) {
  termios t{};
  (void)::tcgetattr(run.slave, &t);
  return t;
}

void pty_close(PtyRun* run) {
  // The check on pid matters: after a failed fork it is -1, and kill would then signal every
  // process it may reach.
  if (run->pid > 0 && !run->ended) {
    ::kill(run->pid, SIGKILL);
    int status = 0;
    (void)::waitpid(run->pid, &status, 0);
    reap(run, status);
  }
  if (run->master >= 0) ::close(run->master);
  if (run->slave >= 0) ::close(run->slave);
  // Makes a second pty_close harmless, since descriptors below 0 are skipped.
  run->master = run->slave = -1;
}

bool same_terminal_modes(const termios& a, const termios& b) {
  // Only these three flag words are compared, not control characters or speeds.
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag;
}

}  // namespace test_support
