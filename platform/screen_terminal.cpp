// platform/screen_terminal.cpp: the terminal back end of the screen device,
// through ncursesw. Each present compares the cells with the copy of what was
// last sent and sends only the cells that differ, then flushes once. The
// attribute byte maps as on a colour text screen: bits 0-2 foreground, bit 3
// intensity, bits 4-6 background, bit 7 blink; the text screen's colour order
// (blue = 1, red = 4) is the terminal's with bits 0 and 2 swapped.
#include <clocale>
#include <cstdio>
#include <string>

#include <ncursesw/curses.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform_state.h"
#include "platform/screen.h"
#include "platform/signals.h"

namespace platform {

namespace {

int terminal_colour(int text_colour) { return ((text_colour & 1) << 2) | (text_colour & 2) | ((text_colour & 4) >> 2); }

void terminal_init_colours(ScreenDevice& d) {
  d.colour_fgs = 0;
  d.colour_pair_base = 1;
  if (!has_colors()) return;
  start_color();
  // Giving pair 0 black on black is asked only where the plan needs it.
  TerminalColourPlan plan = terminal_colour_plan(COLORS, COLOR_PAIRS, true);
  if (plan.pair_base == 0 && assume_default_colors(COLOR_BLACK, COLOR_BLACK) != OK)
    plan = terminal_colour_plan(COLORS, COLOR_PAIRS, false);
  d.colour_fgs = plan.fgs;
  d.colour_pair_base = plan.pair_base;
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < plan.fgs; ++fg) {
      int pair = terminal_colour_pair(plan, COLOR_PAIRS, uint8_t(bg << 4 | fg));
      if (pair > 0) init_pair(short(pair), short(terminal_colour(fg & 7) + (fg & 8)), short(terminal_colour(bg)));
    }
}

attr_t terminal_attr(uint8_t a) {
  const ScreenDevice& d = platform_state().screen;
  TerminalColourPlan plan{d.colour_fgs, d.colour_pair_base};
  attr_t out = 0;
  int pair = terminal_colour_pair(plan, COLOR_PAIRS, a);
  if (pair >= 0) out |= COLOR_PAIR(pair);
  if ((a & 0x08) && plan.fgs != 16) out |= A_BOLD;
  if (a & 0x80) out |= A_BLINK;
  if (plan.fgs == 0 && (a & 0x70) && !(a & 0x07)) out |= A_REVERSE;  // monochrome: inverse video
  return out;
}

// What a fault handler, which may not call the terminal library, writes to
// give the user a usable terminal: plain attributes, the cursor shown, the
// normal screen back. Made here once, while the library can be asked.
std::string terminal_fault_reset() {
  std::string out;
  for (const char* cap : {"sgr0", "cnorm", "rmcup"}) {
    const char* seq = tigetstr(cap);
    if (seq && seq != reinterpret_cast<const char*>(-1)) out += seq;
  }
  return out;
}

void terminal_release(ScreenDevice& d) {
  if (!d.terminal) return;
  signals_set_terminal_reset("");
  signals_set_terminal_modes(nullptr);
  endwin();
  delscreen(static_cast<SCREEN*>(d.terminal));
  d.terminal = nullptr;
}

// Ctrl-Z is a key of the desktop (Zoom), not the terminal's suspend: the
// suspend characters are turned off and the terminal library keeps that as
// its program mode. Ctrl-C stays the break signal.
void keep_suspend_key() {
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
  t.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  if (tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) def_prog_mode();
}

Status terminal_open(CellScreen&) {
  ScreenDevice& d = platform_state().screen;
  if (!isatty(STDOUT_FILENO)) return fail(Code::Invalid, "standard output is not a terminal");
  // The character set only: numbers are read and written the same way under
  // every locale.
  std::setlocale(LC_CTYPE, "");
  termios modes{};
  const bool modes_read = tcgetattr(STDOUT_FILENO, &modes) == 0;  // the terminal library sets its modes there
  SCREEN* t = newterm(nullptr, stdout, stdin);
  if (!t) return fail(Code::Invalid, "the terminal type is unknown to the terminal library");
  d.terminal = t;
  set_term(t);
  cbreak();
  noecho();
  nonl();
  keep_suspend_key();
  terminal_init_colours(d);
  signals_set_terminal_reset(terminal_fault_reset());
  signals_set_terminal_modes(modes_read ? &modes : nullptr);
  d.shown_valid = false;
  d.shown_cursor = -1;
  d.warning.clear();
  return {};
}

// A terminal smaller than the screen shows what fits and says so on its last line.
void terminal_check_size(ScreenDevice& d, const CellScreen& s) {
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  if (rows != d.term_rows || cols != d.term_cols) d.shown_valid = false;
  d.term_rows = rows;
  d.term_cols = cols;
  if (rows >= s.rows && cols >= kScreenCols) {
    d.warning.clear();
    return;
  }
  d.warning = "terminal is " + std::to_string(cols) + " x " + std::to_string(rows) + ", the screen needs " +
              std::to_string(kScreenCols) + " x " + std::to_string(s.rows);
}

void terminal_present(CellScreen& s) {
  ScreenDevice& d = platform_state().screen;
  if (!d.terminal) return;
  terminal_check_size(d, s);
  size_t bytes = size_t(s.rows) * kScreenCols * 2;
  if (!d.shown_valid || d.shown.size() != bytes) {
    d.shown.assign(bytes, 0);
    clear();
    for (int r = 0; r < s.rows; ++r) s.dirty[r] = true;
  }
  int vis_rows = d.warning.empty() ? s.rows : std::min(s.rows, d.term_rows - 1);
  int vis_cols = std::min(kScreenCols, d.term_cols);
  for (int r = 0; r < s.rows; ++r) {
    if (!s.dirty[r]) continue;
    s.dirty[r] = false;
    for (int c = 0; c < vis_cols && r < vis_rows; ++c) {
      size_t at = (size_t(r) * kScreenCols + c) * 2;
      if (d.shown_valid && d.shown[at] == s.cells[at] && d.shown[at + 1] == s.cells[at + 1]) continue;
      d.shown[at] = s.cells[at];
      d.shown[at + 1] = s.cells[at + 1];
      attrset(terminal_attr(s.cells[at + 1]));
      mvaddstr(r, c, screen_cp437_utf8(s.cells[at]));
    }
  }
  if (!d.warning.empty() && d.term_rows > 0) {
    attrset(d.colour_fgs ? terminal_attr(0x70) : A_REVERSE);  // pair 0 may be black on black
    mvaddnstr(d.term_rows - 1, 0, d.warning.c_str(), d.term_cols);
    clrtoeol();
  }
  d.shown_valid = true;
  int want = !screen_cursor_visible(s) ? 0 : (s.cursor_start <= 3 ? 2 : 1);
  bool on_terminal = s.cursor_row >= 0 && s.cursor_row < vis_rows && s.cursor_col >= 0 && s.cursor_col < vis_cols;
  if (!on_terminal) want = 0;
  if (want != d.shown_cursor) {
    curs_set(want);
    d.shown_cursor = want;
  }
  if (on_terminal) move(s.cursor_row, s.cursor_col);
  refresh();
}

void terminal_close(CellScreen&) {
  ScreenDevice& d = platform_state().screen;
  terminal_release(d);
  if (!d.warning.empty()) std::fprintf(stderr, "%s\n", d.warning.c_str());
  d.shown_valid = false;
}

constexpr ScreenBackend kTerminal{"terminal", terminal_open, terminal_present, terminal_close};

}  // namespace

TerminalColourPlan terminal_colour_plan(int colours, int pairs, bool pair0_settable) {
  TerminalColourPlan plan;
  if (colours < 8 || pairs < 2) return {0, 1};
  plan.fgs = colours >= 16 && (pairs > 128 || (pairs == 128 && pair0_settable)) ? 16 : 8;
  int needed = 8 * plan.fgs;
  plan.pair_base = pairs <= needed && pair0_settable ? 0 : 1;
  return plan;
}

int terminal_colour_pair(const TerminalColourPlan& plan, int pairs, uint8_t attr) {
  if (plan.fgs == 0) return -1;
  int fg = plan.fgs == 16 ? (attr & 0x0F) : (attr & 0x07);
  int pair = plan.pair_base + ((attr >> 4) & 7) * plan.fgs + fg;
  return pair < pairs ? pair : -1;
}

const ScreenBackend& screen_terminal_backend() { return kTerminal; }

}  // namespace platform
