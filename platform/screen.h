// platform/screen.h: the text screen device: 80 columns by 25, 43 or 50 rows
// of (character, attribute) cells with a hardware cursor, offering the
// operations the screen driver entries offered (entry numbers below), the
// video-configuration query, and the back ends that show the cells
// (headless for tests, a terminal through ncursesw). Nothing of a driver is
// ever executed: the device is plain memory.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace platform {

constexpr int kScreenCols = 80;
constexpr int kScreenMaxRows = 50;
constexpr int kCursorHiddenStart = 0x20;  // a start scan line with this bit set hides the cursor

// The video configuration the graphics library reported: adapter 1 MDA,
// 2 CGA, 3 Hercules, 4 MCGA, 5 EGA, 6 VGA, 7 SVGA (0 and 255 none), and the
// monitor code (1 and 5 are monochrome monitors).
struct VideoConfig {
  uint8_t adapter = 6;
  uint8_t monitor = 3;
};

// The driver's information block as the program reads it after a mode set.
struct ScreenInfo {
  uint8_t param0 = 0;     // byte 0: the text mode's first parameter (the mode set)
  uint8_t param1 = 0;     // byte 1: its second parameter (the lines code)
  uint16_t cols = kScreenCols;  // u16 at 2
  uint16_t rows = 25;           // u16 at 4
};

struct CellScreen {
  int rows = 25;                 // 25, 43 or 50; set by screen_set_mode only
  uint8_t cells[kScreenMaxRows * kScreenCols * 2] = {};  // (character, attribute) pairs, row-major
  ScreenInfo info;               // refreshed by screen_set_mode
  int cursor_col = 0;            // where screen_place_cursor put the hardware cursor
  int cursor_row = 0;
  int cursor_start = 6;          // scan lines of the cursor shape; start with 0x20 = hidden
  int cursor_end = 7;
  bool dirty[kScreenMaxRows] = {};  // rows written since the back end last presented
  uint64_t write_ops = 0;        // write operations received (tests count repaints with it)
  uint64_t cells_written = 0;    // cells those operations stored
};

// A back end shows the device's cells somewhere. present sends only what
// changed since its last call; it runs at the event-fetch points and before
// waits, never on every write.
struct ScreenBackend {
  const char* name;
  Status (*open)(CellScreen& s);
  void (*present)(CellScreen& s);
  void (*close)(CellScreen& s);
};

const ScreenBackend& screen_headless_backend();
const ScreenBackend& screen_terminal_backend();
// "headless" or "terminal" (any case); nullptr for another name.
const ScreenBackend* screen_backend_by_name(std::string_view name);

// The device's state: one record, a member of PlatformState.
struct ScreenDevice {
  CellScreen screen;                         // the cells the program wrote
  VideoConfig video;                         // what the video-configuration query answers; tests set it
  const ScreenBackend* backend = nullptr;    // the back end in use; none until screen_open
  std::vector<uint8_t> shown;                // the terminal back end's copy of what it last sent
  bool shown_valid = false;                  // false forces a full send on the next present
  std::string warning;                       // the last size warning given by the terminal back end
  int term_rows = 0, term_cols = 0;          // the terminal's size at the last present
  void* terminal = nullptr;                  // the curses screen while the terminal back end is open
  int shown_cursor = -1;                     // the cursor visibility last given to the terminal
  int colour_fgs = 0;                        // the terminal's colour plan, set when it opens (below)
  int colour_pair_base = 1;
};

// How text-screen attributes become the terminal's colour pairs: pair
// base + background * fgs + foreground. fgs is 16 when the terminal has 16
// colours and the pairs for all of them (intensity is then a colour), else 8
// (intensity drawn bold). The base is 1; when the pairs fall one short (8
// colours and 64 pairs) and pair 0 can be given black on black, it is 0, so
// that white on white (0x77, 0x7F) still has its pair. fgs 0: no colours.
struct TerminalColourPlan {
  int fgs = 0;
  int pair_base = 1;
};
TerminalColourPlan terminal_colour_plan(int colours, int pairs, bool pair0_settable);
// The pair of an attribute under a plan; -1 when the terminal has none for it.
int terminal_colour_pair(const TerminalColourPlan& plan, int pairs, uint8_t attr);

CellScreen& screen();
VideoConfig screen_video_config();
void screen_set_video_config(VideoConfig v);

// Chooses and opens a back end (closing the previous one). A terminal that
// cannot be opened answers its failure and leaves the headless back end on.
Status screen_open(const ScreenBackend& b);
void screen_close();
// Shows what changed. Called at event-fetch points and before any wait.
void screen_present();

// The driver entries.
// Entry 0: the text mode for a lines code (0, 1 → 25 rows, 2 → 43, 3 → 50);
// clears the screen to blanks in attribute 7 like a BIOS mode set.
void screen_set_mode(CellScreen& s, int lines_code);
// Entry 4: a NUL-ended text in one attribute.
void screen_write_text(CellScreen& s, int col, int row, uint8_t attr, const char* text);
// Entry 5: a counted text in one attribute.
void screen_write_counted(CellScreen& s, int col, int row, uint8_t attr, const char* text, int len);
// Entry 7: one cell. Mind the order: character, then attribute.
void screen_put_cell(CellScreen& s, int col, int row, uint8_t ch, uint8_t attr);
// Entry 8: a run of one character. Mind the order: attribute, then character.
void screen_fill(CellScreen& s, int col, int row, uint8_t attr, uint8_t ch, int count);
// Entry 11: the hardware cursor.
void screen_place_cursor(CellScreen& s, int col, int row);
// Entry 12: count (character, attribute) pairs into buf.
void screen_read_run(const CellScreen& s, int col, int row, int count, uint8_t* buf);
// Entry 13: count pairs from buf.
void screen_write_run(CellScreen& s, int col, int row, int count, const uint8_t* buf);
// Entry 14: count cells from separate attribute and character arrays.
void screen_write_split(CellScreen& s, int col, int row, const uint8_t* attrs, const uint8_t* chars,
                        int count);
// The cursor shape through the BIOS: scan lines start..end; start 0x20 hides.
void screen_set_cursor_shape(CellScreen& s, int start, int end);
bool screen_cursor_visible(const CellScreen& s);

uint8_t screen_char_at(const CellScreen& s, int col, int row);
uint8_t screen_attr_at(const CellScreen& s, int col, int row);
// The screen as text, one line a row, CP437 drawn as UTF-8, trailing blanks kept.
std::string screen_dump_text(const CellScreen& s);
// The UTF-8 form of one CP437 character (control codes drawn as their glyphs).
const char* screen_cp437_utf8(uint8_t ch);

}  // namespace platform
