// system/window_geometry.cpp: window moves that take off only the uncovered
// strips, resizes clamped to the buffers (which never grow) and the kind's
// minimums, maximise and restore, frames on and off with the contents
// shifted by one cell, and the relayout hooks by kind.
#include "system/window_geometry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "system/screen_compose.h"
#include "system/window_canvas.h"
#include "system/window_cursor.h"
#include "system/window_draw_internal.h"
#include "system/window_frame.h"
#include "system/window_kinds.h"
#include "system/window_write.h"

namespace sys {

namespace {

// Changes a window's place, size or frame while keeping its descriptor, cell buffers, cached write
// contexts and screen cells in step. The common path takes the vanishing cells off the screen
// while the old geometry still stands, updates the descriptor, shifts or blanks buffer cells, then
// puts the window back and reloads the contexts. Sizes are limited in two stages:
// normalize_window_size applies screen and canvas limits, and resize_window applies the buffer and
// minimum sizes. Maximise and restore combine a move with a resize, and the relayout functions
// afterwards let the owner of the contents adapt to the new inner size.
bool floating_kind(const WindowDescriptor& d) {
  return d.a.floating && (d.kind == kKindScript || d.kind == kKindDialog);
}

void place_top_cursor() { refresh_top_cursor(); }

// Keeps outer and inner size in step: a frame takes two cells in each direction. hasframe must
// already have its new value when this is called.
void set_outer_size(WindowDescriptor& d, int width, int height) {
  int frame = d.a.hasframe ? 2 : 0;
  set_window_extent(d, width, height);
  d.inner_width = int16_t(width - frame);
  d.inner_height = int16_t(height - frame);
}

// Derives the canvas inside from the canvas size and the current frame, so it has to run again
// whenever either changes.
void set_canvas_inner(WindowDescriptor& d) {
  int frame = d.a.hasframe ? 2 : 0;
  d.canvas_inner_width = int16_t(d.a.canvaswidth - frame);
  d.canvas_inner_height = int16_t(d.a.canvasheight - frame);
}

const WindowKindInfo& kind_info(uint8_t kind) { return wst().kinds[kind & 0x0F]; }

void framed_minimums(WindowDescriptor& d) {
  d.min_height = kind_info(d.kind).b[kKbMinHeightFramed];
  d.min_width = kind_info(d.kind).b[kKbMinWidthFramed];
}
void plain_minimums(WindowDescriptor& d) {
  d.min_height = kind_info(d.kind).b[kKbMinHeightPlain];
  d.min_width = kind_info(d.kind).b[kKbMinWidthPlain];
}

// Moves rows x cols cells of a buffer by (dx, dy) = (1, 1) or (-1, -1).
void shift_cells(std::vector<uint8_t>& buf, int stride, int rows, int cols, int step) {
  if (buf.empty() || rows <= 0 || cols <= 0) return;
  auto at = [&](int x, int y) { return buf.data() + size_t(y) * size_t(stride) + size_t(x); };
  size_t need = size_t(rows + 1) * size_t(stride);
  // For a full-height window the last row has no place to go and is left out: with stride 80 and
  // 2000 cells, 25 rows would need 2080, so 24 are moved. One column is given up at the stride in
  // the same way.
  if (need > buf.size()) rows = int(buf.size() / size_t(stride)) - 1;
  cols = std::min(cols, stride - 1);
  // Shifting down goes from the last row up and shifting up from the first row down, so each row
  // is read before another is written over it.
  if (step > 0)
    for (int y = rows - 1; y >= 0; --y) overlap_move(at(1, y + 1), at(0, y), size_t(cols));
  else
    for (int y = 0; y < rows; ++y) overlap_move(at(0, y), at(1, y + 1), size_t(cols));
}

// Characters and attributes must move together, or the colours would end up one cell away from
// their text. The canvas buffers follow on request.
void shift_window(WindowSlot& s, int rows, int cols, int step, bool canvas_too) {
  int stride = s.descriptor->stride;
  shift_cells(s.chars, stride, rows, cols, step);
  shift_cells(s.attrs, stride, rows, cols, step);
  if (canvas_too) {
    shift_cells(s.canvas_chars, stride, rows, cols, step);
    shift_cells(s.canvas_attrs, stride, rows, cols, step);
  }
}

void refresh_whole(int slot) {
  const WindowDescriptor* d = drawable_desc(slot);
  if (d) refresh_window_rect(slot, 0, 0, d->a.width - 1, d->a.height - 1);
}

// Blank cells of the window's buffers in the rectangle (window coordinates).
void blank_rect(WindowSlot& s, int x1, int y1, int x2, int y2, bool attr_from_row_above) {
  const WindowDescriptor& d = *s.descriptor;
  // Limited by the buffer, not by the window's size, so it can be used before or after the size
  // fields change.
  for (int y = std::max(y1, 0); y <= y2 && y < d.buffer_rows; ++y)
    for (int x = std::max(x1, 0); x <= x2 && x < d.stride; ++x) {
      size_t i = size_t(y) * size_t(d.stride) + size_t(x);
      // Rows run from top to bottom, so a colour taken from the row above passes down through the
      // rectangle. Row 0 has no row above and keeps its own colour.
      size_t up = y > 0 ? i - size_t(d.stride) : i;
      s.chars[i] = ' ';
      s.attrs[i] = attr_from_row_above ? s.attrs[up] : d.a.style;
    }
}

}  // namespace

// --- moving -----------------------------------------------------------------

void move_window_core(int slot, int col, int row, bool echo_on, bool paint) {
  WindowSlot* s = drawable_slot(slot);
  if (!s) return;
  WindowDescriptor& d = *s->descriptor;
  sync_canvas_before_draw(slot);
  if (echo_on) window_echo_on(slot);
  int dc = col - d.a.origincol, dr = row - d.a.originrow, w = d.a.width, h = d.a.height;
  if (dc == 0 && dr == 0) return;
  // Old and new place overlap when both distances are smaller than the window. Hidden windows take
  // this path at any distance.
  if ((std::abs(dc) < w && std::abs(dr) < h) || d.hidden) {
    // Only the strips the window leaves come off, so the rest never flickers.
    if (dc > 0) take_off_screen(slot, 0, 0, dc - 1, h - 1, false);
    // A 20-wide window going from column 8 to 5 has dc = -3, so its columns 17 to 19 come off,
    // which are screen columns 25 to 27.
    if (dc < 0) take_off_screen(slot, w + dc, 0, w - 1, h - 1, false);
    if (dr > 0) take_off_screen(slot, 0, 0, w - 1, dr - 1, false);
    if (dr < 0) take_off_screen(slot, 0, h + dr, w - 1, h - 1, false);
    // The old origin is kept because the strips to repaint lie at the old place, while
    // set_window_clip moves the descriptor to the new one.
    int ox = d.a.origincol, oy = d.a.originrow;
    set_window_clip(d, col, row);
    put_window_on(slot, false);
    if (paint) {
      if (dc > 0) repaint_screen_rect(ox, oy, ox + dc - 1, oy + h - 1, true);
      if (dc < 0) repaint_screen_rect(ox + w + dc, oy, ox + w - 1, oy + h - 1, true);
      if (dr > 0) repaint_screen_rect(ox, oy, ox + w - 1, oy + dr - 1, true);
      if (dr < 0) repaint_screen_rect(ox, oy + h + dr, ox + w - 1, oy + h - 1, true);
      if (d.a.hasshadow) {
        // The old shadow (two columns right, one row below) may lie outside every strip.
        repaint_screen_rect(ox + w, oy + 1, ox + w + 1, oy + h, true);
        repaint_screen_rect(ox + 2, oy + h, ox + w + 1, oy + h, true);
      }
      refresh_whole(slot);
      if (d.a.hasshadow) draw_window_shadow(slot);
    }
  } else {
    // With no overlap the whole window comes off. This has to precede set_window_clip, while the
    // descriptor still gives the old place.
    take_window_off(slot, paint);
    set_window_clip(d, col, row);
    put_window_on(slot, false);
    if (paint) {
      refresh_whole(slot);
      if (d.a.hasshadow) draw_window_shadow(slot);
    }
  }
  // The contexts cache the window's origin, so without this the writers would go on using the old
  // place.
  reload_window_contexts(slot);
  place_top_cursor();
}

void move_window(int slot, int col, int row) { move_window_core(slot, col, row, true, true); }

void move_window_update_box(int slot, int col, int row, bool paint) {
  move_window_core(slot, col, row, true, paint);
  // The position is part of the maximised test, so a move alone can change the glyph.
  update_maximize_box(slot);
}

// --- resizing ---------------------------------------------------------------

int resize_window(int slot, int width, int height, bool paint, bool keep_flags) {
  WindowSlot* s = drawable_slot(slot);
  if (!s) return 0;
  WindowDescriptor& d = *s->descriptor;
  sync_canvas_before_draw(slot);
  bool script = d.kind == kKindScript;
  bool grows = width > d.a.width || height > d.a.height;
  int answer = script && !(d.flags & kFlagCursorShown) && d.scroll_col == 0 && d.scroll_row == 0 && !grows ? 0 : 1;
  // With keep_flags set, a request for the current size still runs the full pass below, and the
  // resizing flags stay as they are.
  if (!keep_flags) {
    if (width == d.a.width && height == d.a.height) return answer;
    if (d.flags & kFlagResizing) {
      if (!(d.flags & kFlagResized)) {
        put_window_on(slot, true);
        d.flags &= ~uint32_t(kFlagResizing | kFlagResized);
      } else {
        d.flags |= kFlagResized;
        d.flags &= ~uint32_t(kFlagResizing);
      }
    }
  }
  // The buffers never grow: a request beyond them is cut.
  width = std::max<int>(std::min<int>(width, d.stride), d.min_width);
  // Windows that don't float keep two rows below the buffer's height: 25 buffer rows allow 23.
  int max_rows = floating_kind(d) ? d.buffer_rows : d.buffer_rows - 2;
  height = std::max<int>(std::min(height, max_rows), d.min_height);
  int ow = d.a.width, oh = d.a.height;
  // Both strips come off while the descriptor still has the old size. Going from 40 x 20 to 30 x
  // 15 takes off rows 15 to 19 in full, then columns 30 to 39 of rows 0 to 14; the smaller height
  // keeps the shared corner from coming off twice.
  if (height < oh) take_off_screen(slot, 0, height, ow - 1, oh - 1, paint);
  if (width < ow) take_off_screen(slot, width, 0, ow - 1, std::min(height, oh) - 1, paint);
  set_outer_size(d, width, height);
  if (script) {
    // A script's canvas keeps its size, so each bar is decided anew by whether the canvas is
    // larger than the inside in that direction.
    d.flags &= ~uint32_t(kFlagVScroll | kFlagHScroll);
    if (d.inner_width < d.canvas_inner_width) d.flags |= kFlagHScroll;
    if (d.inner_height < d.canvas_inner_height) d.flags |= kFlagVScroll;
  } else {
    // For other kinds the canvas follows the window and is counted as if framed: 40 x 10 without a
    // frame gives a canvas of 42 x 12.
    int extra = d.a.hasframe ? 0 : 2;
    d.a.canvaswidth = int16_t(width + extra);
    d.a.canvasheight = int16_t(height + extra);
    set_canvas_inner(d);
  }
  reload_window_contexts(slot);
  if (!script) {
    int f = d.a.hasframe ? 1 : 0;
    // Starts one column early in a framed window, because the old right border now lies inside:
    // growing from 40 to 50 blanks columns 39 to 49. The new border is drawn afterwards.
    if (width > ow) blank_rect(*s, ow - f, 0, width - 1, height - 1, false);
    if (height > oh) blank_rect(*s, 0, oh - f, width - 1, height - 1, false);
  }
  if (d.kind == kKindForm) {
    // The same limit as is_tall_form in the frame code. A form that shrinks below it gets its bar
    // back if the kind has one.
    bool tall = wst().screen_rows > 25 && d.inner_height > 23;
    if (tall) d.flags &= ~uint32_t(kFlagVScroll);
    else if (kind_info(d.kind).b[kKbVScroll]) d.flags |= kFlagVScroll;
  }
  draw_window_frame(slot);
  // The old area is on the screen already, so just the added strips are put on, after the frame is
  // in the buffer.
  if (width > ow) put_on_screen(slot, ow, 0, width - 1, height - 1, false);
  if (height > oh) put_on_screen(slot, 0, oh, width - 1, height - 1, false);
  if (d.a.hasframe) update_maximize_box(slot);
  if (paint && !(d.flags & kFlagSuspended)) repaint_window_edges(slot);
  return answer;
}

// Cuts a requested size to what the window may have and writes it back. Returns 1 when the request
// stands as it was, also for a missing window, and 0 when it was cut or lies below the minimum.
int normalize_window_size(int slot, int* width, int* height) {
  WindowDescriptor* d = drawable_desc(slot);
  if (!d) return 1;
  const WindowState& st = wst();
  int w = *width, h = *height;
  bool framed = d->a.hasframe != 0;
  int min_w = 1, min_h = 1;
  if (framed && d->kind != kKindScriptSlot) {
    min_h = kind_info(d->kind).b[kKbMinHeightFramed];
    min_w = kind_info(d->kind).b[kKbMinWidthFramed];
  }
  bool script = d->kind == kKindScript, floating = floating_kind(*d);
  bool big = framed || kind_is_desktop(d->kind);
  // A script's canvas is what the script sees (inside the frame): the window
  // is never wider or taller than that plus its frame.
  int frame = framed ? 2 : 0;
  // A request below the minimum is not raised here: it passes through, answers 0, and
  // resize_window raises it.
  if (w >= min_w) {
    if (script) {
      // With a canvas inside of 80 columns a framed script window may be 82 wide, but unless it
      // floats the next line cuts it to the screen's width.
      w = std::max(std::min(w, d->canvas_inner_width + frame), min_w);
      if (!floating) w = std::min(w, st.screen_cols);
    } else {
      // A frameless window of a kind outside the desktop ones stays two columns and two rows
      // smaller, the size of a frame: 78 x 21 against 80 x 23 on an 80 x 25 screen.
      w = std::min(w, big ? st.screen_cols : st.screen_cols - 2);
    }
  }
  if (h >= min_h) {
    if (script) {
      h = std::max(std::min(h, d->canvas_inner_height + frame), min_h);
      if (!floating) h = std::min(h, st.screen_rows - 2);
    } else {
      h = std::min(h, big ? st.screen_rows - 2 : st.screen_rows - 4);
    }
  }
  bool same = w == *width && h == *height && *width >= min_w && *height >= min_h;
  *width = w;
  *height = h;
  return same ? 1 : 0;
}

void resize_window_plain(int slot, int width, int height, bool paint) { resize_window(slot, width, height, paint, false); }

void resize_window_echo(int slot, int width, int height, bool paint) {
  window_echo_on(slot);
  resize_window(slot, width, height, paint, false);
}

void resize_window_from_attributes(int slot, int width, int height) {
  // The answer has to be kept, since it decides whether a data window's images are laid out again
  // or grown.
  int unchanged = normalize_window_size(slot, &width, &height);
  resize_window(slot, width, height, true, false);
  relayout_after_attributes(slot, unchanged != 0);
}

// The resize paints in any case; paint just selects the relayout variant, which decides whether an
// editor gets its begin and end calls.
void set_window_size_clamped(int slot, int width, int height, bool paint) {
  normalize_window_size(slot, &width, &height);
  resize_window_echo(slot, width, height, true);
  relayout_after_clamp(slot, paint);
}

void set_window_size(int slot, int width, int height) {
  if (!drawable_slot(slot)) return;
  set_window_size_clamped(slot, width, height, true);
  place_top_cursor();
}

// The reverse of set_window_size_clamped: the resize itself skips its final edge repaint, while
// the relayout runs as the painting variant.
void resize_window_for_tiling(int slot, int width, int height) {
  normalize_window_size(slot, &width, &height);
  resize_window_echo(slot, width, height, false);
  relayout_after_clamp(slot, true);
}

// --- relayout hooks ---------------------------------------------------------

namespace {

// Names the operation that led to the relayout, because data windows and editors react differently
// to each.
enum class Variant { Maximize, AttributesSame, AttributesChanged, Clamp, ClampPaint, Redraw };

// Calls the hook that fits the window's kind with the inner size, so it must run after the
// descriptor has its final size. A null hook is skipped without falling back to another one.
void relayout(int slot, Variant v) {
  WindowDescriptor* d = drawable_desc(slot);
  if (!d) return;
  const LayoutHooks& h = dst().hooks;
  int16_t s = int16_t(slot);
  int iw = d->inner_width, ih = d->inner_height;
  uint8_t k = d->kind;
  if (v == Variant::Redraw) {
    if (kind_is_editor(k) && h.editor_window_redraw) h.editor_window_redraw(s, iw, ih);
    return;
  }
  if (k == kKindDialog) {
    if (h.repaint_dialog_window) h.repaint_dialog_window(s, 1);
  } else if (k == kKindScript) {
    fit_script_view(slot, false);
  } else if (k == kKindScriptSlot) {
    if (h.script_slot_window_resized) h.script_slot_window_resized(s, iw, ih);
  } else if (kind_is_data(k)) {
    // Data windows have two layouts: images grow after a cut attribute size or a clamped size with
    // echo on, and are laid out again after maximising or an accepted attribute size. After a
    // clamp with echo off, echo is switched on and no hook is called.
    bool grow = v == Variant::AttributesChanged || ((v == Variant::Clamp || v == Variant::ClampPaint) && d->a.echo);
    if ((v == Variant::Clamp || v == Variant::ClampPaint) && !d->a.echo) {
      window_echo_on(slot);
    } else if (grow) {
      if (h.grow_image_window) h.grow_image_window(s, iw, ih);
    } else if (h.relayout_window_images) {
      h.relayout_window_images(s, iw, ih);
    }
  } else if (kind_is_editor(k)) {
    // These variants bracket the editor's resize with begin and end calls; the attribute and
    // non-painting variants send the bare resize.
    bool ends = v == Variant::Maximize || v == Variant::ClampPaint;
    if (ends && h.editor_resize_begin) h.editor_resize_begin(s);
    if (h.editor_resize) h.editor_resize(s, iw, ih);
    if (ends && h.editor_resize_end) h.editor_resize_end(s);
  }
}

}  // namespace

void relayout_after_maximize(int slot) { relayout(slot, Variant::Maximize); }
void relayout_after_attributes(int slot, bool accepted_unchanged) {
  relayout(slot, accepted_unchanged ? Variant::AttributesSame : Variant::AttributesChanged);
}
void relayout_after_clamp(int slot, bool paint) { relayout(slot, paint ? Variant::ClampPaint : Variant::Clamp); }
void relayout_after_redraw(int slot) { relayout(slot, Variant::Redraw); }

// --- maximise and restore ---------------------------------------------------

void maximize_window(int slot) {
  WindowDescriptor* d = drawable_desc(slot);
  if (!d) return;
  const WindowState& st = wst();
  d->saved_col = d->a.origincol, d->saved_row = d->a.originrow;
  d->saved_width = d->a.width, d->saved_height = d->a.height;
  bool floating = floating_kind(*d);
  int tc = 0, tr = floating ? 0 : 1, tw = st.screen_cols, th = floating ? st.screen_rows : st.screen_rows - 2;
  if (d->a.origincol != tc || d->a.originrow != tr) {
    if (d->a.width == st.screen_cols && d->a.height == st.screen_rows - 2) {
      move_window_core(slot, tc, tr, true, true);
    } else {
      // Moves without painting, since the resize that follows paints the window at its final size.
      move_window_core(slot, tc, tr, true, false);
      resize_window_echo(slot, tw, th, true);
      relayout_after_maximize(slot);
    }
  } else if (d->a.width != tw || d->a.height != th) {
    resize_window_echo(slot, tw, th, true);
    relayout_after_maximize(slot);
  }
  update_maximize_box(slot);
}

// Goes back to the saved place and size, skipping the move or the resize when that half already
// matches. A changed size ends in a repaint of the whole screen, because a smaller window uncovers
// what lay behind it.
void restore_window(int slot) {
  WindowDescriptor* d = drawable_desc(slot);
  if (!d) return;
  bool same_size = d->a.width == d->saved_width && d->a.height == d->saved_height;
  if (d->a.origincol != d->saved_col || d->a.originrow != d->saved_row) {
    if (same_size) {
      move_window_core(slot, d->saved_col, d->saved_row, true, true);
    } else {
      move_window_core(slot, d->saved_col, d->saved_row, true, false);
      resize_window_echo(slot, d->saved_width, d->saved_height, true);
      relayout_after_maximize(slot);
      repaint_screen();
    }
  } else if (!same_size) {
    resize_window_echo(slot, d->saved_width, d->saved_height, true);
    relayout_after_maximize(slot);
    repaint_screen();
  }
  update_maximize_box(slot);
}

void toggle_window_maximize(int slot) {
  // The state is judged from the geometry, so a window brought to full size by hand is restored
  // too, to whatever place was last saved.
  if (window_is_maximized(slot)) restore_window(slot);
  else maximize_window(slot);
  place_top_cursor();
}

// Returns -1 when there is no top window and 0 after a toggle.
int toggle_top_window_maximize() {
  int16_t top = top_window();
  if (top < 0) return -1;
  toggle_window_maximize(top);
  return 0;
}

void maximize_window_attr(int slot) {
  const WindowDescriptor* d = drawable_desc(slot);
  if (d && d->kind != kKindDialog) maximize_window(slot);
}

// --- frames on and off ------------------------------------------------------

void add_window_frame(int slot) {
  WindowSlot* s = drawable_slot(slot);
  if (!s || !window_in_z_order(slot) || s->descriptor->a.hasframe) return;
  WindowDescriptor& d = *s->descriptor;
  d.a.hasframe = 1;
  d.inner_width = int16_t(d.a.width - 2);
  d.inner_height = int16_t(d.a.height - 2);
  set_canvas_inner(d);
  framed_minimums(d);
  // A window as tall as its buffer gives up one row more.
  int rows = d.inner_height - (d.a.height >= d.buffer_rows ? 1 : 0);
  bool canvas_too = d.kind == kKindScript || (!s->canvas_chars.empty() && d.hidden);
  // The shift has to precede the frame drawing, which overwrites row 0 and column 0.
  shift_window(*s, rows, d.a.width, +1, canvas_too);
  reload_window_contexts(slot);
  draw_window_frame(slot);
  repaint_window_edges(slot);
  refresh_whole(slot);
  if (d.flags & kFlagCursorShown) place_focus_cursor(d.focus_cursor_col, d.focus_cursor_row);
  if (top_window() == slot && d.kind != kKindScript) place_top_cursor();
}

// Removes the frame in one of three ways. A canvas-marked window shrinks around its contents,
// which stay where they are on the screen. A script window keeps its outer size and shows more of
// its canvas. Other kinds keep size and origin, and their contents move up and left.
void remove_window_frame(int slot) {
  WindowSlot* s = drawable_slot(slot);
  if (!s || !window_in_z_order(slot) || !s->descriptor->a.hasframe) return;
  WindowDescriptor& d = *s->descriptor;
  bool canvas_buffers = !s->canvas_chars.empty() && d.hidden;
  if (d.marker == kMarkerCanvas) {
    int w = d.a.width, h = d.a.height;
    // The four border lines come off while the descriptor still has the framed size and origin.
    take_off_screen(slot, 0, 0, w - 1, 0, true);
    take_off_screen(slot, 0, h - 1, w - 1, h - 1, true);
    take_off_screen(slot, 0, 0, 0, h - 1, true);
    take_off_screen(slot, w - 1, 0, w - 1, h - 1, true);
    d.a.hasframe = 0;
    // The origin moves inward as the size shrinks: 40 x 10 at column 5, row 3 becomes 38 x 8 at
    // column 6, row 4.
    set_window_clip(d, d.a.origincol + 1, d.a.originrow + 1);
    set_outer_size(d, w - 2, h - 2);
    framed_minimums(d);
    // The framed minimums less the frame's two cells, and never below 1.
    d.min_width = uint16_t(std::max(1, d.min_width - 2));
    d.min_height = uint16_t(std::max(1, d.min_height - 2));
    shift_window(*s, d.a.height, d.a.width, -1, canvas_buffers);
    put_window_on(slot, true);
  } else if (d.kind == kKindScript) {
    d.a.hasframe = 0;
    d.inner_width = d.a.width;
    d.inner_height = d.a.height;
    set_canvas_inner(d);
    plain_minimums(d);
    // The view gains a column on the left and a row at the top, so a scrolled view steps back by
    // one to keep its contents in place.
    if (d.scroll_col > 0) --d.scroll_col;
    if (d.scroll_row > 0) --d.scroll_row;
    shift_cells(s->canvas_chars, d.stride, d.canvas_inner_height, d.canvas_inner_width, -1);
    shift_cells(s->canvas_attrs, d.stride, d.canvas_inner_height, d.canvas_inner_width, -1);
    // The window's own cells are rebuilt from the shifted canvas here, so just the canvas buffers
    // were moved above.
    redraw_script_view(slot, false, true);
    reload_window_contexts(slot);
    refresh_whole(slot);
    return;
  } else {
    take_window_off(slot, true);
    d.a.hasframe = 0;
    d.inner_width = d.a.width;
    d.inner_height = d.a.height;
    set_canvas_inner(d);
    if (d.kind == kKindScriptSlot) d.min_width = d.min_height = 2;
    else plain_minimums(d);
    set_window_clip(d, d.a.origincol, d.a.originrow);
    // In a 40 x 10 window the inner 38 x 8 cells move to the corner, and the two columns and two
    // rows left over at the right and bottom are blanked below.
    shift_window(*s, d.a.height - 2, d.a.width - 2, -1, canvas_buffers);
    blank_rect(*s, d.a.width - 2, 0, d.a.width - 1, d.a.height - 1, true);
    blank_rect(*s, 0, d.a.height - 2, d.a.width - 1, d.a.height - 1, true);
    put_window_on(slot, true);
    refresh_whole(slot);
  }
  reload_window_contexts(slot);
}

// Unlike remove_window_frame, this makes an ordinary window smaller by the frame and leaves its
// origin alone: 40 x 10 becomes 38 x 8 at the same corner, with no cells to blank. Script and
// canvas-marked windows go to the other function.
void remove_window_frame_shrink(int slot) {
  WindowSlot* s = drawable_slot(slot);
  if (!s || !window_in_z_order(slot) || !s->descriptor->a.hasframe) return;
  WindowDescriptor& d = *s->descriptor;
  if (d.kind == kKindScript || d.marker == kMarkerCanvas) {
    remove_window_frame(slot);
    return;
  }
  take_window_off(slot, true);
  d.a.hasframe = 0;
  if (d.kind == kKindScriptSlot) d.min_width = d.min_height = 2;
  else plain_minimums(d);
  // Uses the framed size to find the inner cells, so it has to come before set_outer_size.
  shift_window(*s, d.a.height - 2, d.a.width - 2, -1, !s->canvas_chars.empty() && d.hidden);
  set_outer_size(d, d.a.width - 2, d.a.height - 2);
  set_canvas_inner(d);
  put_window_on(slot, true);
  refresh_whole(slot);
  reload_window_contexts(slot);
}

void window_resume_refresh(int slot) {
  WindowDescriptor* d = drawable_desc(slot);
  if (!d) return;
  // Cleared first, because screen output honours this flag and the refresh below would otherwise
  // be held back.
  d->flags &= ~uint32_t(kFlagSuspended);
  sync_canvas_before_draw(slot);
  refresh_whole(slot);
  if (d->a.hasshadow) draw_window_shadow(slot);
}

// Memmove semantics, so source and target may overlap.
void overlap_move(void* dst_p, const void* src, size_t len) { std::memmove(dst_p, src, len); }

}  // namespace sys
