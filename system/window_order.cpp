// system/window_order.cpp: the z-order, activation, hiding and showing.
//
// z_order layout, n = the configured window count (4n + 405 entries, -1 empty):
// | positions | use |
// | 0 | header of the desktop stack (position of its top entry, 0 empty); also slot 0's place |
// | 1 .. n + 46 | desktop stack: desktop-kind windows that are not floating, bottom to top |
// | n + 47, n + 48 | fixed: system top line (slot 3), system bottom line (slot 4) |
// | n + 50 | header of the system stack |
// | n + 51 .. n + 146 | system stack: menus, message boxes, level-1 'Z' windows (96 at most) |
// | n + 147 | fixed: the desktop window, slot 1 (desktop_level) |
// | n + 148, n + 149 | fixed: program bottom line (slot 6), program top line (slot 5) |
// | n + 150 | header of the floating stack |
// | n + 151 .. 2n + 199 | floating stack: floating script windows, level 0/2 non-desktop and 'Z' windows |
// A header holds the position of its stack's top entry (its own position
// when the stack is empty). Removing an entry shifts those above it down and
// updates each moved window's z_pos.
#include "system/window_order.h"

#include <algorithm>
#include <vector>

#include "system/messages.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/view_hooks.h"
#include "system/window.h"
#include "system/window_switch.h"

