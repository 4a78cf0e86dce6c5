// tests/modes/housekeeping_test.cpp: closing the tables at shutdown, and a
// failed close ending the program through shutdown exactly once.
#include "modes/housekeeping.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "modes/modes_state.h"
#include "system/startup.h"
#include "system/system_state.h"
#include "tests/support/fresh_state.h"

namespace {

// Writes each shutdown step as a word on standard error, so that the order of the steps can be
// matched as one string. wire() places these recorders in the startup hooks around the real
// modes::kaHouseKeeping, which runs the close_ops. The exit tests call sys::shutdown in a child
// process, since it ends the program.
void mark(const char* s) { (void)!::write(STDERR_FILENO, s, std::char_traits<char>::length(s)); }

int close_ok() { mark("close;"); return 0; }
int close_fails() { mark("close-failed;"); return -1; }
void work_files() { mark("work;"); }
void locks() { mark("locks;"); }
void files() { mark("files;"); }
void screen(bool) { mark("screen;"); }

class HouseKeeping : public test_support::FreshState {
 protected:
  // Shutdown wired as the program wires it, with recording steps.
  static void wire() {
    sys::StartupHooks& h = sys::startup_hooks();
    h.delete_work_files = work_files;
    h.close_open_tables = modes::kaHouseKeeping;
    h.release_locks = locks;
    h.flush_and_close_files = files;
    h.restore_screen = screen;
    sys::system_state().startup.arrays_ready = true;
  }
};

TEST_F(HouseKeeping, ClosesTheTables) {
  testing::internal::CaptureStderr();
  modes::modes_state().close_ops = {close_ok};
  EXPECT_EQ(modes::kaHouseKeeping(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "close;");
}

// With no close operation registered the result is 0, the same as for a successful close.
TEST_F(HouseKeeping, NothingOpenIsNothingToDo) {
  EXPECT_EQ(modes::kaHouseKeeping(), 0);
}

TEST_F(HouseKeeping, NormalShutdownClosesOnce) {
  wire();
  modes::modes_state().close_ops = {close_ok};
  EXPECT_EXIT(sys::shutdown(false, false, 0), ::testing::ExitedWithCode(0),
              "^work;close;locks;files;screen;$");
}

TEST_F(HouseKeeping, FailedCloseEndsWithCodeOneAndShutdownRunsOnce) {
  wire();
  modes::modes_state().close_ops = {close_fails};
  // The close's failure turns the code 0 passed in into 1. The remaining steps still run, and the
  // anchors at both ends make a second round of steps fail the match.
  EXPECT_EXIT(sys::shutdown(false, false, 0), ::testing::ExitedWithCode(1),
              "^work;close-failed;locks;files;screen;$");
}

}  // namespace
