// system/window_write.cpp: the output and focus contexts and their writers:
// the gate that withholds writes, clipping to the window (output) or the
// canvas (focus), the layer rule of canvas windows, and sending owned cells
// to the screen. Contexts are described in system/window_draw_state.h.
#include "system/window_write.h"

#include <algorithm>
#include <cstring>

#include "platform/screen.h"
#include "system/screen_compose.h"
#include "system/video.h"
#include "system/window_canvas.h"
#include "system/window_draw_internal.h"

namespace sys {

// Turns write requests into changes of a window's character and attribute buffers, then sends the
// changed cells to the screen. Output writes pass through a gate and go straight into the window's
// buffer. Focus writes go into the larger scrollable canvas first, and the part inside the view is
// then copied to the window's buffer. Both paths end in send_window_run, which checks who owns the
// screen cells. The two cached contexts hold copies of descriptor fields, so they must be loaded
// again after a descriptor changes.
WindowDrawState& draw_state() { return system_state().draw; }

namespace {

enum class Op { Chars, Fill, SetAttr, Reverse, Cell };

struct Run {
  Op op;
  int col, row, count;
  const char* text;  // Op::Chars: the text (NUL or len ends it)
  int text_len;
  uint8_t ch, attr;
  int bar_attr;      // 0-255 for the 0xB3 cells, else -1
  bool force;        // Op::Cell: ignore the layer rule
};

// The slot number is stored even when nothing can be loaded, so the context counts as current and
// is not reloaded at each access. The loaded flag then stays false, and the writers return without
// writing.
void load_context(WriteContext& c, int slot) {
  c = WriteContext{};
  c.slot = int16_t(slot);
  if (slot < 0) return;
  if (slot_is_placeholder(slot)) {
    c.placeholder = true;
    return;
  }
  WindowSlot* s = drawable_slot(slot);
  if (!s) return;
  const WindowDescriptor& d = *s->descriptor;
  c.loaded = true;
  c.framed = d.a.hasframe != 0;
  c.stride = d.stride;
  c.col = d.a.origincol;
  c.row = d.a.originrow;
  c.kind = d.kind;
  c.marker = d.marker;
  c.level = s->level;
  c.shown = d.a.canvas != 0;
  c.width = d.a.width;
  c.height = d.a.height;
  c.visibility = d.visibility;
  c.echo = d.a.echo != 0;
  c.z_pos = s->z_pos;
  c.above_canvas = s->z_pos > desktop_level();
  c.canvas_kind = is_canvas_kind(slot);
}

// The context of a window changed behind our back (another routine set the
// output or focus window directly): the cache follows.
WriteContext& output_ctx() {
  WriteContext& c = dst().output;
  if (c.slot != wst().output_window) load_context(c, wst().output_window);
  return c;
}
WriteContext& focus_ctx() {
  WriteContext& c = dst().focus;
  if (c.slot != wst().focus_window) load_context(c, wst().focus_window);
  return c;
}

// The layer owning a buffer cell of a canvas window of level 0 (0 none);
// the map is indexed as if the window were framed.
uint8_t layer_at(const WindowSlot& s, int bx, int by, bool framed) {
  if (s.descriptor->marker != kMarkerCanvas || s.level != 0 || s.layer_map.empty()) return 0;
  // An unframed window is shifted by one row and column to match the framed layout. With stride
  // 82, unframed cell (0, 0) and framed cell (1, 1) both give index 83.
  int off = framed ? 0 : 1;
  size_t i = size_t(by + off) * size_t(s.descriptor->stride) + size_t(bx + off);
  return i < s.layer_map.size() ? s.layer_map[i] : 0;
}

// The map stores a layer as its number plus one, leaving 0 for unowned cells. While layer 2 is
// drawing, cells marked 0 or 3 accept the write and the others refuse it.
bool layer_blocks(const WindowSlot& s, int bx, int by, bool framed) {
  uint8_t l = layer_at(s, bx, by, framed);
  return l != 0 && l != uint8_t(dst().current_draw_layer + 1);
}

// Gate steps 1 to 3 for a cached context.
bool output_gate(const WriteContext& c) {
  if (c.placeholder || !c.loaded) return false;
  WindowDrawState& ds = dst();
  bool passes = (desktop_shows() && c.echo) || c.z_pos >= desktop_level() || ds.relayout_active;
  // Dialogs and windows of non-desktop kinds are not refused here; for them the echo test below
  // decides.
  if (!passes && kind_is_desktop(c.kind) && c.kind != kKindDialog) {
    // The write is dropped without reaching the buffer, so the flag records that the window needs
    // a refresh later.
    if (!desktop_shows()) drawable_desc(c.slot)->flags |= kFlagRefreshPending;
    return false;
  }
  // Without echo, a write gets through for a canvas-marked window, or while an attribute apply is
  // active with attr_apply_echo at 1.
  if (!c.echo && c.marker != kMarkerCanvas && !(ds.attr_apply_active && ds.attr_apply_echo == 1)) return false;
  return true;
}

// The text of a run ends at its length or at a NUL, whichever comes first.
int run_text_end(const Run& r) { return r.op == Op::Chars && r.text ? int(strnlen(r.text, size_t(r.text_len))) : 0; }

// A NUL is stored as a blank for Cell and Chars, but Fill stores its character unchanged, even 0.
// A Chars run without text gives blanks throughout.
uint8_t run_char(const Run& r, int i, int text_end) {
  if (r.op == Op::Fill) return r.ch;
  if (r.op == Op::Cell) return r.ch ? r.ch : ' ';
  return i < text_end && r.text[i] ? uint8_t(r.text[i]) : ' ';
}

// A dialog window's map of the controls that wrote its cells; it follows
// the buffer's size (a window that changed size is painted whole again).
void note_cell_control(WindowSlot& s, size_t at) {
  // A size mismatch discards the whole map, so every cell counts as written by no control until it
  // is written again. The index must already be checked against chars.
  if (s.cell_controls.size() != s.chars.size()) s.cell_controls.assign(s.chars.size(), 0);
  s.cell_controls[at] = dst().drawing_control;
}

void output_run(Run r) {
  const WriteContext& c = output_ctx();
  if (!output_gate(c)) return;
  // This comes after the gate, so a refused write leaves the snapshot in place, and before any
  // cell is sent, so the restored picture cannot cover the new text.
  restore_pending_snapshot();
  WindowSlot& s = *drawable_slot(c.slot);
  WindowDescriptor& d = *s.descriptor;
  // Callers count from the first interior cell. On a framed window the shift by one makes column
  // or row -1 land on the frame.
  int x = r.col + (c.framed ? 1 : 0), y = r.row + (c.framed ? 1 : 0);
  if (y < 0 || y >= c.height || r.count <= 0 || x + r.count <= 0 || x >= c.width) return;
  int first = 0;
  // Cells cut off at the left are remembered so the text stays aligned. With x = -3 and a count of
  // 10, first becomes 3 and at most 7 cells follow, starting with the fourth character.
  if (x < 0) first = -x, x = 0;
  // A window is never wider than its buffer rows (at most 255 cells).
  int n = std::min({r.count - first, c.width - x, int(kMaxBufferSide)});
  bool skip[kMaxBufferSide + 2] = {};
  bool any_skip = false;
  int text_end = run_text_end(r);
  for (int i = 0; i < n; ++i) {
    int bx = x + i;
    size_t at = size_t(y) * size_t(d.stride) + size_t(bx);
    if (at >= s.chars.size()) break;
    bool force = r.op == Op::Cell && r.force;
    if (!force && layer_blocks(s, bx, y, c.framed)) {
      // The blocked cell keeps its contents. Marking it also makes the sending step pass over it
      // and rules out the single-run path.
      skip[i] = any_skip = true;
      continue;
    }
    uint8_t attr = r.attr;
    if (r.op == Op::SetAttr || r.op == Op::Reverse) {
      // Reverse works on the attribute passed in, not on the one already in the cell. Both
      // operations leave the character and the control map untouched.
      s.attrs[at] = r.op == Op::Reverse ? reverse_attribute(r.attr) : r.attr;
      continue;
    }
    int ti = first + i;
    uint8_t ch = run_char(r, ti, text_end);
    if (r.bar_attr >= 0 && r.bar_attr <= 255 && ch == 0xB3) attr = uint8_t(r.bar_attr);
    s.chars[at] = ch;
    s.attrs[at] = attr;
    if (d.kind == kKindDialog) note_cell_control(s, at);
  }
  // With visibility 1 the buffers have been updated but nothing goes to the screen.
  if (c.visibility == 1) return;
  if (!c.above_canvas) sync_canvas_before_draw(c.slot);
  bool as_run = (r.op == Op::Chars || r.op == Op::Fill) && !any_skip && wst().output_fully_visible &&
                c.visibility == 2;
  send_window_run(c.slot, x, y, n, as_run, skip);
}

// Copies canvas cells to their place in the scrolled view; the caller must already have cut the
// range to that view. With scroll_row 5 and a frame offset of 1, canvas row 7 is read from buffer
// row 8 and written to buffer row 3.
void copy_view_cells(WindowSlot& s, int cx, int cy, int count, const bool* skip) {
  WindowDescriptor& d = *s.descriptor;
  int f = frame_offset(d);
  for (int i = 0; i < count; ++i) {
    if (skip && skip[i]) continue;
    size_t from = size_t(cy + f) * size_t(d.stride) + size_t(cx + i + f);
    size_t to = size_t(cy - d.scroll_row + f) * size_t(d.stride) + size_t(cx + i - d.scroll_col + f);
    if (from >= s.canvas_chars.size() || to >= s.chars.size()) continue;
    s.chars[to] = s.canvas_chars[from];
    s.attrs[to] = s.canvas_attrs[from];
  }
}

}  // namespace

// Takes x and y as buffer coordinates, frame included, and sends what the buffers hold now, so
// they must be written first. A return on hold, suspension or visibility 1 loses no data, as the
// cells stay in the buffers.
void send_window_run(int slot, int x, int y, int count, bool as_run, const bool* skip) {
  WindowSlot* s = drawable_slot(slot);
  if (!s || count <= 0) return;
  const WindowDescriptor& d = *s->descriptor;
  if (d.visibility == 1 || dst().refresh_hold > 0 || (d.flags & kFlagSuspended)) return;
  int sx = d.a.origincol + x, sy = d.a.originrow + y;
  WindowState& st = wst();
  if (sy < 0 || sy >= st.screen_rows) return;
  // Only the first cell's owner is checked here. By setting as_run the caller vouches that the
  // rest of the run is visible too; a run crossing a screen edge falls through to the loop below.
  if (as_run && sx >= 0 && sx + count <= st.screen_cols && compose_owner(sx, sy) == slot) {
    uint8_t cells[2 * kMaxBufferSide + 4];
    size_t at = size_t(y) * size_t(d.stride) + size_t(x);
    for (int i = 0; i < count; ++i) {
      cells[2 * i] = s->chars[at + size_t(i)];
      cells[2 * i + 1] = s->attrs[at + size_t(i)];
    }
    write_chars_safe(sx, sy, count, cells);
    return;
  }
  for (int i = 0; i < count; ++i) {
    int col = sx + i;
    if ((skip && skip[i]) || col < 0 || col >= st.screen_cols || compose_owner(col, sy) != slot) continue;
    size_t at = size_t(y) * size_t(d.stride) + size_t(x + i);
    // A shadowed cell is sent in attribute 8 while the buffer keeps its real attribute, so the
    // colour returns when the cell is sent again without the shadow.
    uint8_t attr = st.shadows_on && compose_shadow_at(col, sy) ? 8 : s->attrs[at];
    set_cell_safe(col, sy, s->chars[at], attr);
  }
}

bool output_gate_passes() { return output_gate(output_ctx()); }
const WriteContext& output_context() { return output_ctx(); }

// --- contexts ---------------------------------------------------------------

void select_output_window(int slot) {
  if (slot == dst().output.slot && slot == wst().output_window && dst().output.loaded) return;
  set_output_window(slot);
  load_context(dst().output, slot);
  update_visibility_flags();
}

void select_focus_context(int slot) {
  set_focus(slot);
  load_context(dst().focus, slot);
  update_visibility_flags();
  if (dst().hooks.select_current_window) dst().hooks.select_current_window(int16_t(slot));
}

// Needed after a descriptor changes under an unchanged slot number, because output_ctx and
// focus_ctx compare slot numbers only and would keep the old copies.
void reload_window_contexts(int slot) {
  if (slot == wst().output_window) load_context(dst().output, slot);
  if (slot == wst().focus_window) load_context(dst().focus, slot);
  update_visibility_flags();
}

void reselect_contexts(int output, int focus) {
  // Clearing the cached state defeats the early return in select_output_window, so the context is
  // loaded afresh even when the same slot is chosen again.
  dst().output.loaded = false;
  dst().output.slot = -2;
  dst().focus.slot = -2;
  select_output_window(output);
  select_focus_context(focus);
}

// --- output writers ---------------------------------------------------------

void output_write_char(int col, int row, uint8_t attr, uint8_t ch, bool force) {
  output_run(Run{Op::Cell, col, row, 1, nullptr, 0, ch, attr, -1, force});
}
void output_put_char(int col, int row, uint8_t attr, uint8_t ch) { output_write_char(col, row, attr, ch, false); }
void output_fill(int col, int row, uint8_t attr, uint8_t ch, int count) {
  output_run(Run{Op::Fill, col, row, count, nullptr, 0, ch, attr, -1, false});
}
void output_write_run(int col, int row, uint8_t attr, const char* text, int len, int bar_attr) {
  // len is both the number of cells and the limit on the text: "ab" with len 5 writes "ab" and
  // three blanks.
  output_run(Run{Op::Chars, col, row, len, text, len, 0, attr, bar_attr, false});
}
void output_write_text(int col, int row, uint8_t attr, const char* text, int len) {
  output_write_run(col, row, attr, text, len, -1);
}
void output_write_string(int col, int row, uint8_t attr, const char* text) {
  // A null or empty text gives a count of 0, which output_run rejects, so nothing is written.
  int len = text ? int(std::strlen(text)) : 0;
  output_write_run(col, row, attr, text, len, -1);
}
void output_set_attr(int col, int row, int count, uint8_t attr) {
  output_run(Run{Op::SetAttr, col, row, count, nullptr, 0, 0, attr, -1, false});
}
void output_reverse_attr(int col, int row, int count, uint8_t attr) {
  output_run(Run{Op::Reverse, col, row, count, nullptr, 0, 0, attr, -1, false});
}

int window_cell_control(int slot, int col, int row) {
  const WindowSlot* s = drawable_slot(slot);
  if (!s || s->descriptor->kind != kKindDialog) return 0;
  const WindowDescriptor& d = *s->descriptor;
  const int off = frame_offset(d);
  const int x = col + off, y = row + off;
  // Frame cells count as outside, so they report 0 just as unowned interior cells do.
  if (x < off || y < off || x >= d.a.width - off || y >= d.a.height - off) return 0;
  const size_t at = size_t(y) * size_t(d.stride) + size_t(x);
  return at < s->cell_controls.size() ? s->cell_controls[at] : 0;
}

void blank_cells_of_no_control(int slot, uint8_t attr) {
  WindowSlot* s = drawable_slot(slot);
  if (!s || s->descriptor->kind != kKindDialog) return;
  const WindowDescriptor& d = *s->descriptor;
  const int off = frame_offset(d);
  for (int y = off; y < d.a.height - off; ++y) {
    for (int x = off; x < d.a.width - off; ++x) {
      const size_t at = size_t(y) * size_t(d.stride) + size_t(x);
      // A cell beyond the end of the control map counts as written by no control and is blanked.
      if (at >= s->chars.size() || (at < s->cell_controls.size() && s->cell_controls[at] != 0)) continue;
      s->chars[at] = ' ';
      s->attrs[at] = attr;
    }
    // The whole interior row is sent, control cells included, with ownership checked cell by cell.
    send_window_run(slot, off, y, d.a.width - 2 * off, false, nullptr);
  }
}

// The background is the high nibble with the blink bit; the new foreground
// takes it whole, so a blinking background becomes an intense foreground.
// "Equal" compares that background with the foreground's low three bits.
uint8_t reverse_attribute(uint8_t attr) {
  // Swapping equal colours would change nothing useful, so 0x11 and 0x19 come back unchanged. A
  // background with the blink bit is at least 8 and cannot match here.
  if ((attr >> 4) == (attr & 0x07)) return attr;
  // The mask drops the blink bit that an intense foreground would otherwise set: 0x1F becomes
  // 0xF1, then 0x71.
  return uint8_t((((attr & 0x0F) << 4) | (attr >> 4)) & 0x7F);
}

// --- focus writers ----------------------------------------------------------

void focus_write(int col, int row, uint8_t attr, const char* text, int len, bool write_attrs, bool write_chars,
                 int line_mode) {
  WriteContext& c = focus_ctx();
  if (c.placeholder || !c.loaded || len <= 0) return;
  restore_pending_snapshot();
  int slot = c.slot;
  WindowSlot& s = *drawable_slot(slot);
  WindowDescriptor& d = *s.descriptor;
  bool canvas_window = is_canvas_kind(slot);
  // Capture before writing, so the write is not lost under the captured view.
  if (!canvas_window && d.a.echo && d.kind != kKindDialog) {
    capture_window_canvas(slot);
    // c refers to the shared focus context, so this refreshes the cache itself from the descriptor
    // as it stands after the capture.
    load_context(c, slot);
  }
  int f = frame_offset(d);
  // Writes are cut to the canvas (its interior when framed) and its buffers.
  int cw = std::min<int>(d.canvas_inner_width, d.stride - f), chh = d.canvas_inner_height;
  if (s.canvas_chars.empty() || row < 0 || row >= chh || col >= cw || col + len <= 0) return;
  // Requires the buffer to hold the complete row, which lets the write loop below go without a
  // check for each cell.
  if (size_t(row + f + 1) * size_t(d.stride) > s.canvas_chars.size()) return;
  // With col -2 and len 5 on a wide canvas, first is 2, c0 is 0 and n is 3, so writing starts at
  // the third character.
  int first = col < 0 ? -col : 0;
  int c0 = col + first, n = std::min(len - first, cw - c0);
  bool in_view = row >= d.scroll_row && row < d.scroll_row + d.inner_height && c0 < d.scroll_col + d.inner_width &&
                 c0 + n > d.scroll_col;
  // Raised before the write: raising copies the screen into the canvas.
  if (slot == 1 && desktop_shows() && in_view) {
    if (dst().canvas_copy_on_raise) raise_canvas();
    else show_canvas();
    dst().canvas_state = 1;
    dst().canvas_displayed = 0;
  }
  for (int i = 0; i < n; ++i) {
    size_t at = size_t(row + f) * size_t(d.stride) + size_t(c0 + i + f);
    uint8_t ch = text ? uint8_t(text[first + i]) : ' ';
    // A line mode from 1 to 3 takes precedence over write_chars and merges with the character
    // already on the canvas, so the old cell must be read before it is replaced.
    if (line_mode >= 1 && line_mode <= 3) s.canvas_chars[at] = line_merge_char(s.canvas_chars[at], ch, line_mode);
    else if (write_chars) s.canvas_chars[at] = ch;
    if (write_attrs) s.canvas_attrs[at] = attr;
  }
  // The part inside the view is shown.
  int vx0 = std::max(c0, int(d.scroll_col)), vx1 = std::min(c0 + n, d.scroll_col + d.inner_width);
  if (row < d.scroll_row || row >= d.scroll_row + d.inner_height || vx1 <= vx0) return;
  // The text is already on the canvas at this point; only its display is withheld for a window
  // below the desktop level.
  if (!desktop_shows() && s.z_pos < desktop_level() && d.kind != kKindDialog) return;
  bool skip[kMaxBufferSide + 2] = {};
  bool any_skip = false;
  if (!canvas_window) {
    if (d.hidden || !window_is_drawable_now(slot)) return;
    // Any layer's cell is passed over here, even one of the layer now drawing, unlike in
    // layer_blocks. The canvas still receives the text.
    for (int i = 0; i < vx1 - vx0; ++i)
      if (layer_at(s, vx0 + i - d.scroll_col + f, row - d.scroll_row + f, d.a.hasframe)) skip[i] = any_skip = true;
  } else if (!d.a.canvas) {
    return;
  }
  copy_view_cells(s, vx0, row, vx1 - vx0, any_skip ? skip : nullptr);
  bool as_run = write_attrs && write_chars && !any_skip && wst().focus_fully_visible && d.visibility == 2;
  send_window_run(slot, vx0 - d.scroll_col + f, row - d.scroll_row + f, vx1 - vx0, as_run, skip);
}

void focus_put_char(int col, int row, uint8_t attr, uint8_t ch) {
  char t = char(ch);
  focus_write(col, row, attr, &t, 1, true, true, 0);
}

void focus_fill(int col, int row, uint8_t attr, uint8_t ch, int count) {
  // Must precede the memset, where a negative count would turn into a huge size.
  if (count <= 0) return;
  // Cut to the widest canvas a window can have before building the run.
  count = std::min(count, int(kMaxBufferSide) + 1);
  char buf[kMaxBufferSide + 1];
  std::memset(buf, ch, size_t(count));
  focus_write(col, row, attr, buf, count, true, true, 0);
}

void focus_write_text(int col, int row, uint8_t attr, const char* text, int len) {
  focus_write(col, row, attr, text, len, true, true, 0);
}

void focus_write_chars(int col, int row, const char* text, int len, int line_mode) {
  // The attribute 0 is a filler: write_attrs is false, so the cells keep their colours.
  focus_write(col, row, 0, text, len, false, true, line_mode);
}

uint8_t current_text_attribute() {
  const WindowDescriptor* d = drawable_desc(wst().focus_window);
  if (d && d->marker == kMarkerCanvas) return d->colours[5];
  return wst().default_attr;
}

}  // namespace sys
