// platform/keyboard.h: the stand-in for the BIOS keyboard: the 15-key type-
// ahead buffer of 16-bit key words (scan code high, character low), the
// shift and lock flags and the enhanced-keyboard flag. Keys reach the buffer
// from the terminal decoder (platform/keyboard_terminal.cpp) or, headless,
// from a script of injected keys, shift states, mouse events and clock steps
// that tests and scripted runs fill. A headless run whose script is used up
// says so through keyboard_input_ended instead of waiting for ever.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

constexpr int kKeyBufferKeys = 15;  // the BIOS buffer holds 15 keys (16 slots, one kept free)

// Shift-flag bits of the BIOS keyboard flags.
constexpr uint16_t kShiftRight = 1 << 0;
constexpr uint16_t kShiftLeft = 1 << 1;
constexpr uint16_t kShiftCtrl = 1 << 2;
constexpr uint16_t kShiftAlt = 1 << 3;
constexpr uint16_t kShiftScrollLock = 1 << 4;
constexpr uint16_t kShiftNumLock = 1 << 5;
constexpr uint16_t kShiftCapsLock = 1 << 6;
constexpr uint8_t kKeyboardEnhanced = 1 << 4;  // bit of the keyboard-type flags

// One step of a headless input script.
enum class ScriptStep : uint8_t {
  Key,    // a key word typed with the given shift flags
  Shift,  // the shift flags change, no key
  Mouse,  // a mouse event: mask, column and row in cells
  Clock,  // the settable clock moves on by value hundredths
};

struct ScriptedInput {
  ScriptStep step = ScriptStep::Key;
  uint16_t word = 0;   // Key: the BIOS key word
  uint16_t shift = 0;  // Key, Shift: the shift flags
  bool held_shift = false;  // Key: typed with the flags held now instead (script words)
  int mask = 0;        // Mouse: event-mask bits (platform/mouse.h)
  int col = 0, row = 0;  // Mouse: the cell
  int32_t value = 0;   // Clock: hundredths to advance
};

// Part of PlatformState.
struct KeyboardDevice {
  uint16_t buffer[kKeyBufferKeys + 1] = {};  // the type-ahead ring
  int head = 0;                 // the oldest key's slot
  int count = 0;                // keys waiting, at most kKeyBufferKeys
  uint16_t shift = 0;           // the shift and lock flags as the BIOS keeps them
  uint8_t type_flags = kKeyboardEnhanced;  // keyboard-type flags; an enhanced keyboard
  bool terminal = false;        // keys come from the terminal decoder (its back end is open)
  std::deque<ScriptedInput> script;  // headless input not yet delivered
  bool input_ended = false;     // a poll found the script used up (headless only)
  uint64_t keys_lost = 0;       // typed keys that found the buffer full (the BIOS beeped)
  // Keys the terminal decoded while the ring was full. A terminal keeps
  // what is typed ahead (a paste, a fast typist), so they wait here and
  // enter the ring as it frees instead of being lost.
  struct TerminalKey {
    uint16_t word = 0, shift = 0;
  };
  std::deque<TerminalKey> terminal_keys;
};

// Pulls pending input: the terminal's keys and mouse events, or the next
// script step up to and including one key or mouse event.
void keyboard_poll();
// Function 11h: true with the waiting word (not taken) when a key waits.
bool keyboard_key_waiting(uint16_t* word);
// Function 10h without its wait: the oldest key word, taken; 0 when none.
uint16_t keyboard_read_key();
// Function 05h: 0 when the word fitted, -1 when the buffer was full.
int keyboard_push_key(uint16_t word);
uint16_t keyboard_shift_flags();
// Sets or clears lock flags (kShiftScrollLock and the others) as a program
// writes the BIOS shift byte; the flags are kept until the next such write
// or a scripted shift step.
void keyboard_set_lock_flags(uint16_t mask, bool on);
uint8_t keyboard_type_flags();
void keyboard_flush();

// Headless injection: steps go to the end of the script.
void keyboard_inject(const ScriptedInput& in);
void keyboard_inject_key(uint16_t word, uint16_t shift = 0);
void keyboard_inject_shift(uint16_t shift);
void keyboard_inject_mouse(int mask, int col, int row);
void keyboard_inject_clock(int32_t hundredths);
// True once a headless poll found nothing left to deliver and no key waits.
bool keyboard_input_ended();
// Reads a script written as words separated by blanks or commas: a key word
// in hex ("011B"), "s:XXXX" shift flags in hex, "m:MASK:COL:ROW" a mouse
// event (mask in hex), "t:N" N hundredths of clock. The steps are appended
// only when every word is good; else bad_word gets the first bad one.
Status keyboard_script_parse(std::string_view text, std::string* bad_word = nullptr);

// The terminal decoder (platform/keyboard_terminal.cpp). A decoded key: its
// word and the shift flags it was typed with; word 0 means nothing.
struct DecodedKey {
  uint16_t word = 0;
  uint16_t shift = 0;
};
// A character byte as typed (alt: it came after an ESC prefix).
DecodedKey keyboard_decode_char(int ch, bool alt);
// A key the terminal library names ("KEY_UP", "KEY_F(13)", "kRIT5", ...).
DecodedKey keyboard_decode_key_name(std::string_view name);
// The bytes the terminal sent that the library did not make a key of:
// characters, UTF-8 characters (typed as their code page 437 character; one
// without a form there beeps), ESC-prefixed Alt keys, and escape sequences
// the library does not know (CSI and SS3 up to their final byte), which are
// swallowed whole; the markers around bracketed paste are such sequences,
// so pasted text arrives as typed. A mouse report of the SGR form
// (ESC [ < button ; column ; row, then M for a press or a move, m for a
// release) is a mouse step; the wheel's reports are swallowed. Decodes the
// step at the front of bytes.
enum class TerminalStep : uint8_t { Key, Beep, Swallowed, Incomplete, Mouse };
struct TerminalMouse {
  int mask = 0;          // event-mask bits of platform/mouse.h (kMouseMoved for a move with a button held)
  int col = 0, row = 0;  // the cell, from 0
};
struct TerminalInput {
  TerminalStep step = TerminalStep::Swallowed;
  DecodedKey key;        // for Key
  TerminalMouse mouse;   // for Mouse
  size_t used = 0;       // bytes taken; 0 only for Incomplete
};
// more_may_follow: the bytes end where the terminal's output so far ends,
// so a cut sequence answers Incomplete; without it the cut sequence is
// settled (a lone ESC is the Esc key, ESC [ is Alt-[, the rest is dropped).
TerminalInput keyboard_decode_terminal_bytes(const uint8_t* bytes, size_t n, bool more_may_follow);
// The code page 437 character of a Unicode code point typed; 0 for none.
uint8_t keyboard_cp437_of(uint32_t code_point);
// Opens keypad and mouse reporting on the terminal the screen back end opened.
void keyboard_terminal_open();
void keyboard_terminal_close();
// Reads what the terminal has, without waiting.
void keyboard_terminal_poll();
// Moves keys the terminal decoded while the ring was full into the ring, as
// far as it has room.
void keyboard_terminal_refill();

}  // namespace platform
