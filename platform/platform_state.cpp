// platform/platform_state.cpp: the one instance of the platform state.
#include "platform/platform_state.h"

namespace platform {

PlatformState& platform_state() {
  static PlatformState state;
  return state;
}

void platform_reset_for_tests() { platform_state() = PlatformState{}; }

}  // namespace platform
