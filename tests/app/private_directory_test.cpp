// tests/app/private_directory_test.cpp: every run of the built program holds
// its private directory, shared or not. A second run naming a directory that
// another run holds is refused at start-up and touches nothing there (the
// first run's temporary tables stay); a single-user run holds
// it by a file of its own under an operating-system lock and makes none of
// the network's lock files; the hold ends with the run, in order or by
// kill -9, and a later run takes the directory.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/pty_run.h"
#include "tests/support/subprocess.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::PtyRun;

constexpr int kWaitMs = 15000;
constexpr const char* kRefused = "The private directory cannot be used.";

// A working directory with the resource file, a private directory beside
// it and a SYSTEM directory for the shared runs.
struct Dirs {
  test_support::TempDir tmp;
  fs::path work() const { return tmp.path() / "work"; }
  fs::path priv() const { return tmp.path() / "private"; }
  fs::path system() const { return tmp.path() / "system"; }
  Dirs() {
    for (const fs::path& d : {work(), priv(), system()}) fs::create_directory(d);
    fs::copy_file(DUV_CNF_PATH, work() / "DUVUVAV.CNF");
  }
  std::vector<std::string> env(bool shared) const {
    std::vector<std::string> e = {"HOME=" + tmp.str(), "PATH=/usr/bin:/bin", "DUVUVAVPRIVATE=" + priv().string()};
    if (shared) e.insert(e.end(), {"DUVUVAVSYSTEM=" + system().string(), "DUVUVAVNETCODE=1", "DUVUVAVUSERNAME=ann"});
    return e;
  }
  // A run on a terminal of its own, waiting for keys at the desktop.
  bool start(PtyRun* run, bool shared) const {
    std::vector<std::string> e = env(shared);
    e.push_back("TERM=xterm");
    return test_support::pty_start(run, DUV_PROGRAM_PATH, {DUV_PROGRAM_PATH}, e, work().string()) &&
           test_support::pty_wait_for(run, "IDE", kWaitMs);
  }
  // A run without a terminal whose input is used up at once.
  test_support::RunResult run_headless() const {
    test_support::RunRequest spec;
    spec.program = DUV_PROGRAM_PATH;
    spec.argv = {DUV_PROGRAM_PATH};
    spec.env = env(false);
    spec.env.insert(spec.env.end(), {"DUVSCREEN=headless", "DUVKEYS="});
    spec.cwd = work().string();
    return test_support::run_program(spec);
  }
};

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

bool holds_lock_files(const fs::path& dir) {
  for (const std::string& n : names_in(dir))
    if (n == "ZOVODODE.LCK" || n == "DUVUVAV.LCK") return true;
  return false;
}

struct Holder {
  const char* what;
  bool shared;
};
constexpr Holder kHolders[] = {{"single-user", false}, {"shared", true}};

TEST(PrivateDirectory, ASecondRunOnAHeldPrivateDirectoryIsRefusedAndLeavesItsFilesAlone) {
  for (const Holder& holder : kHolders) {
    SCOPED_TRACE(holder.what);
    Dirs dirs;
    PtyRun first;
    ASSERT_TRUE(dirs.start(&first, holder.shared)) << first.output;
    if (!holder.shared) {
      EXPECT_FALSE(holds_lock_files(dirs.priv())) << "a single-user run makes no network lock files";
      EXPECT_FALSE(holds_lock_files(dirs.work()));
    }
    // An answer table of the first run's, which a run's clean-up deletes.
    const fs::path answer = dirs.priv() / "ANSWER.DB";
    std::ofstream(answer, std::ios::binary) << "the first run's answer";

    const test_support::RunResult second = dirs.run_headless();
    EXPECT_EQ(second.exit_code, 1) << second.out;
    EXPECT_NE(second.out.find(kRefused), std::string::npos) << second.out;
    EXPECT_EQ(bytes_of(answer), "the first run's answer") << "the refused run touched nothing there";

    // The first run ends in order: nothing of its own is left, and the
    // directory is free for the next run.
    ASSERT_EQ(::kill(first.pid, SIGTERM), 0);
    ASSERT_TRUE(test_support::pty_wait_exit(&first, kWaitMs)) << first.output;
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_TRUE(names_in(dirs.priv()).empty()) << names_in(dirs.priv()).front();
    test_support::pty_close(&first);
    const test_support::RunResult third = dirs.run_headless();
    EXPECT_EQ(third.exit_code, 0) << third.out;
    EXPECT_EQ(third.out.find(kRefused), std::string::npos) << third.out;
  }
}

TEST(PrivateDirectory, AKilledRunsHoldEndsWithIt) {
  Dirs dirs;
  PtyRun first;
  ASSERT_TRUE(dirs.start(&first, false)) << first.output;
  ASSERT_EQ(::kill(first.pid, SIGKILL), 0);
  ASSERT_TRUE(test_support::pty_wait_exit(&first, kWaitMs));
  EXPECT_EQ(first.exit_code, -1);
  test_support::pty_close(&first);
  ASSERT_FALSE(names_in(dirs.priv()).empty()) << "a killed run leaves its files";
  const test_support::RunResult next = dirs.run_headless();
  EXPECT_EQ(next.exit_code, 0) << next.out;
  EXPECT_EQ(next.out.find(kRefused), std::string::npos) << next.out;
  EXPECT_TRUE(names_in(dirs.priv()).empty()) << "the next run's end took the hold file with it";
}

}  // namespace
