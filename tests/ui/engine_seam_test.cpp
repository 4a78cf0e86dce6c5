// tests/ui/engine_seam_test.cpp: focus, the UI level stack and its prompts,
// the menu bar swaps and drawing hooks, and the event fetch seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/system_state.h"
#include "ui/events.h"
#include "ui/focus.h"
#include "ui/menu_bar.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"

namespace {

// The draw hooks set in SetUp append a line here, so comparing the whole vector checks which hooks
// ran, how often and in what order. It outlives each fixture object, so SetUp has to empty it.
std::vector<std::string> g_calls;
// The top_frame hook reads this when it is called, so a test changes the reported frame by
// assigning here, without installing the hook again.
ui::TopFrame g_top;

class UiSeam : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset also empties the draw hooks, so it has to come before they are filled in below.
    ui::ui_reset_for_tests();
    sys::system_reset_for_tests();
    g_calls.clear();
    auto& d = ui::ui_state().draw;
    d.dim_menu_frame_line = [] { g_calls.push_back("dim frame"); };
    d.restore_menu_frame_line = [] { g_calls.push_back("restore frame"); };
    d.restore_menu_bar_line = [] { g_calls.push_back("restore bar"); };
    d.repaint_menu_bar = [] { g_calls.push_back("repaint bar"); };
    d.repaint_dialog_window = [](int slot, int flag) {
      g_calls.push_back("dialog " + std::to_string(slot) + " " + std::to_string(flag));
    };
  }
};

TEST_F(UiSeam, WorkspaceHasTheKeysOnlyAtFocusOne) {
  EXPECT_EQ(ui::ui_has_focus(), 0);
  for (int16_t f : {0, 2, 3, 4}) {
    ui::set_ui_focus(f);
    EXPECT_EQ(ui::ui_has_focus(), 1) << f;
  }
  ui::ui_focus_workspace();
  EXPECT_EQ(ui::ui_focus(), 1);
  ui::ui_focus_menu();
  EXPECT_EQ(ui::ui_focus(), 0);
  // The list covers the whole test, so one dim followed by one restore is all the focus changes
  // above may draw.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"dim frame", "restore frame"}));
}

TEST_F(UiSeam, TopFrameTakesTheFocusByItsKind) {
  struct Case { const char* name; ui::TopFrame top; int16_t want; };
  const Case cases[] = {
      {"owned dialog", {ui::TopFrameKind::Dialog, true}, 3},
      {"dialog", {ui::TopFrameKind::Dialog, false}, 2},
      {"owned menu", {ui::TopFrameKind::Menu, true}, 0},
      {"menu", {ui::TopFrameKind::Menu, false}, 4},
      {"no frame keeps the focus", {ui::TopFrameKind::None, false}, 1},
  };
  ui::ui_state().hooks.top_frame = [] { return g_top; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from 1, a focus no real frame in the table asks for. Without this the last
    // case would find the 4 left by the plain menu and could not show that the focus is kept.
    ui::set_ui_focus(1);
    g_top = c.top;
    ui::ui_take_focus();
    EXPECT_EQ(ui::ui_focus(), c.want);
  }
}

TEST_F(UiSeam, LevelsStopAtNine) {
  EXPECT_EQ(ui::ui_level_depth(), 1);
  // The base level already counts as one, so the eight menus numbered 1 to 8 bring the depth to
  // nine.
  for (int i = 1; i < ui::kUiLevelLimit; ++i) EXPECT_EQ(ui::show_menu(i), 0);
  EXPECT_EQ(ui::ui_level_depth(), 9);
  // A push onto the full stack returns -1 and changes nothing: the depth stays nine and menu 8 is
  // still on top.
  EXPECT_EQ(ui::prompt_table_name("Table:", "x"), -1);
  EXPECT_EQ(ui::ui_level_depth(), 9);
  EXPECT_EQ(ui::top_ui_level().message, 8);
  ui::reset_ui_levels();
  EXPECT_EQ(ui::ui_level_depth(), 1);
  ui::pop_ui_level_close();  // the base level stays
  EXPECT_EQ(ui::ui_level_depth(), 1);
}

TEST_F(UiSeam, PromptsPutTheirRequestOnTheTopLevel) {
  ASSERT_EQ(ui::prompt_typed_value("Password:", "Enter the password", 34, 1), 0);
  const ui::UiLevel& l = ui::top_ui_level();
  EXPECT_EQ(l.kind, ui::UiLevelKind::TypedValuePrompt);
  EXPECT_EQ(l.label, "Password:");
  EXPECT_EQ(l.width, 34);
  EXPECT_EQ(l.value, 1);
  ASSERT_EQ(ui::prompt_file_name("File:", "Name of the file", ".TXT"), 0);
  EXPECT_EQ(ui::top_ui_level().extension, ".TXT");
  // The base level and two prompts make three; closing the upper prompt uncovers the first with
  // its label intact.
  EXPECT_EQ(ui::ui_level_depth(), 3);
  ui::pop_ui_level_close();
  EXPECT_EQ(ui::top_ui_level().label, "Password:");
}

