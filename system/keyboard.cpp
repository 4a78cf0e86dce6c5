// system/keyboard.cpp: events, key codes and the pushed-event queue
// (system/keyboard.h).
//
// The packed EventRecord (recordings, event arrays):
//   offset size meaning
//   0      1    kind (0-8, 255)
//   1      2    word 1 (LE): mouse action, BIOS key word, message kind, UI command code
//   3      2    word 3: column, key code; kind 2: bytes 3-6 the text (here its table slot, u32, FFFFFFFFh none)
//   5      2    word 5: row, shift state
//   7      2    word 7: buttons, scan code of a message
//   9      2    word 9: clicks, key code of a message
// Kind 4 overlays it: byte 1 the action, u16 at 2 the image, u32 at 4 the
// record, u16 at 8 the field.
#include "system/keyboard.h"

#include <string>

#include "platform/keyboard.h"
#include "platform/little_endian.h"
#include "system/cnf.h"
#include "system/fatal_screen.h"
#include "system/messages.h"
#include "system/system_state.h"

namespace sys {

namespace {

constexpr unsigned kQueueCapacityOffset = 208;

KeyboardState& ks() { return keyboard_state(); }

struct ScanOfCode {
  int code;
  uint8_t scan;
};
// The first match wins, so code 27 becomes 0x011B and code 13 becomes 0x1C0D. Codes 8 and 127
// share one scan code, and a code with no row goes out with scan 0.
constexpr ScanOfCode kScanOfCode[] = {{1, 0x1E},  {7, 0x22},  {8, 0x0E},  {127, 0x0E}, {9, 0x0F},  {10, 0x1C},
                                      {13, 0x1C}, {15, 0x18}, {27, 0x01}, {43, 0x4E},  {45, 0x4A}};

// Scan codes whose character byte is a keypad or control form.
int16_t keypad_code(uint8_t scan, uint8_t low) {
  // Keypad digits are moved below zero to keep them apart from the same characters typed
  // elsewhere: scan 0x47 with low byte 55 gives -45, while 55 under an unlisted scan stays 55. The
  // caller has already dealt with a low byte of 0.
  switch (scan) {
    case 0x47: case 0x48: case 0x49: case 0x4B: case 0x4D: case 0x4F: case 0x50: case 0x51:
    case 0x73: case 0x74: case 0x76: case 0x84:
      return int16_t(low - 100);
    case 0x52: return -5;
    case 0x53: return -7;
    case 0x92: return -4;
    case 0x93: return -6;
    default: return int16_t(low);
  }
}

}  // namespace

KeyboardState& keyboard_state() { return system_state().keyboard; }

// Resets the queue, the disabled keys, the texts and both event records, but leaves ops,
// keys_as_bios_words and shift_state as they were. Text slots handed out earlier are invalid
// afterwards.
void keyboard_init() {
  KeyboardState& k = ks();
  uint32_t cap = param_word(kQueueCapacityOffset);
  // At least one slot, because push_event and pop_event take an index modulo this size and treat
  // an empty vector as not yet initialised.
  k.queue.assign(cap < 1 ? 1 : cap, EventRecord{});
  k.queue_count = 0;
  k.queue_base = 0;
  k.disabled.clear();
  k.disabled_state = 0;
  k.texts.assign(1, std::string());
  // Slot 0 counts as used from the start, so event_text_add never gives the message buffer away.
  k.text_used.assign(1, true);
  k.current = EventRecord{};
  k.last_event = EventRecord{};
}

void event_pack(const EventRecord& e, uint8_t out[kEventPackedSize]) {
  if (e.kind == kEventAction) {
    for (int i = 0; i < kEventPackedSize; ++i) out[i] = e.action_bytes[i];
    // The kind byte is forced, so the packed form reads back as an action even if action_bytes[0]
    // was never set.
    out[0] = kEventAction;
    return;
  }
  out[0] = e.kind;
  for (int i = 0; i < 5; ++i) platform::le_put_u16(out + 1 + 2 * i, e.word[i]);
  // This must follow the loop: the text slot overlays bytes 3 to 6, where words 1 and 2 were just
  // written. Only the slot number is packed, so the bytes mean something only while that slot is
  // live.
  if (e.kind == kEventMessage) platform::le_put_u32(out + 3, e.text < 0 ? 0xFFFFFFFFu : uint32_t(e.text));
}

EventRecord event_unpack(const uint8_t in[kEventPackedSize]) {
  EventRecord e;
  e.kind = in[0];
  if (e.kind == kEventAction) {
    for (int i = 0; i < kEventPackedSize; ++i) e.action_bytes[i] = in[i];
    return e;
  }
  for (int i = 0; i < 5; ++i) e.word[i] = platform::le_get_u16(in + 1 + 2 * i);
  if (e.kind == kEventMessage) {
    uint32_t t = platform::le_get_u32(in + 3);
    // For a message these two words were read from the bytes of the text slot, so they are cleared
    // rather than left holding halves of it.
    e.word[1] = e.word[2] = 0;
    e.text = t == 0xFFFFFFFFu || t > 0x7FFFFFFFu ? kNoText : int32_t(t);
  }
  return e;
}

EventRecord event_key(uint16_t bios_word, int16_t code, uint16_t shift) {
  EventRecord e;
  e.kind = kEventKey;
  e.word[0] = bios_word;
  e.word[1] = uint16_t(code);
  e.word[2] = shift;
  return e;
}

// The text is copied into a table slot that stays taken until event_text_release is called for it,
// by whoever ends up with the event.
EventRecord event_message(int message_kind, std::string_view text, int scan, int key) {
  EventRecord e;
  e.kind = kEventMessage;
  e.word[0] = uint16_t(message_kind);
  e.word[3] = uint16_t(scan);
  e.word[4] = uint16_t(key);
  e.text = event_text_add(text);
  return e;
}

EventRecord event_action(uint8_t action, uint16_t image, uint32_t record, uint16_t field) {
  EventRecord e;
  e.kind = kEventAction;
  e.action_bytes[0] = kEventAction;
  e.action_bytes[1] = action;
  platform::le_put_u16(e.action_bytes + 2, image);
  platform::le_put_u32(e.action_bytes + 4, record);
  platform::le_put_u16(e.action_bytes + 8, field);
  return e;
}

EventRecord event_ui_command(int code) {
  EventRecord e;
  e.kind = kEventUiCommand;
  e.word[0] = uint16_t(code);
  return e;
}

int32_t event_text_add(std::string_view text) {
  KeyboardState& k = ks();
  if (k.texts.empty()) keyboard_init();
  // The lowest free slot is reused before the table grows; the search starts at 1 to pass over the
  // message buffer.
  for (size_t i = 1; i < k.texts.size(); ++i)
    if (!k.text_used[i]) {
      k.texts[i] = std::string(text);
      k.text_used[i] = true;
      return int32_t(i);
    }
  k.texts.emplace_back(text);
  k.text_used.push_back(true);
  return int32_t(k.texts.size() - 1);
}

// The view points into the table, so it holds only until the slot is released or rewritten or the
// table grows. A number out of range gives an empty view.
std::string_view event_text(int32_t slot) {
  const KeyboardState& k = ks();
  if (slot < 0 || size_t(slot) >= k.texts.size() || !k.text_used[size_t(slot)]) return {};
  return k.texts[size_t(slot)];
}

// The slot is emptied and marked free but not erased, so the numbers of other slots stay valid.
// Releasing a free slot again changes nothing.
void event_text_release(int32_t slot) {
  KeyboardState& k = ks();
  if (slot <= kMessageBufferText || size_t(slot) >= k.texts.size()) return;
  k.text_used[size_t(slot)] = false;
  k.texts[size_t(slot)].clear();
}

int16_t key_code_from_bios(uint16_t word) {
  // These four arrow words carry 0xE0 as their low byte. Dropping it first makes 0x48E0 and 0x4800
  // both come out as -72.
  if (word == 0x48E0 || word == 0x4BE0 || word == 0x4DE0 || word == 0x50E0) word &= 0xFF00;
  uint8_t scan = uint8_t(word >> 8), low = uint8_t(word & 0xFF);
  if (low == 0) return int16_t(-scan);
  return keypad_code(scan, low);
}

// Inverse of key_code_from_bios for plain codes: -72 gives 0x4800, and 65 gives 0x0041 because it
// has no scan row.
uint16_t key_code_to_bios_word(int code) {
  if (code >= 0 && code <= kKeyCodeMax) {
    for (const ScanOfCode& s : kScanOfCode)
      if (s.code == code) return uint16_t((s.scan << 8) | code);
    return uint16_t(code);
  }
  if (code < 0 && code >= kKeyCodeMin) return uint16_t((-code) << 8);
  show_msg3(152, std::to_string(code), std::to_string(kKeyCodeMin), std::to_string(kKeyCodeMax));
  return 0;
}

int push_key_to_bios_buffer(int key) {
  uint16_t word = ks().keys_as_bios_words ? uint16_t(key) : key_code_to_bios_word(key);
  return platform::keyboard_push_key(word);
}

void push_key_event(int key) {
  bool words = ks().keys_as_bios_words;
  uint16_t bios = words ? uint16_t(key) : key_code_to_bios_word(key);
  // Both forms go into the event whichever one was handed over: word 0x1C0D yields code 13, and
  // code 13 yields word 0x1C0D.
  int16_t code = words ? key_code_from_bios(uint16_t(key)) : int16_t(key);
  push_event(event_key(bios, code, 0));
}

void push_event(const EventRecord& e) {
  KeyboardState& k = ks();
  if (k.queue.empty()) keyboard_init();
  int cap = int(k.queue.size());
  if (k.queue_count >= cap) {
    (void)fatal_error("Too manu event to be pushed, pelik");
    return;
  }
  // The queue takes over the event's text slot along with the copy. With a capacity of 3 and two
  // events waiting, the new one lands at index 2.
  k.queue[size_t((k.queue_base + k.queue_count) % cap)] = e;
  ++k.queue_count;
}

// Takes from the end that push_event writes to, so the newest comes first. The text slot stays
// live and becomes the caller's to release, as read_key_event does after copying.
bool pop_event(EventRecord* out) {
  KeyboardState& k = ks();
  if (k.queue_count <= 0 || k.queue.empty()) return false;
  int cap = int(k.queue.size());
  *out = k.queue[size_t((k.queue_base + k.queue_count - 1) % cap)];
  --k.queue_count;
  return true;
}

void clear_event_queue() {
  KeyboardState& k = ks();
  // Texts are released while the count still tells which records are waiting. Indexing straight
  // from 0 relies on queue_base being 0.
  for (int i = 0; i < k.queue_count; ++i) event_text_release(k.queue[size_t(i)].text);
  k.queue_count = 0;
  k.queue_base = 0;
}

int event_queue_count() { return ks().queue_count; }

void copy_event_record(EventRecord* dst, const EventRecord& e, bool into_buffer) {
  *dst = e;
  if (e.kind != kEventMessage) return;
  if (into_buffer && (e.word[0] == 3 || e.word[0] == 4)) {
    KeyboardState& k = ks();
    if (k.texts.empty()) keyboard_init();
    std::string_view t = event_text(e.text);
    // The cut text is built as a separate string before the assignment, so the copy also works
    // when the source is slot 0 itself.
    k.texts[0] = std::string(t.substr(0, kMessageTextLimit - 1));
    dst->text = kMessageBufferText;
  } else {
    dst->text = kNoText;
  }
}

// Kinds above idle leave both dst and last_event untouched. The copy in last_event refers to slot
// 0 at most, so its text changes when the next message is copied there.
void copy_event_keep_last(EventRecord* dst, const EventRecord& e, bool into_buffer) {
  if (e.kind > kEventIdle) return;
  copy_event_record(dst, e, into_buffer);
  if (e.kind != kEventIdle) ks().last_event = *dst;
}

// Reads bytes 2 and 3 of the packed form: the image of an action. For other kinds it straddles two
// words, so a key with word 0x1C0D and code 13 gives 0x0D1C.
uint16_t current_event_word2() {
  uint8_t b[kEventPackedSize];
  event_pack(ks().current, b);
  return platform::le_get_u16(b + 2);
}

uint32_t current_event_dword4() {
  uint8_t b[kEventPackedSize];
  event_pack(ks().current, b);
  return platform::le_get_u32(b + 4);
}

int event_is_cancel() { return ks().current.kind == kEventUiCommand && ks().current.word[0] == 9; }
int event_is_menu() { return ks().current.kind == kEventUiCommand && ks().current.word[0] == 10; }

// Answers from the flags last stored, not from the keyboard's state at this moment.
int ctrl_key_down() { return (ks().shift_state >> 2) & 1; }
int scroll_lock_on() { return (ks().shift_state & platform::kShiftScrollLock) != 0 ? 1 : 0; }

void set_scroll_lock(bool on) {
  platform::keyboard_set_lock_flags(platform::kShiftScrollLock, on);
  // Read back at once so that scroll_lock_on sees the change without waiting for the next key.
  ks().shift_state = platform::keyboard_shift_flags();
}

int enhanced_keyboard_flag() { return (platform::keyboard_type_flags() >> 4) & 1; }
int descriptor_start_value() { return 3; }

}  // namespace sys
