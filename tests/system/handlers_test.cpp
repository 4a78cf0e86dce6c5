// tests/system/handlers_test.cpp: installing the handlers (and not under
// QVNOTRAP), the break flag, the developer switches and the user name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include "platform/signals.h"
#include "platform/speaker.h"
#include "system/handlers.h"
#include "system/system_state.h"
#include "tests/support/command_line.h"
#include "tests/system/system_fixture.h"

namespace {

using test_support::ScopedEnv;

// Installs the real signal handlers in the test process and raises signals to see what they do,
// then checks the environment switches and the user name lookup kept in the same handler state.
// SetUp first makes SIGINT harmless, so a raised break can't kill the test program; TearDown takes
// the handlers out again before the base fixture goes. Faults that end the process are raised in a
// death test's child. The name tests replace the account query through ops, to control what the
// system answers.
class Handlers : public test_support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    sys::install_critical_error_handler();  // SIGINT ignored from here on
  }
  void TearDown() override {
    sys::restore_system_handlers();
    SystemTest::TearDown();
  }
};

// ctrl_break_flag only looks, while ctrl_break_pressed also clears, so a second call gives 0.
// clear_ctrl_break drops a press that nobody has read.
TEST_F(Handlers, BreakIsReadOncePerPress) {
  ScopedEnv e("QVNOTRAP", nullptr);
  sys::install_system_handlers();
  ASSERT_TRUE(sys::system_state().handlers.ctrl_break_installed);
  EXPECT_EQ(sys::ctrl_break_pressed(), 0);
  std::raise(SIGINT);
  EXPECT_EQ(sys::ctrl_break_flag(), 1);
  EXPECT_EQ(sys::ctrl_break_pressed(), 1);
  EXPECT_EQ(sys::ctrl_break_pressed(), 0);
  std::raise(SIGINT);
  sys::clear_ctrl_break();
  EXPECT_EQ(sys::ctrl_break_pressed(), 0);
}

// Under QVNOTRAP the install call leaves all five signals without our handler.
TEST_F(Handlers, QvnotrapInstallsNothing) {
  ScopedEnv e("QVNOTRAP", "1");
  sys::install_system_handlers();
  EXPECT_FALSE(sys::system_state().handlers.handlers_installed);
  for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGINT}) EXPECT_FALSE(platform::signals_handler_is_ours(signo)) << signo;
  std::raise(SIGINT);  // ignored, and no flag
  EXPECT_EQ(sys::ctrl_break_pressed(), 0);
}

TEST_F(Handlers, QvnotrapLeavesTheDefaultFaultAction) {
  ScopedEnv e("QVNOTRAP", "1");
  // The block runs in a child process, which SIGFPE is meant to kill; the parent only checks how
  // the child ended.
  EXPECT_EXIT(
      {
        sys::install_system_handlers();
        std::raise(SIGFPE);
      },
      ::testing::KilledBySignal(SIGFPE), "");
}

struct FaultCase {
  const char* name;
  int signo;
};
constexpr FaultCase kFaults[] = {
    {"segmentation fault", SIGSEGV}, {"bus error", SIGBUS}, {"arithmetic fault", SIGFPE}, {"illegal instruction", SIGILL}};

TEST_F(Handlers, FaultPrintsTheTextRestoresTheTerminalAndExitsOne) {
  ScopedEnv e("QVNOTRAP", nullptr);
  for (const auto& c : kFaults) {
    SCOPED_TRACE(c.name);
    // The pattern joins the reset string and the message, so it also proves their order: the
    // terminal is restored before the text is written, and the process then exits with 1 instead
    // of dying from the signal.
    EXPECT_EXIT(
        {
          ::dup2(2, 1);  // the handler writes to standard output; the death test reads standard error
          platform::signals_set_terminal_reset("<reset>");
          sys::install_system_handlers();
          std::raise(c.signo);
        },
        ::testing::ExitedWithCode(1), "<reset>unexpected condition, return to DOS");
  }
}

