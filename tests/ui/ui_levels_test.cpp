// tests/ui/ui_levels_test.cpp: the UI level stack: pushes and pops to the
// limit and one past, the one-shot kinds, the codes each kind queues, the
// pushers' guards, the prompts' arguments and the file-name check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/system_state.h"
#include "tests/support/desktop_harness.h"
#include "ui/command_queue.h"
#include "ui/ui_levels.h"
#include "ui/frames.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace {

using test_support::CapturedMessage;
using test_support::DesktopHarness;

// Drives the UI level stack through the calls that push, pop and translate levels, then checks the
// state they leave. The usual path is a push, which marks the level pending, then
// ui_level_to_command, which queues the top level's codes. The helper here drains the queue into a
// vector, so order and count are compared together and nothing stays for the next check. Stack,
// queue and services are global, so each test or table row builds its own DesktopHarness first;
// the expected depths count from base level 0.
std::vector<int> queued_codes() {
  std::vector<int> out;
  while (ui::ui_command_count() > 0) out.push_back(ui::take_ui_command());
  return out;
}

TEST(UiLevels, PushesGrowTheStackAndTheTenthFailsWith838) {
  DesktopHarness h;
  // Nine requests above the base level 0 fill indices 1 to 9.
  for (int i = 1; i <= 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ui::push_ui_level(ui::kLevelTypeIn, "x"), i);
    EXPECT_EQ(ui::ui_level_depth(), i);
  }
  // The refused push carries another text, so the message check below would show it if the top
  // entry had been overwritten.
  EXPECT_EQ(ui::push_ui_level(ui::kLevelTypeIn, "ten"), -1);
  EXPECT_EQ(ui::ui_level_depth(), 9);
  EXPECT_EQ(h.internal_errors(), std::vector<int>{838});
  EXPECT_STREQ(ui::top_ui_level().message, "x");  // the stack is unchanged
  // Popping goes down to the base and no further.
  for (int i = 9; i >= 1; --i) ui::pop_ui_level(0);
  EXPECT_EQ(ui::ui_level_depth(), 0);
  ui::pop_ui_level(0);
  EXPECT_EQ(ui::ui_level_depth(), 0);
  // No line here clears the pending mark that the pushes set, so the zero has to come from the
  // pops.
  EXPECT_EQ(ui::ui_level_pending(), 0);
}

