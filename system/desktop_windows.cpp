// system/desktop_windows.cpp: the desktop services on windows, menu-line
// layouts, the system menu and user-defined functions
// (system/desktop_services.h).
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/screen.h"
#include "system/desktop_services.h"
#include "system/fatal_screen.h"
#include "system/menu_line.h"
#include "system/message_box.h"
#include "system/mouse.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"
#include "system/window_canvas.h"
#include "system/window_colours.h"
#include "system/window_frame.h"
#include "system/window_geometry.h"
#include "system/window_groups.h"
#include "system/window_kinds.h"
#include "system/window_switch.h"
#include "system/window_write.h"

namespace sys {

namespace {

// Changes how the desktop's windows, menus and screen stand, working on the shared window and
// desktop state. The menu-line layouts form a small state machine: layouts 1 and 2 are entered by
// way of the normal one, which undoes what the previous layout changed. Work that belongs to
// higher layers, such as drawing menu items or preparing the menu resource, goes through hooks
// that are tested before the call. User-defined functions are called by their index in a table.
constexpr int kFirstTrappable = 508, kLastTrappable = 545;
constexpr int kMenuLineWindows[] = {4, 6};

WindowState& ws() { return system_state().windows; }
DesktopServicesState& ds() { return system_state().desktop; }

// The low four bits of the kind pick the row, so a character kind such as '-' (45) lands on row
// 13.
WindowKindInfo& kind_row(uint8_t kind) { return ws().kinds[kind & 15]; }

void show_mode_menu() {
  if (ds().ops.show_mode_menu) ds().ops.show_mode_menu(system_state().startup.interface_mode);
}

// The table and form kinds' default sizes from the constant table, or the
// screen-wide ones of layouts 1 and 2.
void set_layout_kind_sizes(bool wide) {
  for (uint8_t k : {kKindTable, kKindForm}) {
    const WindowKindInfo& c = window_kind_constant(k & 15);
    kind_row(k).b[kKbDefaultWidth] = wide ? uint8_t(ws().screen_cols) : c.b[kKbDefaultWidth];
  }
  // The form kind alone also changes height: on a 25-row screen the wide layouts give it 23 rows.
  kind_row(kKindForm).b[kKbDefaultHeight] =
      wide ? uint8_t(ws().screen_rows - 2) : window_kind_constant(kKindForm & 15).b[kKbDefaultHeight];
}

void move_menu_lines(int row) {
  for (int w : kMenuLineWindows)
    if (window_descriptor(w)) move_window(w, 0, row);
}

}  // namespace

DesktopServicesState& desktop_services_state() { return ds(); }

void script_mouse_hide() { hide_mouse(); }
void script_mouse_show() { show_mouse(); }

// Answers 1 when the position was taken as asked, 0 when it had to be clamped or the window is
// missing or hidden.
int scroll_window_to(int slot, int col, int row) {
  WindowDescriptor* d = window_descriptor(slot);
  if (!d || d->hidden) return 0;
  // A window with a canvas scrolls over the canvas size, which may exceed what its frame shows.
  const int width = d->canvas_inner_width > 0 ? d->canvas_inner_width : d->inner_width;
  const int height = d->canvas_inner_height > 0 ? d->canvas_inner_height : d->inner_height;
  int result = 1;
  auto clamp = [&](int v, int size) {
    // With a width of 80 the valid columns are 0 to 79: a request for 95 becomes 79 and turns the
    // result to 0.
    if (v >= 0 && v <= size - 1) return v;
    result = 0;
    return std::max(size - 1, 0);
  };
  col = clamp(col, width);
  row = clamp(row, height);
  // Noted before the two scrolls and reselected after them, so the caller keeps its output and
  // focus windows.
  const int output = system_state().draw.output.slot, focus = system_state().draw.focus.slot;
  scroll_script_window_cols(slot, col);
  scroll_script_window_rows(slot, row);
  reselect_contexts(output, focus);
  return result;
}

// The block must hold at least as many bytes as the descriptor's colours, since that many are
// copied.
void set_window_colour_block(int slot, const uint8_t* block) {
  WindowSlot* s = window_slot(slot);
  if (!s || !s->descriptor || s->pseudo) return;
  WindowDescriptor& d = *s->descriptor;
  std::memcpy(d.colours, block, sizeof d.colours);
  d.flags |= kFlagOwnColours;
  // The engine draws the menus' items; the kernel knows only their frames.
  if (d.kind >= kKindMenuBar && d.kind <= '-' && ds().ops.repaint_menu_window) {
    ds().ops.repaint_menu_window(slot);
    return;
  }
  draw_window_frame(slot);
  repaint_window_edges(slot);
  relayout_after_redraw(slot);
  refresh_window_rect(slot, 0, 0, d.a.width - 1, d.a.height - 1);
}

// Leaving layout 1 needs just the kind sizes put back; layout 2 also moved the menu lines and
// blanked the bar line, so those are undone and the screen repainted.
void menu_line_layout_normal() {
  const int from = ws().menu_line_layout;
  if (from == 0) return;
  set_layout_kind_sizes(false);
  ws().menu_line_layout = 0;
  if (from == 2) {
    move_menu_lines(ws().screen_rows - 1);
    show_mode_menu();
    ws().bar_line_blank = 0;
    repaint_screen();
  }
}

void menu_line_layout_1() {
  if (ws().menu_line_layout == 1) return;
  // Going through normal first brings the menu lines back to the bottom row when layout 2 was in
  // force.
  menu_line_layout_normal();
  set_layout_kind_sizes(true);
  ws().menu_line_layout = 1;
}

void menu_line_layout_2() {
  if (ws().menu_line_layout == 2) return;
  menu_line_layout_normal();
  set_layout_kind_sizes(true);
  ws().menu_line_layout = 2;
  move_menu_lines(1);
  show_mode_menu();
  ws().bar_line_blank = 1;
  repaint_screen();
}

void set_system_menu(int mode) {
  if (mode < 0 || mode > 2) {
    (void)fatal_error("Wrong system menu mode, pelik");
    return;
  }
  // Selecting the mode already in force costs nothing; the menu resource is prepared again on a
  // real change.
  if (ds().system_menu_mode == mode) return;
  ds().system_menu_mode = mode;
  ++ds().menu_preparations;
  if (ds().ops.prepare_menu_resource) ds().ops.prepare_menu_resource();
}

void return_to_table_mode() {
  const int last = system_state().window_switch.last_table_mode;
  if (system_state().startup.interface_mode == last) return;
  set_interface_mode(last);
  show_mode_menu();
}

void scroll_screen_up_one_line() {
  platform::CellScreen& scr = platform::screen();
  const int rows = ws().screen_rows, cols = ws().screen_cols;
  std::vector<uint8_t> cells(size_t(cols) * 2);
  // Rows are taken from the top down, so row r is read before the next pass overwrites it.
  for (int r = 1; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      cells[size_t(2 * c)] = platform::screen_char_at(scr, c, r);
      cells[size_t(2 * c + 1)] = platform::screen_attr_at(scr, c, r);
    }
    write_chars_safe(0, r - 1, cols, cells.data());
  }
  fill_screen_run_safe(0, rows - 1, 0x07, ' ', cols);
  set_cursor_shape(ws().text_cursor_shape < 0 ? 3 : ws().text_cursor_shape);
  // The cursor ends on the last column of the row above the new blank one: column 79, row 23 on an
  // 80 by 25 screen.
  set_screen_cursor(cols - 1, rows - 2);
}

int trappable_action(int code) { return code >= kFirstTrappable && code <= kLastTrappable ? 1 : 0; }

int udf_count() { return int(ds().udfs.size()); }

// Answers 0 once the function has run, whatever it returned, and -1 after an alert when the index
// is out of range or its entry is empty.
int call_udf(int n) {
  if (n < 0 || n >= udf_count()) {
    (void)show_alert("Not a valid UDF, pelik");
    return -1;
  }
  UdfFunction f = ds().udfs[size_t(n)];
  if (!f) {
    (void)show_alert("Undefined UDF was called, pelik");
    return -1;
  }
  (void)f();
  return 0;
}

}  // namespace sys
