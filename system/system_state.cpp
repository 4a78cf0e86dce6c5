// system/system_state.cpp: the one instance of the system layer's state.
#include "system/system_state.h"

namespace sys {

SystemState& system_state_instance() {
  static SystemState state;
  return state;
}

ViewHooks& view_hooks() { return system_state().views; }

void system_reset_for_tests() { system_state() = SystemState{}; }

}  // namespace sys
