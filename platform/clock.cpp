// platform/clock.cpp: the time of day in hundredths (platform/clock.h).
#include "platform/clock.h"

#include <ctime>

#include "platform/platform_state.h"

namespace platform {

namespace {

// The % operator keeps the dividend's sign, so a negative remainder gets one day added: -100
// becomes 8639900.
int32_t clock_wrap(int64_t t) {
  int64_t r = t % kHundredthsPerDay;
  return static_cast<int32_t>(r < 0 ? r + kHundredthsPerDay : r);
}

}  // namespace

int32_t clock_hundredths() {
  const ClockState& c = platform_state().clock;
  if (c.fixed) return c.hundredths;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  tm local{};
  localtime_r(&secs, &local);
  return local.tm_hour * 360000 + local.tm_min * 6000 + local.tm_sec * 100 + static_cast<int32_t>(ts.tv_nsec / 10000000);
}

void clock_set_hundredths(int32_t t) {
  ClockState& c = platform_state().clock;
  c.fixed = true;
  c.hundredths = clock_wrap(t);
}

void clock_advance(int32_t hundredths) {
  ClockState& c = platform_state().clock;
  // While the system clock is in use, the first advance freezes the current time of day and moves
  // on from there; later calls add to the fixed time.
  if (!c.fixed) clock_set_hundredths(clock_hundredths());
  c.hundredths = clock_wrap(int64_t(c.hundredths) + hundredths);
}

void clock_use_system() { platform_state().clock.fixed = false; }

// Going from 8639900 to 50 gives -8639850, which wraps to 150; whole days are lost.
int32_t clock_elapsed(int32_t from, int32_t to) { return clock_wrap(int64_t(to) - from); }

}  // namespace platform
