// tests/modes/main_menu_test.cpp: menu commands chosen through the real
// menus of the main bar reach their rows of the dispatcher: the commands of
// later work get their choice code, the rows that do nothing do nothing,
// and the commands not available here say so.
#include "modes/main_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modes/main_mode.h"
#include "tests/modes/main_mode_support.h"
#include "ui/ui_levels.h"
#include "views/views_state.h"

namespace {

using namespace modes::main_keys;

std::vector<int> g_codes;

class MainMenu : public modes_test::MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    g_codes.clear();
    modes::main_mode().hooks.menu_command = [](int code) { return g_codes.push_back(code), 0; };
  }
  // F10 and the hot letters of a bar item and of the items below it.
  void choose(const std::string& letters) {
    keys({kKeyF10});
    type(letters);
  }
};

TEST_F(MainMenu, ChoicesThroughTheMenusReachTheirCommands) {
  struct Case {
    const char* what;
    const char* letters;
    std::vector<int> codes;  // what reached the commands of later work
  };
  const Case cases[] = {
      {"Modify Sort", "MS", {412}},
      {"Report Output", "RO", {406}},
      {"Tools More Add (the tools' dispatcher)", "TMA", {516}},
      {"Tools More Protect Password", "TMPP", {512}},
      {"Tools More Protect Cancel: nothing", "TMPA", {}},
      {"Image Zoom Cancel: nothing", "IZC", {}},
      {"DO-IT! inside the tools' range, served here", "D", {523}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_codes.clear();
    choose(c.letters);
    h_.run_desktop();
    EXPECT_EQ(g_codes, c.codes);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_EQ(h_.beeps(), 0);
}

TEST_F(MainMenu, ACommandNotAvailableHereSaysSo) {
  choose("SR");  // Scripts Record
  h_.run_desktop();
  EXPECT_EQ(h_.messages(), (std::vector<test_support::CapturedMessage>{{modes::kMsgNotAvailable, {}}}));
  EXPECT_TRUE(g_codes.empty());
  EXPECT_EQ(views::views_state().image_count, 0);
}

}  // namespace
