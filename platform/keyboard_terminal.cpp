// platform/keyboard_terminal.cpp: the terminal's keys and mouse as the BIOS
// keyboard and the mouse driver would have given them. The terminal library
// decodes the escape sequences; its key names (with the modifier digit of
// the extended names: 2 Shift, 3 Alt, 5 Ctrl) map to BIOS key words of an
// enhanced keyboard. Alt arrives as an ESC prefix. The grey cursor keys come
// as their keypad forms (low byte 0), so every reader of key words agrees.
// Mouse reports are delivered to the mouse driver on the main line. Bytes the
// library hands on undecoded (UTF-8 characters, sequences it does not know,
// the SGR form of mouse reports) go through keyboard_decode_terminal_bytes.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include <ncursesw/curses.h>

#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/platform_state.h"
#include "platform/screen.h"
#include "platform/speaker.h"

namespace platform {

namespace {

// Scan codes of the US layout by unshifted character; 0 none.
uint8_t scan_of_char(int c) {
  static const char* const kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static const uint8_t kFirst[] = {0x02, 0x10, 0x1E, 0x2B};
  for (int r = 0; r < 4; ++r)
    if (const char* at = std::strchr(kRows[r], c); at && c) return uint8_t(kFirst[r] + (at - kRows[r]));
  if (c == ' ') return 0x39;
  return 0;
}

// The unshifted character of a shifted one ('A' → 'a', '!' → '1'); 0 when c is not shifted.
int unshifted(int c) {
  if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
  static const char kShifted[] = "!@#$%^&*()_+{}:\"~|<>?";
  static const char kBase[] = "1234567890-=[];'`\\,./";
  if (const char* at = std::strchr(kShifted, c); at && c) return kBase[at - kShifted];
  return 0;
}

// The cursor keys: plain, Ctrl and Alt words (Shift keeps the plain word).
struct CursorKey {
  const char* curses_name;  // the plain key's name
  const char* ext_base;     // the extended names' stem ("kUP" + digit)
  const char* shift_name;   // the library's own Shift form, or ""
  uint8_t plain, ctrl, alt;
};
constexpr CursorKey kCursorKeys[] = {
    {"KEY_UP", "kUP", "KEY_SR", 0x48, 0x8D, 0x98},
    {"KEY_DOWN", "kDN", "KEY_SF", 0x50, 0x91, 0xA0},
    {"KEY_LEFT", "kLFT", "KEY_SLEFT", 0x4B, 0x73, 0x9B},
    {"KEY_RIGHT", "kRIT", "KEY_SRIGHT", 0x4D, 0x74, 0x9D},
    {"KEY_HOME", "kHOM", "KEY_SHOME", 0x47, 0x77, 0x97},
    {"KEY_END", "kEND", "KEY_SEND", 0x4F, 0x75, 0x9F},
    {"KEY_PPAGE", "kPRV", "KEY_SPREVIOUS", 0x49, 0x84, 0x99},
    {"KEY_NPAGE", "kNXT", "KEY_SNEXT", 0x51, 0x76, 0xA1},
    {"KEY_IC", "kIC", "KEY_SIC", 0x52, 0x92, 0xA2},
    {"KEY_DC", "kDC", "KEY_SDC", 0x53, 0x93, 0xA3},
};

// Function keys F1-F12: plain, Shift, Ctrl and Alt scan codes.
constexpr std::array<uint8_t, 4> function_key_scans(int n) {
  if (n <= 10) return {uint8_t(0x3A + n), uint8_t(0x53 + n), uint8_t(0x5D + n), uint8_t(0x67 + n)};
  return {uint8_t(0x85 + n - 11), uint8_t(0x87 + n - 11), uint8_t(0x89 + n - 11), uint8_t(0x8B + n - 11)};
}

// The modifier digit of an extended name: 2 Shift, 3 Alt, 4 Shift-Alt,
// 5 Ctrl, 6 Shift-Ctrl, 7 Alt-Ctrl, 8 all three.
uint16_t shift_of_digit(int d) {
  int m = d - 1;
  uint16_t s = 0;
  if (m & 1) s |= kShiftLeft;
  if (m & 2) s |= kShiftAlt;
  if (m & 4) s |= kShiftCtrl;
  return s;
}

DecodedKey cursor_key(const CursorKey& k, uint16_t shift) {
  uint8_t scan = (shift & kShiftCtrl) ? k.ctrl : (shift & kShiftAlt) ? k.alt : k.plain;
  return {uint16_t(scan << 8), shift};
}

DecodedKey function_key(int n) {
  // The library numbers F13-F24 Shift, F25-F36 Ctrl, F37-F48 Ctrl-Shift, F49-F60 Alt.
  static const uint16_t kShift[] = {0, kShiftLeft, kShiftCtrl, uint16_t(kShiftCtrl | kShiftLeft), kShiftAlt};
  int group = (n - 1) / 12, key = (n - 1) % 12 + 1;
  if (group > 4) return {};
  std::array<uint8_t, 4> scans = function_key_scans(key);
  int which = group == 4 ? 3 : group == 3 ? 2 : group;
  return {uint16_t(scans[size_t(which)] << 8), kShift[group]};
}

struct NamedKey {
  const char* name;
  uint16_t word;
};
constexpr NamedKey kNamedKeys[] = {
    {"KEY_BACKSPACE", 0x0E08}, {"KEY_ENTER", 0x1C0D}, {"KEY_BTAB", 0x0F00}, {"KEY_B2", 0x4C00},
    {"KEY_A1", 0x4700},        {"KEY_A3", 0x4900},    {"KEY_C1", 0x4F00},   {"KEY_C3", 0x5100},
};

}  // namespace

DecodedKey keyboard_decode_char(int ch, bool alt) {
  if (ch < 0 || ch > 255) return {};
  if (alt) {
    int base = unshifted(ch) ? unshifted(ch) : ch;
    if (base >= '1' && base <= '9') return {uint16_t((0x78 + base - '1') << 8), kShiftAlt};
    if (base == '0') return {0x8100, kShiftAlt};
    if (base == '-') return {0x8200, kShiftAlt};
    if (base == '=') return {0x8300, kShiftAlt};
    if (ch == 27) return {0x0100, kShiftAlt};
    if (ch == 13) return {0x1C00, kShiftAlt};
    if (ch == 127 || ch == 8) return {0x0E00, kShiftAlt};
    if (uint8_t s = scan_of_char(base)) return {uint16_t(s << 8), kShiftAlt};
    return {};
  }
  switch (ch) {
    case 0: return {0x0300, kShiftCtrl};  // Ctrl-Space, as Ctrl-2
    case 8: case 127: return {0x0E08, 0};
    case 9: return {0x0F09, 0};
    case 10: return {0x1C0A, kShiftCtrl};
    case 13: return {0x1C0D, 0};
    case 27: return {0x011B, 0};
    case 28: return {0x2B1C, kShiftCtrl};
    case 29: return {0x1B1D, kShiftCtrl};
    case 30: return {0x071E, kShiftCtrl};
    case 31: return {0x0C1F, kShiftCtrl};
    default: break;
  }
  if (ch >= 1 && ch <= 26) return {uint16_t((scan_of_char('a' + ch - 1) << 8) | ch), kShiftCtrl};
  if (int base = unshifted(ch)) return {uint16_t((scan_of_char(base) << 8) | ch), kShiftLeft};
  return {uint16_t((scan_of_char(ch) << 8) | ch), 0};
}

DecodedKey keyboard_decode_key_name(std::string_view name) {
  for (const CursorKey& k : kCursorKeys) {
    if (name == k.curses_name) return cursor_key(k, 0);
    if (name == k.shift_name) return cursor_key(k, kShiftLeft);
    size_t stem = std::strlen(k.ext_base);
    if (name.size() == stem + 1 && name.substr(0, stem) == k.ext_base && name[stem] >= '2' && name[stem] <= '8')
      return cursor_key(k, shift_of_digit(name[stem] - '0'));
  }
  if (name.size() > 7 && name.substr(0, 6) == "KEY_F(" && name.back() == ')') {
    int n = 0;
    for (char c : name.substr(6, name.size() - 7)) {
      if (c < '0' || c > '9') return {};
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 60) return function_key(n);
    return {};
  }
  for (const NamedKey& k : kNamedKeys)
    if (name == k.name) return {k.word, 0};
  return {};
}

uint8_t keyboard_cp437_of(uint32_t cp) {
  if (cp < 0x80) return 0;
  if (cp == 0xA0) return 0xFF;  // the no-break space; the screen draws 0xFF as a blank
  char utf8[4];
  int len = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  for (int i = len - 1; i > 0; --i, cp >>= 6) utf8[i] = char(0x80 | (cp & 0x3F));
  utf8[0] = char((len == 2 ? 0xC0 : len == 3 ? 0xE0 : 0xF0) | cp);
  for (int ch = 0x80; ch < 0xFF; ++ch) {
    const char* shown = screen_cp437_utf8(uint8_t(ch));
    if (std::strlen(shown) == size_t(len) && std::memcmp(shown, utf8, size_t(len)) == 0) return uint8_t(ch);
  }
  return 0;
}

namespace {

constexpr uint8_t kEsc = 27;

TerminalInput key_step(DecodedKey k, size_t used) { return {TerminalStep::Key, k, {}, used}; }
TerminalInput step_of(TerminalStep s, size_t used) { return {s, {}, {}, used}; }

// A UTF-8 character at the front: its CP437 key, a beep for a character
// without one or a malformed sequence (which ends before the byte that
// broke it).
TerminalInput decode_utf8(const uint8_t* b, size_t n, bool more) {
  uint8_t lead = b[0];
  size_t len = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (len == 0) return step_of(TerminalStep::Beep, 1);
  // The second byte's range excludes overlong forms, surrogates and code points past 10FFFFh.
  uint8_t lo = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  uint8_t hi = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  uint32_t cp = lead & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < len; ++i) {
    if (i >= n) return more ? step_of(TerminalStep::Incomplete, 0) : step_of(TerminalStep::Beep, n);
    uint8_t c = b[i];
    if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF)) return step_of(TerminalStep::Beep, i);
    cp = cp << 6 | (c & 0x3F);
  }
  uint8_t ch = keyboard_cp437_of(cp);
  if (!ch) return step_of(TerminalStep::Beep, len);
  return key_step(keyboard_decode_char(ch, false), len);
}

