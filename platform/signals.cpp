// platform/signals.cpp: fault and break signals. The fault handler uses only
// async-signal-safe calls (tcsetattr, write, _exit): the process state is
// unknown.
#include "platform/signals.h"

#include <unistd.h>

#include <cstring>

#include "platform/platform_state.h"

namespace platform {
namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Gives up on the first error, as the fault handler has nobody to report it to and must still
// reach its exit.
void write_all(const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(1, p, n);
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}

void fault_handler(int) {
  // platform_state() was first reached at install time, so this call only
  // returns the instance: no initialisation runs inside the handler.
  SignalState& s = platform_state().signals;
  // The modes come back before the reset bytes and the text, so that the message appears on a
  // terminal already returned to its earlier state.
  if (s.terminal_modes_saved) (void)::tcsetattr(STDOUT_FILENO, TCSANOW, &s.terminal_modes);
  write_all(s.terminal_reset, s.terminal_reset_length);
  write_all(kFaultText, std::strlen(kFaultText));
  write_all("\r\n", 2);
  ::_exit(1);
}

// Several signals that arrive before the main line looks leave the flag at 1 and count as one
// break.
void break_handler(int) { platform_state().signals.break_flag = 1; }
void end_handler(int) { platform_state().signals.end_flag = 1; }

// Also used with SIG_IGN and SIG_DFL. The empty mask means that, while a handler runs, just its
// own signal is held back.
bool set_handler(int signo, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  return ::sigaction(signo, &sa, nullptr) == 0;
}

}  // namespace

void signals_set_terminal_reset(std::string_view bytes) {
  SignalState& s = platform_state().signals;
  // A longer string is cut, so 130 bytes keep their first 128. The bytes are copied because the
  // handler may need them long after the caller's view has ended.
  size_t n = bytes.size() < kTerminalResetLimit ? bytes.size() : kTerminalResetLimit;
  std::memcpy(s.terminal_reset, bytes.data(), n);
  s.terminal_reset_length = n;
}

void signals_set_terminal_modes(const termios* modes) {
  SignalState& s = platform_state().signals;
  s.terminal_modes_saved = modes != nullptr;
  if (modes) s.terminal_modes = *modes;
}

bool signals_install_faults() {
  SignalState& s = platform_state().signals;
  int flags = 0;
  stack_t st{};
  st.ss_sp = s.alt_stack;
  st.ss_size = kAltStackBytes;
  // If the alternate stack is refused, the handlers are still installed but run on the ordinary
  // stack, where a stack overflow leaves them no room.
  if (::sigaltstack(&st, nullptr) == 0) flags = SA_ONSTACK;
  bool ok = true;
  // The call stands before "&& ok" so that one refusal does not short-circuit the installation of
  // the remaining handlers.
  for (int signo : kFaultSignals) ok = set_handler(signo, fault_handler, flags) && ok;
  s.faults_installed = ok;
  return ok;
}

bool signals_install_break() {
  // SA_RESTART lets an interrupted read resume, so a break is noticed when the main line next
  // polls the flag.
  bool ok = set_handler(SIGINT, break_handler, SA_RESTART);
  platform_state().signals.break_installed = ok;
  return ok;
}

bool signals_install_end() {
  // No SA_RESTART: a wait in progress returns early, so the main line sees
  // the flag at once.
  bool ok = set_handler(SIGTERM, end_handler, 0);
  return set_handler(SIGHUP, end_handler, 0) && ok;
}

bool signals_take_end() {
  SignalState& s = platform_state().signals;
  if (!s.end_flag) return false;
  s.end_flag = 0;
  return true;
}

void signals_ignore_break() {
  (void)set_handler(SIGINT, SIG_IGN, 0);
  platform_state().signals.break_installed = false;
}

// The SIGTERM and SIGHUP handlers stay in place. A break flag already raised is not cleared
// either, and can still be taken afterwards.
void signals_restore_defaults() {
  for (int signo : kFaultSignals) (void)set_handler(signo, SIG_DFL, 0);
  platform_state().signals.faults_installed = false;
  signals_ignore_break();
}

bool signals_take_break() {
  SignalState& s = platform_state().signals;
  if (!s.break_flag) return false;
  s.break_flag = 0;
  return true;
}

bool signals_break_flag() { return platform_state().signals.break_flag != 0; }
void signals_clear_break() { platform_state().signals.break_flag = 0; }

bool signals_handler_is_ours(int signo) {
  struct sigaction sa {};
  // A null new action makes sigaction report the current disposition without changing it.
  if (::sigaction(signo, nullptr, &sa) != 0) return false;
  return sa.sa_handler == fault_handler || sa.sa_handler == break_handler || sa.sa_handler == end_handler;
}

}  // namespace platform
