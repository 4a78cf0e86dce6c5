// tests/app/ide_road_test.cpp: the desktop as the program starts it, in the
// development environment's IDE: its Desktop command hands the desktop to
// Main mode, where demo tables are viewed, moved through and switched;
// Alt-F10 goes back to the IDE and Desktop again to Main; the IDE's Exit
// ends the program with every demo table as it was. Headless through the
// program's own wiring, then the built program itself, and once in a real
// terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/demo_tables.h"
#include "editor/ide_mode.h"
#include "platform/keyboard.h"
#include "modes/main_mode.h"
#include "storage/table_open.h"
#include "system/cnf.h"
#include "system/system_state.h"
#include "tests/app/demo_terminal.h"
#include "tests/modes/main_mode_support.h"
#include "tests/support/tmux_pane.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;
using modes_test::MainModeDesk;
using namespace modes::main_keys;

constexpr int kIdeMode = 142;

int mode() { return sys::system_state().startup.interface_mode; }
const views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }
bool ide_desktop_in_use() { return ui::desktop_loop().hooks.ide_desktop_in_use() != 0; }

void expect_files_unchanged(const std::map<std::string, std::string>& before, const fs::path& dir) {
  const auto after = modes_test::files_of(dir);
  for (const auto& [name, bytes] : before) {
    SCOPED_TRACE(name);
    ASSERT_EQ(after.count(name), 1u);
    EXPECT_TRUE(after.at(name) == bytes);
  }
}

// The shutdowns asked for, in order (the harness records only the first).
std::vector<int>& exits() {
  static std::vector<int> v;
  return v;
}

class IdeRoad : public MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    sys::set_interface_mode(kIdeMode);  // the start mode of the development environment
    exits().clear();
    ui::desktop_loop().hooks.end_program = [](int code) { exits().push_back(code); };
  }
  // The desktop loop's turns over the keys given so far: the first call
  // starts the desktop as the program does, the later ones go on with it.
  // Unlike run_desktop's, the end of the input asks for no shutdown, so
  // exits() holds only those the user asked for.
  void drive() {
    if (!started_) {
      started_ = true;
      h_.run_desktop();
      EXPECT_EQ(exits(), std::vector<int>{0});  // the end of the first input
      exits().clear();
      return;
    }
    while (!platform::keyboard_input_ended()) {
      ui::set_mode_menu(mode());
      ui::dispatch_mode(mode());
    }
  }
  // The IDE's Desktop command from its menu bar.
  void desktop_command() { keys({kKeyF10, 'd'}); }
  void view_table(int nth) {  // View, and the n-th table of the pick list (CUSTOMER, NOTES, ORDERS)
    keys({kKeyF10, kKeyEnter, kKeyTab});
    for (int i = 0; i < nth; ++i) keys({kKeyDown});
    keys({kKeyEnter});
  }
  bool started_ = false;
};

TEST_F(IdeRoad, DesktopLeadsFromTheIdeToMainWhereTablesAreViewedAndAltF10GoesBack) {
  // The program starts in the IDE, its bar on the top row.
  EXPECT_TRUE(ide_desktop_in_use());
  desktop_command();
  drive();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_FALSE(ide_desktop_in_use());
  EXPECT_TRUE(h_.find_text("View Ask Report").found());
  EXPECT_TRUE(h_.find_text("Main").found());
  // An empty desktop is Main's now, not sent back to the IDE.
  EXPECT_EQ(ui::sync_mode_to_top_window(), modes::kMainMode);

  // View from Main's menu: CUSTOMER, moved through.
  view_table(0);
  keys({kKeyDown, kKeyDown, kKeyRight, kKeyUp});
  drive();
  ASSERT_EQ(views::views_state().image_count, 1);
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found());
  EXPECT_EQ(image(0).current_record, 2);
  EXPECT_EQ(image(0).current_column, 1);
  EXPECT_TRUE(h_.find_text("2 of 6").found());

  // A second table; F3 and F4 switch the images.
  view_table(2);
  drive();
  ASSERT_EQ(views::views_state().image_count, 2);
  EXPECT_EQ(views::views_state().current_image_index, 1);
  EXPECT_TRUE(h_.find_text("Rope, 20 m").found());
  keys({kKeyF3});
  drive();
  EXPECT_EQ(views::views_state().current_image_index, 0);
  keys({kKeyF4});
  drive();
  EXPECT_EQ(views::views_state().current_image_index, 1);

  // Alt-F10: the IDE, the images kept on the desktop.
  keys({kKeyAltF10});
  drive();
  EXPECT_EQ(mode(), kIdeMode);
  EXPECT_TRUE(ide_desktop_in_use());
  EXPECT_TRUE(h_.find_text("File Edit Search Build").found());
  EXPECT_EQ(views::views_state().image_count, 2);
  // Desktop again: the table view's mode comes back with its images.
  desktop_command();
  drive();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(views::views_state().image_count, 2);
  EXPECT_EQ(views::views_state().current_image_index, 1);
  keys({kKeyF3});
  drive();
  EXPECT_EQ(views::views_state().current_image_index, 0);
  EXPECT_EQ(image(0).current_record, 2);

  EXPECT_EQ(h_.beeps(), 0);
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_TRUE(exits().empty());
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  expect_files_unchanged(before_, dir_.path());
}

