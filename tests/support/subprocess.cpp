// tests/support/subprocess.cpp: child processes for the process tests.
#include "tests/support/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace test_support {

namespace {

// Makes one read of at most 4096 bytes, so run_program calls it once poll reports the descriptor
// ready. End of file or a read error clears *open, which ends the reading of that stream.
void drain(int fd, std::string* into, bool* open) {
  char buf[4096];
  ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) into->append(buf, static_cast<size_t>(n));
  else *open = false;
}

}  // namespace

RunResult run_program(const RunRequest& req) {
  RunResult r;
  int out_pipe[2], err_pipe[2], exec_pipe[2];
  // exec_pipe closes on exec: a successful execve gives the parent end of file, a failed one
  // leaves the pipe open for the byte written after it.
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0 || ::pipe2(exec_pipe, O_CLOEXEC) != 0) return r;
  // Both arrays borrow the strings of req and are built before the fork, so the child allocates
  // nothing between fork and execve.
  std::vector<char*> argv, envp;
  for (const auto& a : req.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : req.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) return r;
  if (pid == 0) {
    int null_in = ::open("/dev/null", O_RDONLY);  // never a terminal: the program must not wait on it
    ::dup2(null_in, STDIN_FILENO);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::close(out_pipe[0]); ::close(err_pipe[0]); ::close(exec_pipe[0]);
    if (!req.cwd.empty() && ::chdir(req.cwd.c_str()) != 0) ::_exit(126);
    ::execve(req.program.c_str(), argv.data(), envp.data());
    char failed = 1;
    (void)!::write(exec_pipe[1], &failed, 1);
    ::_exit(127);
  }
  ::close(out_pipe[1]); ::close(err_pipe[1]); ::close(exec_pipe[1]);
  char failed = 0;
  // Blocks until the child's write end closes (no byte: started) or the failure byte arrives. The
  // parent's own write end had to be closed first, or end of file would not come.
  r.started = ::read(exec_pipe[0], &failed, 1) != 1;
  ::close(exec_pipe[0]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(req.timeout_ms);
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The killed child is still reaped by waitpid below, and the output collected so far stays in
    // r.
    if (left.count() <= 0) { r.timed_out = true; ::kill(pid, SIGKILL); break; }
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP))) drain(out_pipe[0], &r.out, &out_open);
    if (err_open && (fds[1].revents & (POLLIN | POLLHUP))) drain(err_pipe[0], &r.err, &err_open);
  }
  ::close(out_pipe[0]); ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

}  // namespace test_support
