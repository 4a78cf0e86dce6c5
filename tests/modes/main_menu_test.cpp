// tests/modes/main_menu_test.cpp: menu commands chosen through the real
// menus of the main bar, and every choice code of the dispatcher's table,
// reach their handlers: the commands of other subsystems get their choice
// code through their own hook, the rows that do nothing do nothing, the
// commands not available here say so, an unknown code is refused, and the
// small pieces of glue around the calls (Restructure's DO-IT!, DataEntry's
// Undo, Create's DO-IT! outside Create) hold.
#include "modes/main_menu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "modes/main_mode.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "tests/modes/main_mode_support.h"
#include "ui/ui_levels.h"
#include "views/views_state.h"

namespace {

using namespace modes::main_keys;

// What reached a hook: its name and the choice code.
std::vector<std::pair<std::string, int>> g_calls;
int g_answer = 0;  // what the hooks answer

template <const char* Name>
int record(int code) {
  g_calls.emplace_back(Name, code);
  return g_answer;
}
constexpr char kTools[] = "tools", kOutput[] = "output", kQuery[] = "query", kEditor[] = "editor",
               kScript[] = "script", kImage[] = "image", kViewOrder[] = "view_order";

class MainMenu : public modes_test::MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    g_calls.clear();
    g_answer = 0;
    modes::MainMenuHooks& m = modes::main_menu_hooks();
    m.tools_menu = record<kTools>;
    m.output_command = record<kOutput>;
    m.query_command = record<kQuery>;
    m.editor_command = record<kEditor>;
    m.script_command = record<kScript>;
    m.image_menu = record<kImage>;
    m.view_order_command = record<kViewOrder>;
  }
  // F10 and the hot letters of a bar item and of the items below it.
  void choose(const std::string& letters) {
    keys({kKeyF10});
    type(letters);
  }
  static int dispatch(int code) { return modes_test::dispatch_choice(code); }
};

