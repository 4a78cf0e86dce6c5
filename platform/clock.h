// platform/clock.h: the time of day in hundredths of a second since midnight,
// as the program's timers (idle timer, double click, auto-repeat, play-back)
// read it. Headless runs use a settable clock so that those timers are
// deterministic; the real clock is the system's local time.
#pragma once
#include <cstdint>

namespace platform {

constexpr int32_t kHundredthsPerDay = 8640000;

// Part of PlatformState.
struct ClockState {
  bool fixed = false;      // true: the settable clock below answers, not the system's
  int32_t hundredths = 0;  // the settable clock's time of day, 0 .. kHundredthsPerDay - 1
};

// Hours * 360000 + minutes * 6000 + seconds * 100 + hundredths.
int32_t clock_hundredths();
// Switches to the settable clock at the given time (wrapped into one day).
void clock_set_hundredths(int32_t t);
// Moves the settable clock on, wrapping at midnight.
void clock_advance(int32_t hundredths);
// Back to the system clock.
void clock_use_system();
// The hundredths from `from` to `to`, across midnight when `to` is earlier:
// the timers measure intervals with this, so none goes negative at midnight.
int32_t clock_elapsed(int32_t from, int32_t to);

}  // namespace platform