namespace sys {

namespace {

constexpr int kErrStackFull = 806;  // a window would overrun its stack

WindowState& ws() { return system_state().windows; }
int n_cfg() { return ws().window_count_config; }

struct Stack {
  int header;
  int last;  // highest position an entry may take
};
// A stack's entries start one above its header. With n = 10 the desktop stack takes positions 1 to
// 56, the system stack 61 to 156 and the floating stack 161 to 219, so a floating position is
// always greater than a desktop position; topmost_window relies on that.
Stack desktop_stack() { return {0, n_cfg() + 46}; }
Stack system_stack() { return {n_cfg() + 50, n_cfg() + 146}; }
Stack float_stack() { return {n_cfg() + 150, 2 * n_cfg() + 199}; }

int top_of(const Stack& s) { return ws().z_order[size_t(s.header)]; }
bool stack_empty(const Stack& s) { return top_of(s) <= s.header; }
bool in_stack(const Stack& s, int pos) { return pos > s.header && pos <= top_of(s); }

WindowSlot* slot_of(int slot) { return window_slot(slot); }
WindowDescriptor* desc_of(int slot) { return window_descriptor(slot); }
int16_t at(int pos) { return z_order_at(pos); }

bool is_kind(int slot, uint8_t k) {
  const WindowDescriptor* d = desc_of(slot);
  return d && d->kind == k;
}
bool is_hidden(int slot) {
  const WindowDescriptor* d = desc_of(slot);
  return !d || d->hidden;
}
bool is_floating_script_or_dialog(int slot) {
  const WindowDescriptor* d = desc_of(slot);
  return d && d->a.floating && (d->kind == kKindScript || d->kind == kKindDialog);
}

// The stack a position belongs to.
const Stack* stack_for_pos(int pos, Stack* out) {
  for (Stack s : {desktop_stack(), system_stack(), float_stack()})
    if (in_stack(s, pos)) {
      *out = s;
      return out;
    }
  // Headers, fixed positions and positions above a stack's top belong to no stack; *out is then
  // left unwritten.
  return nullptr;
}

// The limit is checked before anything is written, so a full stack stays as it was and the caller
// has nothing to undo. The entry, the header and the window's z_pos must change together: with 3
// in the desktop header, the new window goes to position 4 and both header and z_pos become 4.
bool stack_push(const Stack& s, int slot) {
  int pos = top_of(s) + 1;
  if (pos > s.last) {
    report_internal_error(kErrStackFull);
    return false;
  }
  ws().z_order[size_t(pos)] = int16_t(slot);
  ws().z_order[size_t(s.header)] = int16_t(pos);
  ws().slots[size_t(slot)].z_pos = int16_t(pos);
  return true;
}

// With slots 7, 8, 9 at positions 1 to 3, removing position 2 puts 9 at 2, clears 3 and sets the
// header to 2. The removed window keeps its old z_pos until it is pushed again, and the cached top
// positions are stale until recompute_top_positions runs.
void stack_remove(const Stack& s, int pos) {
  int top = top_of(s);
  for (int p = pos; p < top; ++p) {
    int16_t moved = ws().z_order[size_t(p + 1)];
    ws().z_order[size_t(p)] = moved;
    if (moved >= 0) ws().slots[size_t(moved)].z_pos = int16_t(p);
  }
  ws().z_order[size_t(top)] = -1;
  ws().z_order[size_t(s.header)] = int16_t(top - 1);
}

// Moves the entry at pos to position `to` of the same stack (to at most its top).
void stack_move(const Stack& s, int pos, int to) {
  int16_t slot = at(pos);
  stack_remove(s, pos);
  int top = top_of(s);
  // The target counts positions after the removal, hence the clamp. move_to_top passes one above
  // the old top: with top 3 it asks for 4, the removal lowers top to 2, and the entry lands at 3.
  to = std::min(to, top + 1);
  for (int p = top; p >= to; --p) {
    int16_t moved = ws().z_order[size_t(p)];
    ws().z_order[size_t(p + 1)] = moved;
    if (moved >= 0) ws().slots[size_t(moved)].z_pos = int16_t(p + 1);
  }
  ws().z_order[size_t(to)] = slot;
  ws().slots[size_t(slot)].z_pos = int16_t(to);
  ws().z_order[size_t(s.header)] = int16_t(top + 1);
}

void move_to_top(const Stack& s, int pos) { stack_move(s, pos, top_of(s) + 1); }

// Deactivates the window at pos unless it or `other` is a dialog.
// Every activation of a window's frame goes through here: a dialog's code
// block hands the focus back in the style of the window that was active
// last, so the kernel remembers it ('Z' windows are no desktop windows and
// leave it).
void activate_frame(WindowSlot* s) {
  // Only sets the state; nothing is drawn and no other frame is switched off. set_frame_active is
  // the variant that also redraws.
  s->frame_active = 1;
  if (s->descriptor && s->descriptor->kind != kKindDialog) ws().last_active_style = s->descriptor->a.style;
}

void deactivate_at(int pos, int other) {
  int16_t w = at(pos);
  // at() gives -1 for position -1, so a cached top position can be passed unchecked. A dialog on
  // either side leaves both frames as they are, so a window keeps its active frame under a dialog.
  if (pos < 0 || w < 0 || w == other || is_kind(w, kKindDialog) || is_kind(other, kKindDialog)) return;
  set_frame_active(w, false);
}

void refresh_focus_pos() {
  WindowSlot* f = slot_of(ws().focus_window);
  ws().focus_pos = f ? f->z_pos : int16_t(-1);
}

// The entry at z_pos must name this slot again, which rejects a window that has left the order but
// still holds an old z_pos.
bool in_order(int slot) {
  WindowSlot* s = slot_of(slot);
  return s && !s->pseudo && s->descriptor && s->slot_id == slot && at(s->z_pos) == slot;
}

bool contains(int slot, int col, int row) {
  const WindowDescriptor* d = desc_of(slot);
  // The right and bottom edges are exclusive: origin 10 with width 5 covers columns 10 to 14.
  return d && !d->hidden && col >= d->a.origincol && row >= d->a.originrow && col < d->a.origincol + d->a.width &&
         row < d->a.originrow + d->a.height;
}

int16_t search_down(const Stack& s, int col, int row) {
  for (int p = top_of(s); p > s.header; --p)
    if (contains(at(p), col, row)) return at(p);
  return -1;
}

}  // namespace

int desktop_level() { return n_cfg() + 147; }
int system_stack_header() { return n_cfg() + 50; }
int float_stack_header() { return n_cfg() + 150; }

int16_t z_order_at(int pos) {
  const auto& z = ws().z_order;
  return pos < 0 || size_t(pos) >= z.size() ? int16_t(-1) : z[size_t(pos)];
}

void set_frame_active(int slot, bool active) {
  WindowSlot* s = slot_of(slot);
  if (!s || s->pseudo) return;
  if (active) activate_frame(s);
  else s->frame_active = 0;
  if (ws().hooks.draw_frame && s->descriptor && s->descriptor->a.hasframe) ws().hooks.draw_frame(int16_t(slot));
  if (s->slot_id == slot) repaint_window_edges(slot);
}

void recompute_top_positions() {
  WindowState& st = ws();
  Stack d = desktop_stack(), f = float_stack();
  // Dialogs and hidden windows are skipped, so desktop_top_pos can be lower than the stack's real
  // top: with a script window at 4 and a dialog at 5 it is 4. These cached positions go stale with
  // a push, removal or move, so a change of order has to be followed by a call here.
  st.desktop_top_pos = -1;
  for (int p = top_of(d); p > d.header; --p)
    if (!is_kind(at(p), kKindDialog) && !is_hidden(at(p))) {
      st.desktop_top_pos = int16_t(p);
      break;
    }
  st.float_top_pos = -1;
  for (int p = top_of(f); p > f.header; --p)
    if (is_kind(at(p), kKindScript) && !is_hidden(at(p))) {
      st.float_top_pos = int16_t(p);
      break;
    }
  WindowSlot* ft = slot_of(at(st.float_top_pos));
  if (st.float_top_pos >= 1 && ft && ft->frame_active) st.cycle_pos = st.float_top_pos;
  else st.cycle_pos = st.desktop_top_pos > 0 ? st.desktop_top_pos : int16_t(-1);
  refresh_focus_pos();
}

int enter_z_order(int slot) {
  WindowDescriptor* d = desc_of(slot);
  WindowSlot* s = slot_of(slot);
  if (!d) return -1;
  // Refreshes the cached positions first, because prev must name the window that is on top before
  // the push.
  recompute_top_positions();
  if (kind_is_desktop(d->kind) && !d->a.floating) {
    int prev = ws().desktop_top_pos;
    if (!stack_push(desktop_stack(), slot)) return -1;
    if (d->kind != kKindDialog) deactivate_at(prev, slot);
    activate_frame(s);
    if (d->kind == kKindScript) set_focus(slot);
  } else if (d->kind == kKindScript) {
    int prev = ws().float_top_pos;
    if (!stack_push(float_stack(), slot)) return -1;
    deactivate_at(prev, slot);
    activate_frame(s);
    set_focus(slot);
  } else {
    // Floating desktop kinds other than script windows arrive here too, along with the non-desktop
    // kinds: they get neither an active frame nor the focus. Level 1 goes to the system stack,
    // other levels to the floating one.
    if (!stack_push(s->level == 1 ? system_stack() : float_stack(), slot)) return -1;
    if (d->kind >= '*' && d->kind <= '-') update_visibility_flags();
  }
  recompute_top_positions();
  return 0;
}

void leave_z_order(int slot) {
  WindowState& st = ws();
  WindowSlot* s = slot_of(slot);
  WindowDescriptor* d = desc_of(slot);
  if (!s || !d) return;
  int pos = s->z_pos;
  Stack stack;
  if (!stack_for_pos(pos, &stack) || at(pos) != slot) return;
  bool was_desktop_top = pos == st.desktop_top_pos;
  bool was_float_top = pos == st.float_top_pos;
  stack_remove(stack, pos);
  // The focus must be dropped before the recompute, which would otherwise give the departed window
  // a focus position from its old z_pos.
  if (st.focus_window == slot) {
    st.focus_window = kNoWindow;
    st.focus_pos = -1;
  }
  recompute_top_positions();
  if (stack.header == float_stack().header && d->kind == kKindScript && was_float_top &&
      st.float_top_pos >= 0) {
    set_frame_active(at(st.float_top_pos), true);
  }
  if (stack.header == desktop_stack().header) {
    bool help_over_form = st.lookup_help_form >= 0;
    if (was_desktop_top && kind_is_data(d->kind) && !help_over_form) {
      int16_t companion = int16_t(view_image_companion_window(slot));
      WindowSlot* c = slot_of(companion);
      if (!c || c->slot_id != companion || !in_stack(desktop_stack(), c->z_pos)) {
        // When the view hook names no window in the desktop stack, the entry that was directly
        // below the leaving window is used; the removal did not shift it, so it is still at pos -
        // 1.
        companion = at(pos - 1);
        c = slot_of(companion);
      }
      int top = top_of(desktop_stack());
      if (c && c->descriptor && in_stack(desktop_stack(), c->z_pos) && c->z_pos != top) {
        take_window_off(companion, true);
        c->descriptor->flags |= kFlagRepaintOnRaise;
        // Puts the companion directly below the top entry. With top 4 and the companion at 1, it
        // lands at 3 and the former entries 2 and 3 drop to 1 and 2. It is taken off the screen
        // before its position changes.
        stack_move(desktop_stack(), c->z_pos, top - 1);
      }
    }
    // With no desktop window left, the top floating script window's frame is marked active, so
    // current_top_position finds it.
    if (stack_empty(desktop_stack())) {
      WindowSlot* f = slot_of(at(st.float_top_pos));
      if (f) activate_frame(f);
    }
  }
  recompute_top_positions();
}

int16_t current_top_position() {
  WindowState& st = ws();
  WindowSlot* f = slot_of(at(st.float_top_pos));
  if (st.float_top_pos >= 0 && f && f->frame_active) return st.float_top_pos;
  return st.desktop_top_pos;
}

int16_t top_window() { return at(current_top_position()); }

int16_t topmost_window() {
  // Uses the real top of the desktop stack, so a dialog there is found although desktop_top_pos
  // skips it. An active floating window still wins, its position being the higher number.
  int p = std::max<int>(current_top_position(), top_of(desktop_stack()));
  return p > 0 ? at(p) : int16_t(-1);
}

int16_t top_desktop_window() { return at(ws().desktop_top_pos); }
int16_t top_desktop_or_desktop() { return top_desktop_window(); }
int16_t desktop_stack_top() { return stack_empty(desktop_stack()) ? int16_t(-1) : at(top_of(desktop_stack())); }
int16_t top_floating_window() { return at(ws().float_top_pos); }
int16_t last_active_style() { return ws().last_active_style; }

int16_t top_editor_window() {
  Stack d = desktop_stack();
  for (int p = top_of(d); p > d.header; --p)
    if (is_kind(at(p), kKindEditor) || is_kind(at(p), kKindMemo)) return at(p);
  return -1;
}

int16_t top_window_of_kind_s() {
  Stack d = desktop_stack();
  for (int p = top_of(d); p > d.header; --p)
    if (is_kind(at(p), kKindPreview)) return at(p);
  return -1;
}

int16_t focus_window_if_any() {
  return ws().focus_window >= 0 && ws().focus_pos >= 0 ? ws().focus_window : int16_t(-1);
}

int count_floating_windows() {
  if (ws().float_top_pos == -1) return 0;
  int n = 0;
  Stack f = float_stack();
  for (int p = top_of(f); p > f.header; --p)
    if ((is_kind(at(p), kKindScript) || is_kind(at(p), kKindDialog)) && !is_hidden(at(p))) ++n;
  return n;
}

int count_visible_windows() {
  int n = 0;
  Stack d = desktop_stack();
  for (int p = top_of(d); p > d.header; --p)
    if (!is_hidden(at(p))) ++n;
  return n;
}

// Floating windows come first, then the desktop stack, each from top to bottom. No capacity is
// passed, so list must have room for the visible windows of both stacks. The floating stack also
// holds non-desktop kinds, hence the kind test in the first loop.
int list_visible_windows(int16_t* list) {
  int n = 0;
  Stack f = float_stack(), d = desktop_stack();
  for (int p = top_of(f); p > f.header; --p) {
    const WindowDescriptor* w = desc_of(at(p));
    if (w && !w->hidden && kind_is_desktop(w->kind)) list[n++] = at(p);
  }
  for (int p = top_of(d); p > d.header; --p)
    if (!is_hidden(at(p))) list[n++] = at(p);
  return n;
}

int16_t next_window_in_cycle() {
  WindowState& st = ws();
  if (st.cycle_pos <= 0) return -1;
  int16_t top = topmost_window();
  WindowSlot* t = slot_of(top);
  Stack f = float_stack();
  // While a floating script or dialog is active on top, the cycle stays inside the floating stack:
  // the next one below is chosen, or the same window when there is none.
  if (t && is_floating_script_or_dialog(top) && t->frame_active && in_stack(f, t->z_pos)) {
    for (int p = t->z_pos - 1; p > f.header; --p)
      if (is_kind(at(p), kKindScript) || is_kind(at(p), kKindDialog)) return at(p);
    return top;
  }
  Stack d = desktop_stack();
  if (top_of(d) == d.header + 1) return at(d.header + 1);
  // Searches from the bottom, so raising each answer walks through the stack: with A, B, C from
  // bottom to top, A is chosen, the order becomes B, C, A, and B is next. Dialogs are passed over,
  // and a refused window gives way to the one above it.
  for (int p = d.header + 1; p <= top_of(d); ++p) {
    int16_t w = at(p);
    const WindowDescriptor* wd = desc_of(w);
    if (!wd || !kind_is_desktop(wd->kind) || wd->kind == kKindDialog) continue;
    // A refusal beeps on its own.
    int from = 0, to = 0;
    if (window_switch_allowed(w, &from, &to)) return w;
  }
  return -1;
}

int16_t flagged_window_below(int slot) {
  WindowSlot* s = slot_of(slot);
  if (!s) return -1;
  Stack d = desktop_stack();
  auto flagged = [](int16_t w) {
    const WindowDescriptor* wd = desc_of(w);
    return wd && (wd->flags & kFlagDataWindow);
  };
  if (s->z_pos > top_of(d)) return !stack_empty(d) && flagged(at(top_of(d))) ? at(top_of(d)) : int16_t(-1);
  for (int p = s->z_pos - 1; p > d.header; --p)
    if (flagged(at(p))) return at(p);
  return -1;
}

int16_t desktop_window_below(int slot) {
  Stack d = desktop_stack();
  int p = top_of(d);
  // A negative slot starts at the top. A window outside the desktop stack gives -1, so a caller's
  // loop ends there.
  if (slot >= 0) {
    WindowSlot* s = slot_of(slot);
    if (!s || !in_stack(d, s->z_pos)) return -1;
    p = s->z_pos - 1;
  }
  return p > d.header && p <= top_of(d) ? at(p) : int16_t(-1);
}

int16_t window_at_cell(int col, int row) {
  uint16_t o = compose_owner(col, row);
  if (o == kCellNone || o < uint16_t(ws().first_user_slot)) return -1;
  return int16_t(o);
}

int16_t window_at_point(int col, int row) {
  int last = ws().screen_rows - 1;
  if (int16_t w = search_down(float_stack(), col, row); w >= 0) return w;
  if (row == 0 && !is_hidden(5) && desc_of(5)) return 5;
  if (row == last && !is_hidden(6) && desc_of(6)) return 6;
  if (int16_t w = search_down(system_stack(), col, row); w >= 0) return w;
  if (row == 0 && desc_of(3)) return 3;
  if (row == last && desc_of(4)) return 4;
  if (int16_t w = search_down(desktop_stack(), col, row); w >= 0) return w;
  return 0;
}

void raise_window_in_layer(int slot, bool deactivate_floating) {
  WindowState& st = ws();
  WindowSlot* s = slot_of(slot);
  if (!s || !s->descriptor) return;
  if (deactivate_floating) {
    int16_t tm = topmost_window();
    if (tm >= 0 && tm != slot && is_floating_script_or_dialog(tm) && is_kind(tm, kKindScript) &&
        !is_floating_script_or_dialog(slot))
      set_frame_active(tm, false);
  }
  Stack stack;
  if (!stack_for_pos(s->z_pos, &stack)) return;
  if (stack.header == float_stack().header) {
    if (s->z_pos != st.float_top_pos || !s->frame_active) {
      if (s->z_pos != st.float_top_pos) {
        deactivate_at(st.float_top_pos, slot);
        move_to_top(stack, s->z_pos);
      }
      set_frame_active(slot, true);
    }
  } else if (stack.header == desktop_stack().header) {
    if (deactivate_floating) deactivate_at(st.float_top_pos, slot);
    if (s->z_pos != top_of(stack)) {
      // Must come before the move: desktop_top_pos is a cached position and would name a different
      // window once the entries have shifted.
      deactivate_at(st.desktop_top_pos, slot);
      move_to_top(stack, s->z_pos);
    }
    set_frame_active(slot, true);
  } else {
    move_to_top(stack, s->z_pos);
  }
  recompute_top_positions();
}

void raise_window(int slot, bool deactivate_floating) {
  if (!in_order(slot)) return;
  // The window leaves the screen before its position changes and returns afterwards.
  // raise_window_in_layer changes only order and frames, so taking off and putting on is this
  // function's part.
  take_window_off(slot, false);
  raise_window_in_layer(slot, deactivate_floating);
  put_window_on(slot, true);
  repaint_window_edges(slot);
  recompute_top_positions();
  if (!is_kind(slot, kKindScript)) set_output_window(slot);
  update_visibility_flags();
}

void raise_window_unless_special(int slot, bool deactivate_floating) {
  if (!is_kind(slot, kKindDialog)) raise_window(slot, deactivate_floating);
}

void make_window_floating(int slot) {
  WindowDescriptor* d = desc_of(slot);
  if (!d || d->a.floating || !(d->kind == kKindScript || d->kind == kKindDialog) || !in_order(slot)) return;
  WindowSlot* s = slot_of(slot);
  deactivate_at(ws().float_top_pos, slot);
  activate_frame(s);
  ws().compositor_hold++;
  take_window_off(slot, false);
  ws().compositor_hold--;
  d->a.floating = 1;
  Stack from;
  bool was_desktop = stack_for_pos(s->z_pos, &from) && from.header == desktop_stack().header;
  if (from.header == float_stack().header) move_to_top(from, s->z_pos);
  else {
    stack_remove(from, s->z_pos);
    stack_push(float_stack(), slot);
  }
  recompute_top_positions();
  if (was_desktop && ws().desktop_top_pos >= 0) set_frame_active(at(ws().desktop_top_pos), true);
  put_window_on(slot, true);
  if (d->kind == kKindScript && ws().focus_window != slot) set_focus(slot);
  set_window_clip(*d, d->a.origincol, d->a.originrow);
  recompute_top_positions();
}

void make_window_fixed(int slot) {
  WindowDescriptor* d = desc_of(slot);
  if (!d || !d->a.floating || !(d->kind == kKindScript || d->kind == kKindDialog) || !in_order(slot)) return;
  WindowSlot* s = slot_of(slot);
  activate_frame(s);
  // The window goes down in the order: what it uncovers must be painted now,
  // the put-on below will not cover it again.
  take_window_off(slot, true);
  d->a.floating = 0;
  Stack from;
  if (stack_for_pos(s->z_pos, &from)) stack_remove(from, s->z_pos);
  // Brings desktop_top_pos up to date so that the old top desktop window loses its active frame
  // before this one is pushed above it.
  recompute_top_positions();
  deactivate_at(ws().desktop_top_pos, slot);
  stack_push(desktop_stack(), slot);
  set_window_clip(*d, d->a.origincol, d->a.originrow);
  put_window_on(slot, true);
  recompute_top_positions();
}

int hide_window(int slot) {
  WindowSlot* s = slot_of(slot);
  if (slot < 0 || !s || !s->descriptor || s->pseudo) return -1;
  WindowDescriptor& d = *s->descriptor;
  if (d.kind == kKindEditor || d.kind == kKindMemo) return -1;
  // Only the canvas attribute is cleared, not hidden, so the window keeps its place and still
  // counts in recompute_top_positions. Existing canvas buffers take a copy of the contents for
  // show_window.
  d.a.canvas = 0;
  if (d.kind != kKindScript && slot != 1 && !s->canvas_chars.empty()) {
    s->canvas_chars = s->chars;
    s->canvas_attrs = s->attrs;
  }
  return 0;
}

int show_window(int slot, bool) {
  WindowSlot* s = slot_of(slot);
  if (slot < 0 || !s || !s->descriptor || s->pseudo) return -1;
  WindowDescriptor& d = *s->descriptor;
  if (d.a.canvas) return 0;
  d.a.canvas = 1;
  if (d.kind != kKindScript && slot != 1 && d.a.echo) return 0;
  if (!s->canvas_chars.empty() && d.kind != kKindScript && slot != 1) {
    s->chars = s->canvas_chars;
    s->attrs = s->canvas_attrs;
  }
  refresh_window_rect_ex(slot, 0, 0, d.a.width - 1, d.a.height - 1, true);
  return 0;
}

int blank_and_hide_window(int slot) {
  if (!in_order(slot)) return -1;
  // Asked before hidden is set: afterwards recompute_top_positions skips this window and
  // top_window would name another. The entry stays in its stack, so unhide_window brings the
  // window back at the same height.
  if (top_window() == slot) cursor_off();
  take_window_off(slot, true);
  desc_of(slot)->hidden = 1;
  recompute_top_positions();
  update_visibility_flags();
  return 0;
}

int unhide_window(int slot) {
  if (!in_order(slot)) return -1;
  desc_of(slot)->hidden = 0;
  put_window_on(slot, true);
  recompute_top_positions();
  update_visibility_flags();
  return 0;
}

namespace {
void apply_to_image_with_memos(int window, int second, int (*op)(int)) {
  // The window goes first, then the second one unless it is -1, then the linked memos from the top
  // down. Results are ignored, so one refusal does not stop the rest.
  op(window);
  if (second != -1) op(second);
  std::vector<int16_t> memos;
  Stack d = desktop_stack();
  for (int p = top_of(d); p > d.header; --p)
    if (is_kind(at(p), kKindMemo) && slot_of(at(p))->link == window) memos.push_back(at(p));
  for (int16_t m : memos) op(m);
}
}  // namespace

void hide_image_with_memos(int window, int second) { apply_to_image_with_memos(window, second, blank_and_hide_window); }
void unhide_image_with_memos(int window, int second) { apply_to_image_with_memos(window, second, unhide_window); }

void set_focus(int slot) {
  WindowState& st = ws();
  WindowSlot* s = slot_of(slot);
  // A placeholder leaves the focus unchanged, while a negative or unknown slot clears it.
  if (s && s->pseudo) return;
  if (slot < 0 || !s) {
    st.focus_window = kNoWindow;
    st.focus_pos = -1;
    return;
  }
  // A repeated call for the same window only refreshes focus_pos, so the canvas copies are taken
  // once per focus change and not overwritten.
  if (st.focus_window != slot) {
    st.focus_window = int16_t(slot);
    const WindowDescriptor* d = s->descriptor.get();
    // Other windows keep their current view in canvas buffers while they have the focus.
    if (d && d->kind != kKindScript && slot != 1) {
      s->canvas_chars = s->chars;
      s->canvas_attrs = s->attrs;
    }
    update_visibility_flags();
  }
  st.focus_pos = s->z_pos;
}

void set_focus_desktop() { set_focus(1); }

void make_focus_or_output(int slot) {
  if (is_kind(slot, kKindScript)) set_focus(slot);
  else set_output_window(slot);
}

void set_output_window(int slot) {
  if (ws().output_window == slot) return;
  ws().output_window = int16_t(slot);
  update_visibility_flags();
}

int set_window_move_mode(int on) {
  ws().window_move_mode = on ? 1 : 0;
  return 0;
}

void close_floating_script_windows() {
  // The slots are collected first because destroying a window can shift positions under the scan.
  // One repaint at the end serves all of them.
  std::vector<int16_t> doomed;
  Stack f = float_stack();
  for (int p = top_of(f); p > f.header; --p)
    if (is_kind(at(p), kKindScript) && desc_of(at(p))->a.floating) doomed.push_back(at(p));
  for (int16_t w : doomed) destroy_window(w, false);
  if (!doomed.empty()) repaint_screen();
}

bool destroy_windows_of_type(int type) {
  std::vector<int16_t> doomed;
  Stack d = desktop_stack();
  for (int p = d.header + 1; p <= top_of(d); ++p) {
    const WindowDescriptor* w = desc_of(at(p));
    if (!w) continue;
    // Type 1 selects memo windows, 2 form windows, and any other value the data windows as judged
    // by kind_is_data.
    bool match = type == 1 ? w->kind == kKindMemo : type == 2 ? w->kind == kKindForm : kind_is_data(w->kind);
    if (match) doomed.push_back(at(p));
  }
  for (int16_t w : doomed) destroy_window(w, false);
  return !doomed.empty();
}

}  // namespace sys
