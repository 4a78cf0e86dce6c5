// system/window_frame.cpp: drawing frames into window buffers by kind and
// state, with titles, bottom texts, boxes and scroll bars.
// Characters are the configuration record's character table by role
// (system/window_frame.h, offsets in system/config_layout.h); a zero byte
// takes the character a text screen draws for that role.
#include "system/window_frame.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "system/config_layout.h"
#include "system/screen_compose.h"
#include "system/window.h"
#include "system/window_cursor.h"
#include "system/window_draw_internal.h"
#include "system/window_kinds.h"
#include "system/window_write.h"

namespace sys {

namespace {

// Builds window borders as cells in a slot's character and attribute buffers; getting them to the
// screen is mostly a separate step, done by a refresh of the touched cells or left to the caller.
// draw_window_frame picks a path by kind, frame_style turns the active and move state into one
// line set and colour, and the helpers write through put, which clips to the window. The setters
// for titles, bottom texts and scroll marks store the value in the descriptor before drawing from
// it, so a later full redraw gives the same picture. The box functions at the end go through the
// output writers into the selected output window instead.
constexpr uint8_t kDefaultChars[kFcCount] = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD,
                                              0xBA, 0x1E, 0x1F, 0x11, 0x10, 0xB0, 0xFE, 0x18, 0x12};
// True when a named record field starts at the table's offset plus the role number. It ties the
// enum to the record at compile time, so reordering either one alone stops the build.
constexpr bool role_at(std::string_view field, int role) { return config_field_offset(field) == kCfgFrameChars + role; }
// For example, frame_double has to start at role 6, directly after the six single-line roles.
static_assert(role_at("frame_single", kFcTopLeft) && role_at("frame_double", kFcTopLeft2) &&
                  role_at("arrows_up_down_left_right", kFcUp) && role_at("scroll_track", kFcTrack) &&
                  role_at("scroll_mark", kFcMark) && role_at("maximise_glyph", kFcMaximize) &&
                  role_at("restore_glyph", kFcRestore),
              "the roles are the record's character table in its order");
// Rows a tall form keeps for its contents; draw_tall_form_bands blanks the surplus above and below
// them.
constexpr int kTallFormRows = 23;
// Window column of a structure window's divider, which carries that kind's vertical bar in place
// of the right border.
constexpr int kStructureDivider = 49;

// Everything a drawing helper needs to know about the frame's state, resolved once so that lines,
// corners and title agree.
struct Style {
  uint8_t h, v, tl, tr, bl, br;  // the line set
  uint8_t attr;                  // the state's colour
  // Both are set while the active window is being moved, so a test of active alone also covers
  // move mode.
  bool active, move;
};

Style frame_style(const WindowSlot& s) {
  const WindowDescriptor& d = *s.descriptor;
  bool active = s.frame_active != 0, move = active && wst().window_move_mode;
  // Relies on the two line sets having the same internal order six roles apart: 6 + kFcHoriz (4)
  // is role 10, kFcHoriz2. A window in move mode falls back to the single-line set.
  int base = active && !move ? kFcTopLeft2 : kFcTopLeft;
  // Colour 0 is for an inactive frame, 1 for an active one and 2 for one being moved.
  Style st{frame_char(base + kFcHoriz), frame_char(base + kFcVert), frame_char(base + kFcTopLeft),
           frame_char(base + kFcTopRight), frame_char(base + kFcBottomLeft), frame_char(base + kFcBottomRight),
           d.colours[!active ? 0 : move ? 2 : 1], active, move};
  return st;
}

// Writes one buffer cell given in outer window coordinates, where (0, 0) is the frame's corner.
// Cells outside the window are dropped, which lets callers pass spans that a small window can't
// hold. Rows are stride cells apart, not width, because the buffer may be wider than the window.
void put(WindowSlot& s, int x, int y, uint8_t ch, uint8_t attr) {
  const WindowDescriptor& d = *s.descriptor;
  if (x < 0 || y < 0 || x >= d.a.width || y >= d.a.height) return;
  size_t i = size_t(y) * size_t(d.stride) + size_t(x);
  if (i >= s.chars.size()) return;
  s.chars[i] = ch;
  s.attrs[i] = attr;
}
// Both ends are included, and a span with x2 below x1 draws nothing; narrow windows depend on
// that.
void hline(WindowSlot& s, int x1, int x2, int y, uint8_t ch, uint8_t attr) {
  for (int x = x1; x <= x2; ++x) put(s, x, y, ch, attr);
}
void vline(WindowSlot& s, int x, int y1, int y2, uint8_t ch, uint8_t attr) {
  for (int y = y1; y <= y2; ++y) put(s, x, y, ch, attr);
}
void text_at(WindowSlot& s, int x, int y, const char* t, int n, uint8_t attr) {
  for (int i = 0; i < n; ++i) put(s, x + i, y, uint8_t(t[i]), attr);
}

// The low four bits of the kind letter index the table, so ',' (0x2C) uses entry 12 and 'Z' (0x5A)
// entry 10.
const WindowKindInfo& kind_info(uint8_t kind) { return wst().kinds[kind & 0x0F]; }

// The same limit is tested in resize_window, which drops the vertical scroll flag for such a form;
// the two have to change together.
bool is_tall_form(const WindowDescriptor& d) {
  return d.kind == kKindForm && wst().screen_rows > 25 && d.inner_height > kTallFormRows;
}

// Tells whether the right border is replaced by a bar. Structure windows answer false because
// their bar stands at the divider and is drawn separately. While the focus window has
// kFlagCanvasHolds set, the bar shows just when the canvas is taller than the inside.
bool vbar_shown(int slot, const WindowSlot& s) {
  const WindowDescriptor& d = *s.descriptor;
  if (!(d.flags & kFlagVScroll) || !s.frame_active || is_tall_form(d) || d.kind == kKindStructure) return false;
  if ((d.flags & kFlagCanvasHolds) && wst().focus_window == slot) return d.inner_height < d.canvas_inner_height;
  return true;
}

// Column of the left arrow; the cells to its left stay free for the bottom text.
int hbar_start(const WindowDescriptor& d) { return kind_info(d.kind).b[kKbHScrollStart]; }

bool hbar_shown(const WindowSlot& s) {
  const WindowDescriptor& d = *s.descriptor;
  int start = hbar_start(d);
  // The bar needs five columns from its start: left arrow, at least one track cell, right arrow,
  // and the two cells at the resize corner. With start 20 the narrowest window is 25 wide, whose
  // track is column 21 alone.
  if (!(d.flags & kFlagHScroll) || !s.frame_active || d.a.width < start + 5) return false;
  if (d.kind == kKindScript) return d.inner_width < d.canvas_inner_width;
  return !(kind_is_data(d.kind) && (d.flags & kFlagCanvasHolds));
}

// Draws the arrows at rows 1 and h - 2 with the track between them, then the mark over the track.
// The column is a parameter because a structure window puts its bar at the divider. The mark comes
// from the stored ScrollRow, so that field must be up to date before the call.
void draw_vbar(WindowSlot& s, int x) {
  const WindowDescriptor& d = *s.descriptor;
  int h = d.a.height;
  uint8_t bar = kind_info(d.kind).b[kKbVBar];
  put(s, x, 1, frame_char(kFcUp), d.colours[4]);
  vline(s, x, 2, h - 3, bar, d.colours[3]);
  put(s, x, h - 2, frame_char(kFcDown), d.colours[4]);
  // A table with fewer than two positions has nowhere to scroll and shows a bare track; other
  // kinds get the mark at the top.
  if (d.kind == kKindTable && d.vscroll_range < 2) return;
  put(s, x, vscroll_mark_row(h, d.vscroll_range, d.a.ScrollRow), frame_char(kFcMark), d.colours[4]);
}

// Shares the bottom line with the border, so it has to be drawn after that line. The right arrow
// stops at w - 3 to leave the resize corner's two cells alone.
void draw_hbar(WindowSlot& s) {
  const WindowDescriptor& d = *s.descriptor;
  int w = d.a.width, y = d.a.height - 1, start = hbar_start(d);
  put(s, start, y, frame_char(kFcLeft), d.colours[4]);
  hline(s, start + 1, w - 4, y, kind_info(d.kind).b[kKbHBar], d.colours[3]);
  put(s, w - 3, y, frame_char(kFcRight), d.colours[4]);
  put(s, hscroll_mark_col(w, start, d.hscroll_range, d.a.ScrollCol), y, frame_char(kFcMark), d.colours[4]);
}

// Title placement of the desktop kinds (area: columns 5 to w - 6).
void draw_desktop_title(WindowSlot& s, const Style& st) {
  const WindowDescriptor& d = *s.descriptor;
  int w = d.a.width, len = int(strnlen(d.a.title, sizeof d.a.title));
  // A title of one or two characters counts as no title.
  if (len <= 2) return;
  if (len <= w - 10) {
    text_at(s, (w - len) / 2, 0, d.a.title, len, st.attr);
  } else if (st.active && !st.move) {
    // A title one character too long loses its last character, and a longer one loses its first as
    // well. At width 40 there are 30 columns: 31 characters are shown from the first on, 32 or
    // more from the second on.
    int from = len == w - 9 ? 0 : 1;
    text_at(s, 5, 0, d.a.title + from, std::max(0, w - 10), st.attr);
  } else {
    // An inactive or moving window gets two columns more, one on each side, and ends the cut title
    // with a blank. At width 40 that is columns 4 to 35 with the blank in 35. For a title of w - 9
    // characters the blank also covers the copied terminator.
    int n = std::max(0, w - 8);
    text_at(s, 4, 0, d.a.title, n, st.attr);
    if (n > 0) put(s, 4 + n - 1, 0, ' ', st.attr);
  }
}

// A dialog's title, centred between columns 4 and w - 5.
void draw_dialog_title(WindowSlot& s, const Style& st) {
  // At width 20 the room is 12 columns, so a title of 5 starts at 4 + (12 - 5) / 2 = 7. A title
  // that is too long fills the room and gives its last column to a blank.
  const WindowDescriptor& d = *s.descriptor;
  int w = d.a.width, len = int(strnlen(d.a.title, sizeof d.a.title)), room = w - 8;
  if (len == 0 || room <= 0) return;
  int n = std::min(len, room);
  text_at(s, 4 + (room - n) / 2, 0, d.a.title, n, st.attr);
  if (len > room) put(s, 4 + n - 1, 0, ' ', st.attr);
}

void draw_max_box(WindowSlot& s, const Style& st) {
  const WindowDescriptor& d = *s.descriptor;
  int w = d.a.width;
  // The line is drawn first, so a box left from an earlier active state disappears when the window
  // is inactive or can't be maximised.
  hline(s, w - 5, w - 2, 0, st.h, st.attr);
  if (!d.a.canmaximize || !st.active) return;
  put(s, w - 5, 0, '[', st.attr);
  // The glyph follows the window's present place and size, not the stored maximized attribute,
  // which may not have been updated yet.
  put(s, w - 4, 0, frame_char(window_is_maximized(s.slot_id) ? kFcRestore : kFcMaximize), d.colours[2]);
  put(s, w - 3, 0, ']', st.attr);
}

// An active resizable window shows its corner in single lines and colour 2, even inside a double
// frame. The other case writes the corner cell alone, so column w - 2 must already hold the bottom
// line.
void draw_resize_corner(WindowSlot& s, const Style& st) {
  const WindowDescriptor& d = *s.descriptor;
  int w = d.a.width, h = d.a.height;
  if (st.active && d.a.canresize) {
    put(s, w - 2, h - 1, frame_char(kFcHoriz), d.colours[2]);
    put(s, w - 1, h - 1, frame_char(kFcBottomRight), d.colours[2]);
  } else {
    put(s, w - 1, h - 1, st.br, st.attr);
  }
}

// The lines leave out the four corner cells, which are set last from the style.
void draw_ring(WindowSlot& s, const Style& st) {
  const WindowDescriptor& d = *s.descriptor;
  int w = d.a.width, h = d.a.height;
  hline(s, 1, w - 2, 0, st.h, st.attr);
  hline(s, 1, w - 2, h - 1, st.h, st.attr);
  vline(s, 0, 1, h - 2, st.v, st.attr);
  vline(s, w - 1, 1, h - 2, st.v, st.attr);
  put(s, 0, 0, st.tl, st.attr);
  put(s, w - 1, 0, st.tr, st.attr);
  put(s, 0, h - 1, st.bl, st.attr);
  put(s, w - 1, h - 1, st.br, st.attr);
}

// Where a bottom text stands: first column and the columns it may use.
struct BottomPlace {
  // text_from is the index of the first character shown, so dropping leading characters needs no
  // copy of the text.
  int col = 0, text_from = 0, len = 0;
};

// Places the first bottom text around the kind's column s. A text with " of " is aligned so that
// this part starts at column s + 2 however many digits stand before it. With s = 10, " 5 of 20 "
// starts at column 10 and " 125 of 340 " at column 8, and both have " of " at 12. Other texts
// start at s + 1 without their leading blank.
BottomPlace place_bottom_text1(const WindowDescriptor& d, const char* t) {
  const WindowKindInfo& k = kind_info(d.kind);
  int s = k.b[kKbBottom1], hbar = k.b[kKbHScrollStart];
  // The text ends before the horizontal bar's start column where the kind has one, and before the
  // right border in any case. The column counts even while no bar is shown.
  int limit = std::min(hbar ? hbar - s : d.a.width - 1 - s, d.a.width - 1 - s);
  int len = int(std::strlen(t));
  BottomPlace p;
  const char* of = std::strstr(t, " of ");
  if (of) {
    int at = int(of - t);
    // From ten characters before " of " on, the first one is dropped; at shrinks with it, so the
    // alignment at s + 2 still holds.
    if (at >= 10) p.text_from = 1, at -= 1;
    if (len - (int(of - t) + 4) >= 8) limit -= 1;
    p.col = s + 2 - at;
  } else {
    p.text_from = t[0] == ' ' ? 1 : 0;
    p.col = s + 1;
    limit -= 1;
    int n = len - p.text_from;
    // Long texts grow to the left beyond 15 characters: with n = 18 the start moves from s + 1 to
    // s - 2.
    if (n >= 15) {
      limit -= 2;
      p.col -= n - 15;
    }
  }
  p.len = std::min(len - p.text_from, limit);
  // Never before the corner or past the right frame line.
  if (p.col < 1) p.text_from += 1 - p.col, p.len -= 1 - p.col, p.col = 1;
  // A limit below zero, or a front cut longer than the text, ends here as length 0, so nothing is
  // copied.
  p.len = std::max(0, std::min(p.len, d.a.width - 1 - p.col));
  return p;
}

// The second text has a fixed column and is cut to the smallest of its own length, the kind's
// width for it and the room before the right border.
BottomPlace place_bottom_text2(const WindowDescriptor& d, const char* t) {
  const WindowKindInfo& k = kind_info(d.kind);
  BottomPlace p;
  p.col = k.b[kKbBottom2];
  p.len = std::max(0, std::min({int(std::strlen(t)), int(k.b[kKbBottom2Width]), d.a.width - 1 - p.col}));
  return p;
}

void draw_bottom(WindowSlot& s, const Style& st, const BottomPlace& p, const char* t) {
  const WindowDescriptor& d = *s.descriptor;
  int y = d.a.height - 1;
  // During a move the text gives way to a plain line in the move colour. The text itself stays in
  // the descriptor and returns with the next redraw.
  if (st.move) hline(s, p.col, p.col + p.len - 1, y, frame_char(kFcHoriz), d.colours[2]);
  else text_at(s, p.col, y, t + p.text_from, p.len, d.colours[1]);
}

bool shows_bottom_texts(const WindowDescriptor& d) {
  return d.kind != kKindScript && !(d.flags & kFlagCanvasHolds);
}

void draw_bottom_texts(WindowSlot& s, const Style& st) {
  const WindowDescriptor& d = *s.descriptor;
  const WindowKindInfo& k = kind_info(d.kind);
  if (!st.active || !shows_bottom_texts(d)) return;
  // A zero column in the kind table means that the kind has no such text.
  if (k.b[kKbBottom1]) draw_bottom(s, st, place_bottom_text1(d, d.bottom_text1), d.bottom_text1);
  if (k.b[kKbBottom2]) draw_bottom(s, st, place_bottom_text2(d, d.bottom_text2), d.bottom_text2);
}

void draw_tall_form_bands(WindowSlot& s, const Style& st) {
  const WindowDescriptor& d = *s.descriptor;
  if (!is_tall_form(d)) return;
  // With 41 inner rows, above is (41 - 23) / 2 = 9: window rows 1 to 9 and 33 to 41 are blanked,
  // leaving rows 10 to 32 for the form.
  int above = (d.inner_height - kTallFormRows) / 2;
  for (int y = 1; y <= d.inner_height; ++y) {
    int r = y - 1;
    if (r < above || r >= above + kTallFormRows) hline(s, 1, d.a.width - 2, y, ' ', st.attr);
  }
}

// The order matters, because later parts overwrite earlier ones. The bottom line comes before the
// resize corner, the horizontal bar and the bottom texts that share its row. The top line is
// filled in three pieces, so the title area can be redrawn later without touching the boxes at
// either end.
void draw_desktop_frame(int slot, WindowSlot& s) {
  const WindowDescriptor& d = *s.descriptor;
  Style st = frame_style(s);
  int w = d.a.width, h = d.a.height;
  hline(s, 1, 4, 0, st.h, st.attr);
  if (d.a.canclose && st.active) {
    put(s, 2, 0, '[', st.attr);
    put(s, 3, 0, frame_char(kFcMark), d.colours[2]);
    put(s, 4, 0, ']', st.attr);
  }
  draw_max_box(s, st);
  put(s, 0, h - 1, st.bl, st.attr);
  hline(s, 1, w - 2, h - 1, st.h, st.attr);
  draw_resize_corner(s, st);
  if (vbar_shown(slot, s)) draw_vbar(s, w - 1);
  else vline(s, w - 1, 1, h - 2, st.v, st.attr);
  // The divider's bar is an addition to the right border, which was just drawn as a plain line for
  // this kind. put drops it when the window is too narrow to reach column 49.
  if (d.kind == kKindStructure && s.frame_active) draw_vbar(s, kStructureDivider);
  if (hbar_shown(s)) draw_hbar(s);
  vline(s, 0, 1, h - 2, st.v, st.attr);
  put(s, 0, 0, st.tl, st.attr);
  put(s, w - 1, 0, st.tr, st.attr);
  hline(s, 5, w - 6, 0, st.h, st.attr);
  draw_desktop_title(s, st);
  draw_bottom_texts(s, st);
  draw_tall_form_bands(s, st);
}

// Frame for the remaining kinds: single lines in colour 0 whatever the state, with no boxes or
// bars. Just the ',' kind gets a title, stripped of outer blanks, centred and cut to the space
// between the corners.
void draw_small_frame(WindowSlot& s) {
  const WindowDescriptor& d = *s.descriptor;
  Style st{frame_char(kFcHoriz), frame_char(kFcVert), frame_char(kFcTopLeft), frame_char(kFcTopRight),
           frame_char(kFcBottomLeft), frame_char(kFcBottomRight), d.colours[0], false, false};
  draw_ring(s, st);
  if (d.kind != ',') return;
  std::string t = d.a.title;
  size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
  t = a == std::string::npos ? "" : t.substr(a, b - a + 1);
  int n = std::min(int(t.size()), d.a.width - 2);
  if (n > 0) text_at(s, (d.a.width - n) / 2, 0, t.data(), n, st.attr);
}

// Repaints columns x1..x2 of a frame row on the screen when the window may show.
void refresh_frame_cells(int slot, int x1, int x2, int y) {
  const WindowDescriptor* d = drawable_desc(slot);
  // An empty span is normal here: a bottom text of length 0 gives x2 = x1 - 1.
  if (!d || x2 < x1 || (d->flags & kFlagSuspended)) return;
  refresh_window_rect(slot, x1, y, x2, y);
}

}  // namespace

