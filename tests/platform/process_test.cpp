// tests/platform/process_test.cpp: the command line, list variables, the
// console and the open-file limit.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "platform/platform_state.h"
#include "tests/support/command_line.h"
#include "tests/support/console_capture.h"

namespace {

// Checks list splitting, the saved command line, console output and the open-file limit. Arguments
// and console settings live in the shared platform state, so the tests that use them reset it at
// both ends. The limit belongs to the whole process and is put back by hand.
struct ListCase { const char* name; const char* list; std::vector<std::string> want; };

TEST(Process, ListVariablesSplitLinuxAndDosStyle) {
  const ListCase cases[] = {
    {"linux list",            "/usr/bin:/bin",          {"/usr/bin", "/bin"}},
    {"one item",              "/opt",                   {"/opt"}},
    {"empty list",            "",                       {""}},
    {"empty items kept",      "/a::/b:",                {"/a", "", "/b", ""}},
    {"dos list keeps drives", "C:\\DUV;D:\\DATA",       {"C:\\DUV", "D:\\DATA"}},
    {"dos list, one item",    "C:\\DUV;",               {"C:\\DUV", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    bool more = true;
    // An item is stored before `more` is looked at again, so an empty list gives one empty item
    // and a trailing separator gives a last empty one. The cap of 10 ends the loop even if `more`
    // never turns false.
    for (size_t i = 0; more && i < 10; ++i) got.push_back(platform::env_list_item(c.list, i, &more));
    EXPECT_EQ(got, c.want);
  }
}

TEST(Process, SavedArgumentsAreBoundsChecked) {
  platform::platform_reset_for_tests();
  test_support::CommandLine cl{"prog", "-F", "dir"};
  EXPECT_EQ(platform::saved_argc(), 3);
  EXPECT_STREQ(platform::saved_arg(0), "prog");
  EXPECT_STREQ(platform::saved_arg(2), "dir");
  EXPECT_EQ(platform::saved_arg(3), nullptr);
  EXPECT_EQ(platform::saved_arg(-1), nullptr);
  // The reset drops the saved arguments although cl is still in scope, so even index 0 is null
  // afterwards.
  platform::platform_reset_for_tests();
  EXPECT_EQ(platform::saved_arg(0), nullptr);
}

TEST(Process, ConsoleLinesAndTheClearOfANonTerminal) {
  platform::platform_reset_for_tests();
  test_support::capture_console();
  platform::console_line("Cannot open file : X");
  platform::console_write("a");
  // console_line ends its text with a newline; console_write adds nothing.
  EXPECT_EQ(test_support::console_text(), "Cannot open file : X\na");
  platform::platform_state().console_quiet = true;
  platform::console_line("dropped");
  EXPECT_EQ(test_support::console_text(), "Cannot open file : X\na");
  platform::platform_reset_for_tests();
}

TEST(Process, ConsoleClearIsWrittenNotRun) {
  platform::platform_reset_for_tests();
  test_support::capture_console();
  platform::console_clear();
  // The bytes reset the attributes, erase the display and move the cursor home, in that order.
  EXPECT_EQ(test_support::console_text(), "\x1b[0m\x1b[2J\x1b[H");
  platform::platform_reset_for_tests();
}

TEST(Process, OpenFileLimitIsRaised) {
  rlimit rl{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &rl), 0);
  const rlimit saved = rl;
  // An unprivileged process cannot raise its soft limit above the hard one, so 200 would be out of
  // reach.
  if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < 200) GTEST_SKIP() << "hard limit below 200";
  // Only the soft limit is lowered; lowering the hard one too could not be undone without
  // privilege.
  rl.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &rl), 0);
  EXPECT_GE(platform::raise_open_file_limit(200), 200);
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &rl), 0);
  EXPECT_GE(rl.rlim_cur, 200u);
  // A limit already higher is left alone.
  EXPECT_EQ(platform::raise_open_file_limit(100), static_cast<int>(rl.rlim_cur));
  (void)::setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
