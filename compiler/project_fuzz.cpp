// compiler/project_fuzz.cpp: fuzz preset only (clang, -fsanitize=fuzzer,address):
// project file text; the first byte picks the output kind the project is read for.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compiler/compiler_state.h"
#include "compiler/project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  compiler::compiler_state().show_msg = [](int, std::initializer_list<std::string_view>) { return 0; };
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  compiler::ProjectRecord p;
  (void)compiler::project_read_text(text, "/fuzz/P.KVJ", uint8_t(data[0] % 5), 64, &p);
  return 0;
}
