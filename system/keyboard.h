// system/keyboard.h: events, key codes and the keyboard side of input: the
// EventRecord every input travels as (its packed 11-byte form, also the form
// of recordings and event arrays, is tabled in system/keyboard.cpp), key
// codes to and from BIOS key words, the last-in-first-out pushed-event
// queue, the disabled-key lists and the low-level event reader.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "system/hooks.h"

namespace sys {

// Event kinds.
constexpr uint8_t kEventMouse = 0;
constexpr uint8_t kEventKey = 1;
constexpr uint8_t kEventMessage = 2;
constexpr uint8_t kEventIdle = 3;
constexpr uint8_t kEventAction = 4;
constexpr uint8_t kEventInternal = 5;
constexpr uint8_t kEventPromptAccepted = 6;
constexpr uint8_t kEventUiCommand = 7;
constexpr uint8_t kEventModeChange = 8;
constexpr uint8_t kEventNone = 255;

constexpr int kEventPackedSize = 11;
constexpr int kMessageTextLimit = 128;   // the message text buffer
constexpr int kKeyCodeMin = -166;
constexpr int kKeyCodeMax = 255;
constexpr int kKeyCodeCount = 422;       // 1..255 then 0..-166
constexpr int kDisabledKeyLimit = 254;
constexpr int32_t kNoText = -1;
constexpr int32_t kMessageBufferText = 0;  // text slot 0 is the message text buffer

// One event in memory. The five words are those at bytes 1, 3, 5, 7 and 9 of
// the packed form. A message (kind 2) names its text by an index into the
// event text table instead of a pointer; an action request (kind 4) is kept
// as its packed bytes say, read through event_action_*.
struct EventRecord {
  uint8_t kind = kEventNone;
  uint16_t word[5] = {};
  int32_t text = kNoText;  // kind 2: the text's slot in the event text table, or kNoText
  uint8_t action_bytes[kEventPackedSize] = {};  // kind 4 only: the packed bytes as given
};

// What the event reader leans on from subsystems above it (the recorder,
// the run modes); null entries mean "not there": no play-back, run mode 0.
struct KeyboardOps {
  sys::Hook<bool()> playback_armed{"keyboard.ops.playback_armed"};                    // recording state 3 or 4 with a recording open
  sys::Hook<bool(EventRecord* out)> play_next_event{"keyboard.ops.play_next_event"};   // true when it delivered an event
  sys::Hook<void(const EventRecord& e, int result)> offer_to_recorder{"keyboard.ops.offer_to_recorder"};
  sys::Hook<void(int state)> set_recording_state{"keyboard.ops.set_recording_state"};      // the recorder hot keys
  sys::Hook<void()> request_conversion{"keyboard.ops.request_conversion"};
  sys::Hook<int()> run_mode{"keyboard.ops.run_mode"};
};
// The queue, the disabled keys, the texts of message events and the current
// input record. Part of SystemState.
struct KeyboardState {
  std::vector<EventRecord> queue;   // the pushed events; size is the capacity (at least 1)
  int queue_count = 0;              // events in the queue
  int queue_base = 0;               // always 0: the queue is only ever cleared whole
  std::vector<uint16_t> disabled;   // the disabled-key list (or the exceptions), no duplicates
  int disabled_state = 0;           // 0 none, 1 all, 2 the listed ones, 3 all but the listed ones
  bool keys_as_bios_words = false;  // keys handed over are BIOS words, not codes (a script statement)
  uint16_t shift_state = 0;         // the BIOS shift flags as last read
  EventRecord current;              // the current input record the reader fills
  EventRecord last_event;           // the last event other than idle (copy_event_keep_last)
  std::vector<std::string> texts;   // message texts by slot; slot 0 is the message text buffer
  std::vector<bool> text_used;      // which slots hold a live text
  KeyboardOps ops;                  // the seams of the reader; kept by keyboard_init
};

KeyboardState& keyboard_state();
// The queue cleared at the capacity of the parameter block (offset 208),
// never below 1; the disabled keys at state 0; the text table emptied.
void keyboard_init();

// Packed form.
void event_pack(const EventRecord& e, uint8_t out[kEventPackedSize]);
EventRecord event_unpack(const uint8_t in[kEventPackedSize]);
EventRecord event_key(uint16_t bios_word, int16_t code, uint16_t shift);
EventRecord event_message(int message_kind, std::string_view text, int scan, int key);
EventRecord event_action(uint8_t action, uint16_t image, uint32_t record, uint16_t field);
EventRecord event_ui_command(int code);

// The event text table.
int32_t event_text_add(std::string_view text);
std::string_view event_text(int32_t slot);  // "" for kNoText or a free slot
void event_text_release(int32_t slot);      // slot 0 and kNoText stay

// Key codes.
int16_t key_code_from_bios(uint16_t word);
uint16_t key_code_to_bios_word(int code);  // message 152 and 0 outside -166..255
int push_key_to_bios_buffer(int key);      // 0, or -1 when the buffer was full
void push_key_event(int key);
// A copy of e goes on the queue; a full queue is fatal and pushes nothing.
void push_event(const EventRecord& e);
// The newest pushed event, taken; false when the queue is empty.
bool pop_event(EventRecord* out);
void clear_event_queue();
int event_queue_count();
// Copies e; a message of kind 3 or 4 with a buffer gets its text copied
// into the message text buffer (cut at 127 characters) and points there;
// any other message copy has no text.
void copy_event_record(EventRecord* dst, const EventRecord& e, bool into_buffer);
void copy_event_keep_last(EventRecord* dst, const EventRecord& e, bool into_buffer);
uint16_t current_event_word2();
uint32_t current_event_dword4();
int event_is_cancel();
int event_is_menu();

// Disabled keys.
void key_list_clear_enabled();
void key_list_clear_disabled();
void disable_key(int code);
void enable_key(int code);
int key_is_disabled(int code);
int disabled_key_count();
// Writes the disabled codes from index 1 on; out must hold count + 1.
void disabled_key_list_expand(std::vector<int16_t>* out);

int ctrl_key_down();
// The Scroll Lock state: in the keyboard's flags and in the copy last read.
int scroll_lock_on();
void set_scroll_lock(bool on);
int enhanced_keyboard_flag();
int descriptor_start_value();

KeyboardOps& keyboard_ops();
int in_run_mode_8();

// The event reader: -2 a pushed event, -1 an event from play-back, the
// keyboard or the mouse, 0 nothing (or a key that was dropped or used).
int read_key_event();

}  // namespace sys