// An escape sequence from b[from]: parameter bytes (30h-3Fh), intermediate
// bytes (20h-2Fh), then the final byte (40h-7Eh). Swallowed whole; a byte
// outside those ranges ends a broken sequence before it.
TerminalInput swallow_sequence(const uint8_t* b, size_t n, size_t from, bool more) {
  for (size_t i = from; i < n; ++i) {
    if (b[i] >= 0x40 && b[i] <= 0x7E) return step_of(TerminalStep::Swallowed, i + 1);
    if (b[i] < 0x20 || b[i] > 0x3F) return step_of(TerminalStep::Swallowed, i);
  }
  return more ? step_of(TerminalStep::Incomplete, 0) : step_of(TerminalStep::Swallowed, n);
}

// An SGR mouse report from b[3] on: three decimal numbers split by ';'
// (button code, column and row from 1), then M or m. The button code's low
// two bits are the button (0 left, 1 middle, 2 right, 3 none), 32 marks a
// move, 64 the wheel; 4, 8 and 16 are Shift, Alt and Ctrl, which no mouse
// event of ours carries. Anything else ends the sequence as a swallowed one.
TerminalInput decode_sgr_mouse(const uint8_t* b, size_t n, bool more) {
  constexpr int kBiggest = 9999;  // past any screen; more digits are no report
  int value[3] = {0, 0, 0};
  int part = 0, digits = 0;
  for (size_t i = 3; i < n; ++i) {
    const uint8_t c = b[i];
    if (c >= '0' && c <= '9') {
      if (++digits > 4) return swallow_sequence(b, n, i, more);
      value[part] = value[part] * 10 + (c - '0');
      continue;
    }
    if (c == ';' && part < 2 && digits > 0) {
      ++part, digits = 0;
      continue;
    }
    if ((c != 'M' && c != 'm') || part != 2 || digits == 0) return swallow_sequence(b, n, i, more);
    const int code = value[0], button = code & 3;
    if ((code & 64) || value[1] < 1 || value[2] < 1 || value[1] > kBiggest || value[2] > kBiggest)
      return step_of(TerminalStep::Swallowed, i + 1);
    static constexpr int kPress[] = {kMouseLeftPress, kMouseMiddlePress, kMouseRightPress, 0};
    static constexpr int kRelease[] = {kMouseLeftRelease, kMouseMiddleRelease, kMouseRightRelease, 0};
    TerminalInput in = step_of(TerminalStep::Mouse, i + 1);
    in.mouse.col = value[1] - 1;
    in.mouse.row = value[2] - 1;
    if (code & 32) in.mouse.mask = kMouseMoved;
    else if (c == 'M') in.mouse.mask = kPress[button];
    else in.mouse.mask = kRelease[button];
    if (in.mouse.mask == 0) in.step = TerminalStep::Swallowed;
    return in;
  }
  return more ? step_of(TerminalStep::Incomplete, 0) : step_of(TerminalStep::Swallowed, n);
}

}  // namespace

