// compiler/compiler_state.h: the compiler's one state record.
#pragma once
#include "compiler/compile.h"

namespace compiler {

struct CompilerState {
  CompileState compile;  // the compilation in progress or last finished; set by compile_string/compile_script_file
};

CompilerState& compiler_state();
void compiler_reset_for_tests();

}  // namespace compiler
