// platform/speaker.cpp: the speaker as the terminal bell.
#include "platform/speaker.h"

#include <unistd.h>

#include "platform/platform_state.h"

namespace platform {

void speaker_tone(int duration, int divisor) {
  SpeakerState& s = platform_state().speaker;
  ++s.tones;
  s.last_duration = duration;
  s.last_divisor = divisor;
  if (s.to_terminal < 0) s.to_terminal = ::isatty(1) ? 1 : 0;
  if (s.to_terminal == 1) (void)!::write(1, "\a", 1);
}

// 1,193,180 Hz / 1,193 is about a 1 kHz tone, the usual warning beep.
void beep_short() { speaker_tone(100, 1193); }

}  // namespace platform
