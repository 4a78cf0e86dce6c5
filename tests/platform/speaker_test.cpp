// tests/platform/speaker_test.cpp: tones are recorded, and ring only on a terminal.
#include <gtest/gtest.h>

#include "platform/platform_state.h"
#include "platform/speaker.h"

namespace {

// Resets the shared state before and after; with to_terminal at 0 both calls are still counted,
// and the last duration and divisor are those of the later beep.
TEST(Speaker, TonesAreRecordedHeadless) {
  platform::platform_reset_for_tests();
  platform::platform_state().speaker.to_terminal = 0;
  platform::speaker_tone(250, 2000);
  platform::beep_short();
  const platform::SpeakerState& s = platform::platform_state().speaker;
  EXPECT_EQ(s.tones, 2);
  EXPECT_EQ(s.last_duration, 100);
  EXPECT_EQ(s.last_divisor, 1193);
  EXPECT_EQ(s.to_terminal, 0);
  platform::platform_reset_for_tests();
}

}  // namespace
