// modes/modes_state.cpp: the one instance of the desktop modes' state.
#include "modes/modes_state.h"

namespace modes {

ModesState& modes_state() {
  static ModesState state;
  return state;
}

void modes_reset_for_tests() { modes_state() = ModesState{}; }

}  // namespace modes
