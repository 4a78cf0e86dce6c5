// ui/window_arrange.cpp: cascading, the keyboard move and resize, and the
// display's line count (ui/window_arrange.h).
#include "ui/window_arrange.h"

#include <algorithm>
#include <string>

#include "system/menu_line.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"
#include "system/window_cursor.h"
#include "system/window_frame.h"
#include "system/window_geometry.h"
#include "system/window_order.h"
#include "system/window_state.h"
#include "ui/desktop_loop.h"
#include "ui/events.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/menu_bar.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "ui/window_commands.h"

namespace ui {

namespace {

// Arranges desktop windows: a cascade of the first layer, a key loop that moves or resizes one
// window, mouse drags by title line or corner, and the switch of the display's line count. The key
// loop and the drags share one pattern: fetch an event, work out a new place from the window's
// present descriptor, apply it, then tidy up in end_move or end_drag. Editors hear of the work
// through editor_resize, with 1 at a start and 0 at an end. Descriptors are looked up again by
// window number after events, and the lookup may then give null.
sys::WindowState& ws() { return sys::system_state().windows; }
const WindowCommandServices& svc() { return window_command_services(); }

bool floating_script_window(const sys::WindowDescriptor& d) {
  return (d.kind == sys::kKindScript || d.kind == sys::kKindDialog) && d.a.floating;
}

// The first layer's two stacks, bottom up: the desktop stack's entries and
// the floating stack's floating script windows.
std::vector<int16_t> first_layer_windows() {
  // Slot 0 holds the index of the desktop stack's top entry, so a 0 there means an empty stack.
  // Slots with a negative number name no window and are skipped.
  std::vector<int16_t> out;
  for (int p = 1, top = sys::z_order_at(0); p <= top; ++p)
    if (sys::z_order_at(p) >= 0) out.push_back(sys::z_order_at(p));
  // The floating stack lies in the same order array behind its own header slot. With the header at
  // 20 and 22 stored in it, slots 21 and 22 are read.
  const int fh = sys::float_stack_header();
  for (int p = fh + 1, top = sys::z_order_at(fh); p <= top; ++p) {
    const sys::WindowDescriptor* d = sys::window_descriptor(sys::z_order_at(p));
    if (d && floating_script_window(*d)) out.push_back(sys::z_order_at(p));
  }
  return out;
}

bool desktop_empty() {
  // Without the hook the window order decides: a negative top window means an empty desktop.
  const DesktopHooks& h = desktop_loop().hooks;
  return h.desktop_is_empty ? h.desktop_is_empty() != 0 : sys::top_window() < 0;
}

}  // namespace

int window_tile_cascade() {
  const std::vector<int16_t> windows = first_layer_windows();
  const int rows = ws().screen_rows, cols = ws().screen_cols;
  // The limit counts the whole list, including windows the loop would pass over: on 25 rows 18
  // windows are accepted and 19 are refused.
  if (int(windows.size()) >= rows - kCascadeRowsMargin) {
    (void)ui_state().hooks.show_message(kTooManyWindowsText);
    return window_menu_done();
  }
  // The loop makes one window after another the output window, so both roles are noted here and
  // given back after it.
  const int16_t output = ws().output_window, focus = ws().focus_window;
  int c = 0, r = 1, runs = 0;
  for (int16_t w : windows) {
    sys::WindowDescriptor* d = sys::window_descriptor(w);
    // A window that is hidden, or may not be both moved and resized, stays where it is and uses up
    // no step of the cascade.
    if (!d || d->hidden || !d->a.canmove || !d->a.canresize) continue;
    sys::set_output_window(w);
    sys::move_window_core(w, c, r, true, false);
    // The size runs to the right edge and to the row above the last. On 80 by 25 the first window
    // gets column 0, row 1 and 80 by 23, the second column 1, row 2 and 79 by 22.
    sys::resize_window_for_tiling(w, cols - c, rows - r - 1);
    if (++r == rows - 1) {
      ++runs;
      c = runs + 1, r = runs + 2;
    } else {
      ++c;
    }
  }
  if (output >= 0) sys::set_output_window(output);
  if (focus >= 0) sys::set_focus(focus);
  sys::repaint_screen();
  // The keys go to the user interface when no window is left to take them, otherwise back to the
  // windows with the top frame drawn as active.
  if (desktop_empty()) {
    ui_take_focus();
  } else {
    ui_release_focus();
    if (sys::top_window() >= 0) sys::set_frame_active(sys::top_window(), true);
  }
  return kEngineFetch;
}

namespace {

// The scan codes of the move's keys (the high byte of the key word).
enum MoveScan : int {
  kScanEsc = 0x01, kScanEnter = 0x1C, kScanHome = 0x47, kScanUp = 0x48, kScanPgUp = 0x49, kScanLeft = 0x4B,
  kScanRight = 0x4D, kScanEnd = 0x4F, kScanDown = 0x50, kScanPgDn = 0x51, kScanCtrlLeft = 0x73, kScanCtrlRight = 0x74,
};
constexpr int kCtrlStep = 8;
constexpr uint16_t kShiftKeys = 0x0003;  // either Shift key

// The move line: CP437 arrows, the words, the Enter symbol.
std::string move_line_text() {
  std::string t = "\x11-\x20\x18\x20\x19\x20-\x10";
  t += " move window, Shift-arrows resize it, then ";
  t += "\x11\xD9";
  return t;
}

struct Place {
  int col, row, width, height;
};

Place place_of(const sys::WindowDescriptor& d) { return {d.a.origincol, d.a.originrow, d.a.width, d.a.height}; }

// Where a key takes the window without Shift; false for no move key.
bool moved_place(int scan, Place* p) {
  const int rows = ws().screen_rows, cols = ws().screen_cols;
  // At least one column stays on the screen: a window 40 wide on 80 columns can stand from column
  // -39 to 79.
  const auto col_in = [&](int c) { return std::clamp(c, 1 - p->width, cols - 1); };
  switch (scan) {
    case kScanHome: p->col = 0; return true;
    case kScanPgUp: p->row = 1; return true;
    case kScanUp: p->row = std::max(p->row - 1, 1); return true;
    case kScanDown: p->row = std::min(p->row + 1, rows - 2); return true;
    case kScanEnd: p->col = cols - p->width; return true;
    // Puts the bottom edge on the row above the last: height 10 on 25 rows gives row 14, so the
    // window covers rows 14 to 23.
    case kScanPgDn: p->row = rows - p->height - 1; return true;
    case kScanLeft: p->col = col_in(p->col - 1); return true;
    case kScanRight: p->col = col_in(p->col + 1); return true;
    case kScanCtrlLeft: p->col = col_in(p->col - kCtrlStep); return true;
    case kScanCtrlRight: p->col = col_in(p->col + kCtrlStep); return true;
    default: return false;
  }
}

// The size a key gives the window with Shift held; false for no size key.
bool resized_place(int scan, const sys::WindowDescriptor& d, Place* p) {
  const int rows = ws().screen_rows, cols = ws().screen_cols;
  // A descriptor without a minimum size still keeps one column and one row.
  const int min_w = std::max<int>(d.min_width, 1), min_h = std::max<int>(d.min_height, 1);
  const auto width_in = [&](int w) { return std::clamp(w, min_w, cols); };
  switch (scan) {
    case kScanUp: p->height = std::max(p->height - 1, min_h); return true;
    case kScanDown: p->height = std::min(p->height + 1, rows - 2); return true;
    case kScanLeft: p->width = width_in(p->width - 1); return true;
    case kScanRight: p->width = width_in(p->width + 1); return true;
    case kScanCtrlLeft: p->width = width_in(p->width - kCtrlStep); return true;
    case kScanCtrlRight: p->width = width_in(p->width + kCtrlStep); return true;
    default: return false;
  }
}

void put_window_at(int window, const Place& p) {
  sys::WindowDescriptor* d = sys::window_descriptor(window);
  if (!d) return;
  // Only a real difference leads to a call, so a key that is already at its limit causes no
  // redrawing. The move comes before the resize.
  if (p.col != d->a.origincol || p.row != d->a.originrow) sys::move_window(window, p.col, p.row);
  if (p.width != d->a.width || p.height != d->a.height) sys::resize_window(window, p.width, p.height, true, true);
}

bool input_ended() {
  // A hook that is not filled counts as input that goes on, so the loops then end only by their
  // own key or button.
  const DesktopHooks& h = desktop_loop().hooks;
  return h.input_ended && h.input_ended();
}

void end_move(int window, sys::WindowDescriptor& d) {
  // The move mode and the resize flags go off before the frame is drawn, so that the drawing no
  // longer sees a move in progress.
  sys::set_window_move_mode(0);
  d.flags &= ~uint32_t(sys::kFlagResizing | sys::kFlagResized);
  sys::draw_window_frame(window);
  sys::repaint_window_edges(window);
  sys::paint_menu_line({}, 0, 0, 0, false);
  sys::update_menu_line();
  // A canvas window has its dialog laid out anew. Other windows tell their editor or image view
  // about the final size instead.
  if (d.marker == sys::kMarkerCanvas) {
    repaint_dialog_window(window, 1);
  } else {
    if (sys::kind_is_editor(d.kind)) call_service(svc().editor_resize, window, 0);
    if (sys::kind_is_data(d.kind)) call_service(svc().refresh_image_window, window);
    sys::refresh_top_cursor();
    sys::update_maximize_box(window);
  }
}

}  // namespace

void interactive_move_resize(int window) {
  // Both branches choose the window themselves, and the caller's number does not decide. Without a
  // dialog on top the UI levels are reset first.
  const int depth = ui_frame_depth();
  if (depth > 1 && ui_frame(depth).kind == kFrameDialog) {
    window = ui_frame(depth).window;
  } else {
    reset_ui_levels();
    window = sys::top_window();
  }
  sys::WindowDescriptor* d = sys::window_descriptor(window);
  if (!d) return;
  sys::hide_text_cursor();
  sys::set_window_move_mode(1);
  sys::draw_window_frame(window);
  sys::repaint_window_edges(window);
  if (sys::kind_is_editor(d->kind)) call_service(svc().editor_resize, window, 1);
  // Taken before the first key, this is the place and size that Esc gives back.
  const Place kept = place_of(*d);
  d->flags = (d->flags & ~uint32_t(sys::kFlagResized)) | sys::kFlagResizing;
  const std::string line = move_line_text();
  sys::paint_menu_line(line, 0, ws().screen_cols, 0, false);
  for (;;) {
    (void)next_interactive_event();
    const sys::EventRecord& e = sys::keyboard_state().current;
    if (e.kind != sys::kEventKey) {
      if (input_ended()) break;  // nothing more can come: the move ends where it is
      continue;
    }
    d = sys::window_descriptor(window);
    if (!d) return;
    // The scan code is the high byte: the key word 0x4800 gives 0x48, the Up arrow.
    const int scan = e.word[0] >> 8;
    if (scan == kScanEsc) {
      put_window_at(window, kept);
      break;
    }
    if (scan == kScanEnter) break;
    Place p = place_of(*d);
    // Shift selects resizing and its absence moving. Each needs its own permission, and a key
    // refused here is dropped while the loop goes on.
    if (e.word[2] & kShiftKeys) {
      if (d->a.canresize && resized_place(scan, *d, &p)) put_window_at(window, p);
    } else if (d->a.canmove && moved_place(scan, &p)) {
      put_window_at(window, p);
    }
  }
  if ((d = sys::window_descriptor(window))) end_move(window, *d);
}

namespace {

constexpr uint16_t kMouseRelease = 1;  // the action word of a button release

// Follows the held button: each mouse event goes to step (column, row)
// until the release; true when the release came.
template <typename Step>
bool follow_button(Step step) {
  // Events of other kinds are skipped while the button is held. The release is passed to step as
  // well, so the final pointer position counts.
  for (;;) {
    (void)next_interactive_event();
    const sys::EventRecord& e = sys::keyboard_state().current;
    if (e.kind != sys::kEventMouse) {
      if (input_ended()) return false;
      continue;
    }
    // The words are unsigned but the positions are signed: 0xFFFF has to arrive as -1.
    step(int(int16_t(e.word[1])), int(int16_t(e.word[2])));
    if (e.word[0] == kMouseRelease) return true;
  }
}

void end_drag(int window) {
  sys::WindowDescriptor* d = sys::window_descriptor(window);
  if (!d) return;
  sys::draw_window_frame(window);
  sys::repaint_window_edges(window);
  if (d->marker == sys::kMarkerCanvas) repaint_dialog_window(window, 1);
  else sys::update_maximize_box(window);
  sys::refresh_top_cursor();
}

}  // namespace

void window_move_drag(int window) {
  const sys::WindowDescriptor* d = sys::window_descriptor(window);
  if (!d) return;
  const sys::EventRecord& press = sys::keyboard_state().current;
  // Both columns are copied now, because the current event is replaced as soon as the drag fetches
  // the next one.
  const int start_col = d->a.origincol, press_col = int16_t(press.word[1]);
  const bool desktop_layer = !floating_script_window(*d);
  sys::hide_text_cursor();
  sys::draw_window_frame(window);
  (void)follow_button([&](int col, int row) {
    // With the window gone the step does nothing, but the loop still consumes the mouse events up
    // to the release.
    if (!sys::window_descriptor(window)) return;
    // Desktop windows keep their title line between row 1 and the row above the last. Floating
    // script windows are not held to that.
    if (desktop_layer) row = std::clamp(row, 1, ws().screen_rows - 2);
    // The grabbed column stays under the pointer: origin 10, pressed at 15 and now at 20 gives 15.
    // The row needs no such offset, as the press was on the title line.
    sys::move_window(window, start_col + col - press_col, row);
  });
  end_drag(window);
  if (sys::window_descriptor(window) && sys::kind_is_editor(sys::window_descriptor(window)->kind))
    call_service(svc().editor_resize, window, 0);
}

void window_resize_by_corner(int window) {
  sys::WindowDescriptor* d = sys::window_descriptor(window);
  if (!d) return;
  const bool editor = sys::kind_is_editor(d->kind);
  if (editor) call_service(svc().editor_resize, window, 1);
  (void)follow_button([&](int col, int row) {
    const sys::WindowDescriptor* w = sys::window_descriptor(window);
    if (!w) return;
    // The corner cell belongs to the window, hence the 1: origin 10 with the pointer at column 29
    // makes a width of 20.
    const int width = std::clamp(col - w->a.origincol + 1, std::max<int>(w->min_width, 1), ws().screen_cols);
    const int height = std::clamp(row - w->a.originrow + 1, std::max<int>(w->min_height, 1), ws().screen_rows - 2);
    sys::set_window_size_clamped(window, width, height, true);
  });
  // Closes the editor's resize begun above, unless the window has gone meanwhile.
  if (editor && sys::window_descriptor(window)) call_service(svc().editor_resize, window, 0);
  end_drag(window);
}

int set_screen_lines(int lines) {
  // The toggle is called only when the display differs from the number asked for. Other numbers, 0
  // among them, go straight to the common end.
  if ((lines == 25 || lines == 50) && ws().screen_rows != lines) (void)sys::toggle_screen_lines();
  return window_menu_done();
}

}  // namespace ui
