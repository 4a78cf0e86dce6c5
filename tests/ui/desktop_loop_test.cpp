// tests/ui/desktop_loop_test.cpp: the desktop main loop run headless through
// the harness: the start's windows and sign-on box, the mode table and its
// dispatch (the fallback to the IDE, the clamp of bytes above the table), the
// File Editor's run mode kept, SETUICOM, the main-menu level of an empty
// desktop, and the end of a run whose input is used up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_groups.h"
#include "tests/support/desktop_harness.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"

namespace {

using test_support::DesktopHarness;

uint8_t& mode_byte() { return sys::system_state().startup.interface_mode; }

TEST(DesktopLoop, HeadlessStartDrawsTheDesktopAndTheSignOnBox) {
  DesktopHarness h;
  h.run_desktop();
  EXPECT_TRUE(h.find_text("Duvuvav").found()) << h.snapshot();
  // The status line names the IDE, framed by the two bars.
  EXPECT_TRUE(h.find_text("│    IDE    │").found()) << h.snapshot();
  test_support::expect_snapshot(h.snapshot(), "ui/fixtures/desktop_start.txt");
  EXPECT_EQ(h.exit_code(), 0);
  EXPECT_EQ(h.console(), std::string(ui::kInputEndedText) + "\n");
  EXPECT_TRUE(h.fatal_errors().empty());
}

TEST(DesktopLoop, TheSignOnBoxIsLeftOutAfterABuildTheCommandLineAskedFor) {
  struct Case { const char* what; int build; bool box; int exit_code; };
  const Case cases[] = {
      {"no build named", 0, true, 0},
      {"a build that failed outside batch mode", 2, false, 0},
      {"a build that ends the program", 1, false, 101},
  };
  static int answer = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopHarness h;
    const char* argv[] = {"duvuvav", "main.sc"};
    platform::save_arguments(2, const_cast<char**>(argv));
    answer = c.build;
    ui::desktop_loop().hooks.command_line_build = [](int* code) {
      *code = 101;
      return answer;
    };
    h.run_desktop();
    EXPECT_EQ(h.find_text("Duvuvav").found(), c.box);
    EXPECT_EQ(h.exit_code(), c.exit_code);
    // A run the build ended never reaches the loop.
    EXPECT_EQ(ui::desktop_loop().in_loop, c.build != 1);
  }
}

TEST(DesktopLoop, StatusNamesAreFramedAndCentred) {
  struct Case { int mode; const char* name; };
  const Case cases[] = {
      {128, "|   Main    | "}, {133, "|Restructure| "}, {142, "|    IDE    | "},
      {145, "|File Editor| "}, {148, "|   Exit    | "}, {137, "|   Gragh   | "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::string want = c.name;
    for (char& ch : want)
      if (ch == '|') ch = char(0xB3);
    EXPECT_EQ(std::string(ui::mode_status_name(c.mode)), want);
    EXPECT_EQ(std::string(ui::mode_status_name(c.mode)).size(), 14u);
  }
  EXPECT_EQ(std::string(ui::mode_status_name(127)), "");
  EXPECT_EQ(std::string(ui::mode_status_name(149)), "");
}

// Each stub handler records its name and leaves the mode byte where a real
// handler would: on a mode of its own choosing.
std::vector<std::string> g_ran;
int g_next_mode = 128;
void stub(const char* name) {
  g_ran.push_back(name);
  mode_byte() = uint8_t(g_next_mode);
}

class ModeDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ran.clear();
    ui::DesktopHooks& k = ui::desktop_loop().hooks;
    k.main_mode_loop = [] { stub("main"); };
    k.edit_mode_enter = [] { stub("edit"); };
    k.coedit_mode_loop = [] { stub("coedit"); };
    k.data_entry_mode = [] { stub("dataentry"); };
    k.create_mode = [] { stub("create"); };
    k.restructure_mode = [] { stub("restructure"); };
    k.sort_mode = [] { stub("sort"); };
    k.reprotect_table = [] { stub("password"); };
    k.ide_mode_loop = [] { stub("ide"); };
    k.editor_mode_loop = [] { stub("editor"); };
    k.index_mode = [] { stub("index"); };
  }
  DesktopHarness h;
};

