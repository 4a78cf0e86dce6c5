// system/window_startup.cpp: the fixed windows of slots 0 to 8: the screen
// background, the desktop window (also the script canvas) and the four line
// windows, built at their fixed places in the z-order (layout in
// system/window_order.cpp) rather than pushed onto a stack.
#include <algorithm>

#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_colours.h"
#include "system/window_order.h"

namespace sys {

namespace {

// Builds the fixed windows at startup and gives them set places in the z-order. fixed_window fills
// a slot with a fresh descriptor and buffers, the creators then adjust the result, and place_fixed
// records the position. Everything works on the shared WindowState, whose slots, z_order and
// screen size must already be set up when window_startup_windows runs. Focus and output are
// assigned once the windows exist, and the repaint comes after that.
WindowState& ws() { return system_state().windows; }

// A screen-wide, unframed, shadowless window at (0, row) in a fixed slot.
WindowSlot& fixed_window(int slot, int row, int height, uint8_t kind, uint8_t style) {
  WindowSlot& s = ws().slots[size_t(slot)];
  s.descriptor = std::make_unique<WindowDescriptor>();
  WindowDescriptor& d = *s.descriptor;
  d.kind = d.marker = kind;
  d.owner_window = -1;
  d.cursor_shape = d.saved_cursor_shape = 3;
  d.a.canvas = 1, d.a.echo = 1, d.a.style = style;
  d.a.canvaswidth = int16_t(ws().screen_cols);
  d.a.canvasheight = int16_t(height);
  d.a.width = d.inner_width = d.canvas_inner_width = int16_t(ws().screen_cols);
  d.a.height = d.inner_height = d.canvas_inner_height = int16_t(height);
  d.stride = int16_t(ws().screen_cols);
  // A one-row window still gets a full screen of buffer: at 80 x 25, height 1 gives 25 buffer rows
  // and 2,000 cells, while the inner height stays 1.
  d.buffer_rows = int16_t(std::max(height, ws().screen_rows));
  size_t n = size_t(d.stride) * size_t(d.buffer_rows);
  s.chars.assign(n, ' ');
  s.attrs.assign(n, style);
  // Fills the first 8 of the 32 colours; the others keep the zeros of the new descriptor.
  std::copy_n(system_state().cnf.config_record + kCfgColourTable + kMenuColourBlock, 8, d.colours);
  set_window_clip(d, 0, row);
  s.link = -1;
  s.frame_active = 1;
  s.level = 1;
  s.pseudo = 0;
  compose_reset_links(slot);
  return s;
}

// Writes both directions, position to slot and slot to position; the two must change together or
// they disagree.
void place_fixed(int slot, int pos) {
  ws().z_order[size_t(pos)] = int16_t(slot);
  ws().slots[size_t(slot)].z_pos = int16_t(pos);
}

}  // namespace

int16_t create_desktop_window(bool background) {
  int slot = background ? 0 : 1;
  WindowSlot& s = fixed_window(slot, 0, ws().screen_rows, background ? kKindBackground : kKindDesktop,
                               ws().default_attr);
  WindowDescriptor& d = *s.descriptor;
  d.visibility = 2;
  // The clip edges are inclusive: 80 x 25 gives right 79 and bottom 24.
  d.clip_left = d.clip_top = 0;
  d.clip_right = int16_t(ws().screen_cols - 1);
  d.clip_bottom = int16_t(ws().screen_rows - 1);
  d.flags |= kFlagCursorShown;
  // The background gets z_pos 0 with no z_order entry written here. The desktop window is entered
  // through place_fixed, has canvas buffers as large as its own, and starts hidden so that it
  // covers nothing.
  if (background) {
    s.z_pos = 0;
  } else {
    s.canvas_chars.assign(s.chars.size(), ' ');
    s.canvas_attrs.assign(s.attrs.size(), d.a.style);
    d.hidden = 1;
    place_fixed(slot, desktop_level());
  }
  s.slot_id = int16_t(slot);
  clear_desktop_window(slot);
  return int16_t(slot);
}

int16_t create_line_window(int slot, int z_pos, int row) {
  WindowSlot& s = fixed_window(slot, row, 1, kKindBackground, ws().desktop_attr);
  // The cells take the menu bar colour, while the descriptor's style keeps the desktop attribute
  // passed above.
  std::fill(s.attrs.begin(), s.attrs.end(), ws().menu_bar_colour);
  int cols = ws().screen_cols;
  s.canvas_chars.assign(size_t(2 * cols), 0);
  // At 80 columns slots 4 and 6 get 80 attribute bytes, slot 3 gets 240 and slot 5 none.
  if (slot == 4 || slot == 6) s.canvas_attrs.assign(size_t(cols), 0);
  if (slot == 3) s.canvas_attrs.assign(size_t(3 * cols), 0);
  // The program's lines lie on the same rows as the system's, so they start hidden.
  s.descriptor->hidden = (slot == 5 || slot == 6) ? 1 : 0;
  s.descriptor->kind = s.descriptor->marker = (slot == 3 || slot == 5) ? kKindMenuBar : kKindBottomLine;
  place_fixed(slot, z_pos);
  s.slot_id = int16_t(slot);
  put_window_on(slot, false);
  return int16_t(slot);
}

int16_t create_system_top_line() { return create_line_window(3, ws().window_count_config + 47, 0); }
int16_t create_system_bottom_line() {
  return create_line_window(4, ws().window_count_config + 48, ws().screen_rows - 1);
}
int16_t create_program_top_line() { return create_line_window(5, ws().window_count_config + 149, 0); }
int16_t create_program_bottom_line() {
  return create_line_window(6, ws().window_count_config + 148, ws().screen_rows - 1);
}

void clear_desktop_window(int slot) {
  WindowDescriptor* d = window_descriptor(slot);
  if (!d) return;
  // The pattern must go first, because the next two fills overwrite the first and last rows with
  // blanks. At 25 rows it remains on rows 1 to 23.
  fill_window_rect(slot, 0, 0, d->a.width - 1, d->a.height - 1, ws().desktop_attr, ws().desktop_char);
  fill_window_rect(slot, 0, 0, d->a.width - 1, 0, ws().default_attr, ' ');
  fill_window_rect(slot, 0, d->a.height - 1, d->a.width - 1, d->a.height - 1, ws().default_attr, ' ');
}

void window_startup_windows() {
  create_desktop_window(true);
  create_system_top_line();
  create_system_bottom_line();
  create_program_top_line();
  create_program_bottom_line();
  create_desktop_window(false);
  clear_desktop_window(0);
  clear_desktop_window(1);
  set_focus(1);
  set_output_window(0);
  repaint_screen();
  reserve_first_user_slot();
}

}  // namespace sys
