// tests/app/run_support.h: the built program run headless in a directory of
// its own: a resource file built with a chosen mode word, and the run with
// the scripted input of DUVKEYS.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/subprocess.h"
#include "tests/support/temp_dir.h"

namespace app_test {

// The resource sources with word 0 of the parameter block (the mode word)
// set to mode, built into dir/DUVUVAV.CNF.
inline void build_cnf_with_mode(const std::filesystem::path& dir, int mode) {
  namespace fs = std::filesystem;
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

// The program run in dir (which holds its private directory) with args and
// the input script keys, no terminal.
inline test_support::RunResult run_headless(const test_support::TempDir& dir, const std::vector<std::string>& args,
                                            const std::string& keys = "") {
  test_support::RunRequest spec;
  spec.program = DUV_PROGRAM_PATH;
  spec.argv = {DUV_PROGRAM_PATH};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = {"DUVUVAVPRIVATE=private", "DUVSCREEN=headless", "DUVKEYS=" + keys, "HOME=" + dir.path().string()};
  spec.cwd = dir.path().string();
  return test_support::run_program(spec);
}

// A run that ended by itself with exit code 0, having written out.
inline void expect_clean_end(const test_support::RunResult& r, const std::string& out) {
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace app_test
