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

#include "tests/support/subprocess.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The resource sources with word 0 of the parameter block set to mode, built
// into dir/DUVUVAV.CNF.
void build_cnf_with_mode(const fs::path& dir, int mode) {
  const fs::path src = dir / "src";
  fs::copy(fs::path(DUV_SOURCE_DIR) / "resources" / "src", src, fs::copy_options::recursive);
  std::ifstream in(src / "params.tsv");
  std::string text, line;
  while (std::getline(in, line)) {
    if (line.rfind("0\t", 0) == 0) line = line.substr(0, line.rfind('\t') + 1) + std::to_string(mode);
    text += line + "\n";
  }
  in.close();
  std::ofstream(src / "params.tsv") << text;
  const std::string cmd = std::string(DUV_CNF_BUILD_PATH) + " " + src.string() + " " + (dir / "DUVUVAV.CNF").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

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
    build_cnf_with_mode(tmp.path(), 2);
    if (c.file[0]) {
      std::ofstream f(tmp.path() / c.file, std::ios::binary);
      f.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    }
    test_support::RunRequest spec;
    spec.program = DUV_PROGRAM_PATH;
    spec.argv = {DUV_PROGRAM_PATH};
    spec.argv.insert(spec.argv.end(), c.args.begin(), c.args.end());
    spec.env = {"DUVUVAVPRIVATE=private", "DUVSCREEN=headless", "DUVKEYS=", "HOME=" + tmp.path().string()};
    spec.cwd = tmp.path().string();
    test_support::RunResult r = test_support::run_program(spec);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_code, 1);
  }
}

}  // namespace
