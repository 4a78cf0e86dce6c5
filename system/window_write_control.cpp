// system/window_write_control.cpp: what steers the writers without writing:
// the box-drawing masks and the line merge, the refresh hold, the screen
// snapshot kept while a foreign program uses the screen, and the plain
// screen clear. State in system/window_draw_state.h.
#include <algorithm>

#include "platform/screen.h"
#include "system/message_box.h"
#include "system/video.h"
#include "system/window_draw_internal.h"
#include "system/window_frame.h"
#include "system/window_write.h"

namespace sys {

namespace {

// Entries 0 to 39 are the characters 0xB3 to 0xDA; 40 to 47 the half
// segments that start and end drawn lines. Combined by OR; a combined mask
// turns back into a character through entries 0 to 39.
constexpr uint16_t kBoxMasks[48] = {
    0x6006, 0x7006, 0x700E, 0x7996, 0x3196, 0x300E, 0x799E, 0x6996,  // B3-BA
    0x319E, 0x798C, 0x7900, 0x700C, 0x000E, 0x60C4, 0x7300, 0x3306,  // BB-C2
    0x6306, 0x3300, 0x7306, 0x63C6, 0x6B96, 0x6BC4, 0x23D6, 0x7BCC,  // C3-CA
    0x33DE, 0x6BD9, 0x33CC, 0x7BDE, 0x73CC, 0x7B00, 0x33CE, 0x3396,  // CB-D2
    0x6B00, 0x63C4, 0x03D0, 0x2396, 0x7B96, 0x73CE, 0x600C, 0x00D0,  // D3-DA
    0x0300, 0x0006, 0x03C0, 0x0096, 0x3000, 0x6000, 0x300C, 0x6900,  // half segments
};
constexpr uint8_t kFirstBoxChar = 0xB3, kLastBoxChar = 0xDA;

bool is_box_char(uint8_t ch) { return ch >= kFirstBoxChar && ch <= kLastBoxChar; }

// The entry of a line character at the start (mode 1) or end (mode 3) of a line.
int end_entry(uint8_t ch, int mode) {
  struct Row { uint8_t ch; int start, end; };
  static constexpr Row kEnds[] = {{0xB3, 41, 45}, {0xBA, 43, 47}, {0xC4, 40, 44}, {0xCD, 42, 46}};
  for (const Row& r : kEnds)
    if (r.ch == ch) return mode == 1 ? r.start : r.end;
  return -1;
}

uint8_t char_for_mask(uint16_t mask) {
  for (int i = 0; i < 40; ++i)
    if (dst().box_masks[i] == mask) return uint8_t(kFirstBoxChar + i);
  return ' ';
}

}  // namespace

uint8_t line_merge_char(uint8_t old, uint8_t ch, int line_mode) {
  if (dst().box_masks[0] == 0) reset_line_state();
  int entry = line_mode == 2 ? (is_box_char(ch) ? ch - kFirstBoxChar : -1) : end_entry(ch, line_mode);
  if (entry < 0) return ch;  // not a line character: stored as it is
  if (!is_box_char(old)) return ch;
  return char_for_mask(uint16_t(dst().box_masks[old - kFirstBoxChar] | dst().box_masks[entry]));
}

void reset_line_state() {
  WindowDrawState& ds = dst();
  std::copy(std::begin(kBoxMasks), std::end(kBoxMasks), ds.box_masks);
  ds.no_refresh_depth = 0;
}

void window_draw_init() {
  reset_line_state();
  wst().hooks.draw_frame = [](int16_t slot) { draw_window_frame(slot); };
  message_box_use_windows();
}

void hold_screen_refresh() { ++dst().refresh_hold; }
void release_screen_refresh() { dst().refresh_hold = int16_t(std::max(0, dst().refresh_hold - 1)); }
void clear_refresh_hold() { dst().refresh_hold = 0; }
void set_refresh_hold(int n) { dst().refresh_hold = int16_t(std::max(0, n)); }

void save_screen_snapshot() {
  WindowDrawState& ds = dst();
  if (ds.snapshot_taken) return;
  const platform::CellScreen& s = platform::screen();
  int cols = wst().screen_cols, rows = wst().screen_rows;
  ds.screen_snapshot.assign(size_t(rows * cols * 2), 0);
  for (int r = 0; r < rows; ++r) platform::screen_read_run(s, 0, r, cols, &ds.screen_snapshot[size_t(r * cols * 2)]);
  ds.snapshot_taken = true;
}

void restore_screen_snapshot() {
  WindowDrawState& ds = dst();
  if (!ds.snapshot_taken) return;
  int cols = wst().screen_cols;
  int rows = int(ds.screen_snapshot.size()) / (2 * cols);
  for (int r = 0; r < rows && r < wst().screen_rows; ++r)
    write_chars_safe(0, r, cols, &ds.screen_snapshot[size_t(r * cols * 2)]);
  ds.screen_snapshot.clear();
  ds.snapshot_taken = false;
  if (ds.cursor_owner) {
    set_cursor_shape(ds.cursor_owner_shape);
    set_screen_cursor(ds.cursor_screen_col, ds.cursor_screen_row);
  } else {
    cursor_off();
  }
}

void restore_pending_snapshot() {
  if (dst().snapshot_taken) restore_screen_snapshot();
}

void clear_screen_plain() {
  // The screen size is known from the device's first mode set on, so the
  // command interpreter is never needed to clear it.
  int rows = wst().screen_rows, cols = wst().screen_cols;
  for (int r = 0; r < rows; ++r) fill_screen_run_safe(0, r, 0x07, ' ', cols);
  set_cursor_shape(3);
  set_screen_cursor(0, 0);
}

}  // namespace sys