// Reads the record on each call, so a changed character appears with the next redraw. A role
// outside the table gives a blank.
uint8_t frame_char(int role) {
  if (role < 0 || role >= kFcCount) return ' ';
  uint8_t c = system_state().cnf.config_record[kCfgFrameChars + role];
  return c ? c : kDefaultChars[role];
}

// Maps a position to a track row between 2 and height - 3, rounding to the nearest by doubling
// before the division. With height 10, range 4 and pos 1: 5 * 1 * 2 / 3 = 3, (3 + 1) / 2 = 2, row
// 4. Position 0 gives the first row and range - 1 the last. The clamp catches positions outside
// the range, and ranges below 2 return early, which avoids a division by zero.
int vscroll_mark_row(int height, int range, int pos) {
  if (range < 2) return 2;
  int row = 2 + ((height - 5) * pos * 2 / (range - 1) + 1) / 2;
  return std::clamp(row, 2, std::max(2, height - 3));
}

// The same rounding along the bottom line, where the track runs from start + 1 to width - 4. With
// width 80, start 20, range 101 and pos 50: (55 + 1) / 2 = 28, so column 49.
int hscroll_mark_col(int width, int start, int range, int pos) {
  if (range < 2) return start + 1;
  int col = start + 1 + ((width - start - 5) * pos * 2 / (range - 1) + 1) / 2;
  return std::clamp(col, start + 1, std::max(start + 1, width - 4));
}

