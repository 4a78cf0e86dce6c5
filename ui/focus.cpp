// ui/focus.cpp: the engine's focus operations (values in ui/focus.h).
#include "ui/focus.h"

#include "system/window_order.h"
#include "ui/engine_links.h"
#include "ui/menu_bar.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

// Copies the topmost link frame into f; false means there is no frame and f must not be read.
bool top_frame(FrameView* f) { return link_frame(link_frame_depth(), f); }

}  // namespace

void set_ui_focus(int16_t value) { ui_state().focus = value; }
int16_t ui_focus() { return ui_state().focus; }
int ui_has_focus() { return ui_state().focus != kFocusWorkspace ? 1 : 0; }

void ui_focus_workspace() {
  set_ui_focus(kFocusWorkspace);
  dim_menu_frame_line();
}

void ui_focus_menu() {
  set_ui_focus(kFocusMenuOwned);
  restore_menu_frame_line();
}

// Without a frame the focus keeps its earlier value. A dialog returns before the bar is touched,
// so the bar line is restored only for a level-owned menu.
void ui_take_focus() {
  FrameView f;
  if (!top_frame(&f)) return;
  if (f.kind == 2) {
    set_ui_focus(f.level_owned ? kFocusDialogOwned : kFocusDialog);
    return;
  }
  set_ui_focus(f.level_owned ? kFocusMenuOwned : kFocusMenu);
  if (ui_focus() == kFocusMenuOwned) restore_menu_bar_line();
}

// The workspace gets the focus before the frame lookup, so this works without a frame too. A top
// dialog also hands output back to its saved window, while a menu frame above the first has its
// own line dimmed.
void ui_release_focus() {
  set_ui_focus(kFocusWorkspace);
  UiLevels& l = ui_state().levels;
  if (l.depth <= l.base) l.pending = 0;
  dim_menu_bar_line();
  FrameView f;
  if (!top_frame(&f)) return;
  if (f.kind == 2) {
    if (f.saved_output >= 0) sys::set_output_window(f.saved_output);
  } else if (link_frame_depth() > 1) {
    ui_focus_workspace();
  }
}

// The flag is ignored, and 7 is returned with or without a frame.
int refocus_top_frame(int) {
  ui_take_focus();
  FrameView f;
  if (!top_frame(&f)) return 7;
  if (f.kind == 2) {
    if (f.window >= 0) repaint_dialog_window(f.window, 1);
  } else {
    paint_menu_frame_items(link_frame_depth());
  }
  return 7;
}

}  // namespace ui
