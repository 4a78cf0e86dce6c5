// resources/cnf_build.cpp: the builder of the system resource file: reads
// the text source (resources/README.md) and writes the file (layout:
// system/cnf_format.h). Usage: cnf_build SOURCE_DIR OUTPUT.
#include <cstdio>
#include <string>
#include <vector>

#include "resources/cnf_source.h"

namespace {

// Written to a temporary name and renamed into place, so a failed build
// never leaves half a file where the program looks for it.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cnf_build SOURCE_DIR OUTPUT\n");
    return 2;
  }
  resources::CnfSource src;
  std::string error;
  std::vector<uint8_t> image;
  if (!resources::source_read_dir(argv[1], &src, &error) || !resources::cnf_assemble(src, &image, &error)) {
    std::fprintf(stderr, "cnf_build: %s\n", error.c_str());
    return 1;
  }
  if (!write_file(argv[2], image)) {
    std::fprintf(stderr, "cnf_build: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
