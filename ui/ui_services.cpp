// ui/ui_services.cpp: the services record of the UI engine and its check
// (ui/ui_services.h).
#include "ui/ui_services.h"

#include "ui/ui_state.h"

namespace ui {

// Gives access to the record of calls the UI engine makes into other parts, and checks that the
// record is filled. It also holds two small routines, for internal errors and for the beep, that
// use a replaceable call when one is set and otherwise fall back to the system or platform
// routine.
UiServices& ui_services() { return ui_state().services; }

// Returns the name of the first empty entry in table order, or an empty string when all listed
// ones are set. Later gaps show only after the first is filled.
std::string ui_services_missing() {
  const UiServices& s = ui_services();
  struct Entry {
    const char* name;
    bool filled;
  };
  // The table is kept by hand: a service without a line here is not checked.
  const Entry entries[] = {
      {"beep", s.beep != nullptr},
      {"input_by_run_mode", s.input_by_run_mode != nullptr},
      {"run_mode", s.run_mode != nullptr},
      {"set_run_mode", s.set_run_mode != nullptr},
      {"run_mode_is_interactive", s.run_mode_is_interactive != nullptr},
      {"net_session", s.net_session != nullptr},
      {"field_view_editing", s.field_view_editing != nullptr},
      {"refresh_changed_images", s.refresh_changed_images != nullptr},
      {"refresh_current_shared_image", s.refresh_current_shared_image != nullptr},
      {"ui_wait_flag", s.ui_wait_flag != nullptr},
      {"action_trapped_by_wait", s.action_trapped_by_wait != nullptr},
      {"idle_trapped_by_wait", s.idle_trapped_by_wait != nullptr},
      {"wait_push_pending_code", s.wait_push_pending_code != nullptr},
      {"dispatch_event_to_wait", s.dispatch_event_to_wait != nullptr},
      {"program_menu_key", s.program_menu_key != nullptr},
      {"dialog_translate_queue", s.dialog_translate_queue != nullptr},
      {"hit_test_list", s.hit_test_list != nullptr},
      {"hit_test_choice", s.hit_test_choice != nullptr},
      {"hit_test_drag", s.hit_test_drag != nullptr},
      {"hit_test_button", s.hit_test_button != nullptr},
      {"hit_test_scroll", s.hit_test_scroll != nullptr},
      {"hit_test_slider", s.hit_test_slider != nullptr},
      {"mouse_frame_command", s.mouse_frame_command != nullptr},
      {"default_mouse_command", s.default_mouse_command != nullptr},
      {"free_pick_list_items", s.free_pick_list_items != nullptr},
      {"free_typed_field", s.free_typed_field != nullptr},
      {"layout_canvas_controls", s.layout_canvas_controls != nullptr},
  };
  for (const Entry& e : entries)
    if (!e.filled) return e.name;
  return "";
}

// The result is -1 whichever reporter ran, so a caller can report and fail in one return
// statement.
int ui_internal_error(int n) {
  const UiHooks& h = ui_state().hooks;
  if (h.internal_error) h.internal_error(n);
  else sys::report_internal_error(n);
  return -1;
}

// The beep works even before the services are filled.
void ui_beep() {
  if (ui_services().beep) ui_services().beep();
  else platform::beep_short();
}

}  // namespace ui
