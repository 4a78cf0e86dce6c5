// tests/system/hooks_test.cpp: an empty hook is loud unless pending, and the
// wiring check names what the wiring left out or the list kept too long.
#include "system/hooks.h"

#include <gtest/gtest.h>

#include "tests/support/console_capture.h"
#include "tests/system/system_fixture.h"

namespace {

class Hooks : public test_support::SystemTest {};

TEST_F(Hooks, AnEmptyHookIsAnInternalErrorUnlessPending) {
  ASSERT_FALSE(sys::pending_hooks().empty());
  const std::string pending = sys::pending_hooks().front().name;
  platform::platform_state().console_quiet = false;
  test_support::capture_console();
  EXPECT_TRUE(sys::hook_unfilled(pending));
  EXPECT_EQ(test_support::console_text(), "");
  EXPECT_FALSE(sys::hook_unfilled("startup.no_such_hook"));
  const std::string said = test_support::console_text();
  EXPECT_NE(said.find("the hook startup.no_such_hook was never filled"), std::string::npos) << said;
  EXPECT_NE(said.find(std::to_string(sys::kInternalUnfilledHook)), std::string::npos) << said;
}

TEST_F(Hooks, WiringFaultsNameEmptyAndStalePendingHooks) {
  const std::string pending = sys::pending_hooks().front().name;
  struct Case {
    const char* what;
    sys::HookList list;
    std::string want;
  };
  const Case cases[] = {
      {"all filled", {{"a.one", true}, {"a.two", true}}, ""},
      {"one empty", {{"a.one", true}, {"a.two", false}}, "not filled: a.two\n"},
      {"pending and empty", {{pending, false}}, ""},
      {"pending but filled", {{pending, true}}, "filled but listed as pending: " + pending + "\n"},
      {"nothing", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sys::hook_wiring_faults({c.list}), c.want);
  }
}

}  // namespace