// Changes buffers and leaves the screen to the caller, except for a plain-box dialog:
// draw_box_frame writes through the output writers and refreshes its title row itself.
void draw_window_frame(int slot) {
  WindowSlot* s = drawable_slot(slot);
  if (!s || !s->descriptor->a.hasframe) return;
  const WindowDescriptor& d = *s->descriptor;
  if (d.kind == kKindDialog) {
    if (d.flags & kFlagPlainBox) {
      draw_box_frame(slot);
      return;
    }
    Style st = frame_style(*s);
    draw_ring(*s, st);
    draw_max_box(*s, st);
    draw_resize_corner(*s, st);
    draw_dialog_title(*s, st);
  } else if (kind_is_desktop(d.kind)) {
    draw_desktop_frame(slot, *s);
  } else {
    draw_small_frame(*s);
  }
}

void set_window_title_ex(int slot, const char* text, bool refresh) {
  WindowSlot* s = drawable_slot(slot);
  if (!s) return;
  WindowDescriptor& d = *s->descriptor;
  std::string t = text && *text ? format_window_title(text) : "";
  // Clearing the whole field and copying at most one byte less than its size keeps the title
  // terminated. It is stored even without a frame, so a frame added later shows it.
  std::memset(d.a.title, 0, sizeof d.a.title);
  std::memcpy(d.a.title, t.data(), std::min(t.size(), sizeof d.a.title - 1));
  if (!d.a.hasframe) return;
  Style st = frame_style(*s);
  if (d.kind == kKindDialog) {
    // A dialog's line runs over the maximise box, which therefore has to be drawn again before the
    // title. The other branch stays within columns 5 to w - 6 and leaves the boxes standing.
    hline(*s, 1, d.a.width - 2, 0, st.h, st.attr);
    draw_max_box(*s, st);
    draw_dialog_title(*s, st);
  } else {
    hline(*s, 5, d.a.width - 6, 0, st.h, st.attr);
    draw_desktop_title(*s, st);
  }
  if (refresh) refresh_frame_cells(slot, 0, d.a.width - 1, 0);
}

