// app/demo_tables_main.cpp: the build step that writes the demo directory's
// sample tables and the rest it holds (app/demo_tables.h): demo_tables DIRECTORY.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/demo_tables.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo_tables DIRECTORY\n");
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(argv[1], ec);
  const std::string err = app::write_demo_directory(argv[1]);
  if (!err.empty()) {
    std::fprintf(stderr, "demo_tables: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
