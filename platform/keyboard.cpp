// platform/keyboard.cpp: the BIOS keyboard stand-in and its headless script
// (platform/keyboard.h).
#include "platform/keyboard.h"

#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/mouse.h"
#include "platform/platform_state.h"

namespace platform {

namespace {

KeyboardDevice& kd() { return platform_state().keyboard; }
// The ring is indexed modulo this, so it must equal the length of the device's buffer array: 16
// slots for 15 keys.
constexpr int kRingSlots = kKeyBufferKeys + 1;

// A typed key as the keyboard interrupt stored it: a full buffer loses it.
void keyboard_type(uint16_t word, uint16_t shift) {
  // The flags change even when the ring is full and the key itself is dropped and counted.
  kd().shift = shift;
  if (keyboard_push_key(word) != 0) ++kd().keys_lost;
}

// Shift and clock steps take effect and the loop goes on; a key or mouse step returns, so a caller
// can act on that event before anything later in the script changes the flags or the clock.
void keyboard_script_step() {
  KeyboardDevice& k = kd();
  while (!k.script.empty()) {
    ScriptedInput in = k.script.front();
    k.script.pop_front();
    switch (in.step) {
      case ScriptStep::Key:
        keyboard_type(in.word, in.held_shift ? k.shift : in.shift);
        return;
      case ScriptStep::Mouse:
        mouse_driver_deliver(in.mask, in.col * kMouseUnitsPerCell, in.row * kMouseUnitsPerCell);
        return;
      case ScriptStep::Shift:
        k.shift = in.shift;
        break;
      case ScriptStep::Clock:
        clock_advance(in.value);
        break;
    }
  }
  // Reached only with the script empty. Keys still in the ring hold the end back; a later poll
  // that finds both empty sets it.
  if (k.count == 0) k.input_ended = true;
}

// The copy supplies the terminator that strtol needs and a view lacks. strtol also takes a minus
// sign, so callers must check the range themselves.
bool parse_hex(std::string_view s, long* out) {
  if (s.empty() || s.size() > 8) return false;
  std::string t(s);
  char* end = nullptr;
  *out = std::strtol(t.c_str(), &end, 16);
  return end && *end == '\0';
}

// Nine digits at most, so the value fits even a 32-bit long.
bool parse_dec(std::string_view s, long* out) {
  if (s.empty() || s.size() > 9) return false;
  std::string t(s);
  char* end = nullptr;
  *out = std::strtol(t.c_str(), &end, 10);
  return end && *end == '\0';
}

// "m:MASK:COL:ROW".
bool parse_mouse(std::string_view w, ScriptedInput* in) {
  long v[3];
  // Past the "m:", the first two turns cut at a colon and the third takes all that is left.
  // "m:2:40:12" gives mask 2 (hex), column 40 and row 12; a fourth field would stay in the row
  // text and fail parse_dec.
  std::string_view rest = w.substr(2);
  for (int i = 0; i < 3; ++i) {
    size_t colon = rest.find(':');
    std::string_view part = i < 2 ? rest.substr(0, colon) : rest;
    if ((i < 2 && colon == std::string_view::npos) || !(i == 0 ? parse_hex(part, &v[i]) : parse_dec(part, &v[i])))
      return false;
    if (i < 2) rest = rest.substr(colon + 1);
  }
  if (v[0] <= 0 || v[0] > 0x7F || v[1] < 0 || v[1] >= kScreenCols || v[2] < 0 || v[2] >= kScreenMaxRows) return false;
  in->step = ScriptStep::Mouse;
  in->mask = int(v[0]);
  in->col = int(v[1]);
  in->row = int(v[2]);
  return true;
}

bool parse_script_word(std::string_view w, ScriptedInput* in) {
  long v = 0;
  if (w.size() > 2 && w[1] == ':') {
    switch (w[0]) {
      case 's':
        if (!parse_hex(w.substr(2), &v) || v < 0 || v > 0xFFFF) return false;
        in->step = ScriptStep::Shift;
        in->shift = uint16_t(v);
        return true;
      case 't':
        if (!parse_dec(w.substr(2), &v) || v < 0 || v >= kHundredthsPerDay) return false;
        in->step = ScriptStep::Clock;
        in->value = int32_t(v);
        return true;
      case 'm':
        return parse_mouse(w, in);
      default:
        return false;
    }
  }
  // Zero is refused because keyboard_read_key answers 0 for no key.
  if (!parse_hex(w, &v) || v <= 0 || v > 0xFFFF) return false;
  in->step = ScriptStep::Key;
  in->word = uint16_t(v);
  // The flags are looked up at delivery, not here: in "s:0004 2E03" the key is typed with flags 4
  // because the shift step has run by then.
  in->held_shift = true;
  return true;
}

}  // namespace

void keyboard_poll() {
  if (kd().terminal) {
    keyboard_terminal_poll();
    return;
  }
  keyboard_script_step();
}

bool keyboard_key_waiting(uint16_t* word) {
  KeyboardDevice& k = kd();
  // Polls only on an empty ring. One poll may deliver just a mouse event, so false does not mean
  // that the script is used up.
  if (k.count == 0) keyboard_poll();
  if (k.count == 0) return false;
  if (word) *word = k.buffer[k.head];
  return true;
}

uint16_t keyboard_read_key() {
  KeyboardDevice& k = kd();
  if (!keyboard_key_waiting(nullptr)) return 0;
  uint16_t w = k.buffer[k.head];
  k.head = (k.head + 1) % kRingSlots;
  --k.count;
  // Must follow the decrement: the refill moves waiting terminal keys only while the ring has
  // room.
  keyboard_terminal_refill();
  return w;
}

int keyboard_push_key(uint16_t word) {
  KeyboardDevice& k = kd();
  if (k.count >= kKeyBufferKeys) return -1;
  // The slot after the newest key, wrapping: head 14 with 3 waiting gives 17 % 16, slot 1.
  k.buffer[(k.head + k.count) % kRingSlots] = word;
  ++k.count;
  k.input_ended = false;
  return 0;
}

uint16_t keyboard_shift_flags() { return kd().shift; }

void keyboard_set_lock_flags(uint16_t mask, bool on) {
  if (on) kd().shift = uint16_t(kd().shift | mask);
  else kd().shift = uint16_t(kd().shift & ~mask);
}
uint8_t keyboard_type_flags() { return kd().type_flags; }

// The script and the shift flags stay, so headless steps not yet delivered still arrive
// afterwards.
void keyboard_flush() {
  kd().head = 0;
  kd().count = 0;
  kd().terminal_keys.clear();  // typed ahead in the terminal: gone with the rest
}

void keyboard_inject(const ScriptedInput& in) {
  kd().script.push_back(in);
  kd().input_ended = false;
}

void keyboard_inject_key(uint16_t word, uint16_t shift) {
  ScriptedInput in{ScriptStep::Key, word, shift};
  keyboard_inject(in);
}

void keyboard_inject_shift(uint16_t shift) {
  ScriptedInput in{ScriptStep::Shift, 0, shift};
  keyboard_inject(in);
}

void keyboard_inject_mouse(int mask, int col, int row) {
  ScriptedInput in;
  in.step = ScriptStep::Mouse;
  in.mask = mask;
  in.col = col;
  in.row = row;
  keyboard_inject(in);
}

void keyboard_inject_clock(int32_t hundredths) {
  ScriptedInput in;
  in.step = ScriptStep::Clock;
  in.value = hundredths;
  keyboard_inject(in);
}

// Taking the last step does not end the input; a further poll has to find nothing. Injecting a
// step or pushing a key withdraws the end.
bool keyboard_input_ended() { return !kd().terminal && kd().input_ended && kd().count == 0; }

Status keyboard_script_parse(std::string_view text, std::string* bad_word) {
  // Steps gather here first, so a bad word returns with the device's script untouched.
  std::deque<ScriptedInput> steps;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t' || text[i] == '\n')) ++i;
    size_t start = i;
    while (i < text.size() && !(text[i] == ' ' || text[i] == ',' || text[i] == '\t' || text[i] == '\n')) ++i;
    // Only separators were left, or the text was empty, which succeeds and adds no steps.
    if (start == i) break;
    std::string_view w = text.substr(start, i - start);
    ScriptedInput in;
    if (!parse_script_word(w, &in)) {
      if (bad_word) *bad_word = std::string(w);
      return fail(Code::Invalid, "a step of the input script is not a key, shift, mouse or clock step");
    }
    steps.push_back(in);
  }
  for (const ScriptedInput& in : steps) keyboard_inject(in);
  return {};
}

}  // namespace platform
