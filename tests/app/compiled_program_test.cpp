// tests/app/compiled_program_test.cpp: the built program with a resource
// file whose mode word asks for a compiled program: the .DLM named by the
// first plain argument is opened, and a missing or damaged one ends the
// start-up with its message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/run_support.h"

namespace {

namespace fs = std::filesystem;

struct ProgramFileCase {
  const char* what;
  std::vector<std::string> args;
  const char* file;                // written in the directory, "" for none
  std::vector<uint8_t> bytes;
  std::string out;
};

TEST(CompiledProgram, MissingOrDamagedProgramFileEndsTheStartUp) {
  const std::string damaged = "The program file cannot be opened or read.\n";
  const ProgramFileCase cases[] = {
      {"no such file", {"APP"}, "", {}, "Cannot open file : APP.DLM\n"},
      {"switch value skipped", {"-F", ".", "APP"}, "", {}, "Cannot open file : APP.DLM\n"},
      {"empty file", {"APP"}, "APP.DLM", {}, damaged},
      {"not a program", {"APP"}, "APP.DLM", std::vector<uint8_t>(64, 0x41), damaged},
  };
  for (const ProgramFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir tmp;
    fs::create_directory(tmp.path() / "private");
    app_test::build_cnf_with_mode(tmp.path(), 2);
    if (c.file[0]) {
      std::ofstream f(tmp.path() / c.file, std::ios::binary);
      f.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    }
    const test_support::RunResult r = app_test::run_headless(tmp, c.args);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_code, 1);
  }
}

}  // namespace
