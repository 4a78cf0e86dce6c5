// ui/menu_engine_mouse.cpp: what the mouse hit testing asks of the menu
// frames (ui/menus.h, MouseEngineView in ui/mouse_commands.h): the item
// under a cell of the bar or of a pull-down, the frame a window shows, and
// the state of the bar and its pull-down.
#include "system/window.h"
#include "ui/focus.h"
#include "ui/menu_engine_internal.h"
#include "ui/menus.h"
#include "ui/mouse_commands.h"
#include "ui/ui_state.h"

namespace ui {

// The search runs from the top frame down, so if several frames share a window the uppermost one
// is found. Dialog frames are passed over, and -1 means no menu frame shows the window.
int menu_frame_of_window(int slot) {
  for (int n = ui_frame_depth(); n >= 1; --n)
    if (ui_frame(n).window == slot && ui_frame(n).kind != kFrameDialog) return n;
  return -1;
}

int menu_item_at(int frame, int col, int row) {
  if (frame < 1 || frame > ui_frame_depth()) return -1;
  const UiFrame& f = ui_frame(frame);
  const sys::WindowDescriptor* d = sys::window_descriptor(f.window);
  if (!d) return -1;
  sys::MenuItem it;
  if (menu_frame_is_line(frame)) {
    if (row != d->a.originrow) return -1;
    for (int i = 0; i < f.item_count; ++i) {
      if (!menu_frame_item(frame, i, &it) || it.separator) continue;
      // Item columns are relative to the window. An item at column 10 with width 6 in a window at
      // origin 0 covers columns 10 to 15.
      const int from = menu_item_column(frame, i) + d->a.origincol;
      if (col >= from && col < from + it.width) return i;
    }
    return -1;
  }
  const MenuFrameState& m = menu_frame(frame);
  // The extra 1 skips the top border. With the window at row 1, screen row 4 gives r = 2, and with
  // first_shown 3 that is item 5.
  const int r = row - d->a.originrow - 1;
  // Both side borders are excluded: a window at column 10 with width 20 accepts columns 11 to 28.
  if (r < 0 || r >= m.rows || col <= d->a.origincol || col >= d->a.origincol + d->a.width - 1) return -1;
  const int item = m.first_shown + r;
  return menu_frame_item(frame, item, &it) && !it.separator ? item : -1;
}

// The functions capture nothing and read the frames when called, so the view need not be refilled
// as menus open and close.
void fill_menu_mouse_view(MouseEngineView* v) {
  v->frames_open = [] { return ui_frame_depth(); };
  v->bar_current_item = [] { return int(ui_frame(1).target_control); };
  v->pulldown_of_bar_item = [] {
    // The answer is 1 while frame 2 is a pull-down belonging to the bar's current item; once the
    // bar has moved off the remembered item it is 0.
    return ui_frame_depth() >= 2 && ui_frame(2).kind == kFrameMenuBar && menu_frame(2).submenu &&
                   menu_frame(1).remembered == ui_frame(1).target_control
               ? 1
               : 0;
  };
  v->pulldown_item_changed = [] {
    return ui_frame_depth() >= 2 && ui_frame(2).target_control != menu_frame(2).default_item ? 1 : 0;
  };
  v->frame_of_window = menu_frame_of_window;
  v->item_at = menu_item_at;
  v->bar_item_at = [](int col) { return menu_item_at(1, col, window_row_of_bar()); };
  v->begin_thumb_drag = window_thumb_drag;
  v->read_mouse_event = read_drag_mouse_event;
  v->activate_frame = [](int frame) {
    if (frame < 1 || frame > ui_frame_depth()) return;
    set_ui_focus(ui_frame(frame).level_owned ? kFocusMenuOwned : kFocusMenu);
    restore_menu_look(frame);
  };
}

}  // namespace ui
