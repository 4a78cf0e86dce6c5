// platform/input_wait.cpp: the wait for terminal input (platform/input_wait.h).
#include "platform/input_wait.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <ctime>

#include "platform/platform_state.h"

namespace platform {

void input_wait(int ms) {
  PlatformState& p = platform_state();
  if (!p.keyboard.terminal || ms == 0) return;
  if (p.keyboard.count > 0 || !p.keyboard.terminal_keys.empty()) return;
  // The end signals are held off between the look at their flag and the
  // sleep, and let in only inside it: one that comes in between would
  // otherwise leave the program asleep with its request untaken. SIGINT
  // only wakes the sleep; its flag is the running script's to take.
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGHUP);
  sigaddset(&held, SIGINT);
  if (::sigprocmask(SIG_BLOCK, &held, &before) != 0) return;
  if (!p.signals.end_flag) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    timespec bound{ms / 1000, long(ms % 1000) * 1000000L};
    (void)::ppoll(&in, 1, ms < 0 ? nullptr : &bound, &before);
  }
  (void)::sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace platform
