// compiler/output_file.h: how the compiler and the linker put their files on
// disk: the whole content goes to a temporary name beside the target and is
// renamed into place only when complete, so a failed build never leaves a
// partial object or program that a later build takes as current.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace compiler {

// The compiler's file layer; tests put failing writes here.
struct OutputFileOps {
  ssize_t (*write)(int fd, const void* buf, size_t n);
};
const OutputFileOps& output_posix_ops();

// 0 when the file is in place; otherwise the compile error to report: 90 (it
// cannot be created) or 91 (a short write). The file is created owner
// read/write; an executable gets the execute bits the umask allows. Nothing
// is left behind on failure, and an earlier file of that name stays.
int output_write_file(const std::string& path, std::span<const uint8_t> bytes, bool executable);

// The whole file; false when it cannot be opened or read.
bool input_read_file(const std::string& path, std::vector<uint8_t>* out);
// At most n bytes from the start; false when it cannot be opened.
bool input_read_head(const std::string& path, size_t n, std::vector<uint8_t>* out);

}  // namespace compiler
