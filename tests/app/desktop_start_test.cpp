// tests/app/desktop_start_test.cpp: the real program in the development
// environment, as a subprocess with scripted keys: without a build on its
// command line the desktop starts and the run ends when the keys are used
// up; a build named there runs first, and when it ends the program the exit
// code is the compiler's own (a failed batch build is not reported as
// success); a failed build outside batch mode leaves the desktop to start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/desktop_harness.h"
#include "tests/support/temp_dir.h"
#include "ui/desktop_loop.h"

namespace {

namespace fs = std::filesystem;

const std::string kInputEnded = std::string(ui::kInputEndedText) + "\n";

struct BuildCase {
  const char* what;
  std::vector<std::string> args;
  int exit_code;
  bool desktop_started;
  const char* output_has;  // "" nothing asked
};

TEST(DesktopStart, ACommandLineBuildEndsWithTheCompilersExitCode) {
  const BuildCase cases[] = {
      {"no build", {}, 0, true, ""},
      {"only the system's own switches", {"-USERNAME", "ann"}, 0, true, ""},
      {"a good script", {"good.sc"}, 0, false, ""},
      {"a bad script in batch mode", {"-B", "bad.sc"}, 1, false, ""},
      {"a bad script outside batch mode", {"bad.sc"}, 0, true, ""},
      {"a missing script", {"nothing.sc"}, 1, false, "File doesn't exist"},
      {"an invalid switch", {"-Q"}, 1, false, "Invalid switch --"},
      {"the help", {"-H"}, 0, false, "RKC"},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir tmp;
    std::ofstream(tmp.path() / "good.sc") << "PROC SHOW(n)\n  x = n + 1\nENDPROC\nSHOW(41)\n";
    std::ofstream(tmp.path() / "bad.sc") << "IF x THEN\n  y = 1\n";
    const test_support::RunResult r = test_support::run_duvuvav(tmp.path(), c.args, "4800");
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_EQ(r.out.find(kInputEnded) != std::string::npos, c.desktop_started) << r.out;
    EXPECT_NE(r.out.find(c.output_has), std::string::npos) << r.out;
  }
}

TEST(DesktopStart, AGoodBuildLeavesItsObject) {
  test_support::TempDir tmp;
  std::ofstream(tmp.path() / "good.sc") << "PROC SHOW(n)\n  x = n + 1\nENDPROC\nSHOW(41)\n";
  const test_support::RunResult r = test_support::run_duvuvav(tmp.path(), {"good.sc"}, "");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(fs::exists(tmp.path() / "good.OB") || fs::exists(tmp.path() / "GOOD.OB")) << r.out;
}

}  // namespace