TEST_F(ModeDispatch, EachModeByteRunsItsHandlerOrFallsBackToTheIde) {
  struct Case { int mode; const char* ran; int bar; };
  const Case cases[] = {
      {128, "main", 1},   {129, "edit", 2},        {130, "coedit", 7}, {131, "dataentry", 8},
      {132, "create", 5}, {133, "restructure", 9}, {134, "sort", 16},  {135, "edit", 2},
      {136, "main", 1},   {138, "password", 15},   {142, "ide", 11},   {143, "editor", 3},
      {144, "editor", 12}, {145, "editor", 13},    {147, "index", 10},
      // No handler: the byte becomes 142 and nothing runs this turn.
      {137, "", 11}, {139, "", 11}, {140, "", 11}, {141, "", 11}, {146, "", 17}, {148, "", 11},
      // Outside the table: the fallback, and the bar menu of the last row.
      {200, "", 11}, {255, "", 11}, {127, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    g_ran.clear();
    mode_byte() = uint8_t(c.mode);
    ui::set_mode_menu(c.mode);
    if (c.mode >= 128) {
      EXPECT_EQ(ui::desktop_loop().bar_menu_number, c.bar);
    }
    EXPECT_EQ(ui::mode_menu_number(c.mode), c.bar);
    g_next_mode = 128;
    ui::dispatch_mode(c.mode);
    if (*c.ran) {
      EXPECT_EQ(g_ran, std::vector<std::string>{c.ran});
    } else {
      EXPECT_TRUE(g_ran.empty());
      EXPECT_EQ(mode_byte(), 142);
      // The next turn runs the IDE's handler.
      ui::dispatch_mode(mode_byte());
      EXPECT_EQ(g_ran, std::vector<std::string>{"ide"});
    }
  }
}

TEST_F(ModeDispatch, TheFileEditorRunsWithKeyboardInputAndGetsTheRunModeBack) {
  static int seen = -1;
  static int run_mode = 6;
  ui::DesktopHooks& k = ui::desktop_loop().hooks;
  ui::ui_services().run_mode = [] { return run_mode; };
  ui::ui_services().set_run_mode = [](int m) { run_mode = m; };
  k.editor_mode_loop = [] {
    seen = run_mode;
    mode_byte() = 128;
  };
  ui::dispatch_mode(145);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(run_mode, 6);
  // 143 and 144 keep the run mode as it is.
  ui::dispatch_mode(143);
  EXPECT_EQ(seen, 6);
}

TEST_F(ModeDispatch, TheIdeIsEnteredInTheStandardUiMode) {
  ui::set_ui_mode(ui::kUiCompatible);
  ui::dispatch_mode(142);
  EXPECT_EQ(ui::desktop_loop().ui_mode, ui::kUiStandard);
  EXPECT_EQ(ui::menu_style(), 1);
}

TEST_F(ModeDispatch, TheLoopTurnsUntilTheInputEnds) {
  // Main hands over to Edit, Edit to the Debug byte (no handler), which
  // falls back to the IDE; the IDE's stub reads the rest of the input.
  ui::DesktopHooks& k = ui::desktop_loop().hooks;
  k.main_mode_loop = [] { stub("main"); mode_byte() = 129; };
  k.edit_mode_enter = [] { stub("edit"); mode_byte() = 146; };
  k.ide_mode_loop = [] { g_ran.push_back("ide"); ui::mode_handler_seam(); };
  mode_byte() = 128;
  h.key_code(-72);
  h.run_desktop();
  EXPECT_EQ(g_ran, (std::vector<std::string>{"main", "edit", "ide"}));
  EXPECT_EQ(h.exit_code(), 0);
}

TEST(DesktopLoop, SetuicomSelectsTheCompatibleUiModeWhateverItsValue) {
  struct Case { const char* value; uint8_t want; };
  const Case cases[] = {{nullptr, ui::kUiStandard}, {"", ui::kUiCompatible}, {"1", ui::kUiCompatible}};
  static int seen = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) setenv("SETUICOM", c.value, 1);
    else unsetenv("SETUICOM");
    DesktopHarness h;
    ui::set_ui_mode(ui::kUiStandard);  // the value the run starts with
    // Main mode sees the UI mode of the start (the IDE would set its own).
    mode_byte() = 128;
    ui::desktop_loop().hooks.main_mode_loop = [] {
      seen = ui::desktop_loop().ui_mode;
      ui::mode_handler_seam();
    };
    h.run_desktop();
    EXPECT_EQ(seen, c.want);
  }
  unsetenv("SETUICOM");
}

