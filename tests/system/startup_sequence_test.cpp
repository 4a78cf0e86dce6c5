// tests/system/startup_sequence_test.cpp: the start-up steps run in their
// order, each seeing what the earlier ones set up, and the run then ends
// through shutdown. program_main never returns, so each case is a death test
// whose fake steps write what they saw to standard error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "system/cnf.h"
#include "system/cnf_format.h"
#include "system/startup.h"
#include "system/system_state.h"
#include "tests/support/cnf_fixture.h"
#include "tests/support/command_line.h"
#include "tests/support/console_capture.h"
#include "tests/support/fresh_state.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void mark(const std::string& s) { (void)!::write(STDERR_FILENO, s.data(), s.size()); }
const sys::StartupState& st() { return sys::system_state().startup; }
std::string flag(bool b) { return b ? "1" : "0"; }

void save_handlers() { mark("handlers;"); }
void critical() { mark("critical(name=" + sys::program_name() + ",mode=" + std::to_string(st().interface_mode) + ");"); }
void screen_driver() { mark("screen(items=" + flag(!sys::system_state().cnf.items.empty()) + ");"); }
void directories() { mark("dirs(messages=" + flag(sys::message_count() > 0) + ");"); }
void interpreter() { mark("interp;"); }
void windows() { mark("windows;"); }
void views() { mark("views(arrays=" + flag(st().arrays_ready) + ");"); }
void block_cache() { mark("cache(arrays=" + flag(st().arrays_ready) + ");"); }
void collation() { mark("collation;"); }
void compiler() { mark("compiler;"); }
void code_heap() { mark("heap(done=" + flag(st().startup_done) + ");"); }
void globals() { mark("globals(done=" + flag(st().startup_done) + ");"); }
void line_draw() { mark("linedraw;"); }
int swap_file() { mark("swap;"); return 7; }
void start_program(int r) { mark("start(" + std::to_string(r) + ");"); }
void desktop() { mark("desktop;"); }
void work_files() { mark("shutdown(phase=" + std::to_string(st().shutdown_phase) + ");"); }
void quiet_step() {}
int quiet_close() { return 0; }

// The program as started with these arguments; the console goes to standard
// error with the steps' marks when to_stderr.
[[noreturn]] void run_main(const std::vector<std::string>& args, bool to_stderr) {
  if (to_stderr) test_support::console_to_stderr();
  test_support::CommandLine cl(args);
  sys::program_main(cl.argc(), cl.argv());
}

class StartupSequence : public test_support::FreshState {
 protected:
  void SetUp() override {
    FreshState::SetUp();
    sys::StartupHooks& h = sys::startup_hooks();
    h = {};
    h.save_exception_handlers = save_handlers;
    h.install_critical_handlers = critical;
    h.load_screen_driver = screen_driver;
    h.init_directories = directories;
    h.init_interpreter = interpreter;
    h.init_window_system = windows;
    h.allocate_view_arrays = views;
    h.init_block_cache = block_cache;
    h.init_collation = collation;
    h.init_compiler_tables = compiler;
    h.init_code_heap = code_heap;
    h.init_window_globals = globals;
    h.reset_line_draw = line_draw;
    h.create_swap_file = swap_file;
    h.start_compiled_program = start_program;
    h.desktop_main_loop = desktop;
    h.delete_work_files = work_files;
    // The later shutdown steps leave no mark: every step has a routine, as
    // the product's wiring gives it one.
    h.close_open_tables = quiet_close;
    h.release_locks = quiet_step;
    h.flush_and_close_files = quiet_step;
    h.delete_swap_file = quiet_step;
    h.delete_temp_tables = quiet_step;
    cnf_dir = fs::path(DUV_CNF_PATH).parent_path().string();
  }
  std::string cnf_dir;
};

TEST_F(StartupSequence, StepsRunInOrderThenTheRunEndsNormally) {
  EXPECT_EXIT(
      run_main({"/opt/bin/duvuvav", "-F", cnf_dir}, false),
      ::testing::ExitedWithCode(0),
      "^handlers;critical\\(name=DUVUVAV,mode=142\\);screen\\(items=1\\);dirs\\(messages=1\\);interp;windows;"
      "views\\(arrays=0\\);cache\\(arrays=1\\);collation;compiler;heap\\(done=0\\);globals\\(done=1\\);"
      "linedraw;swap;start\\(7\\);desktop;shutdown\\(phase=1\\);$");
}

