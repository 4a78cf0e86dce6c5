// tests/system/fatal_screen_test.cpp: the fatal screen under RKDEBUGING and
// with a controlled key source, internal and fatal errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/fatal_screen.h"
#include "system/message_box.h"
#include "system/system_state.h"
#include "tests/support/command_line.h"
#include "tests/system/system_fixture.h"

namespace {

using test_support::end_record;
using test_support::ScopedEnv;

// Drives the fatal screen with fake output, keys and beeper, so that no terminal is needed and no
// test waits for a person. The fixture puts the three routines into the system state's ops; they
// log to globals, which the tests then compare with the drawing, key use and beeps expected.
// Ending the program is counted by the test support instead of being carried out. Whether the
// screen waits and ends or returns after its alert depends on RKDEBUGING, so tests that reach it
// set or clear that variable first.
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
// Hands out the scripted keys in order, then -1 for ever, which the screen takes as "no key will
// come". That keeps a test with too few keys from hanging.
int next_key() { return g_next_key < g_keys.size() ? g_keys[g_next_key++] : -1; }
void count_beep() { ++g_beeps; }

class FatalScreen : public test_support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    test_support::load_messages({{4, 3, 0, "internal error #?$"}});
    // The ops are plain function pointers and can carry no state of their own, so the logs are
    // globals and must be emptied before each test.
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

// With the variable set to 1 the alert box is shown and control comes back, with no bars drawn and
// no program end.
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

// A value of "0" acts as if the variable were not set: the screen waits for its key and ends the
// program with exit code 1.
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
  // Three bars of 45 blanks on rows 11 to 13 form the coloured block. Column 17 centres them: (80
  // - 45) / 2 = 17.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g_runs[size_t(i)].row, 11 + i);
    EXPECT_EQ(g_runs[size_t(i)].column, 17);
    EXPECT_EQ(g_runs[size_t(i)].text, std::string(45, ' '));
    EXPECT_EQ(g_runs[size_t(i)].attribute, 0x9E);
  }
  EXPECT_EQ(g_runs[3].text, "Type 'X' to Return DOS!!!");
  EXPECT_EQ(g_runs[3].row, 12);
  // The prompt is 25 characters long, so it starts at column 27, on the middle bar. It must be
  // written after the bars or they would blank it out.
  EXPECT_EQ(g_runs[3].column, (80 - 25) / 2);
  EXPECT_EQ(g_runs[3].attribute, 0xCE);
  EXPECT_EQ(g_next_key, 3u);  // 'a' and Enter did not end it
  EXPECT_EQ(end_record().exit_code, 1);
}

// No keys are scripted, so the first read gives -1. The screen must then end the program instead
// of asking again.
TEST_F(FatalScreen, EndsWhenNoKeyWillCome) {
  ScopedEnv e("RKDEBUGING", nullptr);
  sys::fatal_screen("stop");
  EXPECT_EQ(end_record().calls, 1);
}

// Here the error is an ordinary message with its number put in place of "#?$". The nesting counter
// is back at 0 and nothing beeps, so later errors can still be shown.
TEST_F(FatalScreen, InternalErrorOutsideDeveloperModeIsMessage4) {
  EXPECT_EQ(sys::internal_error(7120), -1);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "internal error 7120");
  EXPECT_EQ(sys::system_state().fatal.nesting, 0);
  EXPECT_EQ(g_beeps, 0);
}

// The first error raises the nesting counter for good. Every later error of the three kinds tried
// then returns without a box or a beep, so one fault can't set off a chain of screens.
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

// The single blank is taken even though RKDEBUGING lets the program go on: fatal_error waits for
// one key, whichever it is, besides showing the box.
TEST_F(FatalScreen, FatalErrorBeepsShowsAndWaits) {
  ScopedEnv e("RKDEBUGING", "1");
  g_keys = {' '};
  EXPECT_EQ(sys::fatal_error("can not lock memory, pelik"), -1);
  EXPECT_EQ(g_beeps, 1);
  EXPECT_EQ(g_next_key, 1u);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "can not lock memory, pelik");
}

}  // namespace