TerminalInput keyboard_decode_terminal_bytes(const uint8_t* b, size_t n, bool more) {
  if (n == 0) return step_of(TerminalStep::Incomplete, 0);
  if (b[0] >= 0x80) return decode_utf8(b, n, more);
  if (b[0] != kEsc) return key_step(keyboard_decode_char(b[0], false), 1);
  if (n == 1) return more ? step_of(TerminalStep::Incomplete, 0) : key_step(keyboard_decode_char(kEsc, false), 1);
  // ESC [ starts a CSI sequence and ESC O an SS3 one; either alone is the Alt key.
  if (b[1] == '[' || b[1] == 'O') {
    if (n == 2) return more ? step_of(TerminalStep::Incomplete, 0) : key_step(keyboard_decode_char(b[1], true), 2);
    if (b[1] == '[' && b[2] == '<') return decode_sgr_mouse(b, n, more);
    return swallow_sequence(b, n, 2, more);
  }
  if (b[1] >= 0x80) {  // Alt with a character outside ASCII: no key word has it
    TerminalInput ch = decode_utf8(b + 1, n - 1, more);
    if (ch.step == TerminalStep::Incomplete) return ch;
    return step_of(ch.step == TerminalStep::Key ? TerminalStep::Swallowed : ch.step, ch.used + 1);
  }
  return key_step(keyboard_decode_char(b[1], true), 2);
}

