// app/fill_in_wiring.cpp: the special-table loop's hooks (app/fill_in_wiring.h).
#include "app/fill_in_wiring.h"

#include "modes/image_removal.h"
#include "modes/index_mode.h"
#include "modes/main_mode.h"
#include "modes/record_commands.h"
#include "modes/sort_mode.h"
#include "modes/undo_log.h"
#include "modes/zoom.h"
#include "ui/desktop_loop.h"
#include "ui/ui_services.h"
#include "views/fill_in_table.h"

namespace app {

namespace {

constexpr int kKeyMenu = -68;
constexpr int kUndoKeepEntries = 1;

int action_request() {
  modes::main_mode().table_status = int16_t(modes::main_command_dispatch());
  return 0;
}

int mouse_event() { return ui::call_service(modes::main_mode().hooks.image_mouse_event); }

int back_to_menu() {
  bool skip = false;
  return modes::back_to_mode_menu(kKeyMenu, &skip);
}

}  // namespace

void wire_fill_in() {
  views::FillInHooks& h = views::fill_in_state().hooks;
  h.image_command = modes::movement_key;
  h.position_table = [] { modes::position_table_on_image(modes::kCurrentImageToo); };
  h.zoom = modes::zoom_command;
  h.action_request = action_request;
  h.image_mouse_event = mouse_event;
  h.editor_menu = modes::editor_menu_key;
  h.main_menu = back_to_menu;
  h.form_toggle = modes::form_toggle_command;
  h.log_undo = modes::log_undo_entry;
  h.has_undo_entries = modes::has_undo_entries;
  h.last_undo_record = modes::last_undo_record_number;
  h.undo_change = [](int16_t t) { return modes::undo_table_change(t, kUndoKeepEntries) >= 0 ? 0 : -1; };
  ui::DesktopHooks& d = ui::desktop_loop().hooks;
  d.sort_mode = modes::sort_mode;
  d.index_mode = modes::index_mode;
}

}  // namespace app
