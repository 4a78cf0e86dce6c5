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

// The demo tables and the resource file written to dir, the program started
// in pane there; a failure fails the test (callers ASSERT_NO_FATAL_FAILURE).
inline void start_on_demo_tables(const test_support::TempDir& dir, test_support::TmuxPane& pane) {
  namespace fs = std::filesystem;
  ASSERT_EQ(app::write_demo_tables(dir.str()), "");
  fs::create_directory(dir.path() / "private");
  fs::copy_file(DUV_CNF_PATH, dir.path() / "DUVUVAV.CNF");
  ASSERT_TRUE(pane.start(dir.str(), std::string("DUVUVAVPRIVATE=private '") + DUV_PROGRAM_PATH + "'"));
}

// The program as `make run` starts it, in a terminal of its own, as one of
// the users sharing dir (its SYSTEM directory dir/system, its private one
// dir/private-<user>); keys that take it from the development environment
// to CUSTOMER's table view.
inline void start_user_on_customers(test_support::TmuxPane& pane, const std::filesystem::path& dir,
                                    const std::string& user) {
  std::filesystem::create_directories(dir / ("private-" + user));
  ASSERT_TRUE(pane.start(dir.string(), "DUVUVAVPRIVATE=private-" + user + " DUVUVAVSYSTEM=system DUVUVAVNETCODE=1 " +
                                           "DUVUVAVUSERNAME=" + user + " '" + DUV_PROGRAM_PATH + "'"));
  ASSERT_TRUE(pane.wait_for("Desktop")) << pane.text();
  pane.send("F10");
  pane.send("d");
  ASSERT_TRUE(pane.wait_for("View Ask Report")) << pane.text();
  pane.send("F10");
  pane.send("Enter");
  ASSERT_TRUE(pane.wait_for("Table:")) << pane.text();
  pane.send("Tab");
  pane.send("Enter");
  ASSERT_TRUE(pane.wait_for("Harbour Supplies")) << pane.text();
}

// Out of CoEdit (DO-IT!), to the development environment and out: the run
// ends in order.
inline void leave_program(test_support::TmuxPane& pane) {
  pane.send("F2");
  pane.send("M-F10");
  ASSERT_TRUE(pane.wait_for("File Edit Search Build")) << pane.text();
  pane.send("F10");
  pane.send("x");
  ASSERT_TRUE(pane.wait_for("EXIT=0")) << pane.text();
}

}  // namespace app_test