// The sign-on box the IDE shows at start goes with the IDE's desktop: after
// Desktop the cells it covered show the desktop again.
TEST_F(IdeRoad, TheSignOnBoxIsGoneOnceDesktopHandsTheDesktopToMain) {
  drive();
  const test_support::CellPos line = h_.find_text("A database application environment");
  ASSERT_TRUE(line.found()) << h_.snapshot();
  const uint8_t desktop_char = h_.char_at(0, line.row);
  desktop_command();
  drive();
  ASSERT_EQ(mode(), modes::kMainMode);
  EXPECT_FALSE(h_.find_text("A database application environment").found()) << h_.snapshot();
  EXPECT_FALSE(h_.find_text("Duvuvav").found()) << h_.snapshot();
  for (int col = line.col; col < line.col + 10; ++col) EXPECT_EQ(h_.char_at(col, line.row), desktop_char) << col;
}

TEST_F(IdeRoad, AltF10LeavesTheEmptyMainDesktopForTheIdeFromItsBarOrAnOpenMenu) {
  struct Case {
    const char* what;
    std::vector<int> before;  // typed in Main's menus before Alt-F10
  };
  const Case cases[] = {
      {"the bar holding the keys", {}},
      {"a letter that matches no item first", {'q'}},
      {"the Report menu open", {'r'}},
      {"the Zoom menu open from the Image menu", {'i', 'z'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    desktop_command();
    drive();
    ASSERT_EQ(mode(), modes::kMainMode);
    ASSERT_EQ(views::views_state().image_count, 0);
    for (int k : c.before) keys({k});
    drive();
    // Whatever was typed, Main's menus still hold the keys.
    EXPECT_EQ(mode(), modes::kMainMode);
    EXPECT_EQ(ui::ui_focus(), 0);
    EXPECT_TRUE(h_.find_text("View Ask Report").found());

    keys({kKeyAltF10});
    drive();
    EXPECT_EQ(mode(), kIdeMode);
    EXPECT_TRUE(ide_desktop_in_use());
    EXPECT_TRUE(h_.find_text("File Edit Search Build").found());
    EXPECT_FALSE(h_.find_text("View Ask Report").found());
  }
  // And the IDE's Desktop leads to Main once more.
  desktop_command();
  drive();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_TRUE(h_.find_text("View Ask Report").found());
  EXPECT_EQ(h_.beeps(), 0);
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_TRUE(exits().empty());
}

TEST_F(IdeRoad, ALetterThatMatchesNoItemOfMainsBarLeavesTheMenuInHand) {
  desktop_command();
  drive();
  ASSERT_EQ(mode(), modes::kMainMode);
  keys({'q', 'z'});
  drive();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(ui::ui_focus(), 0);
  // The bar still takes the next letter: View asks for its table, and the
  // table named is shown.
  keys({'v'});
  type("customer");
  keys({kKeyEnter});
  drive();
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found()) << h_.snapshot();
  EXPECT_EQ(h_.beeps(), 0);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(IdeRoad, TheIdesMenusLeadToMainOrEndTheProgramAndItsOtherCommandsKeepItsMenusInHand) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    int mode;
    std::vector<int> exits;
  };
  const Case cases[] = {
      {"Desktop on the bar", {kKeyF10, 'd'}, modes::kMainMode, {}},
      {"Desktop in the File menu", {kKeyF10, 'f', 'd'}, modes::kMainMode, {}},
      {"Exit on the bar", {kKeyF10, 'x'}, kIdeMode, {0}},
      {"Exit in the File menu", {kKeyF10, 'f', 'x'}, kIdeMode, {0}},
      // New belongs to the editor still to come; the bar takes the keys
      // again, so Exit follows without F10.
      {"New, then Exit", {kKeyF10, 'f', 'n', 'x'}, kIdeMode, {0}},
      {"New, then Desktop", {kKeyF10, 'f', 'n', 'd'}, modes::kMainMode, {}},
  };
  drive();  // the desktop started, no key yet
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sys::set_interface_mode(kIdeMode);
    exits().clear();
    for (int k : c.keys) keys({k});
    drive();
    EXPECT_EQ(mode(), c.mode);
    EXPECT_EQ(exits(), c.exits);
    // The empty desktop follows: Main's once Desktop was chosen, else the IDE's.
    EXPECT_EQ(ui::sync_mode_to_top_window(), c.mode);
    EXPECT_EQ(ide_desktop_in_use(), c.mode == kIdeMode);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_EQ(h_.beeps(), 0);
}

