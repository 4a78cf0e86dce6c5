// tests/platform/input_wait_test.cpp: the wait for terminal input with no
// bound. Standard input is an empty pipe here, so a wait that sleeps when it
// should not never returns and the test binary runs out of its time.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "platform/input_wait.h"
#include "platform/keyboard.h"
#include "platform/platform_state.h"
#include "platform/signals.h"

namespace {

// Standard input replaced by a pipe while it lives; the terminal keyboard
// marked open, as the terminal back end leaves it, and the end signals ours.
struct PipedInput {
  int ends[2] = {-1, -1};
  int saved = -1;
  PipedInput() {
    platform::platform_reset_for_tests();
    EXPECT_EQ(::pipe(ends), 0);
    saved = ::dup(STDIN_FILENO);
    EXPECT_EQ(::dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
    platform::platform_state().keyboard.terminal = true;
    EXPECT_TRUE(platform::signals_install_end());
  }
  ~PipedInput() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    (void)::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::close(ends[0]);
    ::close(ends[1]);
    platform::platform_reset_for_tests();
  }
};

TEST(InputWait, EndsAtOnceForWhatIsThereAlready) {
  struct Case {
    const char* what;
    void (*set)(int write_end);
  };
  const Case cases[] = {
      {"a key the decoder holds", [](int) { ASSERT_EQ(platform::keyboard_push_key(0x1E61), 0); }},
      {"a decoded key waiting for room in the ring",
       [](int) { platform::platform_state().keyboard.terminal_keys.push_back({0x1E61, 0}); }},
      {"an end request not yet taken", [](int) { platform::platform_state().signals.end_flag = 1; }},
      {"a byte on the terminal", [](int w) { ASSERT_EQ(::write(w, "a", 1), 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PipedInput in;
    c.set(in.ends[1]);
    platform::input_wait(platform::kWaitForInput);
  }
}

// An end signal that comes while the wait sleeps ends the sleep, and its
// flag is left for the main line to take.
TEST(InputWait, AnEndSignalWakesTheSleep) {
  PipedInput in;
  const pthread_t sleeper = ::pthread_self();
  std::thread sender([sleeper] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::pthread_kill(sleeper, SIGTERM);
  });
  platform::input_wait(platform::kWaitForInput);
  sender.join();
  EXPECT_TRUE(platform::signals_take_end());
}

// Without a terminal nothing waits: the input is scripted.
TEST(InputWait, WithoutATerminalItDoesNotWait) {
  PipedInput in;
  platform::platform_state().keyboard.terminal = false;
  platform::input_wait(platform::kWaitForInput);
  EXPECT_FALSE(platform::signals_take_end());
}

}  // namespace
