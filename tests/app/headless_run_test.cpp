// tests/app/headless_run_test.cpp: the program without a terminal, driven by
// the input script of DUVKEYS: the desktop takes every key and click (Esc
// does not end it) and the run ends cleanly with its message once the script
// is used up; a bad script is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/run_support.h"
#include "ui/desktop_loop.h"

namespace {

namespace fs = std::filesystem;

struct ScriptCase {
  const char* what;
  const char* script;
  std::string out;
};

TEST(HeadlessRun, ScriptedInputDecidesHowTheRunEnds) {
  const std::string ended = std::string(ui::kInputEndedText) + "\n";
  const ScriptCase cases[] = {
      {"Esc typed", "4800 8D00 011B", ended},
      {"clicks on the menu line", "m:2:2:24 m:4:2:24", ended},
      {"keys only", "4800 3B00", ended},
      {"nothing", "", ended},
      {"a bad step", "4800 zz",
       "DUVKEYS: a step of the input script is not a key, shift, mouse or clock step: \"zz\"\n" + ended},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir tmp;
    fs::create_directory(tmp.path() / "private");
    fs::copy_file(DUV_CNF_PATH, tmp.path() / "DUVUVAV.CNF");
    app_test::expect_clean_end(app_test::run_headless(tmp, {}, c.script), c.out);
  }
}

}  // namespace
