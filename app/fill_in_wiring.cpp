// app/fill_in_wiring.cpp: the special-table loop's hooks (app/fill_in_wiring.h).
#include "app/fill_in_wiring.h"

#include <sys/stat.h>

#include <string>

#include "modes/image_removal.h"
#include "modes/index_mode.h"
#include "modes/main_mode.h"
#include "modes/record_commands.h"
#include "modes/sort_mode.h"
#include "modes/undo_log.h"
#include "modes/zoom.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "storage/password_form.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "ui/desktop_loop.h"
#include "ui/ui_services.h"
#include "views/fill_in_table.h"
#include "views/form_instances.h"
#include "views/image_mouse.h"

namespace app {

namespace {

constexpr int kKeyMenu = -68;

constexpr int kUndoKeepEntries = 1;

int action_request() {
  modes::main_mode().table_status = int16_t(modes::main_command_dispatch());
  return 0;
}

int mouse_event() { return views::image_mouse_event(); }

int back_to_menu() {
  bool skip = false;
  return modes::back_to_mode_menu(kKeyMenu, &skip);
}

constexpr int kPasswordMode = 138;
constexpr mode_t kPrivateFile = 0600;

// The password form's rows are checked by the Protect command after the
// loop; the loop itself carries out at once.
int accept_form() { return 0; }

// PassWord mode: the password form filled in through the special-table
// loop. Its undo entries hold passwords: the undo table is the user's alone
// and goes when the form does.
int password_fill_in(const char* form_path) {
  int16_t t = -1;
  (void)::chmod(form_path, kPrivateFile);
  if (storage::open_table_default(form_path, &t) != storage::kOpenOk) return storage::kFormCancel;
  const int before = sys::system_state().startup.interface_mode;
  sys::set_interface_mode(kPasswordMode);
  std::string undo;
  if (modes::undo_log_create(t) == 0 && modes::undo_table_name(t, &undo) == 0) (void)::chmod(undo.c_str(), kPrivateFile);
  const int r = views::fill_in_table_loop(t, accept_form, nullptr);
  (void)modes::undo_log_discard(t);
  (void)modes::remove_images_showing_table(t, true);
  (void)storage::flush_open_table(t);
  (void)storage::release_table(t);
  // The form the view wrote for the table goes with it; the table itself is
  // read and deleted by the Protect command.
  const std::string_view path(form_path);
  (void)platform::dos_delete(views::form_file_name(path.substr(0, path.size() - platform::path_extension(path).size() - 1), 0));
  sys::set_interface_mode(before == kPasswordMode ? modes::kMainMode : before);
  return r == views::kFillInDoIt ? storage::kFormSaveKey : storage::kFormCancel;
}

// The mode byte left at PassWord outside its form: the form has ended.
void password_mode() { sys::set_interface_mode(modes::kMainMode); }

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
  d.reprotect_table = password_mode;
  storage::storage_state().passwords.fill_in = password_fill_in;
}

}  // namespace app
