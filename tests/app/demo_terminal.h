// tests/app/demo_terminal.h: the built program started in a real terminal
// (a tmux pane) on a copy of the demo tables with the built DUVUVAV.CNF, as
// `make run` starts it, alone or as one of the users sharing the tables, and
// the keys of the roads most tests take there.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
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

// The keys (tmux send-keys words) sent, then the pane waited on until it
// shows the text.
inline void keys_then(test_support::TmuxPane& pane, std::initializer_list<const char*> keys, const char* shown) {
  for (const char* k : keys) pane.send(k);
  ASSERT_TRUE(pane.wait_for(shown)) << pane.text();
}

// The demo tables, the resource file and a SYSTEM directory (dir/system)
// written to dir, for users who share it.
inline void make_shared_demo_directory(const test_support::TempDir& dir) {
  ASSERT_EQ(app::write_demo_tables(dir.str()), "");
  std::filesystem::create_directory(dir.path() / "system");
  std::filesystem::copy_file(DUV_CNF_PATH, dir.path() / "DUVUVAV.CNF");
}

// From the development environment's desktop command to Main's menu bar.
inline void main_desktop_from_ide(test_support::TmuxPane& pane) { keys_then(pane, {"F10", "d"}, "View Ask Report"); }

// start_on_demo_tables, then from the development environment's sign-on to
// the desktop's Main mode (F10, Desktop).
inline void start_on_the_desktop(const test_support::TempDir& dir, test_support::TmuxPane& pane,
                                 DemoWriter write = app::write_demo_tables) {
  ASSERT_NO_FATAL_FAILURE(start_on_demo_tables(dir, pane, write));
  ASSERT_TRUE(pane.wait_for("A database application environment")) << pane.text();
  ASSERT_NO_FATAL_FAILURE(main_desktop_from_ide(pane));
}

// From Main's menu bar: View, the prompt's list, CUSTOMER (its first table).
inline void view_customers(test_support::TmuxPane& pane) {
  ASSERT_NO_FATAL_FAILURE(keys_then(pane, {"F10", "Enter"}, "Table:"));
  ASSERT_NO_FATAL_FAILURE(keys_then(pane, {"Tab", "Enter"}, "Harbour Supplies"));
}

// The program as `make run` starts it, in a terminal of its own, as one of
// the users sharing dir (made by make_shared_demo_directory; its private
// directory dir/private-<user>), taken from the development environment to
// CUSTOMER's table view.
inline void start_user_on_customers(test_support::TmuxPane& pane, const std::filesystem::path& dir,
                                    const std::string& user) {
  std::filesystem::create_directories(dir / ("private-" + user));
  ASSERT_TRUE(pane.start(dir.string(), "DUVUVAVPRIVATE=private-" + user + " DUVUVAVSYSTEM=system DUVUVAVNETCODE=1 " +
                                           "DUVUVAVUSERNAME=" + user + " '" + DUV_PROGRAM_PATH + "'"));
  ASSERT_TRUE(pane.wait_for("Desktop")) << pane.text();
  ASSERT_NO_FATAL_FAILURE(main_desktop_from_ide(pane));
  ASSERT_NO_FATAL_FAILURE(view_customers(pane));
}

// Out of CoEdit (DO-IT!), to the development environment and out: the run
// ends in order.
inline void leave_program(test_support::TmuxPane& pane) {
  ASSERT_NO_FATAL_FAILURE(keys_then(pane, {"F2", "M-F10"}, "File Edit Search Build"));
  ASSERT_NO_FATAL_FAILURE(keys_then(pane, {"F10", "x"}, "EXIT=0"));
}

}  // namespace app_test
