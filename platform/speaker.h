// platform/speaker.h: the speaker. A tone becomes the terminal bell; a run
// without a terminal only records it, so tests can see that it sounded.
#pragma once

namespace platform {

// Part of PlatformState.
struct SpeakerState {
  int to_terminal = -1;   // -1 decide at the first tone (standard output a terminal), 0 record only, 1 ring
  int tones = 0;          // tones asked for in this run
  int last_duration = 0;  // the last tone's duration and timer divisor as asked
  int last_divisor = 0;
};

// A tone of the given duration (milliseconds) and timer divisor (pitch); the
// bell has one pitch, so the divisor is only recorded.
void speaker_tone(int duration, int divisor);
// The short beep of warnings and the fatal screen.
void beep_short();

}  // namespace platform
