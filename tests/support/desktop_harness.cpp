// tests/support/desktop_harness.cpp: the headless desktop (see
// tests/support/desktop_harness.h).
#include "tests/support/desktop_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/desktop_wiring.h"
#include "app/ui_wiring.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/platform_state.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "system/cnf.h"
#include "system/dos_shell.h"
#include "system/fatal_screen.h"
#include "system/handlers.h"
#include "system/keyboard.h"
#include "system/messages.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"
#include "system/window_write.h"
#include "tests/support/fresh_state.h"
#include "ui/desktop_loop.h"
#include "ui/event_fetch.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "vm/expr_opcodes.h"
#include "vm/vm_state.h"

namespace test_support {

// Runs the desktop inside the test process and records what it does. The constructor resets the
// state records, loads the resource file, wires the desktop and then puts the HarnessTaps
// functions into its hooks. Those are plain functions without an object, so they reach the harness
// through current_, which means one harness at a time. The message taps record and then call the
// real routine, while the shell taps only record. Injected input feeds run_desktop, and the screen
// methods read the platform's cells directly.
DesktopHarness* DesktopHarness::current_ = nullptr;

constexpr char kEndlessReadText[] = "a loop kept reading after the scripted input ended\n";

// The capture points, as plain functions the hooks can hold.
struct HarnessTaps {
  // Dereferences current_ unchecked, so a tap may run only while a harness is alive.
  static DesktopHarness& h() { return *DesktopHarness::current_; }
  static int show_msg(int n) {
    // Recorded before the real routine runs, so messages that routine leads to come later in the
    // list.
    h().messages_.push_back({n, {}});
    return sys::show_msg(n);
  }
  static int show_msg1(int n, std::string_view a) {
    h().messages_.push_back({n, {std::string(a)}});
    return sys::show_msg1(n, a);
  }
  static int show_msg2(int n, std::string_view a, std::string_view b) {
    h().messages_.push_back({n, {std::string(a), std::string(b)}});
    return sys::show_msg2(n, a, b);
  }
  static int show_msg3(int n, std::string_view a, std::string_view b, std::string_view c) {
    h().messages_.push_back({n, {std::string(a), std::string(b), std::string(c)}});
    return sys::show_msg3(n, a, b, c);
  }
  static void internal_error(int n) {
    h().internal_errors_.push_back(n);
    // An internal error is kept twice: error 12 adds 12 to internal_errors_ and a message with the
    // insert "12" to messages_, in order with the other messages.
    h().messages_.push_back({sys::kMessageInternalError, {std::to_string(n)}});
    sys::report_internal_error(n);
  }
  static int show_message(std::string_view text) {
    h().shown_texts_.emplace_back(text);
    return sys::show_message(text);
  }
  static void end_program(bool, int code) { record_exit(code); }
  static void record_exit(int code) {
    // The first code wins: after 3, a later 0 leaves 3 in place. The initial -1 stands for no exit
    // so far.
    if (h().exit_code_ < 0) h().exit_code_ = code;
  }
  static void fatal_write(int, int, std::string_view text, uint8_t) {
    // Runs that are empty or all blanks are dropped, so fatal_errors_ holds only readable text,
    // one entry for each write. The position and attribute are not kept.
    if (!text.empty() && text.find_first_not_of(' ') != std::string_view::npos)
      h().fatal_errors_.emplace_back(text);
  }
  // Answers at once and takes nothing from the injected input.
  static int fatal_key() { return 'X'; }
  // A loop that goes on asking once the input has ended would spin for ever:
  // past the bound the test fails and the binary stops instead of hanging.
  static bool input_ended() {
    if (!app::desktop_input_ended()) return false;
    if (h().keep_at_input_end_) {
      // Disarmed before the copy, so later polls leave the kept screen alone until a test arms it
      // again.
      h().keep_at_input_end_ = false;
      for (int r = 0; r < h().rows(); ++r) {
        h().screen_at_input_end_.push_back(h().row_bytes(r));
        std::string attrs;
        // One byte a cell, so index c here and in the matching row of bytes is the same column.
        for (int c = 0; c < platform::kScreenCols; ++c) attrs += char(h().attr_at(c, r));
        h().attrs_at_input_end_.push_back(std::move(attrs));
      }
    }
    // The count runs over the harness's whole life. The first 10000 polls after the end of input
    // answer true and the next one stops the binary.
    if (++h().ended_polls_ > kEndedPollLimit) {
      ADD_FAILURE() << kEndlessReadText;
      std::fputs(kEndlessReadText, stderr);
      // ADD_FAILURE only records the failure and returns, so the abort is what breaks the loop.
      std::abort();
    }
    return true;
  }
  static constexpr int kEndedPollLimit = 10000;
  static void console(const char* d, size_t n) { h().console_.append(d, n); }
  static platform::RunOutcome shell() {
    // Nothing is started; the caller gets a default outcome.
    h().shell_commands_.push_back("COMMAND.COM");
    return {};
  }
  static platform::RunOutcome command(std::string_view c) {
    h().shell_commands_.emplace_back(c);
    return {};
  }
  static platform::RunOutcome program(const std::vector<std::string>& argv) {
    // Only the program name is kept, not its arguments. An empty argv is recorded as an empty
    // string, so the request still counts.
    h().shell_commands_.push_back(argv.empty() ? "" : argv[0]);
    return {};
  }
};

DesktopHarness::DesktopHarness(int32_t clock) {
  // Set before any tap is installed, because a tap needs it as soon as it is called.
  current_ = this;
  reset_all_states();
  // reset_all_states does not cover the vm, so it is reset separately.
  vm::vm_reset_for_tests();
  platform::platform_state().console_sink = HarnessTaps::console;
  platform::clock_set_hundredths(clock);
  sys::SystemState& s = sys::system_state();
  s.startup.interface_mode = ui::kIdeMode;
  s.messages.hooks.end_program = HarnessTaps::end_program;
  s.fatal.ops.write_run = HarnessTaps::fatal_write;
  s.fatal.ops.read_key = HarnessTaps::fatal_key;
  // ASSERT macros cannot be used in a constructor, so a failed start-up step is reported as a test
  // failure and construction carries on.
  EXPECT_TRUE(sys::cnf_open(DUV_CNF_PATH).ok());
  EXPECT_TRUE(sys::cnf_load_tables(0).ok());
  EXPECT_EQ(sys::display_driver_load(), 0);
  EXPECT_TRUE(sys::window_tables_init(int(sys::param_word(28))).ok());
  sys::window_draw_init();
  ui::desktop_input_startup();
  // After the start-up's own reset of the shell's seams.
  sys::ShellOps& sh = sys::dos_shell_state().ops;
  sh.run_shell = HarnessTaps::shell;
  sh.run_command = HarnessTaps::command;
  sh.run_program = HarnessTaps::program;
  sh.terminal_leave = sh.terminal_enter = nullptr;
  app::wire_ui_services();
  app::wire_desktop();
  ui::event_fetch_start();
  vm::set_run_mode(0);  // the user's input, as at start-up
  // The taps go in after the wiring calls, so they replace whatever those calls put in the same
  // hooks.
  ui::desktop_loop().hooks.end_program = HarnessTaps::record_exit;
  ui::desktop_loop().hooks.input_ended = HarnessTaps::input_ended;
  ui::UiHooks& u = ui::ui_state().hooks;
  u.show_msg = HarnessTaps::show_msg;
  u.show_msg1 = HarnessTaps::show_msg1;
  u.show_msg2 = HarnessTaps::show_msg2;
  u.show_msg3 = HarnessTaps::show_msg3;
  u.show_message = HarnessTaps::show_message;
  u.internal_error = HarnessTaps::internal_error;
  // Taken last, so tones made during start-up are not counted: with 2 tones here and 5 later,
  // beeps() gives 3.
  beeps_at_start_ = platform::platform_state().speaker.tones;
}

DesktopHarness::~DesktopHarness() {
  // current_ is cleared only after the reset, so a tap called during the reset still finds its
  // harness.
  reset_all_states();
  current_ = nullptr;
}

void DesktopHarness::key(uint16_t bios_word, uint16_t shift) { platform::keyboard_inject_key(bios_word, shift); }
void DesktopHarness::key_code(int code, uint16_t shift) { key(sys::key_code_to_bios_word(code), shift); }
void DesktopHarness::shift(uint16_t flags) { platform::keyboard_inject_shift(flags); }
void DesktopHarness::mouse(int mask, int col, int row) { platform::keyboard_inject_mouse(mask, col, row); }
void DesktopHarness::clock_step(int32_t hundredths) { platform::keyboard_inject_clock(hundredths); }
void DesktopHarness::clock_set(int32_t hundredths) { platform::clock_set_hundredths(hundredths); }
int32_t DesktopHarness::clock() const { return platform::clock_hundredths(); }

void DesktopHarness::script(std::string_view text) {
  std::string bad;
  EXPECT_TRUE(platform::keyboard_script_parse(text, &bad).ok()) << "bad script word: " << bad;
}

void DesktopHarness::run_desktop() { ui::run_desktop(); }

int DesktopHarness::rows() const { return platform::screen().rows; }
uint8_t DesktopHarness::char_at(int col, int row) const { return platform::screen_char_at(platform::screen(), col, row); }
uint8_t DesktopHarness::attr_at(int col, int row) const { return platform::screen_attr_at(platform::screen(), col, row); }

std::string DesktopHarness::row_bytes(int row) const {
  std::string s;
  // One byte for each column, so an index into the result is a column number.
  for (int c = 0; c < platform::kScreenCols; ++c) s += char(char_at(c, row));
  return s;
}

std::string DesktopHarness::row_text(int row) const {
  std::string s;
  // One cell may become several UTF-8 bytes, so an offset into this string is not a column number;
  // find_text gives the column.
  for (int c = 0; c < platform::kScreenCols; ++c) s += platform::screen_cp437_utf8(char_at(c, row));
  return s;
}

CellPos DesktopHarness::find_text(std::string_view utf8) const {
  for (int r = 0; r < rows(); ++r) {
    // Column by column, so a match's column counts cells, not UTF-8 bytes.
    for (int c = 0; c < platform::kScreenCols; ++c) {
      std::string tail;
      // Collects only as many cells as the text needs. Near the right edge the tail can end up
      // shorter than the text, and then the compare fails, so a match never runs on into the next
      // row. An empty text matches at column 0, row 0.
      for (int k = c; k < platform::kScreenCols && tail.size() < utf8.size(); ++k)
        tail += platform::screen_cp437_utf8(char_at(k, r));
      if (tail.compare(0, utf8.size(), utf8) == 0) return {c, r};
    }
  }
  return {};
}

std::string DesktopHarness::snapshot() const {
  std::string s;
  for (int r = 0; r < rows(); ++r) s += row_text(r) + "\n";
  return s;
}

CursorState DesktopHarness::cursor() const {
  const platform::CellScreen& s = platform::screen();
  return {s.cursor_col, s.cursor_row, platform::screen_cursor_visible(s)};
}

uint16_t DesktopHarness::owner_at(int col, int row) const { return sys::compose_owner(col, row); }
int DesktopHarness::beeps() const { return platform::platform_state().speaker.tones - beeps_at_start_; }

void expect_snapshot(const std::string& snapshot, const std::string& fixture_path) {
  const std::string path = std::string(DUV_SOURCE_DIR) + "/tests/" + fixture_path;
  const char* update = std::getenv("DUV_UPDATE_FIXTURES");
  // Only the exact value "1" writes the fixture. Nothing is compared in that case, so such a run
  // says nothing about the snapshot.
  if (update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << snapshot;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  // A failed ASSERT returns from this function only; the calling test goes on.
  ASSERT_TRUE(in.good()) << "no fixture " << path << " (DUV_UPDATE_FIXTURES=1 writes it)";
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(snapshot, want.str()) << "fixture " << path;
}

RunResult run_duvuvav(const std::filesystem::path& dir, const std::vector<std::string>& args, const std::string& keys,
                      const std::vector<std::string>& extra_env) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "private");
  if (!fs::exists(dir / "DUVUVAV.CNF")) fs::copy_file(DUV_CNF_PATH, dir / "DUVUVAV.CNF");
  RunRequest spec;
  spec.program = DUV_PROGRAM_PATH;
  spec.argv = {DUV_PROGRAM_PATH};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  // The private directory is given as a relative name, which works because the working directory
  // is set to dir below.
  spec.env = {"DUVUVAVPRIVATE=private", "DUVSCREEN=headless", "DUVKEYS=" + keys, "HOME=" + dir.string()};
  spec.env.insert(spec.env.end(), extra_env.begin(), extra_env.end());
  spec.cwd = dir.string();
  return run_program(spec);
}

}  // namespace test_support
