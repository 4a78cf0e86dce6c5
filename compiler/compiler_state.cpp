// compiler/compiler_state.cpp: the one instance of the compiler's state.
#include "compiler/compiler_state.h"

namespace compiler {

CompilerState& compiler_state() {
  static CompilerState state;
  return state;
}

void compiler_reset_for_tests() { compiler_state() = CompilerState{}; }

}  // namespace compiler