namespace {

// A report at a cell to the driver, as the mouse would have moved there.
void terminal_mouse_deliver(int mask, int col, int row) {
  const int x = col * kMouseUnitsPerCell, y = row * kMouseUnitsPerCell;
  const MouseDevice& m = platform_state().mouse;
  if (x != m.x || y != m.y) mask |= kMouseMoved;
  if (mask) mouse_driver_deliver(mask, x, y);
}

void terminal_mouse_event() {
  MEVENT ev{};
  if (getmouse(&ev) != OK) return;
  struct Bit {
    mmask_t curses;
    int mask;
  };
  static const Bit kBits[] = {
      {BUTTON1_PRESSED, kMouseLeftPress},    {BUTTON1_RELEASED, kMouseLeftRelease},
      {BUTTON3_PRESSED, kMouseRightPress},   {BUTTON3_RELEASED, kMouseRightRelease},
      {BUTTON2_PRESSED, kMouseMiddlePress},  {BUTTON2_RELEASED, kMouseMiddleRelease},
  };
  int mask = 0;
  for (const Bit& b : kBits)
    if (ev.bstate & b.curses) mask |= b.mask;
  terminal_mouse_deliver(mask, ev.x, ev.y);
}

// Far more than anyone types ahead; past it a runaway input is dropped.
constexpr size_t kTerminalKeysKept = 4096;

void terminal_deliver(DecodedKey k) {
  if (k.word == 0) return;
  KeyboardDevice& kb = platform_state().keyboard;
  if (kb.terminal_keys.size() >= kTerminalKeysKept) {
    ++kb.keys_lost;
    return;
  }
  kb.terminal_keys.push_back({k.word, k.shift});
  keyboard_terminal_refill();
}

}  // namespace

