// tests/app/demo_terminal.h: the built program started in a real terminal
// (a tmux pane) on a copy of the demo tables with the built DUVUVAV.CNF, as
// `make run` starts it.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/demo_tables.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_pane.h"

namespace app_test {

// What a start writes into the directory: the demo tables, or the whole
// demo directory (app/demo_tables.h).
using DemoWriter = std::string (*)(const std::string& directory);

// The demo tables (or what `write` makes) and the resource file written to
// dir, the program started in pane there; a failure fails the test (callers
// ASSERT_NO_FATAL_FAILURE).
inline void start_on_demo_tables(const test_support::TempDir& dir, test_support::TmuxPane& pane,
                                 DemoWriter write = app::write_demo_tables) {
  namespace fs = std::filesystem;
  ASSERT_EQ(write(dir.str()), "");
  fs::create_directory(dir.path() / "private");
  fs::copy_file(DUV_CNF_PATH, dir.path() / "DUVUVAV.CNF");
  ASSERT_TRUE(pane.start(dir.str(), std::string("DUVUVAVPRIVATE=private '") + DUV_PROGRAM_PATH + "'"));
}

// The same, then from the development environment's sign-on to the
// desktop's Main mode (F10, Desktop).
inline void start_on_the_desktop(const test_support::TempDir& dir, test_support::TmuxPane& pane,
                                 DemoWriter write = app::write_demo_tables) {
  ASSERT_NO_FATAL_FAILURE(start_on_demo_tables(dir, pane, write));
  ASSERT_TRUE(pane.wait_for("A database application environment")) << pane.text();
  for (const char* k : {"F10", "d"}) pane.send(k);
  ASSERT_TRUE(pane.wait_for("View Ask Report")) << pane.text();
}

}  // namespace app_test