// Restoring takes out the fault and break handlers but keeps in mind that they had been installed,
// so that reinstalling can bring both back.
TEST_F(Handlers, ReinstallPutsBackOnlyWhatWasInstalled) {
  ScopedEnv e("QVNOTRAP", nullptr);
  sys::install_system_handlers();
  sys::restore_system_handlers();
  EXPECT_FALSE(platform::signals_handler_is_ours(SIGSEGV));
  EXPECT_FALSE(platform::signals_handler_is_ours(SIGINT));
  sys::reinstall_system_handlers();
  EXPECT_TRUE(platform::signals_handler_is_ours(SIGSEGV));
  EXPECT_TRUE(platform::signals_handler_is_ours(SIGINT));
}

// A null pointer stands for a variable that is not set, which is different from one set to an
// empty string.
struct DevCase {
  const char* name;
  const char* rkforus;
  const char* pelikora;
  const char* pk;
  bool developer;
  bool recording;
};
// RKFORUS must be exactly "1", while PELIKORA and PK only need to exist, even empty. Developer
// mode takes the first two; event recording takes all three.
constexpr DevCase kDevSwitches[] = {
    {"none", nullptr, nullptr, nullptr, false, false},
    {"RKFORUS alone", "1", nullptr, nullptr, false, false},
    {"PELIKORA alone", nullptr, "1", "1", false, false},
    {"both", "1", "", nullptr, true, false},
    {"both and PK", "1", "x", "", true, true},
    {"RKFORUS not 1", "2", "1", "1", false, false},
};

TEST_F(Handlers, DeveloperModeAndEventRecording) {
  for (const auto& c : kDevSwitches) {
    SCOPED_TRACE(c.name);
    ScopedEnv a("RKFORUS", c.rkforus);
    ScopedEnv b("PELIKORA", c.pelikora);
    ScopedEnv d("PK", c.pk);
    sys::handlers_read_developer_switches();
    EXPECT_EQ(sys::system_state().handlers.developer_mode, c.developer);
    EXPECT_EQ(sys::system_state().handlers.event_recording_enabled, c.recording);
  }
}

std::string account_ok() { return "ann"; }
std::string account_refused() { return ""; }

// The query would answer "ann" every time, so a missing name for types such as 0, 2 or 9 comes
// from the type alone.
TEST_F(Handlers, NetworkUserNameOnlyForNetworksThatHaveOne) {
  sys::system_state().handlers.ops.account_name = account_ok;
  for (int type : {1, 3, 5, 6, 7}) EXPECT_EQ(sys::network_user_name(type).value_or("-"), "ann") << type;
  for (int type : {0, 2, 4, 8, -1, 9}) EXPECT_FALSE(sys::network_user_name(type).has_value()) << type;
}

// The order is the configured name, then the account name, then the fixed "KOVALITH". The last is
// used both when the network type has no names and when the query comes back empty.
TEST_F(Handlers, UserNameFallsBackWhenTheQueryIsRefused) {
  sys::system_state().handlers.ops.account_name = account_ok;
  EXPECT_EQ(sys::net_user_name("cfg", 1), "cfg");
  EXPECT_EQ(sys::net_user_name("", 1), "ann");
  EXPECT_EQ(sys::net_user_name("", 0), "KOVALITH");
  sys::system_state().handlers.ops.account_name = account_refused;
  EXPECT_FALSE(sys::network_user_name(1).has_value());
  EXPECT_EQ(sys::net_user_name("", 1), "KOVALITH");
}

// Sets no account query of its own, and asks only that the name is not empty, since its value
// depends on who runs the test.
TEST_F(Handlers, AccountNameIsTheRunningUser) {
  auto name = sys::network_user_name(6);
  ASSERT_TRUE(name.has_value());
  EXPECT_FALSE(name->empty());
}

}  // namespace
