// system/window_cursor.cpp: placing the hardware text cursor for the output
// and focus contexts under the ownership rules (the cell must be the
// window's, the window fully visible or on top), hiding it, and the window
// cursor operations. Owner state in system/window_draw_state.h.
#include "system/window_cursor.h"

#include "system/screen_compose.h"
#include "system/video.h"
#include "system/window.h"
#include "system/window_canvas.h"
#include "system/window_draw_internal.h"
#include "system/window_write.h"

namespace sys {

namespace {

// There is one hardware cursor, so at most one context holds it. The value is kept as a byte in
// cursor_owner, and the hide functions compare against it before acting.
enum Owner : uint8_t { kNobody = 0, kOutput = 1, kFocus = 2 };

bool on_screen(int col, int row) {
  return col >= 0 && row >= 0 && col < wst().screen_cols && row < wst().screen_rows;
}

// Sole path that puts the cursor on screen, so the recorded owner, slot, cell and shape match what
// was last placed. It checks nothing itself: callers test the cell with on_screen first.
void place(int slot, Owner who, int col, int row, int shape) {
  WindowDrawState& ds = dst();
  set_cursor_shape(shape);
  set_screen_cursor(col, row);
  ds.cursor_owner = who;
  ds.cursor_slot = int16_t(slot);
  ds.cursor_screen_col = uint8_t(col);
  ds.cursor_screen_row = uint8_t(row);
  ds.cursor_owner_shape = uint8_t(shape);
}

bool shows_cursor(const WindowDescriptor& d) { return (d.flags & kFlagCursorShown) != 0; }

}  // namespace

// Only owner and slot are reset. The recorded cell and shape keep their last values, so a record
// saved afterwards has shown = 0 but still carries them.
void hide_text_cursor() {
  cursor_off();
  dst().cursor_owner = kNobody;
  dst().cursor_slot = -1;
}
// Does nothing unless output owns the cursor, so a failed output placement cannot take down a
// cursor the focus context has put up.
void hide_output_cursor() {
  if (dst().cursor_owner == kOutput) hide_text_cursor();
}
void hide_focus_cursor() {
  if (dst().cursor_owner == kFocus) hide_text_cursor();
}
// Canvas kinds use the focus context and other kinds the output context. A slot that is not the
// current window of its context is left alone.
void hide_window_cursor(int slot) {
  if (is_canvas_kind(slot)) {
    if (wst().focus_window == slot) hide_focus_cursor();
  } else if (wst().output_window == slot) {
    hide_output_cursor();
  }
}

// Takes a zero-based cell inside the window. The position is stored before the visibility tests,
// so refresh_window_cursor can try it again once the window can show it.
void set_output_cursor(int col, int row) {
  if (!output_gate_passes()) return;
  restore_pending_snapshot();
  const WriteContext& c = output_context();
  WindowSlot& s = *drawable_slot(c.slot);
  WindowDescriptor& d = *s.descriptor;
  d.out_cursor_col = int16_t(col);
  d.out_cursor_row = int16_t(row);
  // With c.col = 10, col = 3 and a frame offset of 1, the screen column is 14.
  int f = frame_offset(d);
  int sx = c.col + col + f, sy = c.row + row + f;
  if (on_screen(sx, sy) && col >= 0 && row >= 0 && col < d.inner_width && row < d.inner_height) {
    if (!c.above_canvas) sync_canvas_before_draw(c.slot);
    bool may = compose_owner(sx, sy) == c.slot &&
               (wst().output_fully_visible || top_window() == c.slot || d.kind == kKindDialog);
    bool other_layer = false;
    if (d.marker == kMarkerCanvas && s.level == 0 && !s.layer_map.empty()) {
      // The map has a border cell before the content on each axis, hence the + 1. With stride 82,
      // row 2 and col 5 give 3 * 82 + 6 = 252. Entries hold layer + 1 and 0 means no layer: while
      // drawing layer 2, an entry of 0 or 3 admits the cursor and 1 refuses it. An index past the
      // map counts as 0.
      size_t i = size_t(row + 1) * size_t(d.stride) + size_t(col + 1);
      uint8_t l = i < s.layer_map.size() ? s.layer_map[i] : 0;
      other_layer = l != 0 && l != uint8_t(dst().current_draw_layer + 1);
    }
    if (may && !other_layer) {
      place(c.slot, kOutput, sx, sy, d.cursor_shape);
      return;
    }
  }
  hide_output_cursor();
}

// Takes content coordinates, stored even when the cursor cannot be shown. The scroll offset is
// subtracted first: col 12 with scroll_col 10 gives view column 2, and origin 5 plus a frame
// offset of 1 puts it at screen column 8.
void place_focus_cursor(int col, int row) {
  int slot = wst().focus_window;
  WindowDescriptor* d = drawable_desc(slot);
  if (!d) return;
  d->focus_cursor_col = int16_t(col);
  d->focus_cursor_row = int16_t(row);
  if (window_is_drawable_now(slot)) {
    int f = frame_offset(*d);
    int vx = col - d->scroll_col, vy = row - d->scroll_row;
    int sx = d->a.origincol + vx + f, sy = d->a.originrow + vy + f;
    // Slot 1 need not be fully visible or on top, but like any other window it must own the target
    // cell.
    bool ok = on_screen(sx, sy) && vx >= 0 && vy >= 0 && vx < d->inner_width && vy < d->inner_height &&
              !(d->flags & kFlagSuspended) && d->a.canvas && !d->hidden && compose_owner(sx, sy) == slot &&
              shows_cursor(*d) && (wst().focus_fully_visible || top_window() == slot || slot == 1);
    if (ok) {
      place(slot, kFocus, sx, sy, d->cursor_shape);
      return;
    }
  }
  hide_focus_cursor();
}

void set_focus_cursor(int col, int row) {
  int slot = wst().focus_window;
  WindowDescriptor* d = drawable_desc(slot);
  if (!d) return;
  // Following and redrawing come before placement because place_focus_cursor reads the scroll
  // offsets. A window whose cursor is switched off is not followed.
  if (shows_cursor(*d) && script_view_follow(slot, col, row) && window_is_drawable_now(slot))
    redraw_script_view(slot, true, true);
  place_focus_cursor(col, row);
}

// Row 2, column 5 gives 517. Each part is cut to its low byte, and 0 means either the top left
// cell or no drawable window.
int focus_cursor_position() {
  const WindowDescriptor* d = drawable_desc(wst().focus_window);
  return d ? (d->focus_cursor_row & 0xFF) * 256 + (d->focus_cursor_col & 0xFF) : 0;
}
int output_window_cursor() {
  const WindowDescriptor* d = drawable_desc(wst().output_window);
  return d ? (d->out_cursor_row & 0xFF) * 256 + (d->out_cursor_col & 0xFF) : 0;
}

// Feeds the stored position back through the setters, so every placement rule is tested again.
// Canvas kinds also need the shown flag.
void refresh_window_cursor(int slot) {
  WindowSlot* s = drawable_slot(slot);
  if (!s || wst().window_move_mode || !s->frame_active) return;
  const WindowDescriptor& d = *s->descriptor;
  if (d.hidden || !d.a.echo) return;
  if (!is_canvas_kind(slot)) {
    if (wst().output_window == slot) set_output_cursor(d.out_cursor_col, d.out_cursor_row);
  } else if (shows_cursor(d) && wst().focus_window == slot) {
    set_focus_cursor(d.focus_cursor_col, d.focus_cursor_row);
  }
}

void show_focus_cursor(int slot) {
  WindowSlot* s = drawable_slot(slot);
  if (!s || !s->frame_active || s->descriptor->hidden || !shows_cursor(*s->descriptor)) return;
  if (wst().focus_window == slot) set_focus_cursor(s->descriptor->focus_cursor_col, s->descriptor->focus_cursor_row);
}

namespace {
// The pending snapshot is restored before the top window is looked up. While canvas state and
// display differ, a focused slot 1 is refreshed in place of a top window below the canvas. For a
// data window, the view hook replaces the plain refresh.
void cursor_for_top(bool view_update) {
  restore_pending_snapshot();
  int16_t top = top_window();
  if (top < 0 || !window_is_drawable_now(top)) return;
  if (dst().canvas_state != dst().canvas_displayed && wst().focus_window == 1 && !at_or_above_canvas(top)) {
    refresh_window_cursor(1);
    return;
  }
  const WindowDescriptor* d = drawable_desc(top);
  if (view_update && d && (d->flags & kFlagDataWindow) && dst().hooks.update_current_view) {
    dst().hooks.update_current_view();
    return;
  }
  refresh_window_cursor(top);
}
}  // namespace

void refresh_top_cursor() { cursor_for_top(false); }
void refresh_after_window_change() { cursor_for_top(true); }

// The flag lives in the window, so the choice outlasts a moment when the cursor cannot be placed.
// Switching off leaves the stored shape alone.
void focus_cursor_on_off(int shape, bool off) {
  int slot = wst().focus_window;
  WindowDescriptor* d = drawable_desc(slot);
  if (!d) return;
  if (off) {
    d->flags &= ~uint32_t(kFlagCursorShown);
    hide_focus_cursor();
    return;
  }
  d->flags |= kFlagCursorShown;
  d->cursor_shape = int16_t(shape);
  if ((top_window() == slot && desktop_shows()) || at_or_above_canvas(slot))
    place_focus_cursor(d->focus_cursor_col, d->focus_cursor_row);
}

// Reshapes the visible cursor whichever context owns it, then stores the shape in the focus window
// and switches that window's cursor on.
void set_window_cursor_shape(int shape) {
  if (dst().cursor_owner != kNobody) set_cursor_shape(shape);
  focus_cursor_on_off(shape, false);
}

void mark_focus_cursor_shown() {
  if (WindowDescriptor* d = drawable_desc(wst().focus_window)) d->flags |= kFlagCursorShown;
}
int focus_window_flag10() {
  const WindowDescriptor* d = drawable_desc(wst().focus_window);
  return d && shows_cursor(*d) ? 1 : 0;
}
// Touches only the descriptor; the screen changes at the next placement.
void store_window_cursor_shape(int slot, int shape) {
  if (WindowDescriptor* d = drawable_desc(slot)) d->cursor_shape = int16_t(shape);
}
void set_output_cursor_shape(int shape) { store_window_cursor_shape(wst().output_window, shape); }

void reset_focus_cursor_position() {
  int slot = wst().focus_window;
  WindowDescriptor* d = drawable_desc(slot);
  if (!d || !kind_is_data(d->kind)) return;
  // Zeroed first so the position is defined without a hook; for the top window the field hook may
  // then overwrite it through the pointers. The selection hook runs last, after the position is
  // settled.
  d->focus_cursor_col = d->focus_cursor_row = 0;
  if (top_window() == slot && dst().hooks.current_field_cursor)
    dst().hooks.current_field_cursor(int16_t(slot), &d->focus_cursor_col, &d->focus_cursor_row);
  if (dst().hooks.select_current_window) dst().hooks.select_current_window(int16_t(slot));
}

void reset_desktop_cursor() {
  WindowDescriptor* d = drawable_desc(1);
  if (!d) return;
  d->focus_cursor_col = d->focus_cursor_row = 0;
  clear_desktop_window(1);
}

SavedCursor save_text_cursor() {
  const WindowDrawState& ds = dst();
  SavedCursor c;
  c.shown = ds.cursor_owner != kNobody;
  c.shape = ds.cursor_owner_shape;
  c.col = ds.cursor_screen_col;
  c.row = ds.cursor_screen_row;
  c.owner = ds.cursor_owner;
  c.slot = ds.cursor_slot;
  return c;
}

// The cell is checked because the record may come from before a change of
// screen lines; an off-screen place hides the cursor rather than park it
// outside the screen.
void place_saved_cursor(const SavedCursor& c) {
  if (!c.shown || !on_screen(c.col, c.row)) {
    hide_text_cursor();
    return;
  }
  // A shown record without an owner is given to output; with kNobody, the owner-checked hide
  // functions would never remove it.
  place(c.slot, c.owner == kNobody ? kOutput : Owner(c.owner), c.col, c.row, c.shape);
}

}  // namespace sys
