// ui/menu_bar.cpp: the one-call forms of the menu engine's drawing (see
// ui/menu_bar.h).
#include "ui/menu_bar.h"

#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/menus.h"
#include "ui/ui_state.h"

namespace ui {

// Frame numbers off the stack and dialog frames are left alone. The frame's own current item is
// passed on, so the highlight stays where it was.
void paint_menu_frame_items(int frame) {
  if (frame < 1 || frame > ui_frame_depth() || ui_frame(frame).kind == kFrameDialog) return;
  // The top frame drawn again while a menu has the keys takes the active look.
  const bool keys = frame == ui_frame_depth() && ui_has_focus();
  // The test groups as (keys or not inactive) ? 1 : 0, so either one gives the active look.
  paint_menu_frame_items(frame, keys || !menu_frame(frame).inactive ? 1 : 0, ui_frame(frame).target_control, 1);
}

void draw_menu_bar_items() { draw_menu_bar_items(1, 1); }
void dim_menu_frame_line() { dim_menu_frame_line(ui_frame_depth()); }
void restore_menu_frame_line() { restore_menu_frame_line(ui_frame_depth()); }
void repaint_menu_bar() { redraw_bar_items(); }

// The number goes into the desktop loop first because init_menu_bar_frame copies it from there
// into frame 1. That call also sets the stack depth to 1.
void draw_mode_menu_bar(int n) {
  ui_state().mode_menu = n;
  desktop_loop().bar_menu_number = int16_t(n);
  init_menu_bar_frame(1);
  draw_menu_frame(1, 0);
}

// Does nothing while no hook is set.
void repaint_dialog_window(int slot, int flag) {
  if (ui_state().draw.repaint_dialog_window) ui_state().draw.repaint_dialog_window(slot, flag);
}

void use_system_menu_bar() { use_system_menu_bar(0); }
void use_program_menu_bar() { use_program_menu_bar(0); }

MenuBarSource menu_bar_source() { return ui_state().bar_source; }
void select_system_menu_window() { ui_state().menu_line_window = kSystemMenuLineWindow; }
void select_program_menu_window() { ui_state().menu_line_window = kProgramMenuLineWindow; }
int16_t current_menu_line_window() { return ui_state().menu_line_window; }

}  // namespace ui
