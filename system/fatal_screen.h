// system/fatal_screen.h: internal errors, fatal errors and the fatal screen
// that waits for X before the program ends. Drawing and the key wait go
// through FatalScreenOps, so a headless run never waits without end.
#pragma once
#include <cstdint>
#include <string_view>

namespace sys {

constexpr uint8_t kFatalBarAttribute = 0x9E;
constexpr uint8_t kFatalPromptAttribute = 0xCE;
constexpr int kFatalBarWidth = 45;
constexpr const char* kFatalPrompt = "Type 'X' to Return DOS!!!";

struct FatalScreenOps {
  // A run of text straight to the screen; the mouse pointer is hidden over
  // the run while it is written.
  void (*write_run)(int row, int column, std::string_view text, uint8_t attribute);
  // The next key from the console, or -1 when none will come (input closed,
  // or the bounded wait of a headless run ran out).
  int (*read_key)();
  void (*beep)();
};

// Part of SystemState.
struct FatalScreenState {
  FatalScreenOps ops{};   // null entries take the defaults (stdin, terminal bell)
  int nesting = 0;        // raised by the first fatal screen and never lowered
  int runs_written = 0;   // runs the default writer drew (no screen yet)
};

// The fatal screen: shows text as an alert; returns its slot at once under
// RKDEBUGING (not "0"); otherwise draws the bars and the prompt, waits for
// x or X and ends the program with exit code 1. A second call returns 0.
int fatal_screen(std::string_view text);
// Outside developer mode message 4; in it a beep and the fatal screen with
// "internal error <n>, see mqerr.txt, pelik", then a key. -1.
int internal_error(int n);
// A beep, the fatal screen with text, then a key. -1.
int fatal_error(std::string_view text);
// A beep and the fatal screen with text.
void internal_message_screen(std::string_view text);

}  // namespace sys
