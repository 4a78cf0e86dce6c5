// tests/app/program_test.cpp: the built program, started as a child process
// with a chosen environment, command line and working directory: what it
// prints on the console and the code it ends with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/subprocess.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunResult;
using test_support::RunSpec;
using test_support::TempDir;

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(tmp.path() / "cwd");
    fs::create_directory(tmp.path() / "empty");
  }
  // The program run in cwd with nothing on PATH but an empty directory and
  // none of its own variables, unless the case adds them.
  RunResult run(std::vector<std::string> args, std::vector<std::string> env = {},
                const std::string& program = DUV_PROGRAM_PATH) {
    RunSpec spec;
    spec.program = program;
    spec.argv = {program};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env = {"PATH=" + dir("empty"), "HOME=" + tmp.str()};
    spec.env.insert(spec.env.end(), env.begin(), env.end());
    spec.cwd = dir("cwd");
    RunResult r = run_program(spec);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    return r;
  }
  std::string dir(const char* name) const { return (tmp.path() / name).string(); }
  TempDir tmp;
};

TEST_F(Program, NoResourceFileAnywhere) {
  RunResult r = run({});
  EXPECT_EQ(r.out, "Cannot open file : DUVUVAV.CNF\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");
}

TEST_F(Program, ResourceFileIsNamedAfterTheProgramFile) {
  const fs::path link = tmp.path() / "Other.bin";
  fs::create_symlink(DUV_PROGRAM_PATH, link);
  RunResult r = run({}, {}, link.string());
  EXPECT_EQ(r.out, "Cannot open file : OTHER.CNF\n");
  EXPECT_EQ(r.exit_code, 1);
}

TEST_F(Program, ListVariableReplacesPath) {
  // The resource file on PATH is not looked at while DUVUVAVCNF names a list.
  fs::copy_file(DUV_CNF_PATH, tmp.path() / "empty" / "DUVUVAV.CNF");
  RunResult r = run({}, {"DUVUVAVCNF=" + dir("cwd")});
  EXPECT_EQ(r.out, "Cannot open file : DUVUVAV.CNF\n");
  EXPECT_EQ(r.exit_code, 1);
}

TEST_F(Program, SwitchesNeedADash) {
  // "/F" is an argument, not the F switch: the directory it names is not searched.
  fs::create_directory(tmp.path() / "f");
  fs::copy_file(DUV_CNF_PATH, tmp.path() / "f" / "DUVUVAV.CNF");
  RunResult r = run({"/F", dir("f")});
  EXPECT_EQ(r.out, "Cannot open file : DUVUVAV.CNF\n");
  EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
