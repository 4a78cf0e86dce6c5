// app/main_mode_wiring.cpp: Main mode's hooks (app/main_mode_wiring.h).
#include "app/main_mode_wiring.h"

#include "app/main_menu_wiring.h"
#include "app/record_command_wiring.h"
#include "modes/image_refresh.h"
#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "modes/sort_mode.h"
#include "modes/record_commands.h"
#include "modes/zoom.h"
#include "storage/share/coedit.h"
#include "views/field_edit_start.h"
#include "views/form_view.h"
#include "views/highlights.h"
#include "views/image_mouse.h"
#include "views/image_windows.h"
#include "views/views_state.h"

namespace app {

const char* const kMainModeSeams[] = {
    "editor_menu",               // the text editor's menu
    "view_by_index_of_field",    // the secondary-index view order
    "qbe_do_it",                 // query by example: the queries run
    "qbe_mark",                  // ... the check marks of query forms
    "qbe_commit_field",          // ... the pending query field checked
    "graph_show_current",        // reports and graphs
    "image_field_mode_active",   // field display modes of the views
    "memo_editor_open",          // the text editor on memo fields
    "close_memo_sessions",       // ... and closing them
    "script_action",             // the script action handlers not built yet
};
const int kMainModeSeamCount = int(sizeof kMainModeSeams / sizeof kMainModeSeams[0]);

namespace {

int none() { return 0; }
int none_key(int) { return 0; }

int current_image() { return views::views_state().current_image_index; }

// The script's record lock is the workspace action of the sharing engine:
// its refusal (another user holds the record) is the refused status.
int lock_current_record() {
  return storage::share::lock_record_action(current_image()) == 0 ? 0 : modes::kStatusRefused;
}
int unlock_current_record() { return storage::share::unlock_record_action(current_image()) == 0 ? 1 : 0; }

}  // namespace

void wire_main_mode() {
  modes::MainModeHooks& h = modes::main_mode().hooks;
  for (int (*modes::MainModeHooks::*f)() :
       {&modes::MainModeHooks::editor_menu,
        &modes::MainModeHooks::view_by_index_of_field,
        &modes::MainModeHooks::qbe_do_it,
        &modes::MainModeHooks::qbe_commit_field,
        &modes::MainModeHooks::graph_show_current,
        &modes::MainModeHooks::image_field_mode_active})
    h.*f = none;
  h.qbe_mark = none_key;
  h.quick_crosstab = modes::quick_crosstab;
  h.clear_image_command = modes::clear_image_command;
  h.clear_all_images = modes::clear_all_images;
  h.zoom_command = modes::zoom_command;
  h.delete_record_command = modes::delete_record_command;
  h.insert_record_command = modes::insert_record_command;
  h.lookup_help_command = modes::lookup_help_command;
  h.zoom_next_command = modes::zoom_next_command;
  h.refresh_changed_images = modes::refresh_changed_images;
  // The loop takes a command's answer as its next key: a refused form
  // (status 1 or 100) was already told and must not come back as a key.
  h.form_toggle_command = [] {
    (void)modes::form_toggle_command();
    return 0;
  };
  // Field editing in query forms answers no key of its own.
  h.edit_field_key = [](int key) {
    (void)views::edit_field_key(key);
    return 0;
  };
  h.image_mouse_event = views::image_mouse_event;
  h.refresh_current_highlight = [] {
    views::refresh_current_highlight(views::kCurrentImage);
    return 0;
  };
  h.memo_editor_open = none_key;
  h.scroll_image_rows = [](int window, int32_t position) {
    views::scroll_image_rows(window, position);
    return 0;
  };
  h.scroll_image_columns = [](int window, int32_t position) {
    views::scroll_image_columns(window, position);
    return 0;
  };
  h.script_action = none_key;
  h.close_memo_sessions = [](int, int) {};
  h.script_record_lock = lock_current_record;
  h.script_record_unlock = unlock_current_record;
  wire_main_menu();
  wire_record_commands();
  // The views ask the modes to put an image's table on its record.
  views::form_view_hooks().position_table_on_image = modes::position_table_on_image;
}

}  // namespace app
