// system/window_canvas.cpp: the script canvas and its lazily applied state,
// drawability, echo on and off, capture and restore of a window's view.
// States in system/window_draw_state.h; script views in
// system/window_canvas_view.cpp.
#include "system/window_canvas.h"

#include <algorithm>

#include "system/menu_line.h"
#include "system/message_box.h"
#include "system/screen_compose.h"
#include "system/window.h"
#include "system/window_cursor.h"
#include "system/window_draw_internal.h"
#include "system/window_frame.h"
#include "system/window_write.h"

namespace sys {

namespace {

bool below_canvas(int slot) { return !at_or_above_canvas(slot); }

// Sets the flag while the canvas covers the desktop (canvas_state 0) and the slot is not at or
// above it. The drawable tests call this, so asking whether a window may be drawn also records
// that its refresh is owed.
void mark_pending_when_covered(int slot) {
  WindowDescriptor* d = drawable_desc(slot);
  if (d && !desktop_shows() && below_canvas(slot)) d->flags |= kFlagRefreshPending;
}

// One test behind the public ones. A window passes when the caller's desktop_rule holds, when it
// stands at or above the canvas, or when a relayout runs and the caller accepts that. The pending
// mark is set before the answer is known, so a window let through by a relayout is marked too.
bool drawable_core(int slot, bool desktop_rule, bool relayout) {
  if (slot_is_placeholder(slot) || !drawable_slot(slot)) return false;
  mark_pending_when_covered(slot);
  return desktop_rule || at_or_above_canvas(slot) || (relayout && dst().relayout_active);
}

// Runs a view or editor redraw of the window's contents with the window as
// output window and the writers let through.
template <typename F>
void relayout_into(int slot, F&& redraw) {
  // The redraw hooks write to the output window, so the earlier one is kept and selected again
  // once the relayout flag is down.
  int16_t saved = wst().output_window;
  select_output_window(slot);
  begin_relayout();
  redraw();
  end_relayout();
  select_output_window(saved);
}

// Copies the window's interior into its canvas buffers (to_canvas) or back.
void copy_interior(WindowSlot& s, bool to_canvas, bool free_cells_only) {
  WindowDescriptor& d = *s.descriptor;
  // The interior begins past the frame, and one index serves both buffer pairs because view and
  // canvas share the stride.
  int f = frame_offset(d);
  for (int y = f; y < f + d.inner_height; ++y)
    for (int x = f; x < f + d.inner_width; ++x) {
      size_t i = size_t(y) * size_t(d.stride) + size_t(x);
      // A window without canvas buffers fails this test at every cell, so nothing is copied for it
      // in either direction.
      if (i >= s.chars.size() || i >= s.canvas_chars.size()) continue;
      // Cells marked in the layer map keep their contents; an empty map marks none.
      if (free_cells_only && i < s.layer_map.size() && s.layer_map[i]) continue;
      if (to_canvas) {
        s.canvas_chars[i] = s.chars[i];
        s.canvas_attrs[i] = s.attrs[i];
      } else {
        s.chars[i] = s.canvas_chars[i];
        s.attrs[i] = s.canvas_attrs[i];
      }
    }
}

void clear_canvas_buffers(WindowSlot& s) {
  std::fill(s.canvas_chars.begin(), s.canvas_chars.end(), ' ');
  std::fill(s.canvas_attrs.begin(), s.canvas_attrs.end(), s.descriptor->a.style);
}

// The descriptor is read unchecked, so callers look the slot up first. Without the hook nothing is
// drawn.
void relayout_images(int slot) {
  WindowDescriptor& d = *drawable_desc(slot);
  if (dst().hooks.relayout_window_images)
    relayout_into(slot, [&] { dst().hooks.relayout_window_images(int16_t(slot), d.inner_width, d.inner_height); });
}

void redraw_editor(int slot) {
  WindowDescriptor& d = *drawable_desc(slot);
  if (dst().hooks.editor_window_redraw)
    relayout_into(slot, [&] { dst().hooks.editor_window_redraw(int16_t(slot), d.inner_width, d.inner_height); });
}

}  // namespace

// --- drawability ------------------------------------------------------------

bool desktop_shows() { return dst().canvas_state != 0; }

// Echo counts only in the desktop rule: with the desktop showing, a window with echo off is
// refused unless force is set. A window at or above the canvas, or one drawn in a relayout, passes
// whatever its echo.
bool window_is_drawable(int slot, bool force) {
  const WindowDescriptor* d = drawable_desc(slot);
  return drawable_core(slot, desktop_shows() && d && (d->a.echo || force), true);
}
bool window_is_drawable_now(int slot) { return window_is_drawable(slot, dst().attr_apply_active != 0); }
bool window_drawable_mark_pending(int slot) { return drawable_core(slot, desktop_shows(), false); }
bool window_drawable_edges(int slot) { return drawable_core(slot, desktop_shows(), true); }
bool window_drawable_cursor(int slot) { return window_is_drawable(slot, false); }

// --- canvas state -----------------------------------------------------------

void set_canvas_state(int state) {
  // Changes the wanted state and the hidden mark but not the screen; apply_canvas_state later
  // compares canvas_state with canvas_displayed and does the work.
  dst().canvas_state = uint8_t(state);
  if (WindowDescriptor* d = drawable_desc(1)) d->hidden = uint8_t(state);
}

void apply_canvas_state() {
  WindowDrawState& ds = dst();
  WindowDescriptor* d = drawable_desc(1);
  // Equal states mean the screen is already right, so the sync functions can call this before each
  // draw at little cost.
  if (!d || ds.canvas_state == ds.canvas_displayed) return;
  if (ds.canvas_state != 0) {
    d->hidden = 0;  // the compositor takes off only what it sees
    take_window_off(1, true);
    d->hidden = 1;
    ds.canvas_displayed = ds.canvas_state;
  } else {
    d->hidden = 0;
    ds.canvas_displayed = 0;
    put_window_on(1, true);
  }
  update_visibility_flags();
  refresh_top_cursor();
}

void sync_canvas_before_draw(int slot) {
  if (dst().canvas_sync_enabled && below_canvas(slot)) apply_canvas_state();
}

void sync_canvas_display() {
  if (dst().canvas_sync_enabled) apply_canvas_state();
}

// Two cases differ. If the desktop is really displayed, the screen is copied into the canvas and
// slot 1 is put on top of it. If the change to the desktop was only wanted and not yet applied,
// the canvas never left the screen and resetting the state is enough.
void raise_canvas() {
  WindowDrawState& ds = dst();
  WindowSlot* s = drawable_slot(1);
  if (!s) return;
  WindowDescriptor& d = *s->descriptor;
  if (ds.canvas_displayed != 0) {
    // The message box goes and the menu line is brought up to date before the screen is read, or
    // the old ones would become part of the canvas.
    close_message_window();
    update_menu_line();
    // What the screen shows becomes the canvas, so nothing visibly changes.
    compose_from_screen(1);
    // The canvas buffers take the same cells, so a later restore_from_canvas brings back this
    // picture.
    s->canvas_chars = s->chars;
    s->canvas_attrs = s->attrs;
    ds.canvas_state = ds.canvas_displayed = 0;
    d.hidden = 0;
    put_window_on(1, false);
    update_visibility_flags();
  } else if (ds.canvas_state != 0) {
    ds.canvas_state = 0;
    d.hidden = 0;
  }
  d.out_cursor_col = d.out_cursor_row = 0;
  ds.canvas_copy_on_raise = 0;
  hide_text_cursor();
}

// Unlike raise_canvas, this paints the canvas with its own contents and does not take over what
// the screen shows.
void show_canvas() {
  WindowDescriptor* d = drawable_desc(1);
  if (!d) return;
  dst().canvas_state = dst().canvas_displayed = 0;
  d->hidden = 0;
  put_window_on(1, true);
  update_visibility_flags();
}

void clear_desktop_canvas() {
  WindowDrawState& ds = dst();
  WindowSlot* s = drawable_slot(1);
  if (!s) return;
  close_message_window();
  WindowDescriptor& d = *s->descriptor;
  d.focus_cursor_col = d.focus_cursor_row = 0;
  if (wst().focus_window == 1 && ds.hooks.select_current_window) ds.hooks.select_current_window(1);
  ds.canvas_copy_on_raise = 1;
  for (int slot : {1, 0}) {
    WindowDescriptor* w = drawable_desc(slot);
    if (!w) continue;
    fill_window_rect(slot, 0, 0, w->a.width - 1, w->a.height - 1, wst().desktop_attr, wst().desktop_char);
    refresh_window_rect(slot, 0, 0, w->a.width - 1, w->a.height - 1);
  }
  // fill_window_rect fills canvas buffers for kKindScript windows alone, so those of slot 1 are
  // filled here in full.
  std::fill(s->canvas_chars.begin(), s->canvas_chars.end(), wst().desktop_char);
  std::fill(s->canvas_attrs.begin(), s->canvas_attrs.end(), wst().desktop_attr);
}

// A plain flag, not a count: the first end_relayout ends every begin before it, so the pairs must
// not be nested.
void begin_relayout() { dst().relayout_active = 1; }
void end_relayout() { dst().relayout_active = 0; }

// --- echo -------------------------------------------------------------------

int window_echo_on(int slot) {
  WindowSlot* s = drawable_slot(slot);
  if (!s) return 0;
  WindowDescriptor& d = *s->descriptor;
  if (below_canvas(slot)) sync_canvas_before_draw(slot);
  if (d.a.echo) return 1;
  // Script windows, windows with the canvas marker and kinds outside the desktop group cannot have
  // their echo turned on here; the answer is 0.
  if (d.kind == kKindScript || d.marker == kMarkerCanvas || !kind_is_desktop(d.kind)) return 0;
  // Echo goes on before the repaint and the redraws, because window_is_drawable asks for it while
  // the desktop shows.
  d.a.echo = 1;
  d.flags |= kFlagEchoRequested;
  reload_window_contexts(slot);
  if (desktop_shows()) repaint_screen();
  if (kind_is_data(d.kind)) {
    d.out_cursor_col = d.out_cursor_row = d.focus_cursor_col = d.focus_cursor_row = 0;
    d.flags &= ~uint32_t(kFlagCanvasHolds | kFlagCursorShown);
    d.cursor_shape = d.saved_cursor_shape;
    if (wst().focus_window == slot && dst().hooks.select_current_window) dst().hooks.select_current_window(int16_t(slot));
    relayout_images(slot);
  } else if (kind_is_editor(d.kind)) {
    redraw_editor(slot);
  } else {
    return 0;
  }
  draw_window_frame(slot);
  repaint_window_edges(slot);
  return 1;
}

int set_window_echo(int slot, int on) {
  if (on) return window_echo_on(slot);
  WindowSlot* s = drawable_slot(slot);
  if (!s) return 0;
  WindowDescriptor& d = *s->descriptor;
  if (below_canvas(slot)) sync_canvas_before_draw(slot);
  // With echo already off only the request flag is dropped, and that counts as success.
  if (!d.a.echo) {
    d.flags &= ~uint32_t(kFlagEchoRequested);
    return 1;
  }
  uint8_t k = d.kind;
  if (k == kKindScript || k == kKindDialog || k == kKindEditor || k == kKindMemo || !kind_is_desktop(k)) return 0;
  // Laid out before the echo goes off: with it off the writers would drop
  // the very contents the canvas buffers are to keep.
  if (!desktop_shows()) {
    if (kind_is_data(k)) relayout_images(slot);
    else if (k == kKindPreview) redraw_editor(slot);
  }
  d.a.echo = 0;
  reload_window_contexts(slot);
  // The interior is saved after the relayout above, so the canvas buffers hold the contents the
  // window had when its echo went off. Frame cells are not copied and stay blank in the window's
  // style.
  if (!s->canvas_chars.empty()) {
    clear_canvas_buffers(*s);
    copy_interior(*s, true, false);
  }
  if (top_window() == slot) hide_window_cursor(slot);
  return 1;
}

void window_echo_statement(int slot, int on) {
  if (slot_is_placeholder(slot)) return;
  const int answer = set_window_echo(slot, on);
  if (wst().hooks.set_retval_logical) wst().hooks.set_retval_logical(answer != 0);
}

void capture_window_canvas(int slot) {
  WindowSlot* s = drawable_slot(slot);
  // Script windows already draw from their own canvas buffers, so they are left alone.
  if (!s || s->descriptor->kind == kKindScript) return;
  WindowDescriptor& d = *s->descriptor;
  d.flags |= kFlagCanvasHolds;
  if (!s->canvas_chars.empty()) {
    clear_canvas_buffers(*s);
    // A relayout is needed only when the canvas covers the windows both in the wanted state and on
    // the screen.
    if (!desktop_shows() && dst().canvas_displayed == 0) relayout_images(slot);
    draw_window_frame(slot);
    if (desktop_shows()) repaint_window_edges(slot);
    copy_interior(*s, true, false);
    // From here on the captured picture stands for the window, so echo goes off; dialogs keep
    // theirs.
    if (d.kind != kKindDialog) d.a.echo = 0;
  }
  hide_text_cursor();
  d.saved_cursor_shape = d.cursor_shape;
}

void restore_from_canvas(int slot) {
  WindowSlot* s = drawable_slot(slot);
  if (!s) return;
  // For a window with the canvas marker the cells its layer map marks are kept, and only the free
  // ones come back from the canvas.
  copy_interior(*s, false, s->descriptor->marker == kMarkerCanvas);
}

}  // namespace sys
