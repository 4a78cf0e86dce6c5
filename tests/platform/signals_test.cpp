// tests/platform/signals_test.cpp: the break flag and the terminal reset bytes.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "platform/platform_state.h"
#include "platform/signals.h"

namespace {

TEST(Signals, BreakFlagIsTakenOnce) {
  platform::platform_reset_for_tests();
  platform::signals_ignore_break();
  ASSERT_TRUE(platform::signals_install_break());
  EXPECT_TRUE(platform::signals_handler_is_ours(SIGINT));
  EXPECT_FALSE(platform::signals_take_break());
  std::raise(SIGINT);
  EXPECT_TRUE(platform::signals_break_flag());
  EXPECT_TRUE(platform::signals_take_break());
  EXPECT_FALSE(platform::signals_take_break());
  platform::signals_restore_defaults();
  EXPECT_FALSE(platform::signals_handler_is_ours(SIGINT));
  std::raise(SIGINT);  // ignored after the restore
  EXPECT_FALSE(platform::signals_take_break());
}

TEST(Signals, TerminalResetIsKeptWithinItsLimit) {
  platform::platform_reset_for_tests();
  platform::signals_set_terminal_reset("\x1b[?1049l\x1b[0m");
  const platform::SignalState& s = platform::platform_state().signals;
  EXPECT_EQ(std::string(s.terminal_reset, s.terminal_reset_length), "\x1b[?1049l\x1b[0m");
  platform::signals_set_terminal_reset(std::string(500, 'r'));
  EXPECT_EQ(s.terminal_reset_length, platform::kTerminalResetLimit);
}

}  // namespace
