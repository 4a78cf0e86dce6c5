// tests/system/fatal_screen_test.cpp: the fatal screen under RKDEBUGING and
// with a controlled key source, internal and fatal errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform_state.h"
#include "platform/screen.h"
#include "system/fatal_screen.h"
#include "system/message_box.h"
#include "system/system_state.h"
#include "tests/support/command_line.h"
#include "tests/support/console_capture.h"
#include "tests/system/system_fixture.h"

namespace {

using test_support::end_record;
using test_support::ScopedEnv;

struct Run {
  int row, column;
  std::string text;
  uint8_t attribute;
};
std::vector<Run> g_runs;
std::vector<int> g_keys;
size_t g_next_key = 0;
int g_beeps = 0;

void record_run(int row, int column, std::string_view text, uint8_t attribute) {
  g_runs.push_back(Run{row, column, std::string(text), attribute});
}
int next_key() { return g_next_key < g_keys.size() ? g_keys[g_next_key++] : -1; }
void count_beep() { ++g_beeps; }

class FatalScreen : public test_support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    test_support::load_messages({{4, 3, 0, "internal error #?$"}});
    g_runs.clear();
    g_keys.clear();
    g_next_key = 0;
    g_beeps = 0;
    sys::FatalScreenOps& ops = sys::system_state().fatal.ops;
    ops.write_run = record_run;
    ops.read_key = next_key;
    ops.beep = count_beep;
  }
};

TEST_F(FatalScreen, ReturnsAfterTheAlertUnderRkdebuging) {
  ScopedEnv e("RKDEBUGING", "1");
  int slot = sys::fatal_screen("disk on fire");
  EXPECT_EQ(slot, sys::kHeadlessBoxSlot);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "disk on fire");
  EXPECT_EQ(sys::system_state().box.last_box.style, sys::kBoxAlert);
  EXPECT_TRUE(g_runs.empty());
  EXPECT_EQ(end_record().calls, 0);
  // The counter stays raised: a second screen returns at once, showing nothing.
  EXPECT_EQ(sys::fatal_screen("again"), 0);
  EXPECT_EQ(sys::system_state().box.boxes_opened, 1);
}

TEST_F(FatalScreen, RkdebugingZeroDoesNotCount) {
  ScopedEnv e("RKDEBUGING", "0");
  g_keys = {'X'};
  sys::fatal_screen("stop");
  EXPECT_EQ(end_record().calls, 1);
  EXPECT_EQ(end_record().exit_code, 1);
}

TEST_F(FatalScreen, DrawsBarsAndPromptThenWaitsForX) {
  ScopedEnv e("RKDEBUGING", nullptr);
  g_keys = {'a', '\r', 'x'};
  sys::fatal_screen("stop");
  ASSERT_EQ(g_runs.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g_runs[size_t(i)].row, 11 + i);
    EXPECT_EQ(g_runs[size_t(i)].column, 17);
    EXPECT_EQ(g_runs[size_t(i)].text, std::string(45, ' '));
    EXPECT_EQ(g_runs[size_t(i)].attribute, 0x9E);
  }
  EXPECT_EQ(g_runs[3].text, "Type 'X' to Return DOS!!!");
  EXPECT_EQ(g_runs[3].row, 12);
  EXPECT_EQ(g_runs[3].column, (80 - 25) / 2);
  EXPECT_EQ(g_runs[3].attribute, 0xCE);
  EXPECT_EQ(g_next_key, 3u);  // 'a' and Enter did not end it
  EXPECT_EQ(end_record().exit_code, 1);
}

// Without a writer of its own the screen goes to the screen driver, so the
// prompt is on the screen before the key wait begins.
TEST_F(FatalScreen, DefaultWriterDrawsOnTheScreenDriver) {
  ScopedEnv e("RKDEBUGING", nullptr);
  sys::system_state().fatal.ops.write_run = nullptr;
  g_keys = {'X'};
  sys::fatal_screen("stop");
  const platform::CellScreen& s = platform::screen();
  const std::string prompt = "Type 'X' to Return DOS!!!";
  const int prompt_col = (80 - int(prompt.size())) / 2;
  for (size_t i = 0; i < prompt.size(); ++i) {
    EXPECT_EQ(platform::screen_char_at(s, prompt_col + int(i), 12), uint8_t(prompt[i])) << i;
    EXPECT_EQ(platform::screen_attr_at(s, prompt_col + int(i), 12), 0xCE) << i;
  }
  for (int row : {11, 13}) {
    EXPECT_EQ(platform::screen_attr_at(s, 17, row), 0x9E) << row;
    EXPECT_EQ(platform::screen_attr_at(s, 17 + 44, row), 0x9E) << row;
    EXPECT_NE(platform::screen_attr_at(s, 17 + 45, row), 0x9E) << row;
    EXPECT_EQ(platform::screen_char_at(s, 17, row), ' ') << row;
  }
  EXPECT_EQ(sys::system_state().fatal.runs_written, 4);
  EXPECT_EQ(end_record().exit_code, 1);
}

// A terminal on standard input is not enough to wait without end: while no
// terminal shows the screen the prompt is unseen, so the wait is bounded.
TEST_F(FatalScreen, HeadlessRunWithATerminalOnInputIsNotHeld) {
  ScopedEnv e("RKDEBUGING", nullptr);
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  EXPECT_EXIT(
      {
        ::dup2(slave, 0);
        platform::platform_state().console_quiet = false;
        test_support::console_to_stderr();
        sys::system_state().fatal.ops.read_key = nullptr;
        sys::system_state().fatal.headless_key_wait_ms = 50;
        sys::fatal_screen("stop");
        ::_exit(end_record().calls == 1 ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "no key arrived");
  ::close(slave);
  ::close(master);
}

TEST_F(FatalScreen, EndsWhenNoKeyWillCome) {
  ScopedEnv e("RKDEBUGING", nullptr);
  sys::fatal_screen("stop");
  EXPECT_EQ(end_record().calls, 1);
}

TEST_F(FatalScreen, InternalErrorOutsideDeveloperModeIsMessage4) {
  EXPECT_EQ(sys::internal_error(7120), -1);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "internal error 7120");
  EXPECT_EQ(sys::system_state().fatal.nesting, 0);
  EXPECT_EQ(g_beeps, 0);
}

TEST_F(FatalScreen, InternalErrorInDeveloperModeShowsTheScreenOnce) {
  ScopedEnv e("RKDEBUGING", "1");
  sys::system_state().handlers.developer_mode = true;
  EXPECT_EQ(sys::internal_error(44), -1);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "internal error 44, see mqerr.txt, pelik");
  EXPECT_EQ(g_beeps, 1);
  EXPECT_EQ(sys::internal_error(45), -1);
  EXPECT_EQ(sys::fatal_error("later"), -1);
  sys::internal_message_screen("later still");
  EXPECT_EQ(g_beeps, 1);
  EXPECT_EQ(sys::system_state().box.boxes_opened, 1);
}

TEST_F(FatalScreen, FatalErrorBeepsShowsAndWaits) {
  ScopedEnv e("RKDEBUGING", "1");
  g_keys = {' '};
  EXPECT_EQ(sys::fatal_error("can not lock memory, pelik"), -1);
  EXPECT_EQ(g_beeps, 1);
  EXPECT_EQ(g_next_key, 1u);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "can not lock memory, pelik");
}

}  // namespace
