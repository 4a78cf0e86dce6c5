// vm/sound.cpp: beep, SOUND, SLEEP and delay_ms (vm/sound.h).
//
// delay_ms polls the clock as the time of day wraps at midnight, but lets
// the time pass between polls instead of spinning at full speed; with the
// settable clock of a run without a terminal, the pause moves that clock.
#include "vm/sound.h"

#include <time.h>

#include <string>

#include "platform/clock.h"
#include "platform/platform_state.h"
#include "platform/speaker.h"
#include "system/handlers.h"
#include "vm/value_fetch.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

constexpr int kMsgBadFrequency = 152;
constexpr int kMaxFrequency = 50000;
constexpr int kMaxSleep = 30000;
constexpr int kPollMs = 10;

int32_t platform_now_ms() { return platform::clock_hundredths() * 10; }
void platform_pause(int ms) {
  if (platform::platform_state().clock.fixed) {
    platform::clock_advance(ms / 10 > 0 ? ms / 10 : 1);
    return;
  }
  timespec t{0, long(ms) * 1000 * 1000};
  nanosleep(&t, nullptr);
}
const SoundOps kPlatformSound = {platform_now_ms, platform_pause, platform::speaker_tone};

const SoundOps& ops() { return vm_state().sound ? *vm_state().sound : kPlatformSound; }

}  // namespace

void sound_set_ops(const SoundOps* o) { vm_state().sound = o; }

void beep() { ops().tone(kBeepMs, kBeepDivisor); }

void delay_ms(int n) {
  const int32_t wait = 9 * n / 10;
  const int32_t start = ops().now_ms();
  for (;;) {
    int32_t now = ops().now_ms();
    if (now < start) now += kMsPerDay;
    const int32_t passed = now - start;
    if (passed >= wait) return;
    const int32_t left = wait - passed;
    sys::end_if_asked();  // a long SLEEP still ends at once on an end request
    ops().pause_ms(left < kPollMs ? left : kPollMs);
  }
}

int beep_statement(uint8_t, const uint8_t*, size_t) {
  beep();
  return 0;
}

int sound_statement(uint8_t, const uint8_t*, size_t) {
  ValueCell f{};
  if (pop_long_arg(&f, 1) != 0) return 0;
  const int32_t hz = cell_get<int32_t>(f);
  if (hz < 1 || hz > kMaxFrequency) {
    vm_message(kMsgBadFrequency, {std::to_string(hz), "1", std::to_string(kMaxFrequency)});
    return 0;
  }
  ValueCell d{};
  if (pop_long_arg(&d, 1) != 0) return 0;
  const uint16_t ms = static_cast<uint16_t>(cell_get<int32_t>(d));  // the duration is a 16-bit value
  ops().tone(ms, kTimerHz / hz);
  return 0;
}

int delay_statement(uint8_t, const uint8_t*, size_t) {
  int16_t ms = 0;
  if (pop_short_arg(&ms, false) != 0 || check_range_short(ms, 0, kMaxSleep) != 0) return 0;
  delay_ms(ms);
  return 0;
}

}  // namespace vm