// A one-shot kind pushed over itself adds no level: resume over resume returns index 1 twice and
// keeps the first text, while help over resume returns 2.
TEST(UiLevels, OneShotKindsOnTopAreOnlyMarkedAgain) {
  struct Case { const char* name; int first, second; int want_depth; };
  const Case cases[] = {
      {"type-in twice: two levels", ui::kLevelTypeIn, ui::kLevelTypeIn, 2},
      {"resume over resume: the same level", ui::kLevelResume, ui::kLevelResume, 1},
      {"help over resume: a new level", ui::kLevelResume, ui::kLevelHelp, 2},
      {"menu twice: two levels", ui::kLevelMenu, ui::kLevelMenu, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopHarness h;
    const int first = ui::push_ui_level(c.first, "first");
    // Cleared by hand so that the pending check at the end proves the second push set the mark,
    // even where it added no level.
    ui::ui_state().levels.pending = 0;
    const int second = ui::push_ui_level(c.second, "second");
    EXPECT_EQ(ui::ui_level_depth(), c.want_depth);
    EXPECT_EQ(second, c.want_depth);
    if (c.want_depth == first) {
      EXPECT_STREQ(ui::top_ui_level().message, "first");  // only marked again
    }
    EXPECT_EQ(ui::ui_level_pending(), 1);
  }
}

TEST(UiLevels, TheMainMenuReplacesTheBaseLevel) {
  DesktopHarness h;
  ui::push_ui_level(ui::kLevelTypeIn, "a");
  ui::push_ui_level(ui::kLevelTypeIn, "b");
  // The push discards both type-in levels: depth falls from 2 to 0 and the return value is the
  // base index, not 3.
  EXPECT_EQ(ui::push_ui_level(ui::kLevelMainMenu, "ignored"), 0);
  EXPECT_EQ(ui::ui_level_depth(), 0);
  EXPECT_EQ(ui::top_ui_level().kind, ui::kLevelMainMenu);
  EXPECT_STREQ(ui::top_ui_level().message, "");
}

TEST(UiLevels, EachKindQueuesItsCodesInOrder) {
  struct Case { int kind; std::vector<int> codes; bool stays; };
  const Case cases[] = {
      {ui::kLevelMainMenu, {23}, true},  {ui::kLevelResume, {49}, false},
      {ui::kLevelHelp, {28, 23}, false}, {ui::kLevelPickWindow, {42}, false},
      {ui::kLevelPickWindowAlt, {42}, false}, {ui::kLevelSelectWindow, {44, 52}, false},
      {ui::kLevelReset, {43}, false},    {ui::kLevelResetClose, {39}, false},
      {ui::kLevelMenuAt, {19}, true},    {ui::kLevelMenu, {21}, true},
      {ui::kLevelListChoice, {108}, true}, {ui::kLevelPickPrompt, {109}, true},
      {ui::kLevelTypeIn, {110}, true},   {ui::kLevelDialog, {111}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    DesktopHarness h;
    ui::push_ui_command_short(500);  // a code already waiting runs after the level's
    ui::push_ui_level(c.kind, nullptr);
    // Read after the push because the kinds land at different depths: the main menu sits on the
    // base at 0, the others at 1. Help, which does not stay, then goes from 1 to 0.
    const int depth = ui::ui_level_depth();
    ui::ui_level_to_command();
    std::vector<int> want = c.codes;
    want.push_back(500);
    EXPECT_EQ(queued_codes(), want);
    EXPECT_EQ(ui::ui_level_pending(), 0);
    // One-shot kinds above the base are dropped once queued; the others stay.
    EXPECT_EQ(ui::ui_level_depth(), c.stays ? depth : depth - 1);
    EXPECT_TRUE(h.internal_errors().empty());
  }
}

TEST(UiLevels, AKindOutsideTheTableQueuesNothingWith826) {
  // The push itself takes such a kind; the harness must hold exactly one error over push and
  // translation together.
  for (int kind : {0, 2, 3, 11, 12, 15, 18, 23, -1}) {
    SCOPED_TRACE(kind);
    DesktopHarness h;
    ui::push_ui_level(kind, nullptr);
    ui::ui_level_to_command();
    EXPECT_EQ(ui::ui_command_count(), 0);
    EXPECT_EQ(h.internal_errors(), std::vector<int>{826});
  }
}

TEST(UiLevels, PushersRefuseWhileALevelIsPendingOrTheScriptForbidsTheMenu) {
  DesktopHarness h;
  ui::push_ui_level(ui::kLevelTypeIn, nullptr);
  EXPECT_EQ(ui::request_help(), -1);
  EXPECT_EQ(ui::return_to_main_menu(), -1);
  EXPECT_EQ(ui::ui_level_depth(), 1);  // nothing pushed
  // The pending mark alone caused the refusals: with it cleared, and the type-in level still
  // there, the help request gets index 2.
  ui::ui_state().levels.pending = 0;
  EXPECT_EQ(ui::request_help(), 2);

  // Static because a lambda without captures can read it only then; each row changes the flag
  // without replacing the service again.
  static int flag = 0;
  ui::ui_services().ui_wait_flag = [] { return flag; };
  struct Case { int flag; int mode; bool bar_is_programs; int want; };
  // 0 allows the menu and -1 refuses it. Flag 2 refuses, flag 1 refuses unless the bar is the
  // program's, and flag 3 refuses in mode 128 but not in 143 or 144. Flag 7 does not refuse.
  const Case cases[] = {
      {0, 128, false, 0}, {2, 128, false, -1}, {1, 128, false, -1}, {1, 128, true, 0},
      {3, 143, false, 0}, {3, 144, false, 0},  {3, 128, false, -1}, {7, 128, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flag " << c.flag << " mode " << c.mode);
    flag = c.flag;
    sys::system_state().startup.interface_mode = uint8_t(c.mode);
    // The field has the opposite sense of the case's member: a bar of the program's is one with
    // level_owned 0.
    ui::ui_frame(1).level_owned = c.bar_is_programs ? 0 : 1;
    EXPECT_EQ(ui::main_menu_allowed(), c.want);
  }
}

TEST(UiLevels, PromptsTakeTheirArgumentsOnlyWithTheMarker) {
  DesktopHarness h;
  // The marker is not assigned here, yet the arguments are taken, so a new PromptArgs already
  // carries it.
  ui::PromptArgs a;
  a.label = "Script:";
  a.hint = "Name of the script";
  a.pattern = "*.SC";
  a.extension = "SCRIPT";
  a.width = 20;
  ui::push_prompt_level(ui::kLevelPickPrompt, &a);
  EXPECT_STREQ(ui::top_ui_level().label, "Script:");
  EXPECT_STREQ(ui::top_ui_level().extension, "SCR");  // three characters kept
  EXPECT_EQ(ui::top_ui_level().width_or_col, 20);

  // The other fields stay filled in, so the defaults checked below show that the marker alone
  // decides whether they are read.
  a.marker = 0;  // without the marker the prompt asks for a table
  ui::push_prompt_level(ui::kLevelPickPrompt, &a);
  EXPECT_STREQ(ui::top_ui_level().label, "Table:");
  EXPECT_STREQ(ui::top_ui_level().pattern, "*");
  EXPECT_STREQ(ui::top_ui_level().extension, "db");
  EXPECT_EQ(ui::top_ui_level().options, 1);
  EXPECT_EQ(ui::top_ui_level().width_or_col, 36);

  ui::prompt_typed_value_titled("12", "Value:", "A number", 8, "Find", 3);
  EXPECT_EQ(ui::top_ui_level().kind, ui::kLevelTypeIn);
  EXPECT_STREQ(ui::top_ui_level().answer, "12");
  EXPECT_STREQ(ui::top_ui_level().title, "Find");
  EXPECT_EQ(ui::top_ui_level().value_or_row, 3);

  const std::string long_label(300, 'L');
  ui::prompt_table_name("", long_label.c_str(), "");
  // The string is built up to the terminator, so this checks both the cut to 99 characters and
  // that the field is still terminated.
  EXPECT_EQ(std::string(ui::top_ui_level().label), std::string(99, 'L'));
}

TEST(UiLevels, AFileNameWithALongLastPartIsRefusedWith527) {
  struct Case { const char* answer; int want; };
  // Only the part after the last separator counts, up to its dot: LONGNAMEX has nine characters
  // and is refused, LONGNAME has eight and passes. A long directory does not matter, nor does a
  // long name given without a path.
  const Case cases[] = {
      {"C:\\DATA\\LONGNAMEX.DB", 1}, {"C:\\DATA\\LONGNAME.DB", 0}, {"/data/LONGNAMEX.DB", 1},
      {"/data/LONGNAMEX", 1},        {"/data/LONGNAME", 0},         {"LONGNAMEXYZ.DB", 0},
      {"C:\\VERYLONGDIRECTORY\\A.DB", 0}, {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    DesktopHarness h;
    ui::prompt_file_name(c.answer, "File:", "", "db");
    char buf[256];
    EXPECT_EQ(ui::take_prompt_file_name(buf, sizeof buf), c.want);
    // The name is copied out even when it is refused, so only the return value tells the two
    // outcomes apart.
    EXPECT_STREQ(buf, c.answer);
    if (c.want) {
      const std::vector<CapturedMessage> want = {{527, {}}};
      EXPECT_EQ(h.messages(), want);
    } else {
      EXPECT_TRUE(h.messages().empty());
    }
  }
}

TEST(UiLevels, ListChoicesKeepTheirTextsAndVariant) {
  DesktopHarness h;
  static const char* const kTexts[] = {"Alpha", "Beta"};
  ui::choose_from_list_flagged(2, kTexts);
  EXPECT_EQ(ui::top_ui_level().kind, ui::kLevelListChoice);
  EXPECT_EQ(ui::top_ui_level().count, 2);
  EXPECT_EQ(ui::top_ui_level().list_flag, 1);
  // Compares addresses: the level keeps the caller's array, not a copy, so the array must outlive
  // the level.
  EXPECT_EQ(ui::top_ui_level().texts, kTexts);
  ui::choose_from_list_placed(1, kTexts);
  EXPECT_EQ(ui::top_ui_level().width_or_col, 1);
  ui::show_menu_below(7);
  EXPECT_EQ(ui::top_ui_level().options, 7);
  EXPECT_EQ(ui::top_ui_level().width_or_col, -2);
  ui::show_menu(8);
  EXPECT_EQ(ui::top_ui_level().value_or_row, -1);
}

}  // namespace
