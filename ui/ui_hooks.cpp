// ui/ui_hooks.cpp: the interactive engine's hook list (ui/ui_hooks.h).
// hooks.show_msg, show_msg1, internal_error and show_message are no hooks:
// they start out as the system layer's routines and only tests replace them.
#include "ui/ui_hooks.h"

#include "ui/choice_controls.h"
#include "ui/dialog_manager.h"
#include "ui/ui_state.h"

namespace ui {

// Builds one flat list of the interactive engine's hooks, so that a test can walk it and check the
// wiring. The entries written out here come from four records of the shared UI state: the general
// hooks, the drawing hooks, the menu key services and the window command services. The slots of
// the dialog and choice lists are then added behind them. The function calls none of the hooks it
// lists and changes no record of its own, so the list describes the state at the time of the call.
sys::HookList ui_hook_list() {
  // These four are references into the one UI state, not copies, so each entry is made from the
  // live record.
  const UiHooks& h = ui_state().hooks;
  const UiDrawHooks& d = ui_state().draw;
  const MenuKeyServices& k = ui_state().menu_keys.services;
  const WindowCommandServices& w = ui_state().window_commands.services;
  // The quoted word in an entry names its group and the next argument is the record that holds the
  // hook. A hook added to one of these records is not picked up by itself; it needs its own entry
  // here.
  sys::HookList list = {
      DUV_HOOK("ui", h, take_mouse_entry),
      DUV_HOOK("ui", h, event_get_next),
      DUV_HOOK("ui_draw", d, repaint_dialog_window),
      DUV_HOOK("menu_keys", k, open_level_menu),      DUV_HOOK("menu_keys", k, open_level_menu_default),
      DUV_HOOK("menu_keys", k, open_program_menu),    DUV_HOOK("menu_keys", k, open_submenu),
      DUV_HOOK("menu_keys", k, show_program_menu_bar), DUV_HOOK("menu_keys", k, select_default_item),
      DUV_HOOK("menu_keys", k, select_help_item),     DUV_HOOK("menu_keys", k, current_has_submenu),
      DUV_HOOK("menu_keys", k, current_unavailable),  DUV_HOOK("menu_keys", k, copy_tag),
      DUV_HOOK("menu_keys", k, is_submenu),           DUV_HOOK("menu_keys", k, set_bar_open_after_move),
      DUV_HOOK("menu_keys", k, skip_next_open_after_move), DUV_HOOK("menu_keys", k, pointer_window_select),
      DUV_HOOK("menu_keys", k, select_window),        DUV_HOOK("menu_keys", k, go_to_window),
      DUV_HOOK("menu_keys", k, go_to_window_checked), DUV_HOOK("menu_keys", k, interactive_move_resize),
      DUV_HOOK("menu_keys", k, clear_desktop),        DUV_HOOK("menu_keys", k, reset_desktop_keep_windows),
      DUV_HOOK("menu_keys", k, image_may_be_left),    DUV_HOOK("menu_keys", k, set_view_flag),
      DUV_HOOK("menu_keys", k, image_command),        DUV_HOOK("menu_keys", k, close_request),
      DUV_HOOK("menu_keys", k, next_request),         DUV_HOOK("menu_keys", k, redeliver_saved_event),
      DUV_HOOK("menu_keys", k, cancel_top_dialog),    DUV_HOOK("menu_keys", k, set_run_mode_resume),
      DUV_HOOK("menu_keys", k, set_retval),           DUV_HOOK("menu_keys", k, flush_all_tables),
      DUV_HOOK("window_commands", w, menu_hot_key),   DUV_HOOK("window_commands", w, window_tile_cascade),
      DUV_HOOK("window_commands", w, set_screen_lines), DUV_HOOK("window_commands", w, editor_new_or_open),
      DUV_HOOK("window_commands", w, lookup_close_action), DUV_HOOK("window_commands", w, scope_allows_windows),
      DUV_HOOK("window_commands", w, dialog_frames_set_aside),
      DUV_HOOK("window_commands", w, resume_dialog_frames), DUV_HOOK("window_commands", w, saved_event),
      DUV_HOOK("window_commands", w, queue_control_sequences),
      DUV_HOOK("window_commands", w, prepare_procedure_data),
      DUV_HOOK("window_commands", w, editor_resize),  DUV_HOOK("window_commands", w, refresh_image_window),
      DUV_HOOK("window_commands", w, memo_editor_close), DUV_HOOK("window_commands", w, field_view_allowed),
      DUV_HOOK("window_commands", w, remove_all_images), DUV_HOOK("window_commands", w, free_desktop_editors),
  };
  // Each slot is moved, not copied, so the elements of the source list are used up by the loop.
  for (sys::HookSlot& slot : dialog_hook_list()) list.push_back(std::move(slot));
  for (sys::HookSlot& slot : choice_hook_list()) list.push_back(std::move(slot));
  return list;
}

}  // namespace ui
