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

#include "tests/support/cnf_fixture.h"
#include "tests/support/subprocess.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_pane.h"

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

// The built resource file, as the build made it, with another mode word.
inline void write_cnf_with_mode(const std::filesystem::path& dir, int mode) {
  test_support::CnfBytes cnf = test_support::built_cnf();
  const uint32_t at = test_support::cnf_u32_at(cnf, test_support::cnf_slot_at(1));
  test_support::cnf_set32(&cnf, at + 2, uint32_t(mode));
  test_support::write_bytes(dir / "DUVUVAV.CNF", cnf);
}

// A script as its author meets it: NAME.SC compiled by the built rkc in a
// directory of its own, then, when that built it, NAME.DLM run headless by
// the built program with the built resource file (mode word 2: the program
// named on the command line) and every other setting at its default.
struct ScriptRun {
  test_support::TempDir dir;
  test_support::RunResult compile;
  test_support::RunResult run;
  bool built = false;
  std::vector<std::string> switches;  // given to the program before the program file's name
};

inline test_support::RunResult run_rkc(const test_support::TempDir& dir, const std::vector<std::string>& args) {
  test_support::RunRequest r;
  r.program = std::string(DUV_BINARY_DIR) + "/rkc";
  r.argv = {r.program};
  r.argv.insert(r.argv.end(), args.begin(), args.end());
  r.env = {"DUVSCREEN=headless", "DUVKEYS=", "HOME=" + dir.path().string(), "PATH=/usr/bin:/bin"};
  r.cwd = dir.path().string();
  return test_support::run_program(r);
}

// head, then pattern once for each number from from to to with every "#" in
// it replaced by the number, one a line, then tail.
inline std::string numbered_lines(const std::string& head, int from, int to, const std::string& pattern,
                                  const std::string& tail) {
  std::string out = head;
  for (int i = from; i <= to; ++i) {
    std::string line = pattern;
    for (size_t at; (at = line.find('#')) != std::string::npos;) line.replace(at, 1, std::to_string(i));
    out += line + "\n";
  }
  return out + tail;
}

inline void compile_and_run_script(ScriptRun* s, const std::string& name, const std::string& source,
                                   const std::string& keys = "") {
  namespace fs = std::filesystem;
  std::ofstream(s->dir.path() / (name + ".sc")) << source;
  s->compile = run_rkc(s->dir, {"-co", name + ".sc"});
  s->built = s->compile.exit_code == 0 && fs::exists(s->dir.path() / (name + ".DLM"));
  if (!s->built) return;
  fs::create_directories(s->dir.path() / "private");
  write_cnf_with_mode(s->dir.path(), 2);
  std::vector<std::string> args = s->switches;
  args.push_back(name);
  s->run = run_headless(s->dir, args, keys);
}

// The same compiled program run in a real terminal: NAME.SC compiled, the
// built resource file with mode word 2, the program started in the pane.
// Keys sent before the program owns the terminal are echoed by the tty
// itself, so a test waits for the first drawing before it types.
inline void start_script_in_pane(const test_support::TempDir& dir, test_support::TmuxPane* pane,
                                 const std::string& name, const std::string& source) {
  std::ofstream(dir.path() / (name + ".sc")) << source;
  const test_support::RunResult built = run_rkc(dir, {"-co", name + ".sc"});
  ASSERT_EQ(built.exit_code, 0) << built.out;
  std::filesystem::create_directories(dir.path() / "private");
  write_cnf_with_mode(dir.path(), 2);
  ASSERT_TRUE(pane->start(dir.path().string(), std::string("DUVUVAVPRIVATE=private '") + DUV_PROGRAM_PATH + "' " + name));
}

}  // namespace app_test
