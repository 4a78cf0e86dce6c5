// tests/ui/menu_choice_test.cpp: a choice made by keys in the mode's bar
// reaches the mode handler as its choice code, for every mode bar of the
// built resource file; a pull-down's choice does too, and Esc backs out of
// the menus level by level.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "system/keyboard.h"
#include "system/menu_resource.h"
#include "system/window.h"
#include "tests/support/desktop_harness.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/menus.h"
#include "ui/ui_engine.h"
#include "ui/ui_state.h"

namespace {

using test_support::DesktopHarness;

constexpr int kRight = -77, kEnter = 13, kEsc = 27;

// The first item of the bar's top table that a key choice ends on: one with
// a tag and no pull-down.
bool first_plain_item(int menu, int* item, uint16_t* code) {
  const std::vector<uint8_t>* res = ui::menu_resource(menu);
  if (!res) return false;
  const int top = sys::menu_resource_table_count(*res) - 1;  // the top table comes last
  const int n = sys::menu_resource_item_count(*res, top);
  for (int i = 1; i < n; ++i) {
    sys::MenuItem it;
    if (!sys::menu_resource_item(*res, top, i, &it) || it.separator || it.unavailable) continue;
    if (it.has_tag && it.submenu == sys::kMenuNoSubmenu) {
      *item = i;
      *code = it.code;
      return true;
    }
  }
  return false;
}

// The mode's bar with the keys, as the desktop shows it on an empty desktop
// once its start-up prepared the menus.
void enter_mode(int mode) {
  sys::window_startup_windows();
  ui::prepare_menu_resource_at_start();
  ui::set_mode_menu(mode);
}

void keys(DesktopHarness& h, std::initializer_list<int> codes) {
  for (int k : codes) h.key_code(k);
}

TEST(MenuChoice, AChoiceInEveryModeBarReachesTheModeAsItsCode) {
  std::set<int> bars;
  std::string absent;
  for (int mode = ui::kFirstMode; mode <= ui::kLastMode; ++mode) {
    const int bar = ui::mode_menu_number(mode);
    if (!bars.insert(bar).second) continue;
    SCOPED_TRACE("mode " + std::to_string(mode) + ", bar " + std::to_string(bar));
    DesktopHarness h;
    if (!ui::menu_resource(bar)) {
      absent += " " + std::to_string(bar);
      continue;
    }
    enter_mode(mode);
    int item = 0;
    uint16_t code = 0;
    ASSERT_TRUE(first_plain_item(bar, &item, &code));
    const int from = ui::ui_frame(1).target_control;
    ASSERT_LE(from, item);
    for (int i = from; i < item; ++i) h.key_code(kRight);
    h.key_code(kEnter);
    EXPECT_EQ(ui::next_ui_event(), -1);
    const sys::EventRecord& e = sys::keyboard_state().current;
    EXPECT_EQ(e.kind, sys::kEventMessage);
    EXPECT_EQ(e.word[0], 3);  // MENUSELECT
    EXPECT_EQ(uint16_t(ui::current_choice()), code);
    EXPECT_EQ(ui::ui_focus(), ui::kFocusWorkspace);
    EXPECT_TRUE(h.internal_errors().empty());
  }
  if (!absent.empty()) std::printf("mode bars not in the resource file yet:%s\n", absent.c_str());
  EXPECT_GE(bars.size(), 10u);
}

TEST(MenuChoice, APullDownsChoiceReachesTheModeAndEscBacksOutLevelByLevel) {
  DesktopHarness h;
  enter_mode(128);
  // The Main bar: Report (item 3) opens its pull-down; Enter takes its
  // first item, Output.
  ASSERT_EQ(ui::ui_frame(1).target_control, 1);
  keys(h, {kRight, kRight, kEnter, kEnter});
  EXPECT_EQ(ui::next_ui_event(), -1);
  EXPECT_EQ(sys::keyboard_state().current.kind, sys::kEventMessage);
  EXPECT_EQ(ui::current_choice(), 406);
  EXPECT_EQ(ui::ui_frame_depth(), 2);  // the mode closes the menus once it acted

  DesktopHarness again;
  enter_mode(128);
  keys(again, {kRight, kRight, kEnter, kEsc});
  // Esc closes the pull-down, back to the bar with the keys; the mode
  // handler hears that the menus were left by Esc.
  EXPECT_EQ(ui::next_ui_event(), -1);
  EXPECT_EQ(sys::keyboard_state().current.kind, sys::kEventUiCommand);
  EXPECT_EQ(sys::keyboard_state().current.word[0], 9);
  EXPECT_EQ(ui::ui_frame_depth(), 1);
  EXPECT_EQ(ui::ui_focus(), ui::kFocusMenuOwned);
  EXPECT_EQ(ui::ui_frame(1).target_control, 3);
}

TEST(MenuChoice, EscBacksOutOfNestedPullDownsOneLevelAtATime) {
  DesktopHarness h;
  enter_mode(128);
  // Tools (item 7), its Rename submenu open above it.
  for (int i = 1; i < 7; ++i) h.key_code(kRight);
  keys(h, {kEnter, kEnter, kEsc, kEsc, kEsc});
  const sys::EventRecord& e = sys::keyboard_state().current;
  struct Step { int depth; int16_t focus; };
  for (const Step& s : {Step{2, ui::kFocusMenuOwned}, Step{1, ui::kFocusMenuOwned}}) {
    SCOPED_TRACE(s.depth);
    EXPECT_EQ(ui::next_ui_event(), -1);
    EXPECT_EQ(e.kind, sys::kEventUiCommand);
    EXPECT_EQ(e.word[0], 9);
    EXPECT_EQ(ui::ui_frame_depth(), s.depth);
    EXPECT_EQ(ui::ui_focus(), s.focus);
  }
  // At the bar of an empty desktop Esc keeps the bar: nothing for the mode.
  EXPECT_EQ(ui::next_ui_event(), -1);
  EXPECT_EQ(e.kind, sys::kEventNone);
  EXPECT_EQ(ui::ui_frame_depth(), 1);
  EXPECT_EQ(ui::ui_focus(), ui::kFocusMenuOwned);
  EXPECT_EQ(ui::ui_frame(1).target_control, 1);  // the default item again
}

TEST(MenuChoice, AChoiceThreePullDownsDeepReachesTheMode) {
  DesktopHarness h;
  enter_mode(128);
  // Tools, ExportImport, Export, Delimited.
  for (int i = 1; i < 7; ++i) h.key_code(kRight);
  keys(h, {kEnter, -80, kEnter, kEnter, kEnter});
  EXPECT_EQ(ui::next_ui_event(), -1);
  EXPECT_EQ(sys::keyboard_state().current.kind, sys::kEventMessage);
  EXPECT_EQ(ui::current_choice(), 459);
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST(MenuChoice, TheWindowMenusAboutShowsTheSignOnBoxAndGivesTheBarTheKeys) {
  DesktopHarness h;
  enter_mode(128);
  ASSERT_FALSE(h.find_text("A database application environment").found());
  // The bar's first item opens the window menu; its last item is About.
  keys(h, {-75, kEnter, -79, kEnter});
  (void)ui::next_ui_event();
  EXPECT_TRUE(h.find_text("A database application environment").found()) << h.snapshot();
  EXPECT_EQ(ui::ui_frame_depth(), 1);
  EXPECT_EQ(ui::ui_focus(), ui::kFocusMenuOwned);
  EXPECT_TRUE(h.internal_errors().empty());
}

}  // namespace
