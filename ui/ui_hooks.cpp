// ui/ui_hooks.cpp: the interactive engine's hook list (ui/ui_hooks.h).
// hooks.show_msg, show_msg1, internal_error and show_message are no hooks:
// they start out as the system layer's routines and only tests replace them.
#include "ui/ui_hooks.h"

#include "ui/dialog_manager.h"
#include "ui/ui_state.h"

namespace ui {

sys::HookList ui_hook_list() {
  const UiHooks& h = ui_state().hooks;
  const UiDrawHooks& d = ui_state().draw;
  sys::HookList list = {
      DUV_HOOK("ui", h, take_mouse_entry),           DUV_HOOK("ui", h, clock_hundredths),
      DUV_HOOK("ui", h, event_get_next),
      DUV_HOOK("ui_draw", d, paint_menu_frame_items), DUV_HOOK("ui_draw", d, draw_menu_bar_items),
      DUV_HOOK("ui_draw", d, dim_menu_bar_line),      DUV_HOOK("ui_draw", d, dim_menu_frame_line),
      DUV_HOOK("ui_draw", d, restore_menu_bar_line),  DUV_HOOK("ui_draw", d, restore_menu_frame_line),
      DUV_HOOK("ui_draw", d, repaint_menu_bar),       DUV_HOOK("ui_draw", d, show_mode_menu),
      DUV_HOOK("ui_draw", d, repaint_dialog_window),
  };
  for (sys::HookSlot& slot : dialog_hook_list()) list.push_back(std::move(slot));
  return list;
}

}  // namespace ui