TEST_F(UiSeam, AnswerIsCutToTheAnswerSize) {
  ASSERT_EQ(ui::prompt_file_name("File:", "", ".SC"), 0);
  // The text is longer than a level may hold, so only the first kUiAnswerSize - 1 characters are
  // kept.
  ui::set_ui_level_answer(std::string(300, 'n'));
  EXPECT_EQ(ui::take_prompt_file_name().size(), ui::kUiAnswerSize - 1);
  ui::set_ui_level_answer("secret");
  EXPECT_EQ(ui::get_ui_level_message(), "secret");
  // Resuming empties the typed answer and keeps the text apart as the level's notice, so the
  // rejected entry is not read again as an answer.
  ui::resume_ui_with_message("Wrong password");
  EXPECT_EQ(ui::get_ui_level_message(), "");
  EXPECT_EQ(ui::top_ui_level().notice, "Wrong password");
  ui::reset_ui_levels();
  EXPECT_EQ(ui::get_ui_level_message(), "");
}

TEST_F(UiSeam, MenuBarSwapsAndMenuLineWindows) {
  EXPECT_EQ(ui::menu_bar_source(), ui::MenuBarSource::System);
  ui::use_program_menu_bar();
  EXPECT_EQ(ui::menu_bar_source(), ui::MenuBarSource::Program);
  ui::use_system_menu_bar();
  EXPECT_EQ(ui::menu_bar_source(), ui::MenuBarSource::System);
  // Each swap repaints the bar once, in either direction.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"repaint bar", "repaint bar"}));
  EXPECT_EQ(ui::current_menu_line_window(), 4);
  ui::select_program_menu_window();
  EXPECT_EQ(ui::current_menu_line_window(), 6);
  ui::select_system_menu_window();
  EXPECT_EQ(ui::current_menu_line_window(), 4);
}

TEST_F(UiSeam, DialogRelayoutReachesItsHookAndEmptyHooksDrawNothing) {
  ui::repaint_dialog_window(12, 1);
  EXPECT_EQ(g_calls, std::vector<std::string>{"dialog 12 1"});
  // From here the hooks are empty, and the calls below must return without drawing.
  ui::ui_reset_for_tests();
  ui::repaint_dialog_window(12, 1);
  ui::paint_menu_frame_items(2);
  ui::draw_menu_bar_items();
  ui::dim_menu_bar_line();
  ui::show_mode_menu(130);
  // The mode menu's number is stored even when no hook is there to draw it.
  EXPECT_EQ(ui::ui_state().mode_menu, 130);
  // The single entry dates from before the reset, which leaves g_calls alone.
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(UiSeam, WithoutAnEngineThereIsNoEvent) {
  // A stale kind is planted first, so the check shows that the failed fetch overwrites it. It is
  // planted again below because the first fetch has cleared it.
  ui::ui_state().event_kind = 1;
  EXPECT_EQ(ui::next_event(), -1);
  EXPECT_EQ(ui::current_event_kind(), ui::kEventKindNone);
  ui::ui_state().event_kind = 1;
  EXPECT_EQ(ui::next_ui_event(), -1);
  EXPECT_EQ(ui::current_event_kind(), ui::kEventKindNone);
}

// This and the next variable start at values the test never expects, so a hook that was not called
// cannot pass.
int g_source = -1;
uint8_t g_mode_seen = 99;

TEST_F(UiSeam, InteractiveFetchReadsTheUsersInputAndPutsTheRunModeBack) {
  ui::ui_state().hooks.event_get_next = [](int source) {
    g_source = source;
    // The mode is sampled inside the hook because the switch lasts only for the call: it goes from
    // 1 to 0 for the fetch and is 1 again afterwards.
    g_mode_seen = sys::system_state().startup.run_mode;
    return 13;
  };
  sys::system_state().startup.run_mode = 1;
  EXPECT_EQ(ui::next_interactive_event(), 13);
  EXPECT_EQ(g_source, 2);
  EXPECT_EQ(g_mode_seen, 0);
  EXPECT_EQ(sys::system_state().startup.run_mode, 1);
  // The plain fetch reaches the same hook with source 0, where the interactive one passes 2.
  EXPECT_EQ(ui::next_event(), 13);
  EXPECT_EQ(g_source, 0);
}

}  // namespace