void keyboard_terminal_refill() {
  KeyboardDevice& kb = platform_state().keyboard;
  while (!kb.terminal_keys.empty() && kb.count < kKeyBufferKeys) {
    const KeyboardDevice::TerminalKey k = kb.terminal_keys.front();
    kb.terminal_keys.pop_front();
    kb.shift = uint16_t((kb.shift & (kShiftScrollLock | kShiftNumLock | kShiftCapsLock)) | k.shift);
    (void)keyboard_push_key(k.word);
  }
}

// Beside the library's own reports (presses and releases), the terminal is
// asked for moves while a button is held (a thumb or a window dragged) and
// for the SGR form of every report, which holds any column and row and says
// which button was released; keyboard_decode_terminal_bytes reads it. A
// terminal that knows neither keeps the library's form.
constexpr const char* kMouseModesOn = "\033[?1002h\033[?1006h";
constexpr const char* kMouseModesOff = "\033[?1006l\033[?1002l";

void keyboard_terminal_open() {
  if (!platform_state().screen.terminal) return;
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  mouseinterval(0);
  mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
  putp(kMouseModesOn);
  std::fflush(stdout);
  platform_state().keyboard.terminal = true;
  platform_state().mouse.present = true;
}

void keyboard_terminal_close() {
  if (platform_state().screen.terminal) {
    putp(kMouseModesOff);
    mousemask(0, nullptr);
  }
  platform_state().keyboard.terminal = false;
}

namespace {

// How long the rest of a sequence cut at the end of what has arrived may
// take: a terminal writes a sequence at once, so this is only a read's gap.
constexpr int kSequenceWaitMs = 30;

// Decodes run[0..n): delivers keys, beeps, and keeps a cut sequence at the
// end (moved to the front) when more may follow. Answers whether one was kept.
bool decode_run(uint8_t* run, size_t* n, bool more) {
  size_t at = 0;
  while (at < *n) {
    TerminalInput in = keyboard_decode_terminal_bytes(run + at, *n - at, more);
    if (in.step == TerminalStep::Incomplete) break;
    if (in.step == TerminalStep::Key) terminal_deliver(in.key);
    if (in.step == TerminalStep::Mouse) terminal_mouse_deliver(in.mouse.mask, in.mouse.col, in.mouse.row);
    if (in.step == TerminalStep::Beep) beep_short();
    at += in.used;
  }
  std::memmove(run, run + at, *n - at);
  *n -= at;
  return *n > 0;
}

}  // namespace

void keyboard_terminal_poll() {
  if (!platform_state().screen.terminal) return;
  uint8_t run[256];
  size_t n = 0;
  bool waited = false;
  for (;;) {
    int ch = getch();
    if (ch == ERR) {
      if (n > 0 && !waited && decode_run(run, &n, true)) {
        waited = true;
        timeout(kSequenceWaitMs);
        ch = getch();
        nodelay(stdscr, TRUE);
      }
      if (ch == ERR) {
        decode_run(run, &n, false);
        return;
      }
    }
    if (ch > 255) {
      decode_run(run, &n, false);
      if (ch == KEY_MOUSE) terminal_mouse_event();
      else if (const char* name = keyname(ch)) terminal_deliver(keyboard_decode_key_name(name));
      continue;
    }
    if (n == sizeof run && decode_run(run, &n, true) && n == sizeof run) decode_run(run, &n, false);
    run[n++] = uint8_t(ch);
  }
}

}  // namespace platform
