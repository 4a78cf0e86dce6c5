// builtins/builtins_state.cpp: the one record of the built-in commands.
#include "builtins/builtins_state.h"

namespace builtins {

BuiltinsState& builtins_state() {
  static BuiltinsState s;
  return s;
}

void builtins_reset_for_tests() { builtins_state() = BuiltinsState{}; }

}  // namespace builtins