void set_window_title(int slot, const char* text) { set_window_title_ex(slot, text, true); }

namespace {

enum class Bottom { One, Two };

// Empties the stored text and puts border line back in its cells. The first text owns the row from
// column 1 up to the second text's column, or to w - 2 if the kind has none; the second owns just
// its own width. The stored bytes are cleared even when nothing can be drawn.
void clear_bottom(int slot, Bottom which, bool refresh) {
  WindowSlot* s = drawable_slot(slot);
  if (!s) return;
  WindowDescriptor& d = *s->descriptor;
  const WindowKindInfo& k = kind_info(d.kind);
  Style st = frame_style(*s);
  int x1 = which == Bottom::One ? 1 : k.b[kKbBottom2];
  int x2 = which == Bottom::One ? (k.b[kKbBottom2] ? k.b[kKbBottom2] - 1 : d.a.width - 2)
                                : k.b[kKbBottom2] + k.b[kKbBottom2Width] - 1;
  x2 = std::min(x2, d.a.width - 2);
  bool present = which == Bottom::One ? k.b[kKbBottom1] != 0 : k.b[kKbBottom2] != 0;
  if (which == Bottom::One) std::memset(d.bottom_text1, 0, sizeof d.bottom_text1);
  else std::memset(d.bottom_text2, 0, sizeof d.bottom_text2);
  if (!present || !d.a.hasframe) return;
  // A horizontal bar sharing the line keeps its cells.
  if (hbar_shown(*s)) x2 = std::min(x2, hbar_start(d) - 1);
  hline(*s, x1, x2, d.a.height - 1, st.h, st.attr);
  if (refresh) refresh_frame_cells(slot, x1, x2, d.a.height - 1);
}

void set_bottom(int slot, Bottom which, const char* text) {
  WindowSlot* s = drawable_slot(slot);
  if (!s || !s->descriptor->a.hasframe) return;
  WindowDescriptor& d = *s->descriptor;
  if ((kind_is_data(d.kind) && (d.flags & kFlagCanvasHolds)) || !window_is_drawable_now(slot)) return;
  bool refresh = s->frame_active && desktop_shows();
  // Must come before the new text is stored: it zeroes the field, which supplies the terminator,
  // and it wipes the old text, which may have been longer or placed elsewhere.
  clear_bottom(slot, which, refresh);
  std::string t = text ? text : "";
  if (which == Bottom::One) {
    // Up to 22 characters with a blank on each side, so the leading blank that place_bottom_text1
    // may drop is present.
    t = " " + t.substr(0, 22) + " ";
    std::memcpy(d.bottom_text1, t.data(), std::min(t.size(), sizeof d.bottom_text1 - 1));
  } else {
    t = t.substr(0, 4);
    std::memcpy(d.bottom_text2, t.data(), t.size());
  }
  const WindowKindInfo& k = kind_info(d.kind);
  bool present = which == Bottom::One ? k.b[kKbBottom1] != 0 : k.b[kKbBottom2] != 0;
  // An inactive window keeps the text in its descriptor, and draw_bottom_texts shows it once the
  // frame is drawn active.
  if (!present || !s->frame_active || !shows_bottom_texts(d)) return;
  Style st = frame_style(*s);
  const char* stored = which == Bottom::One ? d.bottom_text1 : d.bottom_text2;
  BottomPlace p = which == Bottom::One ? place_bottom_text1(d, stored) : place_bottom_text2(d, stored);
  draw_bottom(*s, st, p, stored);
  if (refresh) refresh_frame_cells(slot, p.col, p.col + p.len - 1, d.a.height - 1);
}

// Moves a scroll mark. The bar is redrawn in the buffer, since the range may
// have changed since the old mark was drawn; only the cell that held the old
// mark and the new mark's cell go to the screen.
void move_mark(int slot, bool vertical, int pos) {
  WindowSlot* s = drawable_slot(slot);
  if (!s) return;
  WindowDescriptor& d = *s->descriptor;
  int32_t& stored = vertical ? d.a.ScrollRow : d.a.ScrollCol;
  // Stored before the visibility test, so a hidden bar shows the right position when it next
  // appears, and before the redraw, which reads it.
  stored = pos;
  bool structure = vertical && d.kind == kKindStructure;
  bool shown = d.a.hasframe && (structure ? s->frame_active != 0 : vertical ? vbar_shown(slot, *s) : hbar_shown(*s));
  if (!shown) return;
  int w = d.a.width, h = d.a.height;
  int bar_x = structure ? kStructureDivider : w - 1;
  uint8_t mark = frame_char(kFcMark);
  auto cell = [&](int i) { return size_t(vertical ? i : h - 1) * size_t(d.stride) + size_t(vertical ? bar_x : i); };
  int first = vertical ? 2 : hbar_start(d) + 1, last = vertical ? h - 3 : w - 4;
  int old_at = -1;
  // Finds the old mark by its character, before the redraw below erases it.
  for (int i = first; i <= last; ++i)
    if (s->chars[cell(i)] == mark) old_at = i;
  if (vertical) draw_vbar(*s, bar_x);
  else draw_hbar(*s);
  // A structure window sends the whole divider bar, arrows included, instead of single cells.
  if (structure) {
    refresh_window_rect(slot, bar_x, 1, bar_x, h - 2);
    return;
  }
  for (int i = first; i <= last; ++i)
    if (i == old_at || s->chars[cell(i)] == mark) {
      int x = vertical ? bar_x : i, y = vertical ? i : h - 1;
      // This call takes screen coordinates, hence the added origin.
      repaint_window_cell(slot, d.a.origincol + x, d.a.originrow + y);
    }
}

}  // namespace

