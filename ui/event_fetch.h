// ui/event_fetch.h: the event fetch every part of the interactive desktop
// calls for its next event (next_event and next_interactive_event of
// ui/events.h come here). It asks the interpreter's input loop for input
// from the source the run mode names, refreshes shared images at the
// network refresh interval, makes auto-repeat, MOVE and IDLE events from the
// clock and the pointer, filters F10 and the main-menu key, and offers the
// events to a waiting script. The event being handled is the keyboard
// state's current record (sys::keyboard_state().current).
//
// Time is the time of day in hundredths of a second, read through one
// swappable clock; it starts again at 0 at midnight (8,640,000), and every
// interval is measured across that wrap, so the refresh and auto-repeat go
// on after 00:00. With no input and nothing to make, the fetch sleeps until
// input comes or the clock has something for it to do (the next network
// refresh; 10 ms steps while the clock makes events); a headless run whose
// scripted input is used up gets -1 with an event of kind none (255).
#pragma once
#include <cstdint>

#include "system/settings.h"

namespace ui {

constexpr int kFetchSourceEngine = 0;       // next_event
constexpr int kFetchSourceInteractive = 2;  // next_interactive_event

constexpr int32_t kAutoRepeatDelay = 70;     // hundredths from a press to the first AUTO
constexpr int32_t kAutoRepeatInterval = 10;  // and between AUTO events
constexpr int kIdleEvery = 10;               // an IDLE event every 10th pass without input
constexpr int kNetRefreshSecondsMax = int(sys::kRefreshSecondsMax);
constexpr int kInputWaitMs = 10;             // a pass's wait while the clock makes events

// Part of UiState.
struct FetchState {
  uint16_t fetch_ticks = 0;           // passes since the last delivered event; set back to 1 on delivery
  uint8_t redeliver_flag = 0;         // 0 normal, 1 deliver the current event once more, 2 delivered
  int32_t pointer_timer_start = 0;    // hundredths; 0 when not running
  int32_t auto_repeat_delay = kAutoRepeatDelay;
  int32_t auto_repeat_interval = kAutoRepeatInterval;
  int idle_every = kIdleEvery;
  int32_t net_refresh_interval = 0;   // hundredths; 0: no refresh
  int32_t net_refresh_last = 0;       // time of the last refresh
  uint8_t engine_hold = 0;            // set: no dispatch to a script's traps, IDLE and MOVE dropped
  uint8_t wait_flagged = 0;           // the event is flagged for the script's WAIT (F10, a press on row 0)
  int32_t refreshes = 0;              // network refreshes run in this run (tests read it)
  int32_t input_waits = 0;            // passes that waited for input (tests read it)
};

FetchState& fetch_state();
// The start values: empty timers, the delays above, and the network refresh
// at the interval the settings hold (sys SettingsState::refresh_interval).
void event_fetch_start();
// The refresh setting changes to seconds (clamped to 0 to 3600; 0 switches
// the refresh off): the settings hold it and the timing starts again, the
// last refresh becoming now.
void set_net_refresh_seconds(int seconds);

// How long a pass that found no input and made no event may sleep, in
// milliseconds: kInputWaitMs while something is queued, a button is held, a
// script traps IDLE or the shared-change actions or recorded events play
// back; the time to the next network refresh while it runs (0 when it is
// due); else platform::kWaitForInput (until input comes).
int fetch_idle_wait_ms();

// A key code, or -1 with the event in the current event record.
int event_get_next(int source);

// The time of day in hundredths by the platform clock (settable in
// headless runs and tests).
int32_t ui_clock_now();
// Hundredths from `from` to `to`, across midnight when `to` is earlier.
int32_t ui_clock_elapsed(int32_t from, int32_t to);

// Installs event_get_next as the fetch of ui/events.h.
void event_fetch_install();

}  // namespace ui
