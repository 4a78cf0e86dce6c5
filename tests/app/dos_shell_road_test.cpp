// tests/app/dos_shell_road_test.cpp: out to the shell and back. Headless,
// through the desktop's own wiring: before the shell runs, what a file
// holds is on the disk and the compiler's open file is closed. In a real
// terminal (a tmux pane) on the demo tables: the desktop takes keys and the
// mouse again once the shell exits (skipped where tmux is missing).
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "compiler/build_report.h"
#include "modes/main_mode.h"
#include "platform/paths.h"
#include "compiler/compiler_state.h"
#include "storage/logical_file.h"
#include "storage/page_cache.h"
#include "system/dos_shell.h"
#include "tests/app/demo_terminal.h"
#include "tests/modes/main_mode_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

namespace fs = std::filesystem;

// What the shell found when it started.
struct ShellSaw {
  bool ran = false;
  uintmax_t file_bytes = 0;
  bool compiler_file_open = true;
};
ShellSaw& saw() {
  static ShellSaw s;
  return s;
}

class ShellFlush : public modes_test::MainModeDesk {};

TEST_F(ShellFlush, BeforeTheShellRunsFilesAreOnDiskAndTheCompilersFileIsClosed) {
  storage::page_cache_setup(8 * 4096);  // writes wait in the cache, as in the program
  const std::string note = (dir_.path() / "NOTE.TXT").string();
  storage::FileOpenRequest rq;
  ASSERT_TRUE(storage::file_request(note, 0x0262, 0x0180, 0x40, &rq));
  const int16_t lf = storage::file_open(rq);
  ASSERT_GT(lf, 0);
  const std::string text(300, 'n');
  ASSERT_EQ(storage::file_write(lf, text.data(), uint32_t(text.size())), int32_t(text.size()));
  ASSERT_EQ(fs::file_size(note), 0u);  // still in the cache
  ASSERT_TRUE(compiler::error_file_create((dir_.path() / "private" / "ERRORS").string(), "job"));

  saw() = ShellSaw{};
  sys::dos_shell_state().ops.run_shell = [] {
    saw().ran = true;
    saw().file_bytes = fs::file_size(fs::current_path() / "NOTE.TXT");
    saw().compiler_file_open = compiler::compiler_state().build.error_stream != nullptr;
    return platform::RunOutcome{};
  };
  keys({15});  // Ctrl-O
  h_.run_desktop();
  ASSERT_TRUE(saw().ran);
  EXPECT_EQ(saw().file_bytes, text.size());
  EXPECT_FALSE(saw().compiler_file_open);
  EXPECT_EQ(storage::file_close(lf), 0);
}

// The command interpreter chosen from a menu runs (headless, the shell's
// command is recorded), and nothing is said against it: the development
// environment's File > Shell and the table tools' More > ToDOS.
struct MenuShellCase {
  const char* what;
  int mode;
  std::vector<int> keys;
};

void PrintTo(const MenuShellCase& c, std::ostream* o) { *o << c.what; }

class MenuShell : public modes_test::MainModeDesk, public ::testing::WithParamInterface<MenuShellCase> {};

TEST_P(MenuShell, TheMenusShellCommandRunsTheCommandInterpreter) {
  using namespace modes::main_keys;
  const MenuShellCase& c = GetParam();
  sys::set_interface_mode(uint8_t(c.mode));
  for (int k : c.keys) h_.key_code(k);
  h_.run_desktop();
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_TRUE(h_.messages().empty()) << h_.messages()[0].number;
  ASSERT_EQ(h_.shell_commands().size(), 1u) << h_.snapshot();
  EXPECT_NE(platform::upper_case(h_.shell_commands()[0]).find("COMMAND.COM"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Menus, MenuShell,
    ::testing::Values(MenuShellCase{"IdeFileShell", 142, {modes::main_keys::kKeyF10, modes::main_keys::kKeyDown, 'h'}},
                      MenuShellCase{"ToolsMoreToDos", modes::kMainMode, {modes::main_keys::kKeyF10, 't', 'm', 't'}}),
    [](const ::testing::TestParamInfo<MenuShellCase>& i) { return std::string(i.param.what); });

// CUSTOMER viewed from the desktop, as a user gets there: File > Desktop in
// the IDE, then View and the table prompt's list.
void view_customers(test_support::TmuxPane& pane) {
  ASSERT_TRUE(pane.wait_for("Duvuvav")) << pane.text();
  for (const char* k : {"F10", "Enter", "Up", "Up", "Enter"}) pane.send(k);
  ASSERT_TRUE(pane.wait_for("Main")) << pane.text();
  for (const char* k : {"F10", "Enter"}) pane.send(k);
  ASSERT_TRUE(pane.wait_for("Table:")) << pane.text();
  for (const char* k : {"Tab", "Enter"}) pane.send(k);
  ASSERT_TRUE(pane.wait_for("1 of 6")) << pane.text();
}

TEST(DosShellRoad, BackFromTheShellTheDesktopTakesKeysAndTheMouse) {
  if (const std::string why = test_support::tmux_missing(); !why.empty()) GTEST_SKIP() << why;
  test_support::TempDir dir;
  test_support::TmuxPane pane;
  ASSERT_NO_FATAL_FAILURE(app_test::start_on_demo_tables(dir, pane));
  ASSERT_NO_FATAL_FAILURE(view_customers(pane));
  EXPECT_EQ(pane.pane_format("#{mouse_any_flag}"), "1");

  pane.send("C-o");
  ASSERT_TRUE(pane.wait_for("To return, type exit.")) << pane.text();
  // The shell has the terminal as a shell knows it: no mouse reports.
  EXPECT_EQ(pane.pane_format("#{mouse_any_flag}"), "0");
  pane.send("exit Enter");
  ASSERT_TRUE(pane.wait_for("Harbour Supplies")) << pane.text();

  // The terminal reports the mouse to the desktop again, and the keys act:
  // two records down, then View's prompt from the menus.
  EXPECT_EQ(pane.pane_format("#{mouse_any_flag}"), "1");
  EXPECT_EQ(pane.pane_format("#{mouse_sgr_flag}"), "1");
  pane.send("Down Down");
  EXPECT_TRUE(pane.wait_for("3 of 6")) << pane.text();
  // A click on the fifth record (the first is on row 3).
  pane.send_sgr_mouse(0, 10, 7, true);
  pane.send_sgr_mouse(0, 10, 7, false);
  EXPECT_TRUE(pane.wait_for("5 of 6")) << pane.text();
  pane.send("F10 Enter");
  EXPECT_TRUE(pane.wait_for("Table:")) << pane.text();
  pane.send("Escape");
}

}  // namespace