TEST(DesktopLoop, AnEmptyDesktopAsksForTheMainMenuAndAWorkspaceWithAWindowDoesNot) {
  DesktopHarness h;
  sys::window_startup_windows();
  ui::set_ui_focus(ui::kFocusWorkspace);
  ui::set_mode_menu(128);
  EXPECT_EQ(ui::ui_level_pending(), 1);
  EXPECT_EQ(ui::top_ui_level().kind, ui::kLevelMainMenu);

  ui::reset_ui_levels();
  ASSERT_GE(sys::open_image_window("CUSTOMER", true), 0);
  ui::set_ui_focus(ui::kFocusWorkspace);
  ui::set_mode_menu(128);
  EXPECT_EQ(ui::ui_level_pending(), 0);
  // A menu holding the keys asks for it again.
  ui::set_ui_focus(ui::kFocusMenuOwned);
  ui::set_mode_menu(128);
  EXPECT_EQ(ui::ui_level_pending(), 1);
}

TEST(DesktopLoop, SyncChoosesTheModeOfTheTopWindow) {
  DesktopHarness h;
  sys::window_startup_windows();
  mode_byte() = 130;
  EXPECT_EQ(ui::sync_mode_to_top_window(), 142);  // empty desktop of the development environment
  // Once the IDE has handed its desktop over, an empty one is Main's.
  sys::system_state().startup.ide_desktop_in_use = false;
  EXPECT_EQ(ui::sync_mode_to_top_window(), 128);
  sys::system_state().startup.ide_desktop_in_use = true;
  EXPECT_EQ(ui::sync_mode_to_top_window(), 142);
  ASSERT_GE(sys::open_image_window("CUSTOMER", true), 0);
  sys::store_last_table_mode(128);
  EXPECT_EQ(ui::sync_mode_to_top_window(), 128);  // a table window: the last table mode
}

TEST(DesktopLoop, MenuLineTextFillsTheBarRow) {
  DesktopHarness h;
  sys::window_startup_windows();
  ui::show_menu_line_text(0x1F, "Press a key", 0);
  EXPECT_EQ(h.row_text(0), "Press a key" + std::string(69, ' '));
  EXPECT_EQ(h.attr_at(0, 0), 0x1F);
  EXPECT_EQ(h.attr_at(79, 0), 0x1F);
  const std::string long_text(100, 'x');
  ui::show_menu_line_text(0x1F, long_text.c_str(), 0);
  EXPECT_EQ(h.row_text(0), std::string(80, 'x'));
}

TEST(DesktopLoop, EveryHookOfTheProductsWiringIsFilled) {
  DesktopHarness h;
  EXPECT_STREQ(ui::desktop_hooks_missing(), "");
  ui::desktop_loop().hooks.sort_mode = nullptr;
  EXPECT_STREQ(ui::desktop_hooks_missing(), "sort_mode");
}

}  // namespace
