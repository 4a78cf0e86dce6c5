// compiler/object_file_fuzz.cpp: fuzz preset only (clang, -fsanitize=fuzzer,address):
// object file bytes through the checked reader.
#include <cstddef>
#include <cstdint>

#include "compiler/object_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  compiler::ObjectFile o;
  (void)compiler::object_decode({data, size}, &o);
  return 0;
}
