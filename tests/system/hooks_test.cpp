// tests/system/hooks_test.cpp: an empty hook is loud unless pending, and the
// wiring check names what the wiring left out or the list kept too long.
#include "system/hooks.h"

#include <gtest/gtest.h>

#include <string>

#include "system/messages.h"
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

// A hook is assigned and called as a plain pointer is; empty, it runs the
// default declared with it, or for a pending hook says that the command is
// not available, or else reports internal error 1950 with its name.
int twice(int v) { return 2 * v; }
int minus_one(int) { return -1; }

TEST_F(Hooks, AFilledHookCallsItsRoutineAndAnEmptyOneItsDefault) {
  sys::Hook<int(int)> with_default{"test.with_default", minus_one};
  EXPECT_FALSE(with_default);
  EXPECT_EQ(with_default(21), -1);
  with_default = twice;
  EXPECT_TRUE(with_default);
  EXPECT_TRUE(with_default == twice);
  EXPECT_EQ(with_default(21), 42);
  with_default = [](int v) { return v + 1; };
  EXPECT_EQ(with_default(21), 22);
  with_default = nullptr;
  EXPECT_TRUE(with_default == nullptr);
  EXPECT_EQ(with_default(21), -1);
}

TEST_F(Hooks, AnEmptyHookWithoutDefaultReportsItsNameUnlessPending) {
  platform::platform_state().console_quiet = false;
  test_support::capture_console();
  sys::Hook<int(int)> loud{"test.loud"};
  EXPECT_EQ(loud(5), 0);
  const std::string said = test_support::console_text();
  EXPECT_NE(said.find("the hook test.loud was never filled"), std::string::npos) << said;
  EXPECT_NE(said.find(std::to_string(sys::kInternalUnfilledHook)), std::string::npos) << said;

  test_support::load_messages({{sys::kMessageNotAvailable, 2, 0, "Not available here"}});
  sys::Hook<void()> pending{sys::pending_hooks().front().name};
  const size_t before = said.size();
  pending();
  const std::string then = test_support::console_text().substr(before);
  EXPECT_EQ(then.find("internal error"), std::string::npos) << then;
  EXPECT_EQ(then.find(std::to_string(sys::kInternalUnfilledHook)), std::string::npos) << then;
  EXPECT_NE(then.find("Not available here"), std::string::npos) << then;
}

// A copy is a hook of its own on the registry; assigning one hook to another
// takes the routine, and a hook that goes leaves the registry.
TEST_F(Hooks, EveryHookAliveIsOnTheRegistry) {
  auto count = [](const char* name) {
    int n = 0;
    for (const sys::HookBase* h = sys::HookBase::first(); h; h = h->next()) n += std::string(h->name()) == name;
    return n;
  };
  {
    sys::Hook<int(int)> a{"test.registry"};
    EXPECT_EQ(count("test.registry"), 1);
    a = twice;
    sys::Hook<int(int)> b = a;
    EXPECT_EQ(count("test.registry"), 2);
    EXPECT_EQ(b(4), 8);
    sys::Hook<int(int)> c{"test.registry.other"};
    c = b;
    EXPECT_EQ(c(5), 10);
    EXPECT_STREQ(c.name(), "test.registry.other");
  }
  EXPECT_EQ(count("test.registry"), 0);
  EXPECT_EQ(count("test.registry.other"), 0);
}

// The check names an empty hook off the pending list and without a default,
// a filled pending one, and a pending row that names no hook.
TEST_F(Hooks, TheCheckWalksEveryHookAlive) {
  const std::string before = sys::hook_check_faults({});
  sys::Hook<int(int)> empty{"test.check.empty"};
  sys::Hook<int(int)> defaulted{"test.check.defaulted", minus_one};
  sys::Hook<int(int)> filled{"test.check.filled"};
  filled = twice;
  const std::string faults = sys::hook_check_faults({});
  EXPECT_NE(faults.find("not filled: test.check.empty\n"), std::string::npos) << faults;
  EXPECT_EQ(faults.find("test.check.defaulted"), std::string::npos) << faults;
  EXPECT_EQ(faults.find("test.check.filled"), std::string::npos) << faults;
  const std::string pending = sys::pending_hooks().front().name;
  EXPECT_NE(before.find("pending but no such hook: " + pending), std::string::npos) << before;
  sys::Hook<void()> stale{sys::pending_hooks().front().name};
  stale = [] {};
  const std::string now = sys::hook_check_faults({});
  EXPECT_NE(now.find("filled but listed as pending: " + pending), std::string::npos) << now;
  EXPECT_EQ(now.find("pending but no such hook: " + pending + "\n"), std::string::npos) << now;
}

}  // namespace
