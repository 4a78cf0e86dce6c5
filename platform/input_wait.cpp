// platform/input_wait.cpp: the bounded wait for terminal input
// (platform/input_wait.h).
#include "platform/input_wait.h"

#include <poll.h>
#include <unistd.h>

#include "platform/platform_state.h"

namespace platform {

void input_wait(int ms) {
  if (!platform_state().keyboard.terminal || ms <= 0) return;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  (void)::poll(&p, 1, ms);
}

}  // namespace platform
