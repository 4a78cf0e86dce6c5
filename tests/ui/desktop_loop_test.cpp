// tests/ui/desktop_loop_test.cpp: the least desktop loop run headless: the
// sign-on box and the menu line are shown, scripted keys and clicks are read,
// Esc ends it and a script that runs out ends it with its message.
#include <gtest/gtest.h>

#include <string>

#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/platform_state.h"
#include "platform/screen.h"
#include "system/cnf.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"
#include "ui/desktop_loop.h"

namespace {

std::string g_console;

class DesktopLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::platform_reset_for_tests();
    sys::system_reset_for_tests();
    g_console.clear();
    platform::platform_state().console_sink = [](const char* d, size_t n) { g_console.append(d, n); };
    sys::CnfTables& t = sys::system_state().cnf;
    t.numbered_texts.texts.assign(180, "*");
    t.numbered_texts.texts[164] = "Sign-on title";
    t.config_record[304] = '|';
    ASSERT_EQ(sys::display_driver_load(), 0);
    ASSERT_TRUE(sys::window_tables_init(20).ok());
  }
  void TearDown() override {
    platform::platform_reset_for_tests();
    sys::system_reset_for_tests();
  }
  static std::string row_text(int row, int from = 0, int count = platform::kScreenCols) {
    std::string s;
    for (int c = from; c < from + count; ++c) s += char(platform::screen_char_at(platform::screen(), c, row));
    return s;
  }
  static std::string screen_text() {
    std::string s;
    for (int r = 0; r < platform::screen().rows; ++r) s += row_text(r) + "\n";
    return s;
  }
  void run(const char* script) {
    ui::desktop_input_startup();
    ASSERT_TRUE(platform::keyboard_script_parse(script).ok());
    ui::desktop_main_loop();
  }
};

TEST_F(DesktopLoop, ShowsSignOnAndMenuLineThenEndsWhenInputRunsOut) {
  run("");
  EXPECT_NE(screen_text().find("Sign-on title"), std::string::npos) << screen_text();
  EXPECT_EQ(row_text(24, 0, 10), " Esc Quit ");
  EXPECT_EQ(g_console, std::string(ui::kInputEndedText) + "\n");
}

TEST_F(DesktopLoop, ShowsEachKeyReadAndRemovesTheSignOn) {
  run("s:0004 8D00 s:0000 4800");
  EXPECT_EQ(screen_text().find("Sign-on title"), std::string::npos);
  EXPECT_EQ(row_text(24, 0, 40), " Esc Quit | Key 4800h, code -72, shift 0");
  EXPECT_EQ(g_console, std::string(ui::kInputEndedText) + "\n");
}

TEST_F(DesktopLoop, EscapeEndsWithoutTheMessage) {
  run("1E61 011B 1E62");
  EXPECT_EQ(row_text(24, 12, 13), "Key 1E61h, co");
  EXPECT_EQ(g_console, "");
  // The key after Esc was never read.
  EXPECT_EQ(platform::platform_state().keyboard.script.size(), 1u);
}

TEST_F(DesktopLoop, ClickOnTheEscAreaEnds) {
  run("m:2:30:10 m:4:30:10 m:2:3:24 m:4:3:24 4800");
  EXPECT_EQ(row_text(24, 12, 20), "Mouse release at 30,");
  EXPECT_EQ(g_console, "");
  EXPECT_EQ(platform::platform_state().keyboard.script.size(), 2u);
}

}  // namespace
