// compiler/link_dump_fuzz.cpp: fuzz preset only (clang, -fsanitize=fuzzer,address):
// linked program bytes listed by the debug dump, which trusts none of them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "compiler/link_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string out;
  (void)compiler::dump_linked_program({data, size}, 0, &out);
  return 0;
}
