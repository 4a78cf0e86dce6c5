// compiler/compiler_state.cpp: the one instance of the compiler's state.
#include "compiler/compiler_state.h"

namespace compiler {

CompilerState& compiler_state() {
  static CompilerState state;
  return state;
}

int compiler_show_msg_default(int n, std::string_view text) {
  return text.empty() ? sys::show_msg(n) : sys::show_msg1(n, text);
}

void compiler_reset_for_tests() { compiler_state() = CompilerState{}; }

}  // namespace compiler
