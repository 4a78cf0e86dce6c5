// ui/focus.cpp: the engine's focus operations (values in ui/focus.h).
#include "ui/focus.h"

#include "ui/menu_bar.h"
#include "ui/ui_state.h"

namespace ui {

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

void ui_take_focus() {
  const UiHooks& h = ui_state().hooks;
  const TopFrame top = h.top_frame ? h.top_frame() : TopFrame{};
  switch (top.kind) {
    case TopFrameKind::None:
      return;
    case TopFrameKind::Dialog:
      set_ui_focus(top.level_owned ? kFocusDialogOwned : kFocusDialog);
      return;
    case TopFrameKind::Menu:
      set_ui_focus(top.level_owned ? kFocusMenuOwned : kFocusMenu);
      if (top.level_owned) restore_menu_bar_line();
      return;
  }
}

}  // namespace ui
