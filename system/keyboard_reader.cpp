// system/keyboard_reader.cpp: the low-level event reader the input loop
// calls: the pushed queue first, then play-back, the keyboard, the mouse
// (system/keyboard.h).
#include "platform/keyboard.h"
#include "system/handlers.h"
#include "system/keyboard.h"
#include "system/message_box.h"
#include "system/mouse.h"
#include "system/system_state.h"

namespace sys {

namespace {

KeyboardState& ks() { return keyboard_state(); }

constexpr uint16_t kRecorderShift = platform::kShiftCtrl | platform::kShiftAlt | platform::kShiftLeft;

struct RecorderKey {
  uint16_t word;
  int state;          // the recording state it selects, -1 the conversion request
  const char* text;   // shown with show_message, or null
};
constexpr RecorderKey kRecorderKeys[] = {
    {0x8100, 0, "Normal Event Mode"},
    {0x7800, 1, "Ready to record events with buffering"},
    {0x7900, 2, "Ready to record events without buffering"},
    {0x7A00, 3, "Ready to run recorded events"},
    {0x7B00, 3, "Ready to run recorded events"},
    {0x7C00, -1, nullptr},
};

// True when the key was one of the recorder's hot keys.
bool recorder_hot_key(uint16_t word) {
  if (!system_state().handlers.event_recording_enabled) return false;
  if ((ks().shift_state & kRecorderShift) != kRecorderShift) return false;
  for (const RecorderKey& k : kRecorderKeys) {
    if (k.word != word) continue;
    KeyboardOps& ops = keyboard_ops();
    if (k.state < 0) {
      if (ops.request_conversion) ops.request_conversion();
    } else {
      if (ops.set_recording_state) ops.set_recording_state(k.state);
      (void)show_message(k.text);
    }
    return true;
  }
  return false;
}

int read_from_keyboard_or_mouse() {
  // One look at the keyboard a call: a second would let a scripted key
  // overtake the mouse entries the first look delivered.
  uint16_t waiting = 0;
  bool key_waiting = platform::keyboard_key_waiting(&waiting);
  if (!key_waiting || waiting == 0) {
    if (key_waiting) (void)platform::keyboard_read_key();
    return take_mouse_ring_into_request();
  }
  uint16_t word = platform::keyboard_read_key();
  ks().shift_state = platform::keyboard_shift_flags();
  int16_t code = key_code_from_bios(word);
  if (key_is_disabled(code)) return 0;
  if (recorder_hot_key(word)) return 0;
  ks().current = event_key(word, code, ks().shift_state);
  return -1;
}

}  // namespace

KeyboardOps& keyboard_ops() { return keyboard_state().ops; }

int in_run_mode_8() {
  KeyboardOps& ops = keyboard_ops();
  return ops.run_mode && ops.run_mode() == 8 ? 1 : 0;
}

int read_key_event() {
  end_if_asked();
  KeyboardState& k = ks();
  EventRecord e;
  if (pop_event(&e)) {
    copy_event_record(&k.current, e, true);
    event_text_release(e.text);
    return -2;
  }
  KeyboardOps& ops = keyboard_ops();
  int result = 0;
  bool played = ops.playback_armed && ops.playback_armed() && ops.play_next_event && ops.play_next_event(&k.current);
  if (played) {
    result = -1;
  } else {
    result = read_from_keyboard_or_mouse();
  }
  if (ops.offer_to_recorder) ops.offer_to_recorder(k.current, result);
  if (result != 0 && k.current.kind == kEventKey) close_message_window();
  return result;
}

}  // namespace sys