void set_window_bottom_text(int slot, const char* text) { set_bottom(slot, Bottom::One, text); }
void set_window_bottom_text2(int slot, const char* text) { set_bottom(slot, Bottom::Two, text); }
void clear_window_bottom_text(int slot, bool refresh) { clear_bottom(slot, Bottom::One, refresh); }
void clear_window_bottom_text2(int slot, bool refresh) { clear_bottom(slot, Bottom::Two, refresh); }
void set_hscroll_thumb(int slot, int pos) { move_mark(slot, false, pos); }
void set_vscroll_thumb(int slot, int pos) { move_mark(slot, true, pos); }

// Decides by geometry alone. On an 80 x 25 screen a floating script or dialog window of full
// height must be 80 x 25 at (0, 0); anything else must be 80 x 23 at column 0, row 1, which leaves
// the first and last screen rows free.
bool window_is_maximized(int slot) {
  const WindowDescriptor* d = drawable_desc(slot);
  if (!d) return false;
  const WindowState& st = wst();
  bool floating = d->a.floating && (d->kind == kKindScript || d->kind == kKindDialog);
  if (floating && d->a.height >= st.screen_rows)
    return d->a.origincol == 0 && d->a.originrow == 0 && d->a.width == st.screen_cols;
  return d->a.origincol == 0 && d->a.originrow == 1 && d->a.width == st.screen_cols &&
         d->a.height == st.screen_rows - 2;
}

