// resources/cnf_build.cpp: the builder of the system resource file: reads
// the text source (resources/README.md) and writes the file (layout:
// system/cnf_format.h). Usage: cnf_build SOURCE_DIR OUTPUT [USES]. USES
// lists the message numbers the code names, one "number<TAB>name" a line
// (written by the build's message_uses tool); a number without a row in the
// source refuses the build, since the program would show an empty text.
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// Every message number of the uses list has a row; false with every one
// that has none named in error.
bool check_message_uses(const resources::CnfSource& src, const char* path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = std::string("cannot read the message uses ") + path;
    return false;
  }
  std::string line, missing;
  for (int at = 1; std::getline(in, line); ++at) {
    if (line.empty() || line[0] == '#') continue;
    char* end = nullptr;
    long n = std::strtol(line.c_str(), &end, 10);
    if (end == line.c_str() || *end != '\t') {
      *error = std::string(path) + ":" + std::to_string(at) + ": not a number and a name";
      return false;
    }
    if (src.messages.count(int(n))) continue;
    missing += (missing.empty() ? "" : ", ") + std::to_string(n) + " (" + std::string(end + 1) + ")";
  }
  if (missing.empty()) return true;
  *error = "messages used by the code without a row: " + missing;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: cnf_build SOURCE_DIR OUTPUT [USES]\n");
    return 2;
  }
  resources::CnfSource src;
  std::string error;
  std::vector<uint8_t> image;
  if (!resources::source_read_dir(argv[1], &src, &error) || (argc == 4 && !check_message_uses(src, argv[3], &error)) ||
      !resources::cnf_assemble(src, &image, &error)) {
    std::fprintf(stderr, "cnf_build: %s\n", error.c_str());
    return 1;
  }
  if (!write_file(argv[2], image)) {
    std::fprintf(stderr, "cnf_build: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