TEST_F(IdeRoad, AMenuChoiceWithTheCommandTableUnwiredIsAnInternalErrorNotASilentSkip) {
  editor::ide_mode().hooks.command = nullptr;
  keys({kKeyF10, 'x'});
  drive();
  EXPECT_EQ(h_.internal_errors(), std::vector<int>{sys::kInternalUnfilledHook});
  EXPECT_TRUE(exits().empty());
  EXPECT_EQ(mode(), kIdeMode);
}

TEST_F(IdeRoad, OutsideTheDevelopmentEnvironmentTheDesktopIsNeverTheIdes) {
  sys::system_state().startup.ide_desktop_in_use = true;
  sys::set_param_word(0, 2);  // a compiled program named on the command line
  EXPECT_FALSE(ide_desktop_in_use());
  EXPECT_EQ(ui::sync_mode_to_top_window(), modes::kMainMode);
}

// The BIOS key words of the road for DUVKEYS and the terminal.
constexpr const char* kRoadKeys =
    "4400 2064 "                 // F10, d: Desktop
    "4400 1C0D 0F09 1C0D "       // F10, Enter (View), Tab to the list, Enter: CUSTOMER
    "5000 5000 4D00 4800 "       // Down, Down, Right, Up
    "4400 1C0D 0F09 5000 5000 1C0D "  // View ORDERS
    "3D00 3E00 "                 // F3, F4
    "7100 4400 2078";            // Alt-F10, F10, x: Exit

// The built program run headless with the keys; the IDE's Exit among them
// must end it, before the input runs out, with the tables as they were.
void expect_program_left_by_exit(const char* bios_keys) {
  test_support::TempDir dir;
  ASSERT_EQ(app::write_demo_tables(dir.str()), "");
  const auto before = modes_test::files_of(dir.path());
  const test_support::RunResult r = test_support::run_duvuvav(dir.path(), {}, bios_keys);
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out.find(ui::kInputEndedText), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  expect_files_unchanged(before, dir.path());
}

TEST(IdeRoadProgram, TheBuiltProgramGoesFromTheIdeToATableViewAndEndsByExitWithTheTablesUnchanged) {
  expect_program_left_by_exit(kRoadKeys);
}

TEST(IdeRoadProgram, TheBuiltProgramGoesBackToTheIdeByAltF10FromTheEmptyMainDesktop) {
  // Desktop, Alt-F10 with Main's bar holding the keys, then the IDE's Exit
  // (Main's bar has no x: only the IDE's ends the program by it).
  expect_program_left_by_exit("4400 2064 7100 4400 2078");
}

TEST(IdeRoadTerminal, ANewcomerViewsADemoTableFromTheIdeInARealTerminal) {
  if (const std::string why = test_support::tmux_missing(); !why.empty()) GTEST_SKIP() << why;
  test_support::TempDir dir;
  ASSERT_EQ(app::write_demo_tables(dir.str()), "");
  fs::create_directory(dir.path() / "private");
  fs::copy_file(DUV_CNF_PATH, dir.path() / "DUVUVAV.CNF");
  const auto before = modes_test::files_of(dir.path());
  test_support::TmuxPane pane;
  ASSERT_TRUE(pane.start(dir.str(), std::string("DUVUVAVPRIVATE=private '") + DUV_PROGRAM_PATH + "'"));
  // The canvas first: keys sent before the program reads them would be lost.
  ASSERT_TRUE(pane.wait_for("IDE")) << pane.text();
  ASSERT_TRUE(pane.wait_for("Desktop")) << pane.text();
  ASSERT_NO_FATAL_FAILURE(app_test::main_desktop_from_ide(pane));
  // Alt-F10 on the empty desktop: the IDE, and Desktop back to Main.
  pane.send("M-F10");
  ASSERT_TRUE(pane.wait_for("File Edit Search Build")) << pane.text();
  ASSERT_NO_FATAL_FAILURE(app_test::main_desktop_from_ide(pane));
  ASSERT_NO_FATAL_FAILURE(app_test::view_customers(pane));
  pane.send("Down");
  ASSERT_TRUE(pane.wait_for("2 of 6")) << pane.text();
  pane.send("M-F10");
  ASSERT_TRUE(pane.wait_for("File Edit Search Build")) << pane.text();
  pane.send("F10");
  pane.send("x");
  ASSERT_TRUE(pane.wait_for("EXIT=0")) << pane.text();
  expect_files_unchanged(before, dir.path());
}

}  // namespace