void update_maximize_box(int slot) {
  WindowSlot* s = drawable_slot(slot);
  if (!s) return;
  WindowDescriptor& d = *s->descriptor;
  // The attribute is updated even when no box is drawn. Below, one glyph cell changes, since the
  // brackets around it don't depend on the state.
  d.a.maximized = window_is_maximized(slot) ? 1 : 0;
  if (!d.a.hasframe || !s->frame_active || !kind_is_desktop(d.kind) || !d.a.canmaximize) return;
  put(*s, d.a.width - 4, 0, frame_char(d.a.maximized ? kFcRestore : kFcMaximize), d.colours[2]);
  repaint_window_cell(slot, d.a.origincol + d.a.width - 4, d.a.originrow);
}

// Draws a plain dialog box through the output writers, whose coordinates start inside the frame,
// so the border lies at -1 and at the inner size. The output window and draw layer are shared
// state: both are saved, changed for the drawing and put back at the end.
void draw_box_frame(int slot) {
  WindowSlot* s = drawable_slot(slot);
  if (!s) return;
  const WindowDescriptor& d = *s->descriptor;
  int16_t saved_out = wst().output_window;
  int16_t saved_layer = dst().current_draw_layer;
  select_output_window(slot);
  hide_text_cursor();
  dst().current_draw_layer = -1;
  uint8_t a = d.colours[0];
  int iw = d.inner_width, ih = d.inner_height;
  output_fill(-1, -1, a, frame_char(kFcHoriz), iw + 2);
  output_fill(-1, ih, a, frame_char(kFcHoriz), iw + 2);
  Style st = frame_style(*s);
  st.attr = a;
  draw_dialog_title(*s, st);
  // The title went straight into the buffer, past the writers, so its row has to be sent
  // separately.
  refresh_window_rect(slot, 0, 0, d.a.width - 1, 0);
  for (int r = 0; r < ih; ++r) {
    output_put_char(-1, r, a, frame_char(kFcVert));
    output_put_char(iw, r, a, frame_char(kFcVert));
  }
  // The corners come last because the horizontal fills, iw + 2 cells long, also cover the corner
  // cells.
  output_put_char(-1, -1, a, frame_char(kFcTopLeft));
  output_put_char(iw, -1, a, frame_char(kFcTopRight));
  output_put_char(-1, ih, a, frame_char(kFcBottomLeft));
  output_put_char(iw, ih, a, frame_char(kFcBottomRight));
  dst().current_draw_layer = saved_layer;
  select_output_window(saved_out);
}

