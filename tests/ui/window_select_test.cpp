// tests/ui/window_select_test.cpp: choosing a window from the window list,
// going to a remembered window, a press on a window below the top one, and
// clearing the desktop back to its base mode, on the real desktop (the
// built resource file and the wiring of app/).
#include "ui/window_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mouse.h"
#include "system/mouse.h"
#include "system/cnf.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_order.h"
#include "tests/support/desktop_harness.h"
#include "ui/command_queue.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/menu_keys.h"
#include "ui/menus.h"
#include "ui/ui_command_args.h"
#include "ui/event_fetch.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"

namespace {

using test_support::DesktopHarness;

constexpr int kLeft = -75, kDown = -80, kEnter = 13, kEsc = 27;

void enter_main_mode() {
  sys::window_startup_windows();
  ui::prepare_menu_resource_at_start();
  ui::set_mode_menu(128);
}

int16_t editor_window(int col, int row, const char* title) {
  const int16_t s =
      sys::create_window_in_slot(-1, col, row, 30, 8, 0, 0, 'T', 0, title, "", true, false, true, true, true);
  EXPECT_GE(s, 0);
  return s;
}

void keys(DesktopHarness& h, std::initializer_list<int> codes) {
  for (int k : codes) h.key_code(k);
}

// The bar's first item opens the window menu; w its window list.
void open_window_list(DesktopHarness& h) { keys(h, {kLeft, kEnter, 'w'}); }

std::vector<int> queued() {
  std::vector<int> out;
  while (ui::ui_command_count() > 0) out.push_back(ui::take_ui_command());
  return out;
}

TEST(WindowSelect, TheWindowListOffersTheWindowsTopDownWithTheirTitles) {
  DesktopHarness h;
  enter_main_mode();
  editor_window(2, 2, "Alpha");
  editor_window(20, 6, "   Beta   ");
  editor_window(40, 10, "");
  const int16_t hidden = editor_window(5, 5, "Hidden");
  sys::window_descriptor(hidden)->hidden = 1;
  open_window_list(h);
  (void)ui::next_ui_event();  // the list waits for its answer when the input runs out
  const ui::UiLevel& l = ui::top_ui_level();
  ASSERT_EQ(l.kind, ui::kLevelListChoice);
  std::vector<std::string> entries;
  for (int i = 0; i < l.count; ++i) entries.emplace_back(l.texts[i]);
  const std::string untitled = std::string(sys::cnf_text_entry(ui::kTextUntitledWindow)) + " 1";
  EXPECT_EQ(entries, (std::vector<std::string>{untitled, "Beta", "Alpha"}));
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST(WindowSelect, AWindowChosenFromTheListComesToTheTop) {
  DesktopHarness h;
  enter_main_mode();
  editor_window(2, 2, "Alpha");
  const int16_t beta = editor_window(20, 6, "Beta");
  const int16_t gamma = editor_window(40, 10, "Gamma");
  ASSERT_EQ(sys::top_window(), gamma);
  open_window_list(h);
  keys(h, {kDown, kEnter});  // the second entry from the top: Beta
  (void)ui::next_ui_event();
  EXPECT_EQ(sys::top_window(), beta);
  EXPECT_EQ(ui::ui_frame_depth(), 1);
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST(WindowSelect, TheWindowListOfAnEmptyDesktopSaysSo) {
  DesktopHarness h;
  enter_main_mode();
  open_window_list(h);
  (void)ui::next_ui_event();
  bool said = false;
  for (const test_support::CapturedMessage& m : h.messages()) said = said || m.number == ui::kMessageNoWindows;
  EXPECT_TRUE(said);
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST(WindowSelect, GoingToTheRememberedWindowRaisesItAndTheCheckedFormAnswers) {
  struct Case {
    const char* what;
    bool checked;
    bool dialog_kind;
    bool raised;
    std::vector<int> codes;  // queued after the go-to
  };
  const Case cases[] = {
      {"plain", false, false, true, {}},
      {"checked", true, false, true, {61, 1}},
      {"a script canvas window is left alone", true, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopHarness h;
    enter_main_mode();
    const int16_t a = editor_window(2, 2, "Alpha");
    editor_window(20, 6, "Beta");
    if (c.dialog_kind) sys::window_descriptor(a)->kind = sys::kKindDialog;
    ui::ui_state().window_to_select = a;
    const ui::MenuKeyServices& s = ui::menu_key_services();
    (void)(c.checked ? s.go_to_window_checked() : s.go_to_window());
    std::vector<int> q = queued();
    // A raise through the engine comes first: run it as the engine would.
    if (c.raised) {
      ASSERT_GE(q.size(), 3u);
      EXPECT_EQ(q[0], 60);
      EXPECT_EQ(q[1], a);
      ui::push_ui_commands({int16_t(q[0]), int16_t(q[1]), int16_t(q[2])});
      q.erase(q.begin(), q.begin() + 3);
      (void)ui::run_ui_engine();
      EXPECT_EQ(sys::top_window(), a);
    } else {
      EXPECT_NE(sys::top_window(), a);
    }
    EXPECT_EQ(q, c.codes);
  }
}

TEST(WindowSelect, TheWindowUnderThePointerComesForward) {
  DesktopHarness h;
  enter_main_mode();
  const int16_t a = editor_window(2, 2, "Alpha");
  const int16_t b = editor_window(20, 6, "Beta");
  ASSERT_EQ(sys::top_window(), b);
  sys::mouse_state().pointer_col = 4, sys::mouse_state().pointer_row = 4;
  // What the pointer's window request (32) runs, through the wired services.
  const ui::MenuKeyServices& s = ui::menu_key_services();
  int under = -1;
  EXPECT_EQ(s.pointer_window_select(&under), 1);
  EXPECT_EQ(under, a);
  (void)s.select_window();
  EXPECT_EQ(sys::top_window(), a);
  EXPECT_EQ(h.owner_at(20, 6), uint16_t(a));
  // Over the top window nothing changes.
  sys::mouse_state().pointer_col = 21, sys::mouse_state().pointer_row = 7;
  EXPECT_EQ(s.pointer_window_select(&under), 0);
  EXPECT_EQ(under, a);
  EXPECT_TRUE(h.internal_errors().empty());
}

TEST(WindowSelect, ClearDesktopClosesEveryWindowAndGoesBackToTheBaseMode) {
  DesktopHarness h;
  enter_main_mode();
  sys::system_state().startup.interface_mode = 130;
  editor_window(2, 2, "Alpha");
  editor_window(20, 6, "Beta");
  keys(h, {kLeft, kEnter, 'l'});
  (void)ui::next_ui_event();
  EXPECT_LT(sys::desktop_stack_top(), 0);
  EXPECT_EQ(sys::system_state().startup.interface_mode, ui::kBaseModeIde);  // the harness runs the IDE's desktop
  EXPECT_EQ(sys::keyboard_state().current.kind, sys::kEventModeChange);
  EXPECT_EQ(sys::keyboard_state().current.word[0], ui::kBaseModeIde);
  EXPECT_EQ(ui::ui_frame_depth(), 1);
  EXPECT_EQ(ui::ui_focus(), ui::kFocusMenuOwned);
  EXPECT_FALSE(h.find_text("Alpha").found());
  EXPECT_TRUE(h.internal_errors().empty());
}

}  // namespace
