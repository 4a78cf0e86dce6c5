// tests/platform/signals_test.cpp: the break flag and the terminal reset bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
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

void found_handler(int) {}

// Around a shell the fault actions go back to those the program found,
// and come back as ours after.
TEST(Signals, SavedFaultActionsAreWhatARestorePutsBack) {
  platform::platform_reset_for_tests();
  struct sigaction found {}, old {};
  found.sa_handler = found_handler;
  sigemptyset(&found.sa_mask);
  ASSERT_EQ(::sigaction(SIGFPE, &found, &old), 0);
  platform::signals_save_faults();
  ASSERT_TRUE(platform::signals_install_faults());
  EXPECT_TRUE(platform::signals_handler_is_ours(SIGFPE));
  platform::signals_restore_defaults();
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGFPE, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, found_handler);
  ASSERT_EQ(::sigaction(SIGSEGV, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  ::sigaction(SIGFPE, &old, nullptr);
}

// SIGTERM and SIGHUP only raise the end flag, taken once.
TEST(Signals, EndFlagIsRaisedByTermAndHangUp) {
  for (int signo : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signo);
    platform::platform_reset_for_tests();
    ASSERT_TRUE(platform::signals_install_end());
    EXPECT_TRUE(platform::signals_handler_is_ours(signo));
    EXPECT_FALSE(platform::signals_take_end());
    std::raise(signo);
    EXPECT_TRUE(platform::signals_take_end());
    EXPECT_FALSE(platform::signals_take_end());
    std::signal(signo, SIG_DFL);
  }
}

TEST(Signals, TerminalResetIsKeptWithinItsLimit) {
  platform::platform_reset_for_tests();
  platform::signals_set_terminal_reset("\x1b[?1049l\x1b[0m");
  const platform::SignalState& s = platform::platform_state().signals;
  EXPECT_EQ(std::string(s.terminal_reset, s.terminal_reset_length), "\x1b[?1049l\x1b[0m");
  platform::signals_set_terminal_reset(std::string(500, 'r'));
  EXPECT_EQ(s.terminal_reset_length, platform::kTerminalResetLimit);
}

// A fault while the screen holds the terminal in raw mode gives the user the
// modes from before it back. A child on a pseudo-terminal saves its modes,
// goes raw and faults; the parent then reads the terminal's modes.
struct ModesCase {
  const char* name;
  bool saved;          // the modes were handed to the fault handler
  bool echo_after;     // the terminal echoes after the fault
};
constexpr ModesCase kModes[] = {
    {"saved modes are put back", true, true},
    {"nothing saved: the terminal stays raw", false, false},
};

TEST(Signals, FaultPutsTheTerminalModesBack) {
  for (const auto& c : kModes) {
    SCOPED_TRACE(c.name);
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios cooked{};
    ASSERT_EQ(::tcgetattr(slave, &cooked), 0);
    cooked.c_lflag |= ECHO | ICANON;
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &cooked), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(slave, 0);
      ::dup2(slave, 1);
      platform::platform_reset_for_tests();
      termios modes{};
      ::tcgetattr(0, &modes);
      if (c.saved) platform::signals_set_terminal_modes(&modes);
      termios raw = modes;
      raw.c_lflag &= tcflag_t(~(ECHO | ICANON));
      ::tcsetattr(0, TCSANOW, &raw);
      if (!platform::signals_install_faults()) ::_exit(3);
      std::raise(SIGSEGV);
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ((after.c_lflag & ECHO) != 0, c.echo_after);
    EXPECT_EQ((after.c_lflag & ICANON) != 0, c.echo_after);
    ::close(slave);
    ::close(master);
  }
}

}  // namespace
