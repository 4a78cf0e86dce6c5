// vm/program_file_posix.cpp: the program file's default file layer on plain
// POSIX calls. The file is only read; the name is found whatever its case.
// There are no share modes here, so nothing stops another process writing
// the file while it is open: the loader checks every read against the size.
#include <fcntl.h>
#include <unistd.h>

#include "platform/paths.h"
#include "vm/program_loader.h"
#include "vm/swap_file.h"

namespace vm {

namespace {

int posix_open_read(const char* path) {
  const std::string native = platform::resolve_path(path);
  return ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

// Seeking, reading, sizing and closing are the swap file's own POSIX calls.
const ProgramFileOps& program_file_posix_ops() {
  static const SwapFileOps* swap = swap_posix_ops();
  static const ProgramFileOps ops = {posix_open_read, swap->seek, swap->read, swap->size, swap->close};
  return ops;
}

}  // namespace vm
