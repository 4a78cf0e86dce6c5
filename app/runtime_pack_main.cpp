// app/runtime_pack_main.cpp: makes the library files stand-alone executables
// are linked from: the run-time library (our own 128-byte header, then the
// program's executable) under each of its names, and the configuration
// library KVC.LB (header, then two resource files: block 1 with mode word 0,
// the program bound to the executable; block 2 with mode word 2, the program
// in the .DLM named after the executable). Header layouts: atop
// compiler/link_exe.cpp.
//   runtime_pack EXECUTABLE RESOURCE_FILE OUTPUT_DIR
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/link_exe.h"
#include "compiler/output_file.h"
#include "platform/little_endian.h"
#include "system/cnf_format.h"

namespace {

constexpr uint32_t kModeBound = 0;
constexpr uint32_t kModeLibraryImage = 2;
constexpr size_t kBuildStampWord = 53;

// The resource file with another mode word: entry 1 (directory slot 1) holds
// a u16 length, then the parameter words, word 0 first.
bool with_mode(const std::vector<uint8_t>& cnf, uint32_t mode, std::vector<uint8_t>* out) {
  if (cnf.size() < sys::kCnfHeaderSize) return false;
  const uint32_t at = platform::le_get_u32(cnf.data() + sys::kCnfDirectoryOffset + 8);
  if (at > cnf.size() || cnf.size() - at < 2 + sys::kCnfParameterBytes) return false;
  *out = cnf;
  platform::le_put_u32(out->data() + at + 2, mode);
  return true;
}

uint32_t build_stamp(const std::vector<uint8_t>& cnf) {
  const uint32_t at = platform::le_get_u32(cnf.data() + sys::kCnfDirectoryOffset + 8);
  return platform::le_get_u32(cnf.data() + at + 2 + 4 * kBuildStampWord);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: runtime_pack EXECUTABLE RESOURCE_FILE OUTPUT_DIR\n");
    return 1;
  }
  std::vector<uint8_t> exe, cnf, block1, block2;
  if (!compiler::input_read_file(argv[1], &exe) || !compiler::input_read_file(argv[2], &cnf) ||
      !with_mode(cnf, kModeBound, &block1) || !with_mode(cnf, kModeLibraryImage, &block2)) {
    std::fprintf(stderr, "runtime_pack: cannot read %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  const std::string dir = std::string(argv[3]) + "/";
  // Memory models mean nothing here: every model's library is the same file.
  const std::vector<uint8_t> runtime = compiler::runtime_library_encode(exe, build_stamp(cnf));
  for (const char* name : {"KVCL.LB", "KVCS.LB", "KVC2L.LB", "KVC2S.LB"}) {
    if (compiler::output_write_file(dir + name, runtime, false) != 0) {
      std::fprintf(stderr, "runtime_pack: cannot write %s%s\n", dir.c_str(), name);
      return 1;
    }
  }
  if (compiler::output_write_file(dir + "KVC.LB", compiler::config_library_encode(block1, block2), false) != 0) {
    std::fprintf(stderr, "runtime_pack: cannot write %sKVC.LB\n", dir.c_str());
    return 1;
  }
  return 0;
}
