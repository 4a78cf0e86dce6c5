// system/screen_compose.cpp: screen composition, region repaint and shadows.
//
// Map layout (every map row is screen columns + 2 = 82 entries):
// | map | entries | cell (col, row) at | meaning |
// | owner map | (rows + 1) x 82, u16 | (row + 1) x 82 + col + 2 | topmost window of the cell |
// | below map of a window | the same | the same | next window below it in the cell's stack |
// | above map of a window | the same | the same | next window above it, its own slot when on top |
// | shadow map | rows x 82, u8 | row x 82 + col | 1 where a shadow falls |
// The first row and the two first columns of the owner and link maps hold
// cells one row above and two columns left of the screen, so the shadow rule
// can look there. kCellNone in a window's links: it is not in that cell's
// stack. Slot 0 lies in every stack with links 0: it is the bottom.
// The maps hold 16-bit slot numbers so that every slot of a full table works.
#include "system/screen_compose.h"

#include <algorithm>
#include <cstring>

#include "platform/screen.h"
#include "system/messages.h"
#include "system/system_state.h"
#include "system/video.h"

namespace sys {

namespace {

constexpr int kErrCellStack = 807;  // a window cannot be placed in a cell's stack

WindowState& ws() { return system_state().windows; }
int map_w() { return ws().screen_cols + 2; }
int map_size() { return (ws().screen_rows + 1) * map_w(); }
int mi(int col, int row) { return (row + 1) * map_w() + col + 2; }
uint16_t& below(WindowSlot& s, int i) { return s.cell_links[size_t(i)]; }
uint16_t& above(WindowSlot& s, int i) { return s.cell_links[size_t(map_size() + i)]; }
WindowSlot& slot_at(uint16_t s) { return ws().slots[s]; }
int zpos(uint16_t s) { return ws().slots[s].z_pos; }
bool has_shadow(uint16_t s) {
  const WindowSlot& w = ws().slots[s];
  return w.descriptor && w.descriptor->a.hasshadow;
}

struct Rect {
  int x1 = 1, y1 = 1, x2 = 0, y2 = 0;  // empty
  bool empty() const { return x2 < x1 || y2 < y1; }
  void add(int x, int y) {
    if (empty()) {
      x1 = x2 = x;
      y1 = y2 = y;
      return;
    }
    x1 = std::min(x1, x);
    y1 = std::min(y1, y);
    x2 = std::max(x2, x);
    y2 = std::max(y2, y);
  }
};

bool on_screen(int col, int row) { return col >= 0 && row >= 0 && col < ws().screen_cols && row < ws().screen_rows; }

// A window usable by the compositor: in use, with a descriptor.
WindowSlot* live_slot(int slot) {
  WindowSlot* w = compose_slot_ptr(slot);
  if (!w || w->pseudo || !w->descriptor || w->cell_links.empty()) return nullptr;
  return w;
}

// The window rectangle (x1..y2 in window coordinates) in screen coordinates,
// cut to the window and to the map area (two columns left, one row above).
Rect map_rect(const WindowDescriptor& d, int x1, int y1, int x2, int y2) {
  Rect r;
  r.x1 = d.a.origincol + std::max(x1, 0);
  r.y1 = d.a.originrow + std::max(y1, 0);
  r.x2 = d.a.origincol + std::min<int>(x2, d.a.width - 1);
  r.y2 = d.a.originrow + std::min<int>(y2, d.a.height - 1);
  r.x1 = std::max(r.x1, -2);
  r.y1 = std::max(r.y1, -1);
  r.x2 = std::min(r.x2, ws().screen_cols - 1);
  r.y2 = std::min(r.y2, ws().screen_rows - 1);
  return r;
}

void shadow_band_update(const Rect& r, Rect* changed) {
  WindowState& w = ws();
  for (int row = std::max(r.y1, 0); row <= std::min(r.y2 + 1, w.screen_rows - 1); ++row)
    for (int col = std::max(r.x1, 0); col <= std::min(r.x2 + 2, w.screen_cols - 1); ++col) {
      uint8_t now = w.shadows_on && shadow_rule(col, row) ? 1 : 0;
      uint8_t& cell = w.shadow_map[size_t(row * map_w() + col)];
      if (cell != now) {
        cell = now;
        changed->add(col, row);
      }
    }
}

void finish_change(const Rect& r, Rect changed, bool paint) {
  shadow_band_update(r, &changed);
  if (paint && !changed.empty()) repaint_screen_rect(changed.x1, changed.y1, changed.x2, changed.y2, true);
}

// The window a take-off or put-on works on and its rectangle in map cells;
// nullptr when there is none (the background and hidden windows never move).
WindowSlot* change_target(int slot, int x1, int y1, int x2, int y2, Rect* r) {
  ws().changed_flag = 0;
  WindowSlot* w = live_slot(slot);
  if (!w || slot == 0 || w->descriptor->hidden) return nullptr;
  *r = map_rect(*w->descriptor, x1, y1, x2, y2);
  return w;
}

// Places the window into the stack of map cell i below its owner; false when
// the links are inconsistent.
bool insert_below_owner(uint16_t slot, WindowSlot& w, int i) {
  int z = w.z_pos;
  uint16_t cur = ws().owner_map[size_t(i)];
  for (size_t steps = 0; steps <= ws().slots.size(); ++steps) {
    uint16_t b = below(slot_at(cur), i);
    if (cur == 0 || b == kCellNone) return false;
    if (zpos(b) < z) {
      below(w, i) = b;
      above(w, i) = cur;
      above(slot_at(b), i) = slot;
      below(slot_at(cur), i) = slot;
      return true;
    }
    cur = b;
  }
  return false;
}

void compute_clip(WindowDescriptor& d) {
  WindowState& w = ws();
  int col = d.a.origincol, row = d.a.originrow;
  int last_col = col + d.a.width - 1, last_row = row + d.a.height - 1;
  bool work_area = kind_is_desktop(d.kind) && !d.a.floating;  // rows 0 and the last belong to the lines
  int top_limit = work_area ? 1 : 0;
  int bottom_limit = work_area ? w.screen_rows - 2 : w.screen_rows - 1;
  d.clip_left = d.clip_top = d.clip_right = d.clip_bottom = -1;
  d.visibility = 1;
  if (col >= w.screen_cols || row >= w.screen_rows || last_col < 0 || last_row < 0) return;
  int l = std::max(col, 0), t = std::max(row, top_limit);
  int r = std::min(last_col, w.screen_cols - 1), b = std::min(last_row, bottom_limit);
  if (r < l || b < t) return;
  d.clip_left = int16_t(l);
  d.clip_top = int16_t(t);
  d.clip_right = int16_t(r);
  d.clip_bottom = int16_t(b);
  bool inside = col >= 0 && row >= 1 && last_col <= w.screen_cols - 1 && last_row <= w.screen_rows - 2;
  d.visibility = inside ? 2 : 3;
}

bool rects_meet(int ax1, int ay1, int ax2, int ay2, int bx1, int by1, int bx2, int by2) {
  return ax1 <= bx2 && bx1 <= ax2 && ay1 <= by2 && by1 <= ay2;
}

// Repaints the cells of a screen rectangle from the owner map: all of them,
// or only those that `only` owns, in runs of neighbouring cells.
void repaint_cells(Rect r, int only) {
  WindowState& w = ws();
  r.x1 = std::max(r.x1, 0);
  r.y1 = std::max(r.y1, 0);
  r.x2 = std::min(r.x2, w.screen_cols - 1);
  r.y2 = std::min(r.y2, w.screen_rows - 1);
  uint8_t buf[2 * 82];
  for (int row = r.y1; row <= r.y2; ++row) {
    int col = r.x1;
    while (col <= r.x2) {
      if (only >= 0 && compose_owner(col, row) != only) {
        ++col;
        continue;
      }
      int end = col;
      while (end + 1 <= r.x2 && (only < 0 || compose_owner(end + 1, row) == only)) ++end;
      repaint_screen_run(col, row, end, buf);
      col = end + 1;
    }
  }
}

// The edge bands of a window in screen coordinates: left column, top row,
// bottom row with the shadow row, right column with the shadow columns.
void repaint_bands(const WindowDescriptor& d, bool frame_bands) {
  int x = d.a.origincol, y = d.a.originrow, w = d.a.width, h = d.a.height;
  Rect bands[4] = {{x, y, x, y + h - 1}, {x, y, x + w - 1, y}, {x, y + h - 1, x + w + 1, y + h},
                   {x + w - 1, y, x + w + 1, y + h}};
  for (int i = frame_bands ? 0 : 2; i < 4; ++i) repaint_cells(bands[i], -1);
}

}  // namespace

void compose_init(int rows) {
  WindowState& w = ws();
  w.screen_rows = rows;
  w.owner_map.assign(size_t(map_size()), 0);
  w.shadow_map.assign(size_t(rows * map_w()), 0);
}

uint16_t compose_owner(int col, int row) {
  if (col < -2 || row < -1 || col >= ws().screen_cols || row >= ws().screen_rows) return kCellNone;
  size_t i = size_t(mi(col, row));
  return i < ws().owner_map.size() ? ws().owner_map[i] : kCellNone;
}

bool compose_shadow_at(int col, int row) {
  if (!on_screen(col, row)) return false;
  size_t i = size_t(row * map_w() + col);
  return i < ws().shadow_map.size() && ws().shadow_map[i] != 0;
}

WindowSlot* compose_slot_ptr(int slot) {
  if (slot < 0 || size_t(slot) >= ws().slots.size()) return nullptr;
  return &ws().slots[size_t(slot)];
}

void compose_reset_links(int slot) {
  WindowSlot* w = compose_slot_ptr(slot);
  if (!w) return;
  w->cell_links.assign(size_t(2 * map_size()), slot == 0 ? 0 : kCellNone);
}

bool shadow_rule(int col, int row) {
  if (!on_screen(col, row)) return false;
  uint16_t p = compose_owner(col, row), q = compose_owner(col - 2, row - 1);
  if (p == kCellNone || q == kCellNone || p == q) return false;
  int zp = zpos(p);
  if (zpos(q) <= zp) return false;
  int iq = mi(col - 2, row - 1);
  for (uint16_t x = q; x != kCellNone && zpos(x) > zp;) {
    if (has_shadow(x)) return true;
    if (x == 0) break;
    x = below(slot_at(x), iq);
  }
  return false;
}

int take_off_screen(int slot, int x1, int y1, int x2, int y2, bool paint) {
  WindowState& st = ws();
  Rect r;
  WindowSlot* w = change_target(slot, x1, y1, x2, y2, &r);
  if (!w || r.empty()) return 0;
  Rect changed;
  for (int row = r.y1; row <= r.y2; ++row)
    for (int col = r.x1; col <= r.x2; ++col) {
      int i = mi(col, row);
      uint16_t b = below(*w, i), a = above(*w, i);
      if (b == kCellNone) continue;
      if (st.owner_map[size_t(i)] == slot) {
        st.owner_map[size_t(i)] = b;
        above(slot_at(b), i) = b;
        st.changed_flag = 1;
        if (on_screen(col, row)) changed.add(col, row);
      } else {
        below(slot_at(a), i) = b;
        above(slot_at(b), i) = a;
      }
      below(*w, i) = above(*w, i) = kCellNone;
    }
  finish_change(r, changed, paint);
  return st.changed_flag;
}

int take_window_off(int slot, bool paint) {
  WindowSlot* w = live_slot(slot);
  if (!w) return 0;
  int changed = take_off_screen(slot, 0, 0, w->descriptor->a.width - 1, w->descriptor->a.height - 1, paint);
  if (!w->descriptor->hidden) w->descriptor->flags |= kFlagOffScreen;
  return changed;
}

int put_on_screen(int slot, int x1, int y1, int x2, int y2, bool paint) {
  WindowState& st = ws();
  Rect r;
  WindowSlot* w = change_target(slot, x1, y1, x2, y2, &r);
  if (!w) return 0;
  w->descriptor->flags &= ~uint32_t(kFlagOffScreen);
  if (r.empty()) return 0;
  Rect changed;
  bool reported = false;
  for (int row = r.y1; row <= r.y2; ++row)
    for (int col = r.x1; col <= r.x2; ++col) {
      int i = mi(col, row);
      if (below(*w, i) != kCellNone) continue;
      uint16_t o = st.owner_map[size_t(i)];
      if (zpos(o) < w->z_pos) {
        above(slot_at(o), i) = uint16_t(slot);
        below(*w, i) = o;
        above(*w, i) = uint16_t(slot);
        st.owner_map[size_t(i)] = uint16_t(slot);
        st.changed_flag = 1;
        if (on_screen(col, row)) changed.add(col, row);
      } else if (!insert_below_owner(uint16_t(slot), *w, i) && !reported) {
        report_internal_error(kErrCellStack);
        reported = true;
      }
    }
  finish_change(r, changed, paint);
  return st.changed_flag;
}

int put_on_screen_ex(int slot, int x1, int y1, int x2, int y2, bool paint, bool hide_cursor) {
  if (hide_cursor) {
    WindowSlot* w = live_slot(slot);
    const platform::CellScreen& s = platform::screen();
    if (w && platform::screen_cursor_visible(s)) {
      const WindowDescriptor& d = *w->descriptor;
      int cx = s.cursor_col - d.a.origincol, cy = s.cursor_row - d.a.originrow;
      uint16_t owner = compose_owner(s.cursor_col, s.cursor_row);
      if (cx >= x1 && cx <= x2 && cy >= y1 && cy <= y2 && owner != kCellNone && zpos(owner) < w->z_pos)
        cursor_off();
    }
  }
  return put_on_screen(slot, x1, y1, x2, y2, paint);
}

int put_window_on(int slot, bool paint) {
  WindowSlot* w = live_slot(slot);
  if (!w) return 0;
  return put_on_screen(slot, 0, 0, w->descriptor->a.width - 1, w->descriptor->a.height - 1, paint);
}

void refresh_window_rect(int slot, int x1, int y1, int x2, int y2) { refresh_window_rect_ex(slot, x1, y1, x2, y2, false); }

void refresh_window_rect_ex(int slot, int x1, int y1, int x2, int y2, bool force) {
  WindowSlot* w = live_slot(slot);
  if (!w || x2 < x1 || y2 < y1) return;
  const WindowDescriptor& d = *w->descriptor;
  if (d.visibility == 1 || d.hidden || ((d.flags & kFlagSuspended) && !force)) return;
  Rect r{d.a.origincol + std::max(x1, 0), d.a.originrow + std::max(y1, 0),
         d.a.origincol + std::min<int>(x2, d.a.width - 1), d.a.originrow + std::min<int>(y2, d.a.height - 1)};
  if (!rects_meet(r.x1, r.y1, r.x2, r.y2, d.clip_left, d.clip_top, d.clip_right, d.clip_bottom)) return;
  repaint_cells(r, slot);
}

void repaint_screen_rect(int x1, int y1, int x2, int y2, bool paint) {
  if (!paint || x2 < x1 || y2 < y1) return;
  repaint_cells(Rect{x1, y1, x2, y2}, -1);
}

void repaint_screen_rows(int x1, int y1, int x2, int y2) { repaint_screen_rect(x1, y1, x2, y2, true); }

void repaint_screen() { repaint_screen_rect(0, 0, ws().screen_cols - 1, ws().screen_rows - 1, true); }

void repaint_screen_cell(int col, int row) {
  if (on_screen(col, row)) repaint_screen_rect(col, row, col, row, true);
}

void repaint_window_cell(int slot, int col, int row) {
  WindowSlot* w = live_slot(slot);
  if (!w || (w->descriptor->flags & kFlagSuspended) || compose_owner(col, row) != slot) return;
  repaint_screen_cell(col, row);
}

void repaint_window_edges(int slot) {
  WindowSlot* w = live_slot(slot);
  if (!w || w->descriptor->hidden) return;
  const WindowDescriptor& d = *w->descriptor;
  if (!d.a.hasframe && !d.a.hasshadow) return;
  repaint_bands(d, true);
}

void draw_window_shadow(int slot) {
  WindowSlot* w = live_slot(slot);
  // The canvas attribute is not asked: a weakly hidden window still shows, and so does its shadow.
  if (!w || !ws().shadows_on || w->descriptor->hidden || (w->descriptor->flags & kFlagSuspended)) return;
  repaint_bands(*w->descriptor, false);
}

int window_fully_visible(int slot) {
  WindowSlot* w = live_slot(slot);
  if (!w || w->slot_id != slot) return 0;
  const WindowDescriptor& d = *w->descriptor;
  int x1 = d.a.origincol, y1 = d.a.originrow, x2 = x1 + d.a.width - 1, y2 = y1 + d.a.height - 1;
  for (size_t s = 1; s < ws().slots.size(); ++s) {
    const WindowSlot& o = ws().slots[s];
    if (int(s) == slot || o.slot_id != int(s) || o.pseudo || !o.descriptor || o.descriptor->hidden) continue;
    if (o.z_pos <= w->z_pos) continue;
    const WindowDescriptor& od = *o.descriptor;
    int ox1 = od.a.origincol, oy1 = od.a.originrow, ox2 = ox1 + od.a.width - 1, oy2 = oy1 + od.a.height - 1;
    // A shadowed window above darkens two columns right and one row below itself.
    if (od.a.hasshadow) {
      ox2 += 2;
      oy2 += 1;
    }
    if (rects_meet(x1, y1, x2, y2, ox1, oy1, ox2, oy2)) return 0;
  }
  return 1;
}

void update_visibility_flags() {
  ws().output_fully_visible = int16_t(window_fully_visible(ws().output_window));
  ws().focus_fully_visible = int16_t(window_fully_visible(ws().focus_window));
}

void shadow_map_update_cells(int x1, int y1, int x2, int y2) {
  Rect changed;
  // The band update looks two columns right and one row below its rectangle.
  shadow_band_update(Rect{x1 - 2, y1 - 1, x2, y2}, &changed);
}

void shadow_map_update_runs(int x1, int y1, int x2, int y2) { shadow_map_update_cells(x1, y1, x2, y2); }

void compose_from_screen(int slot) {
  WindowSlot* w = live_slot(slot);
  if (!w) return;
  WindowDescriptor& d = *w->descriptor;
  for (int y = 0; y < d.a.height; ++y)
    for (int x = 0; x < d.a.width; ++x) {
      int col = d.a.origincol + x, row = d.a.originrow + y;
      if (!on_screen(col, row)) continue;
      const WindowSlot* o = compose_slot_ptr(compose_owner(col, row));
      if (!o || !o->descriptor) continue;
      const WindowDescriptor& od = *o->descriptor;
      size_t from = size_t(row - od.a.originrow) * od.stride + size_t(col - od.a.origincol);
      size_t to = size_t(y) * d.stride + size_t(x);
      w->chars[to] = o->chars[from];
      w->attrs[to] = compose_shadow_at(col, row) ? 8 : o->attrs[from];
    }
}

void paint_screen_run(int col, int row, int last_col, uint8_t attr, const char* text, bool keep_chars) {
  if (row < 0 || row >= ws().screen_rows) return;
  size_t len = std::strlen(text);
  int first = std::max(col, 0), last = std::min(last_col, ws().screen_cols - 1);
  if (last < first) return;
  uint8_t buf[2 * 82];
  for (int c = first; c <= last; ++c) {
    size_t k = size_t(c - col);
    uint8_t ch = k < len ? uint8_t(text[k]) : ' ';
    WindowSlot* o = compose_slot_ptr(compose_owner(c, row));
    if (o && o->descriptor) {
      const WindowDescriptor& od = *o->descriptor;
      size_t at = size_t(row - od.a.originrow) * od.stride + size_t(c - od.a.origincol);
      if (!keep_chars) o->chars[at] = ch;
      else ch = o->chars[at];
      o->attrs[at] = attr;
    }
    buf[(c - first) * 2] = ch;
    buf[(c - first) * 2 + 1] = attr;
  }
  write_chars_safe(first, row, last - first + 1, buf);
}

void set_window_clip(WindowDescriptor& d, int col, int row) {
  d.a.origincol = int16_t(col);
  d.a.originrow = int16_t(row);
  compute_clip(d);
}

void set_window_extent(WindowDescriptor& d, int width, int height) {
  d.a.width = int16_t(width);
  d.a.height = int16_t(height);
  compute_clip(d);
}

void compose_unlink_all() {
  for (size_t s = 1; s < ws().slots.size(); ++s)
    if (ws().slots[s].slot_id == int(s)) take_window_off(int(s), false);
}

void compose_resize_screen(int rows) {
  WindowState& st = ws();
  compose_init(rows);
  for (size_t s = 0; s < st.slots.size(); ++s) {
    WindowSlot& w = st.slots[s];
    if (w.slot_id != int(s) || w.pseudo || !w.descriptor) continue;
    compose_reset_links(int(s));
    WindowDescriptor& d = *w.descriptor;
    if (d.buffer_rows < rows) {
      // The desktop windows' new rows show the desktop fill, like the rows above them.
      uint8_t ch = s <= 1 ? st.desktop_char : ' ', attr = s <= 1 ? st.desktop_attr : d.a.style;
      size_t n = size_t(d.stride) * size_t(rows);
      w.chars.resize(n, ch);
      w.attrs.resize(n, attr);
      if (!w.canvas_chars.empty()) w.canvas_chars.resize(n, ch);
      if (!w.canvas_attrs.empty()) w.canvas_attrs.resize(n, attr);
      if (!w.layer_map.empty()) w.layer_map.resize(n, 0);
      d.buffer_rows = int16_t(rows);
    }
    // The desktop windows are unframed and screen-high: every height follows
    // the screen, or the script canvas would end at the old last row.
    if (s <= 1)
      d.a.height = d.a.canvasheight = d.inner_height = d.canvas_inner_height = int16_t(rows);
    if (s == 4 || s == 6) d.a.originrow = int16_t(rows - 1);
    // A desktop window that would reach the bottom line moves up.
    if (s >= size_t(kFirstUserSlot) && kind_is_desktop(d.kind) && !d.a.floating &&
        d.a.originrow + d.a.height > rows - 1)
      d.a.originrow = int16_t(std::max(1, rows - 1 - d.a.height));
    compute_clip(d);
  }
}

void compose_relink_all() {
  for (size_t s = 1; s < ws().slots.size(); ++s)
    if (ws().slots[s].slot_id == int(s)) put_window_on(int(s), false);
}

}  // namespace sys
