// tests/system/shutdown_test.cpp: shutdown's phases, its exit codes, its
// re-entry guard, and the start-up allocators and errors. Each case ends the
// process, so it runs as a death test; the fake steps write what they saw to
// standard error, where the death test reads it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "system/startup.h"
#include "system/system_state.h"
#include "tests/support/console_capture.h"
#include "tests/support/fresh_state.h"

namespace {

// Runs sys::shutdown, the start-up error exits and the start-up allocators against fake hooks, and
// checks exit codes and the text on standard error. Each fake writes a short token through mark,
// so the order of the tokens is the order of the steps. The work-file and screen fakes add the
// shutdown phase they see, which the tests expect to be 1 and 2. State changed inside a death-test
// child never reaches the parent, so cases in one loop stay independent.
void mark(const std::string& s) { (void)!::write(STDERR_FILENO, s.data(), s.size()); }
std::string phase() { return std::to_string(sys::system_state().startup.shutdown_phase); }

void fake_work_files() { mark("work" + phase() + ";"); }
int fake_close_ok() { mark("close;"); return 0; }
int fake_close_fails() { mark("close-failed;"); return 1; }
// Asks for other things than the outer call does: no clearing and a failure code, against clearing
// and code 0. The trail and exit code therefore show which call decided what: the screen follows
// the outer call, the exit code the nested one.
int fake_close_reenters() {
  mark("close-reenter;");
  sys::shutdown(false, false, sys::kExitFailure);
}
void fake_locks() { mark("locks;"); }
void fake_flush() { mark("flush;"); }
void fake_swap() { mark("swap;"); }
void fake_temp() { mark("temp;"); }
void fake_screen(bool clear) { mark(std::string("screen") + (clear ? "-clear" : "") + phase() + ";"); }

class Shutdown : public test_support::FreshState {
 protected:
  void SetUp() override {
    FreshState::SetUp();
    sys::StartupHooks& h = sys::startup_hooks();
    h.delete_work_files = fake_work_files;
    h.close_open_tables = fake_close_ok;
    h.release_locks = fake_locks;
    h.flush_and_close_files = fake_flush;
    h.delete_swap_file = fake_swap;
    h.delete_temp_tables = fake_temp;
    h.restore_screen = fake_screen;
    // shutdown skips close_open_tables while this flag is false, so without this line "close;"
    // would be absent from the trails.
    sys::system_state().startup.arrays_ready = true;
  }
};

struct ShutdownCase {
  const char* name;
  bool keep_screen, clear_screen;
  int exit_code;
  const char* want;  // the steps in order; an anchored regular expression
};
// In the last row keep_screen wins over clear_screen: both are true and no screen token is
// expected.
constexpr ShutdownCase kShutdowns[] = {
  {"normal end, screen restored",  false, false, 0,
   "^work1;close;locks;flush;swap;temp;screen2;$"},
  {"normal end, screen cleared",   false, true,  0,
   "^work1;close;locks;flush;swap;temp;screen-clear2;$"},
  {"start-up error keeps screen",  true,  false, 1,
   "^work1;close;locks;flush;swap;temp;$"},
  {"unresolved names",             true,  true,  101,
   "^work1;close;locks;flush;swap;temp;$"},
};

TEST_F(Shutdown, PhasesRunInOrderAndExitWithTheCode) {
  for (const auto& c : kShutdowns) {
    SCOPED_TRACE(c.name);
    // EXPECT_EXIT accepts a match anywhere in the output, so the ^ and $ in the pattern are what
    // make an extra, missing or repeated step fail.
    EXPECT_EXIT(sys::shutdown(c.keep_screen, c.clear_screen, c.exit_code), ::testing::ExitedWithCode(c.exit_code),
                c.want);
  }
}

TEST_F(Shutdown, TablesAreClosedOnlyOnceTheArraysExist) {
  sys::system_state().startup.arrays_ready = false;
  EXPECT_EXIT(sys::shutdown(false, false, 0), ::testing::ExitedWithCode(0),
              "^work1;locks;flush;swap;temp;screen2;$");
}

// The caller asks for code 0, the close returns 1, and the process must end with 1 after running
// the remaining steps.
TEST_F(Shutdown, FailedTableCloseGivesExitCodeOne) {
  sys::startup_hooks().close_open_tables = fake_close_fails;
  EXPECT_EXIT(sys::shutdown(false, false, 0), ::testing::ExitedWithCode(1),
              "^work1;close-failed;locks;flush;swap;temp;screen2;$");
}

TEST_F(Shutdown, ReentryGoesOnFromTheNextStepOnce) {
  // The close ends the program through shutdown itself: no step runs twice,
  // and the screen is restored as the first call asked.
  sys::startup_hooks().close_open_tables = fake_close_reenters;
  EXPECT_EXIT(sys::shutdown(false, true, 0), ::testing::ExitedWithCode(1),
              "^work1;close-reenter;locks;flush;swap;temp;screen-clear2;$");
}

TEST_F(Shutdown, WithoutHooksItStillEnds) {
  // The console is not redirected here, so "^$" covers only what is written straight to standard
  // error.
  sys::startup_hooks() = {};
  EXPECT_EXIT(sys::shutdown(false, true, 0), ::testing::ExitedWithCode(0), "^$");
}

// Start-up errors and the allocators.
void* no_memory(size_t) { return nullptr; }

// The patterns closed with $ also show that these errors keep the screen, as no screen token
// follows "temp;". The others fix only the start of the output, which is the message.
TEST_F(Shutdown, StartupErrorsPrintAndEndWithCodeOne) {
  struct FatalCase { const char* name; void (*run)(); const char* want; };
  const FatalCase cases[] = {
    {"cannot open", [] { sys::fatal_open_error("DUVUVAV.CNF"); },
     "^Cannot open file : DUVUVAV.CNF\nwork1;close;locks;flush;swap;temp;$"},
    {"invalid resource file", [] { sys::fatal_invalid_resource_file("/x/DUVUVAV.CNF"); },
     "^Invalid CNF file : /x/DUVUVAV.CNF\nwork1;close;locks;flush;swap;temp;$"},
    {"start-up message without a resource file", [] { sys::startup_fatal(18); },
     "^Start-up error 18\n"},
    {"allocation after start-up", [] {
       sys::system_state().startup.startup_done = true;
       (void)sys::startup_alloc(16);
     }, "^Start-up error 2\n"},
    {"checked allocation without memory", [] {
       sys::system_state().startup.alloc = no_memory;
       (void)sys::startup_alloc_checked(16);
     }, "^Start-up error 0\n"},
    {"any-size alias without memory", [] {
       sys::system_state().startup.alloc = no_memory;
       (void)sys::startup_alloc_any(16);
     }, "^Start-up error 0\n"},
    {"checked allocation past 16 bits", [] { (void)sys::startup_alloc_checked(0x10000); },
     "^Start-up error 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The redirection and any change to the allocator or startup_done happen in the child, so the
    // next case starts from the fixture's state.
    EXPECT_EXIT(
        {
          test_support::console_to_stderr();
          c.run();
        },
        ::testing::ExitedWithCode(1), c.want);
  }
}

TEST_F(Shutdown, StartupAllocAnswersNullWhenMemoryRunsOut) {
  sys::system_state().startup.alloc = no_memory;
  EXPECT_EQ(sys::startup_alloc(100), nullptr);
  // A null alloc selects the default allocator, so the next null result comes from the size:
  // 0x10000 is one more than 0xFFFF, the largest size served.
  sys::system_state().startup.alloc = nullptr;
  EXPECT_EQ(sys::startup_alloc(0x10000), nullptr);
  // Size 0 must also give a real pointer, which plain malloc(0) does not promise.
  for (size_t size : {size_t{0}, size_t{1}, size_t{0xFFFF}}) {
    SCOPED_TRACE(size);
    void* p = sys::startup_alloc_checked(size);
    ASSERT_NE(p, nullptr);
    std::free(p);
  }
}

}  // namespace
