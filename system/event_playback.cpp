// system/event_playback.cpp: playing a recording back into the event reader,
// its delay keys and its step console (system/event_record.h).
#include <cstdio>

#include "platform/keyboard.h"
#include "system/event_record.h"
#include "system/mouse.h"
#include "system/system_state.h"
#include "system/video.h"

namespace sys {

namespace {

RecorderState& rs() { return system_state().recorder; }

constexpr uint8_t kCounterAttr = 0x31;

// A delay key: its scan code, the change, and whether the change sets the
// delay outright rather than adding to it.
struct DelayKey {
  uint8_t scan;
  int amount;
  bool absolute;
};
constexpr DelayKey kDelayKeys[] = {
    {0x47, 0, true},                  // Home
    {0x48, -10, false},               // Up
    {0x49, -100, false},              // PgUp
    {0x4B, 1, false},                 // Left
    {0x4D, -1, false},                // Right
    {0x4F, kPlaybackDelayMax, true},  // End
    {0x50, 10, false},                // Down
    {0x51, 100, false},               // PgDn
};

// The console's keys by their character; the result is the state to select
// (3 or 4), or one of the actions below.
enum ConsoleAction { kRun, kTrace, kSkip, kQuit, kSingle, kFull, kTen, kHundred, kIgnore };
struct ConsoleKey {
  const char* chars;
  ConsoleAction action;
};
constexpr ConsoleKey kConsoleKeys[] = {
    {"Rr3", kRun}, {"Tt4", kTrace}, {"Nn5", kSkip}, {"Qq6", kQuit}, {"Ss", kSingle},
    {"Ff", kFull}, {"9", kTen},     {"8", kHundred}, {"Hh0", kIgnore},
};

int clamp_delay(int d) { return d < 0 ? 0 : d > kPlaybackDelayMax ? kPlaybackDelayMax : d; }

// The keys offered while events play: 3 and 4 switch the mode, the delay
// keys adjust the wait, anything else is dropped.
void take_playback_key() {
  RecorderState& r = rs();
  uint16_t word = 0;
  if (!r.ops.key_waiting(&word)) return;
  word = r.ops.read_key();
  uint8_t ch = uint8_t(word & 0xff);
  if (ch == '3') r.state = kRecordRun;
  if (ch == '4') r.state = kRecordStep;
  int d = playback_delay_after_key(word, r.playback_delay);
  if (d >= 0) r.playback_delay = d;
}

void end_playback() {
  playback_free();
  rs().state = kRecordNormal;
}

void show_events_left(long left) {
  char text[24];
  std::snprintf(text, sizeof text, "%4ld", left);
  int cols = system_state().windows.screen_cols;
  write_screen_text_safe(cols - 4, 0, kCounterAttr, text);
}

// Puts the event where the rest of the system expects to find it.
void deliver(const EventRecord& e, EventRecord* out) {
  *out = e;
  if (e.kind == kEventMouse) set_mouse_position(e.word[1], e.word[2]);
  if (e.kind == kEventKey) system_state().keyboard.shift_state = e.word[2];
}

}  // namespace

int playback_delay_after_key(uint16_t word, int delay) {
  uint8_t ch = uint8_t(word & 0xff);
  if (ch != 0 && ch != 0xE0) return -1;
  uint8_t scan = uint8_t(word >> 8);
  for (const DelayKey& k : kDelayKeys)
    if (k.scan == scan) return clamp_delay(k.absolute ? k.amount : delay + k.amount);
  return -1;
}

void playback_wait(int hundredths) { rs().ops.wait_hundredths(hundredths); }

int event_is_valid(const EventRecord& e) {
  if (e.kind == kEventMouse) {
    const WindowState& w = system_state().windows;
    return e.word[1] < w.screen_cols && e.word[2] < w.screen_rows ? 1 : 0;
  }
  if (e.kind == kEventKey) return e.word[0] != 0 ? 1 : 0;
  return 1;
}

int event_console(int previous) {
  RecorderState& r = rs();
  r.step_count = 1;
  for (;;) {
    uint16_t word = 0;
    if (!r.ops.key_waiting(&word)) {
      // Nobody is left to answer (a headless run): play-back ends.
      if (r.ops.input_ended()) {
        r.last_error = "The step console had no key: play-back ended";
        end_playback();
        return 0;
      }
      r.ops.wait_hundredths(1);
      continue;
    }
    word = r.ops.read_key();
    uint8_t scan = uint8_t(word >> 8);
    if (scan == 0x5B || scan == 0x5C) continue;
    char ch = char(word & 0xff);
    const ConsoleKey* key = nullptr;
    for (const ConsoleKey& k : kConsoleKeys)
      if (ch != 0 && std::string_view(k.chars).find(ch) != std::string_view::npos) key = &k;
    if (!key) return previous;
    switch (key->action) {
      case kRun: r.state = kRecordRun; return previous;
      case kTrace: r.state = kRecordStep; return previous;
      case kSkip: return kConsoleSkip;
      case kQuit: end_playback(); return 0;
      case kSingle: r.full_mode = 0; return previous;
      case kFull: r.full_mode = 1; return previous;
      case kTen: r.step_count = 10; return previous;
      case kHundred: r.step_count = 100; return previous;
      case kIgnore: break;
    }
  }
}

int play_next_event(EventRecord* out) {
  RecorderState& r = rs();
  take_playback_key();
  for (;;) {
    if (r.next >= r.events.size()) {
      end_playback();
      return 0;
    }
    const EventRecord e = r.events[r.next++];
    deliver(e, out);
    int result = -1;
    if (r.state == kRecordRun) {
      playback_wait(r.playback_delay);
    } else if (r.step_count > 1) {
      --r.step_count;
    } else if (r.full_mode == 0) {
      result = event_console(-1);
      if (result == kConsoleSkip) continue;
    }
    if (r.state == kRecordNormal) return result;
    show_events_left(long(r.events.size()) - long(r.next) + 1);
    return result;
  }
}

}  // namespace sys
