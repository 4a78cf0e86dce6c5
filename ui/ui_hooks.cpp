// ui/ui_hooks.cpp: the interactive engine's hook list (ui/ui_hooks.h).
// hooks.show_msg, show_msg1, internal_error and show_message are no hooks:
// they start out as the system layer's routines and only tests replace them.
#include "ui/ui_hooks.h"

#include "ui/ui_state.h"

namespace ui {

sys::HookList ui_hook_list() {
  const UiHooks& h = ui_state().hooks;
  const UiDrawHooks& d = ui_state().draw;
  return {
      DUV_HOOK("ui", h, take_mouse_entry),           DUV_HOOK("ui", h, clock_hundredths),
      DUV_HOOK("ui", h, event_get_next),
      DUV_HOOK("ui_draw", d, repaint_dialog_window),
  };
}

}  // namespace ui
