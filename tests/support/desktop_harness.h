// tests/support/desktop_harness.h: the headless desktop. A test starts the
// desktop in-process as the program does (the built DUVUVAV.CNF, the screen
// driver, the window tables, the desktop wiring of app/), injects keys, mouse
// records and clock steps, runs the real run_desktop (which returns once the
// injected input is used up) and reads back the screen: every cell's CP437
// byte and attribute, the cursor, the screen owner map, text found on rows
// and a UTF-8 snapshot. Beeps, numbered messages with their inserts,
// internal errors and fatal errors are captured without ending the test
// process; the shell request is stubbed. The real `duvuvav` runs as a
// subprocess with DUVKEYS for end-to-end tests. Usage: tests/README.md.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/subprocess.h"

namespace test_support {

struct CapturedMessage {
  int number = 0;
  std::vector<std::string> inserts;
  bool operator==(const CapturedMessage&) const = default;
};

struct CellPos {
  int col = -1, row = -1;  // -1, -1: not found
  bool found() const { return col >= 0; }
};

struct CursorState {
  int col = 0, row = 0;
  bool visible = false;
};

class DesktopHarness {
 public:
  // Every subsystem's state fresh, the resource file loaded, the screen,
  // windows and input as start-up makes them, the desktop wired as app/
  // wires it, the clock settable at `clock` hundredths, the mode byte 142.
  explicit DesktopHarness(int32_t clock = 0);
  ~DesktopHarness();
  DesktopHarness(const DesktopHarness&) = delete;
  DesktopHarness& operator=(const DesktopHarness&) = delete;

  // Input, appended to the headless script.
  void key(uint16_t bios_word, uint16_t shift = 0);  // a BIOS key word ("011B" Esc)
  void key_code(int code, uint16_t shift = 0);       // a key code (-59 F1, 27 Esc)
  void shift(uint16_t flags);
  void mouse(int mask, int col, int row);            // platform/mouse.h event-mask bits
  void clock_step(int32_t hundredths);               // the clock moves when the script reaches it
  void clock_set(int32_t hundredths);                // now
  int32_t clock() const;
  void script(std::string_view text);                // the DUVKEYS form; fails the test when bad

  // The real desktop loop; returns when the input has ended (the shutdown it
  // asks for is recorded, see exit_code).
  void run_desktop();

  // The screen.
  int rows() const;
  uint8_t char_at(int col, int row) const;
  uint8_t attr_at(int col, int row) const;
  std::string row_text(int row) const;         // UTF-8, trailing blanks kept
  std::string row_bytes(int row) const;        // the CP437 bytes
  CellPos find_text(std::string_view utf8) const;  // first row-major match
  std::string snapshot() const;                // every row in UTF-8, one a line
  CursorState cursor() const;
  uint16_t owner_at(int col, int row) const;   // the window owning the cell (0xFFFF none)
  // The screen as a command showed it while it still asked: armed, the next
  // poll that finds the input used up keeps every row (CP437 bytes, and
  // their attributes a byte a cell) before the command goes on to end as it
  // does when its input ends.
  void keep_screen_at_input_end() {
    screen_at_input_end_.clear(), attrs_at_input_end_.clear(), keep_at_input_end_ = true;
  }
  const std::vector<std::string>& screen_at_input_end() const { return screen_at_input_end_; }
  const std::vector<std::string>& attrs_at_input_end() const { return attrs_at_input_end_; }

  // What was captured.
  int beeps() const;
  const std::vector<CapturedMessage>& messages() const { return messages_; }
  const std::vector<int>& internal_errors() const { return internal_errors_; }
  const std::vector<std::string>& fatal_errors() const { return fatal_errors_; }
  const std::vector<std::string>& shell_commands() const { return shell_commands_; }
  const std::vector<std::string>& shown_texts() const { return shown_texts_; }  // one-line message boxes
  int exit_code() const { return exit_code_; }  // -1 while no shutdown was asked for
  const std::string& console() const { return console_; }

  static DesktopHarness* current() { return current_; }

 private:
  static DesktopHarness* current_;
  std::vector<CapturedMessage> messages_;
  std::vector<int> internal_errors_;
  std::vector<std::string> fatal_errors_;
  std::vector<std::string> shell_commands_;
  std::vector<std::string> shown_texts_;
  std::string console_;
  int exit_code_ = -1;
  int beeps_at_start_ = 0;
  int ended_polls_ = 0;  // input-ended answers since the input ended
  bool keep_at_input_end_ = false;
  std::vector<std::string> screen_at_input_end_;
  std::vector<std::string> attrs_at_input_end_;
  friend struct HarnessTaps;
};

// Compares a snapshot with a UTF-8 fixture under tests/<dir>; with
// DUV_UPDATE_FIXTURES=1 in the environment the fixture is written instead.
void expect_snapshot(const std::string& snapshot, const std::string& fixture_path);

// The real `duvuvav` in dir (its private directory dir/private, the built
// DUVUVAV.CNF copied in unless one is there), headless, with DUVKEYS keys.
RunResult run_duvuvav(const std::filesystem::path& dir, const std::vector<std::string>& args,
                      const std::string& keys, const std::vector<std::string>& extra_env = {});

}  // namespace test_support