// Draws at the output window's own (0, 0) with fixed characters, not the configured ones. A title
// of 10 in a width of 30 starts at column 10; neither text is cut to the box here.
void draw_double_box(int width, int height, const char* title, const char* bottom_text, uint8_t attr) {
  output_put_char(0, 0, attr, 0xC9);
  output_put_char(width - 1, 0, attr, 0xBB);
  output_put_char(0, height - 1, attr, 0xC8);
  output_put_char(width - 1, height - 1, attr, 0xBC);
  output_fill(1, 0, attr, 0xCD, width - 2);
  output_fill(1, height - 1, attr, 0xCD, width - 2);
  for (int r = 1; r < height - 1; ++r) {
    output_put_char(0, r, attr, 0xBA);
    output_put_char(width - 1, r, attr, 0xBA);
  }
  if (title && *title) output_write_string((width - int(std::strlen(title))) / 2, 0, attr, title);
  if (bottom_text && *bottom_text) output_write_string(2, height - 1, attr, bottom_text);
}

void draw_3d_box(int col, int row, int width, int height, uint8_t attr, const char* title) {
  // Keeps the background and changes the foreground to the brightest or to black: 0x17 gives 0x1F
  // for the lit left and top edges and 0x10 for the shaded right and bottom ones.
  uint8_t light = attr | 0x0F, dark = attr & 0xF0;
  int right = col + width - 1, bottom = row + height - 1;
  output_put_char(col, row, light, 0xDA);
  output_fill(col + 1, row, light, 0xC4, width - 2);
  for (int r = row + 1; r < bottom; ++r) {
    output_put_char(col, r, light, 0xB3);
    output_put_char(right, r, dark, 0xB3);
  }
  output_put_char(col, bottom, light, 0xC0);
  output_put_char(right, row, dark, 0xBF);
  output_fill(col + 1, bottom, dark, 0xC4, width - 2);
  output_put_char(right, bottom, dark, 0xD9);
  if (title && *title) output_write_string(col + 2, row, attr, title);
}

// The box adds one cell around the text, so it is len + 2 wide and 3 high. A hot_pos outside the
// text, such as -1, marks no letter; otherwise that letter is written again with the intensity bit
// set, 0x17 becoming 0x1F.
void draw_3d_button(int col, int row, uint8_t attr, const char* text, int hot_pos) {
  int len = text ? int(std::strlen(text)) : 0;
  draw_3d_box(col, row, len + 2, 3, attr, nullptr);
  output_write_text(col + 1, row + 1, attr, text, len);
  if (hot_pos >= 0 && hot_pos < len) output_put_char(col + 1 + hot_pos, row + 1, attr | 8, uint8_t(text[hot_pos]));
}

}  // namespace sys
