// system/window_canvas_view.cpp: script windows' views over canvases that
// may be larger than the window: scroll ranges, scrolling by steps and keys,
// following the cursor, fitting after a resize, and area writes on the focus
// window's canvas. Canvas state in system/window_canvas.cpp.
#include <algorithm>
#include <string>

#include "system/messages.h"
#include "system/screen_compose.h"
#include "system/window_canvas.h"
#include "system/window_cursor.h"
#include "system/window_draw_internal.h"
#include "system/window_frame.h"
#include "system/window_write.h"

namespace sys {

namespace {

constexpr int kMsgNoFocusWindow = 165;

// The largest first column of the view: a canvas 78 wide in an interior 38 wide gives 40, and a
// canvas no wider than the interior gives 0.
int max_scroll_col(const WindowDescriptor& d) { return std::max(0, d.canvas_inner_width - d.inner_width); }
int max_scroll_row(const WindowDescriptor& d) { return std::max(0, d.canvas_inner_height - d.inner_height); }

// Moving the view shifts the canvas under the cursor, so the focus window's cursor is placed again
// from its canvas position. Other windows show no focus cursor to move.
void after_scroll(int slot) {
  const WindowDescriptor& d = *drawable_desc(slot);
  if (wst().focus_window == slot) place_focus_cursor(d.focus_cursor_col, d.focus_cursor_row);
}

// Moves the view to (col, row), each cut to its range; true when it moved.
bool set_view(WindowDescriptor& d, int col, int row) {
  // The position is kept twice, in scroll_col and scroll_row for drawing and in the attribute
  // record for readers of that; both must change together. Moved is judged on the cut values, so a
  // push past the edge answers false.
  int c = std::clamp(col, 0, max_scroll_col(d)), r = std::clamp(row, 0, max_scroll_row(d));
  bool moved = c != d.scroll_col || r != d.scroll_row;
  d.scroll_col = int16_t(c);
  d.scroll_row = int16_t(r);
  d.a.ScrollCol = c;
  d.a.ScrollRow = r;
  return moved;
}

// One row of the key table: where the key moves the view, from the present
// position (c, r), the view size (w, h) and the largest positions (mc, mr).
struct ScrollKeyRow {
  int scan;
  int (*col)(int c, int w, int mc);
  int (*row)(int r, int h, int mr);
};
// The steps are not cut to the range here. less1 at 0 gives -1, and set_view brings it back to 0.
int keep(int v, int, int) { return v; }
int less1(int v, int, int) { return v - 1; }
int more1(int v, int, int) { return v + 1; }
int less_page(int v, int page, int) { return v - page; }
int more_page(int v, int page, int) { return v + page; }
int first(int, int, int) { return 0; }
int last(int, int, int m) { return m; }

// Scan codes stand here as positive numbers, while the key arrives negated. Each row pairs a
// column step with a row step, and keep leaves that direction alone.
constexpr ScrollKeyRow kScrollKeys[] = {
    {72, keep, less1},      {80, keep, more1},       {75, less1, keep},     {77, more1, keep},
    {73, keep, less_page},  {81, keep, more_page},   {71, first, first},    {79, last, last},
    {115, less_page, keep}, {116, more_page, keep},  {117, last, last},     {118, keep, last},
    {119, first, first},    {132, keep, first},
};

}  // namespace

// The range is the count of view positions: a canvas interior of 80 in a window interior of 40
// gives 41, for positions 0 to 40. It never falls below 1.
void set_script_scroll_ranges(int slot) {
  WindowDescriptor* d = drawable_desc(slot);
  if (!d) return;
  d->hscroll_range = std::max(1, d->canvas_inner_width - d->inner_width + 1);
  d->vscroll_range = std::max(1, d->canvas_inner_height - d->inner_height + 1);
}

// Copy brings the visible part of the canvas into the window's buffers, and refresh sends the
// window to the screen. With copy false the buffers go out as they stand.
void redraw_script_view(int slot, bool refresh, bool copy) {
  WindowSlot* s = drawable_slot(slot);
  if (!s) return;
  WindowDescriptor& d = *s->descriptor;
  set_script_scroll_ranges(slot);
  int f = frame_offset(d);
  if (copy) {
    for (int vr = 0; vr < d.inner_height; ++vr) {
      int cr = d.scroll_row + vr;
      for (int vc = 0; vc < d.inner_width; ++vc) {
        int cc = d.scroll_col + vc;
        size_t to = size_t(vr + f) * size_t(d.stride) + size_t(vc + f);
        // Canvas rows lie behind the same frame offset and stride as the view. With scroll_row 5
        // and offset 1, view row 0 reads buffer row 6.
        size_t from = size_t(cr + f) * size_t(d.stride) + size_t(cc + f);
        // The column test is needed besides the size test: a column past the canvas edge can still
        // index a valid cell further along the buffer. Cells outside show blanks in colours[1].
        bool inside = cr < d.canvas_inner_height && cc < d.canvas_inner_width && from < s->canvas_chars.size();
        if (to >= s->chars.size()) continue;
        s->chars[to] = inside ? s->canvas_chars[from] : ' ';
        s->attrs[to] = inside ? s->canvas_attrs[from] : d.colours[1];
      }
    }
  }
  if (refresh) {
    // Thumbs sit in the frame, so an unframed window has none to set.
    if (d.a.hasframe) {
      set_hscroll_thumb(slot, d.scroll_col);
      set_vscroll_thumb(slot, d.scroll_row);
    }
    refresh_window_rect(slot, 0, 0, d.a.width - 1, d.a.height - 1);
  }
}

// Moves the position and the focus cursor, not the cells; they change when redraw_script_view is
// called with copy.
void scroll_script_cols_by(int slot, int n) {
  WindowDescriptor* d = drawable_desc(slot);
  if (!d) return;
  // The upper end is cut here and the lower one in set_view: position 3 with n -10 gives -7, which
  // becomes 0.
  set_view(*d, std::min(d->scroll_col + n, max_scroll_col(*d)), d->scroll_row);
  after_scroll(slot);
}
void scroll_script_rows_by(int slot, int n) {
  WindowDescriptor* d = drawable_desc(slot);
  if (!d) return;
  set_view(*d, d->scroll_col, std::min(d->scroll_row + n, max_scroll_row(*d)));
  after_scroll(slot);
}
void scroll_script_cols_back(int slot, int n) { scroll_script_cols_by(slot, -n); }
void scroll_script_rows_back(int slot, int n) { scroll_script_rows_by(slot, -n); }

// The cursor is not placed again here, unlike in the functions that scroll by steps.
void set_script_scroll_col(int slot, int col) {
  if (WindowDescriptor* d = drawable_desc(slot)) set_view(*d, col, d->scroll_row);
}
void set_script_scroll_row(int slot, int row) {
  if (WindowDescriptor* d = drawable_desc(slot)) set_view(*d, d->scroll_col, row);
}
void scroll_script_window_cols(int slot, int col) {
  set_script_scroll_col(slot, col);
  redraw_script_view(slot, true, true);
}
void scroll_script_window_rows(int slot, int row) {
  set_script_scroll_row(slot, row);
  redraw_script_view(slot, true, true);
}

int script_window_scroll_key(int slot, int key) {
  WindowDescriptor* d = drawable_desc(slot);
  if (!d || d->kind != kKindScript) return 0;
  for (const ScrollKeyRow& k : kScrollKeys) {
    if (key != -k.scan) continue;
    // Page down with row 5, height 20 and a largest row of 30 gives 25; once more gives 45, which
    // set_view cuts to 30. A listed key answers 1 even when the view already stood at the edge.
    set_view(*d, k.col(d->scroll_col, d->inner_width, max_scroll_col(*d)),
             k.row(d->scroll_row, d->inner_height, max_scroll_row(*d)));
    after_scroll(slot);
    redraw_script_view(slot, true, true);
    return 1;
  }
  return 0;
}

int script_view_follow(int slot, int col, int row) {
  WindowDescriptor* d = drawable_desc(slot);
  if (!d) return 0;
  bool outside = col < d->scroll_col || col >= d->scroll_col + d->inner_width || row < d->scroll_row ||
                 row >= d->scroll_row + d->inner_height;
  if (!outside) return 0;
  // Without a frame the view is not scrolled after the cursor but returns to the canvas origin.
  if (!d->a.hasframe) return set_view(*d, 0, 0) ? 1 : 0;
  int c = d->scroll_col, r = d->scroll_row;
  // The view moves the shortest way. With width 40 at column 0, column 45 gives 45 - 40 + 1 = 6,
  // so it becomes the last visible column of 6 to 45.
  if (col < c) c = col;
  else if (col >= c + d->inner_width) c = col - d->inner_width + 1;
  if (row < r) r = row;
  else if (row >= r + d->inner_height) r = row - d->inner_height + 1;
  return set_view(*d, c, r) ? 1 : 0;
}

void fit_script_view(int slot, bool copy) {
  WindowDescriptor* d = drawable_desc(slot);
  if (!d) return;
  // A shown cursor does two things here: the view may follow it, and the cells are copied from the
  // canvas even when copy is false.
  bool cursor_shown = (d->flags & kFlagCursorShown) != 0;
  if (!d->a.hasframe) {
    set_view(*d, 0, 0);
  } else if (d->scroll_col + d->inner_width > d->canvas_inner_width ||
             d->scroll_row + d->inner_height > d->canvas_inner_height) {
    // After the window grew, the view may reach past the canvas: column 50 with width 40 over a
    // canvas of 80 goes back to 40.
    set_view(*d, std::min<int>(d->scroll_col, max_scroll_col(*d)), std::min<int>(d->scroll_row, max_scroll_row(*d)));
  } else if (cursor_shown) {
    script_view_follow(slot, d->focus_cursor_col, d->focus_cursor_row);
  }
  set_script_scroll_ranges(slot);
  if (wst().focus_window == slot && dst().hooks.select_current_window) dst().hooks.select_current_window(int16_t(slot));
  redraw_script_view(slot, true, cursor_shown || copy);
}

int write_text_in_area(bool border, bool chars_only, const char* text, uint8_t attr, int top, int left, int bottom,
                       int right) {
  const WindowDescriptor* d = drawable_desc(wst().focus_window);
  if (!d) {
    show_msg(kMsgNoFocusWindow);
    return 1;
  }
  // For script windows and slot 1 the whole view means the whole canvas, scrolled-out parts
  // included; for others it means the interior.
  bool script = d->kind == kKindScript || wst().focus_window == 1;
  int view_w = script ? d->canvas_inner_width : d->inner_width;
  int view_h = script ? d->canvas_inner_height : d->inner_height;
  if (top < 0) {
    top = 0, left = 0, bottom = view_h - 1, right = view_w - 1;
  } else if (bottom < top || right < left) {
    return 0;
  }
  // The area is cut to the canvas before any text is laid out for it.
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, d->canvas_inner_width - 1), bottom = std::min(bottom, d->canvas_inner_height - 1);
  if (bottom < top || right < left) return 0;
  std::string pattern = text ? text : "";
  size_t k = 0;
  // The position runs on from row to row: AB over rows of three gives ABA, then BAB. An empty
  // pattern would divide by zero, so write_row asks for that first.
  auto next = [&] { return pattern[k++ % pattern.size()]; };
  int w = right - left + 1;
  bool attrs = !chars_only;
  auto write_row = [&](int row, int col, int n) {
    std::string run;
    for (int i = 0; i < n; ++i) run += pattern.empty() ? ' ' : next();
    // With an empty text the flag for characters is off, so the area is recoloured and its
    // characters stay.
    focus_write(col, row, attr, run.data(), n, attrs, !pattern.empty(), 0);
  };
  if (pattern.empty() && chars_only) return 0;
  if (!border) {
    for (int r = top; r <= bottom; ++r) write_row(r, left, w);
    return 0;
  }
  write_row(top, left, w);
  for (int r = top + 1; r < bottom; ++r) {
    write_row(r, left, 1);
    // In an area one column wide the left cell is also the right one; a second write would use up
    // another character of the text. The bottom row is guarded the same way.
    if (right > left) write_row(r, right, 1);
  }
  if (bottom > top) write_row(bottom, left, w);
  return 0;
}

}  // namespace sys
