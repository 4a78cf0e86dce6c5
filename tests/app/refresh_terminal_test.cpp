// tests/app/refresh_terminal_test.cpp: two users of a shared directory, each
// the built program in a real terminal of its own with the settings as they
// come (REFRESH at its default of 3 seconds): one posts a change in CoEdit,
// and the other's table view shows it within the interval and a second,
// with no key pressed there.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/app/demo_terminal.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

constexpr int kDefaultRefreshMs = 3000;
constexpr int kGraceMs = 1000;

TEST(RefreshTerminals, AnotherUsersPostShowsWithinTheIntervalWithNoKeyPressed) {
  if (const std::string why = test_support::tmux_missing(); !why.empty()) GTEST_SKIP() << why;
  test_support::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(app_test::make_shared_demo_directory(dir));
  test_support::TmuxPane alice, bob;
  ASSERT_NO_FATAL_FAILURE(app_test::start_user_on_customers(alice, dir.path(), "alice"));
  ASSERT_NO_FATAL_FAILURE(app_test::start_user_on_customers(bob, dir.path(), "bob"));

  // Bob changes record 3 in CoEdit and posts it; Alice only looks.
  bob.send("M-F9");
  for (const char* k : {"Down", "Down", "Right", "Right", "B", "Down"}) bob.send(k);
  ASSERT_TRUE(bob.wait_for("Record 3 posted")) << bob.text();
  const auto posted = std::chrono::steady_clock::now();
  EXPECT_TRUE(alice.wait_for("North Star BakeryB", kDefaultRefreshMs + kGraceMs)) << alice.text();
  const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - posted);
  EXPECT_LE(shown.count(), kDefaultRefreshMs + kGraceMs);

  ASSERT_NO_FATAL_FAILURE(app_test::leave_program(alice));
  ASSERT_NO_FATAL_FAILURE(app_test::leave_program(bob));
}

}  // namespace