// What the later steps read is in place when they run: the drive map (step
// 3) before the resource file is looked for, the settings and the user name
// (step 4) before the screen driver, and the working directory that step 7
// sets up saved before the pools are made.
void screen_reads_settings() {
  mark("screen(stack=" + std::to_string(sys::param_word(8)) + ",user=" + std::to_string(st().dirs.user_name.size()) +
       ");");
}
void directories_set_working_dir() { sys::system_state().startup.dirs.working_dir = "/work/"; }
void heap_sees_saved_dirs() { mark("heap(saved=" + st().dirs.startup_working_dir + ");"); }

TEST_F(StartupSequence, EachStepFindsWhatTheEarlierOnesSetUp) {
  sys::StartupHooks& h = sys::startup_hooks();
  h.load_screen_driver = screen_reads_settings;
  h.init_directories = directories_set_working_dir;
  h.init_code_heap = heap_sees_saved_dirs;
  test_support::ScopedEnv drives("DUVUVAVDRIVES", ("Q=" + cnf_dir).c_str());
  const std::string user = "-USERNAME" + std::string(50, 'u');
  EXPECT_EXIT(run_main({"duvuvav", "-F", "q:\\", "-STACK", "5000", user}, false), ::testing::ExitedWithCode(0),
              "^handlers;critical.*;screen\\(stack=5000,user=39\\);.*heap\\(saved=/work/\\);.*desktop;");
}

// A step nobody filled is a fault to see: each one is named as it is
// reached, with the internal error; the run still starts and ends.
TEST_F(StartupSequence, WithoutAnyStepsEachEmptyStepIsNamed) {
  sys::startup_hooks() = {};
  EXPECT_EXIT(run_main({"duvuvav", "-F", cnf_dir}, true), ::testing::ExitedWithCode(0),
              "^internal error: the hook startup.save_exception_handlers was never filled\n"
              "message 4: 1950\n"  // the resource file is not open yet
              "internal error: the hook startup.install_critical_handlers was never filled\n");
}

TEST_F(StartupSequence, MissingResourceFileStopsBeforeTheScreen) {
  test_support::TempDir empty;
  EXPECT_EXIT(
      run_main({"duvuvav", "-F", empty.str()}, true),
      ::testing::ExitedWithCode(1),
      "^handlers;critical\\(name=DUVUVAV,mode=142\\);Cannot open file : " + empty.str() +
          "/DUVUVAV.CNF\nshutdown\\(phase=1\\);$");
}

TEST_F(StartupSequence, TablesThatFailToLoadStopAfterTheScreenDriver) {
  // The header and the settings are sound; the menus have no buffers, which
  // only the loading of the remaining tables (step 6) finds.
  test_support::TempDir dir;
  test_support::CnfBytes bytes = test_support::built_cnf();
  test_support::cnf_set16(&bytes, sys::kCnfMenuSizesOffset, 0);
  test_support::cnf_fix_checksum(&bytes);
  test_support::write_bytes(dir.path() / "DUVUVAV.CNF", bytes);
  EXPECT_EXIT(run_main({"duvuvav", "-F", dir.str()}, true), ::testing::ExitedWithCode(1),
              "^handlers;critical\\(name=DUVUVAV,mode=142\\);screen\\(items=1\\);Invalid CNF file : " + dir.str() +
                  "/DUVUVAV.CNF\nshutdown\\(phase=1\\);$");
}

TEST_F(StartupSequence, StartupErrorsPrintTheirTextFromTheResourceFile) {
  ASSERT_TRUE(sys::cnf_open(DUV_CNF_PATH).ok());
  const std::string text = sys::startup_message_text(sys::kStartupLateAlloc);
  ASSERT_FALSE(text.empty());
  EXPECT_EXIT(
      {
        test_support::console_to_stderr();
        sys::system_state().startup.startup_done = true;
        (void)sys::startup_alloc(8);
      },
      ::testing::ExitedWithCode(1), "^" + text + "\nshutdown\\(phase=1\\);$");
}

}  // namespace
