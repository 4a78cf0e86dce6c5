// compiler/compiler_state.h: the compiler's one state record.
#pragma once
#include <string_view>

#include "compiler/build_state.h"
#include "compiler/compile.h"
#include "system/messages.h"

namespace compiler {

// Numbered messages with an optional inserted text; tests record them.
using CompilerShowMsg = int (*)(int n, std::string_view text);
int compiler_show_msg_default(int n, std::string_view text);

struct CompilerState {
  CompileState compile;  // the compilation in progress or last finished; set by compile_string/compile_script_file
  CompilerShowMsg show_msg = compiler_show_msg_default;  // swap point for messages 221, 506-509, 643
  BuildState build;      // the build driver, linker, project and RKC; reset per process or test
};

CompilerState& compiler_state();
void compiler_reset_for_tests();

}  // namespace compiler