TEST_F(MainMenu, ChoicesThroughTheMenusReachTheirCommands) {
  struct Case {
    const char* what;
    const char* letters;
    std::vector<std::pair<std::string, int>> calls;
  };
  const Case cases[] = {
      {"Modify Sort: the command asks for its table itself", "MS", {}},
      {"Modify MultiEntry Setup: no query form, nothing asked of another subsystem", "MMS", {}},
      {"Report Output", "RO", {{kOutput, 406}}},
      {"Tools More Add: the tools' dispatcher", "TMA", {{kTools, 516}}},
      {"Tools More Protect Cancel: nothing", "TMPA", {}},
      {"Image Zoom Cancel: nothing", "IZC", {}},
      {"DO-IT! inside the tools' range, served here", "D", {{kQuery, 523}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_calls.clear();
    choose(c.letters);
    h_.run_desktop();
    EXPECT_EQ(g_calls, c.calls);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_EQ(h_.beeps(), 0);
}

TEST_F(MainMenu, EveryCodeOfTheTableReachesItsHandler) {
  struct Case {
    int code;
    const char* hook;  // "" for a row this file serves itself (nothing reaches a hook)
  };
  const Case cases[] = {
      {400, kOutput},    {402, kOutput},     {405, kOutput},     {406, kOutput},     {409, kOutput},
      {410, ""},         {412, ""},          {417, ""},          {423, ""},          {426, ""},        
      {413, kTools},     {416, kTools},      {418, kImage},      {420, kImage},      {433, kImage},
      {438, kImage},     {439, kViewOrder},  {421, ""},          {422, kOutput},     {431, kOutput},
      {442, kTools},     {511, kTools},      {516, kTools},      {519, kTools},      {520, kTools},
      {522, kTools},     {513, ""},          {523, kQuery},      {524, kEditor},     {525, kEditor},
      {526, kScript},    {528, kTools},      {531, ""},          {536, kTools},      {800, kImage},
      {807, kImage},     {808, kImage},      {2800, kImage},     {2808, kImage},     {2809, kViewOrder}, {2813, kTools},
      {2814, kTools},    {2815, ""},         {3200, kImage},     {3207, kImage},     {3214, kTools},
      {3216, kTools},    {3217, kTools},     {2003, kTools},     {2005, kTools},     {3605, kTools},
      {3606, kTools},    {3607, kTools},     {809, ""},          {814, ""},          {2810, ""},
      {3208, ""},        {3213, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    g_calls.clear();
    EXPECT_EQ(dispatch(c.code), 0);
    if (*c.hook) {
      EXPECT_EQ(g_calls, (std::vector<std::pair<std::string, int>>{{c.hook, c.code}}));
    } else {
      EXPECT_TRUE(g_calls.empty());
    }
  }
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_EQ(h_.beeps(), 0);
}

TEST_F(MainMenu, AnUnknownCodeClosesTheMenusBeepsAndSays674) {
  for (int code : {18070, 407, 537, 816, 3215, 2812, 9999}) {
    SCOPED_TRACE(code);
    const int beeps = h_.beeps();
    const size_t messages = h_.messages().size();
    g_calls.clear();
    EXPECT_EQ(dispatch(code), 0);
    EXPECT_EQ(h_.beeps(), beeps + 1);
    ASSERT_EQ(h_.messages().size(), messages + 1);
    EXPECT_EQ(h_.messages().back().number, modes::kMsgUnknownCommand);
    EXPECT_TRUE(g_calls.empty());
    // The menus were closed and the main menu offered again.
    EXPECT_EQ(ui::top_ui_level().kind, ui::kLevelMainMenu);
    ui::reset_ui_levels();
  }
}

TEST_F(MainMenu, ANonZeroResultResumesTheMenuOnlyWhereTheRowSaysSo) {
  g_answer = 5;
  EXPECT_EQ(dispatch(526), 5);  // Play: resumed
  EXPECT_EQ(ui::top_ui_level().kind, ui::kLevelResume);
  ui::reset_ui_levels();
  EXPECT_EQ(dispatch(422), 5);  // Graph: the loop takes its key
  EXPECT_NE(ui::top_ui_level().kind, ui::kLevelResume);
}

TEST_F(MainMenu, RestructuresDoItMapsItsStatus) {
  struct Case {
    int status;
    bool internal;
  };
  for (const Case c : {Case{0, false}, Case{27, false}, Case{100, false}, Case{1, true}, Case{-1, true}}) {
    SCOPED_TRACE(c.status);
    g_answer = c.status;
    const size_t errors = h_.internal_errors().size();
    EXPECT_EQ(dispatch(modes::kChoiceRestructureDoIt), 0);
    EXPECT_EQ(modes::main_mode().table_status, c.status);
    EXPECT_EQ(h_.internal_errors().size(), errors + (c.internal ? 1 : 0));
    if (c.internal) {
      EXPECT_EQ(h_.internal_errors().back(), modes::kInternalRestructure);
    }
  }
}

TEST_F(MainMenu, CreatesDoItRunsOnlyInCreate) {
  g_answer = 7;
  EXPECT_EQ(dispatch(2004), 0);  // Main mode: nothing
  EXPECT_TRUE(g_calls.empty());
  sys::set_interface_mode(132);
  EXPECT_EQ(dispatch(2004), 7);
  EXPECT_EQ(g_calls, (std::vector<std::pair<std::string, int>>{{kTools, 2004}}));
  EXPECT_EQ(modes::main_mode().table_status, 7);
}

TEST_F(MainMenu, DataEntryUndoWithoutChangesBeepsAndSaysSo) {
  const int beeps = h_.beeps();
  EXPECT_EQ(dispatch(modes::kChoiceUndoDataEntry), 0);
  EXPECT_EQ(h_.beeps(), beeps + 1);
  ASSERT_FALSE(h_.shown_texts().empty());
  EXPECT_EQ(h_.shown_texts().back(), "All changes have been undone");
  modes_test::expect_files_as_before(dir_.path(), before_);
}

TEST_F(MainMenu, ACommandNotAvailableHereSaysSo) {
  choose("SR");  // Scripts Record
  h_.run_desktop();
  EXPECT_EQ(h_.messages(), (std::vector<test_support::CapturedMessage>{{modes::kMsgNotAvailable, {}}}));
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(views::views_state().image_count, 0);
}

}  // namespace

namespace {

// Header byte 56 of a table file: its write protection.
uint8_t write_protection_of(const modes_test::fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(56);
  return uint8_t(in.get());
}

TEST_F(MainMenu, ProtectCommandsAskForTheTableAndActOnItUnderAFullLock) {
  const modes_test::fs::path customer = dir_.path() / "CUSTOMER.DB";
  ASSERT_EQ(write_protection_of(customer), 0);
  // Tools More Protect Write-protect, the table, Set.
  choose("TMPW");
  type("CUSTOMER\r");
  type("S");
  h_.run_desktop();
  EXPECT_EQ(write_protection_of(customer), 1);
  EXPECT_EQ(storage::storage_state().last_message, 443);
  // The owner password of a write-protected table is refused (326).
  choose("TMPP");
  type("CUSTOMER\r");
  type("M");
  h_.run_desktop();
  EXPECT_EQ(storage::storage_state().last_message, 326);
  // Esc at the menu asks for the table again; Clear then allows changes.
  choose("TMPW");
  type("CUSTOMER\r");
  keys({kKeyEsc});
  type("CUSTOMER\r");
  type("C");
  h_.run_desktop();
  EXPECT_EQ(write_protection_of(customer), 0);
  EXPECT_EQ(storage::storage_state().last_message, 444);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(h_.internal_errors().empty());
  // Every table was given back, its lock too.
  EXPECT_EQ(storage::find_open_table((dir_.path() / "CUSTOMER.DB").string()), -1);
}

TEST_F(MainMenu, ClearPasswordsTakesTheImagesAwayAndForgetsThePasswords) {
  choose("V");
  type("CUSTOMER\r");
  h_.run_desktop();
  ASSERT_EQ(views::views_state().image_count, 1);
  std::vector<uint8_t>& known = storage::storage_state().tables.known_passwords;
  known.insert(known.end(), {1, 2, 3, 4});
  storage::storage_state().last_message = 0;
  choose("TMPC");
  h_.run_desktop();
  EXPECT_EQ(views::views_state().image_count, 0);
  EXPECT_TRUE(storage::storage_state().tables.known_passwords.empty());
  EXPECT_EQ(storage::storage_state().last_message, 442);
}

}  // namespace
