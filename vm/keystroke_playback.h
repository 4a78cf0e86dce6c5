// vm/keystroke_playback.h: the ZIR keystroke list a script plays to the
// desktop one key per event request (run mode 4). The list's encoding, as
// the compiler writes it for statement 1Bh:
//   a non-zero byte       a character
//   0, i16 code           a key code (not 0)
//   0, i16 0, text, NUL   a text: a pick-list choice when the prompt's list
//                         has the focus, else its characters and Enter
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace vm {

constexpr size_t kKeystrokeDefault = 1000;  // the list's capacity when the parameter block gives none
constexpr int kMsgNotInPickList = 181;

// Starts playing a list (run mode 4): false, with nothing played, when it
// does not fit the keystroke buffer.
bool keystrokes_begin(std::span<const uint8_t> list);
// Control characters are played as "\" and three digits (a printer string).
void keystrokes_escape_controls(bool on);
bool keystrokes_playing();

// One step of run mode 4: true with the script request filled, false when
// the list is exhausted (run mode 1 again) or a step only moved on.
bool keystroke_playback_step();

// 1 after message 181 outside Main mode or 255 in field view, else 0.
int refuse_outside_main_mode();
// Statement 72h: in Main mode the keys of the main menu's exit are played.
int exit_by_keystrokes(uint8_t op, const uint8_t* operands, size_t n);

// Statement 1Bh: the count byte, then the list read from the code.
int play_compiled_keystrokes(uint8_t op, const uint8_t* operands, size_t n);

}  // namespace vm
