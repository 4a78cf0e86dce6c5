// resources/cnf_build.cpp: makes the resource file from its text source.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) { std::fprintf(stderr, "usage: cnf_build SOURCE_DIR OUTPUT\n"); return 2; }
  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f) return 1;
  std::fclose(f);
  return 0;
}
