// compiler/build_compile.h: the build's compile step: one script file
// through the statement compiler into the object unit the object file and
// the linker take (its procedures with their code and markers, the main
// script named with its extension, the names it calls in order of first
// call).
#pragma once
#include <string>

#include "compiler/object_file.h"

namespace compiler {

// False after the compile errors were reported through build_error.
bool compile_source_with_statements(const std::string& path, const std::string& display_name, ObjectFile* out);

}  // namespace compiler
