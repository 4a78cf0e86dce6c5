// app/image_window_wiring.cpp: the image windows' hooks
// (app/image_window_wiring.h).
#include "app/image_window_wiring.h"

#include "modes/coedit_states.h"
#include "modes/movement.h"
#include "system/system_state.h"
#include "views/image_windows.h"

namespace app {

const char* const kImageWindowSeams[] = {
    "coedit_post_current",         // CoEdit record posting: nothing held, nothing to post
    "coedit_leave_record",         // CoEdit: leaving a record
    "cancel_edit_session",         // Edit's Cancel
    "release_shared_records",      // CoEdit: the records of shared images
    "remove_image",                // image removal
    "delete_open_table",           // table deletion of a query image's table
    "password_confirm_menu",       // PassWord mode's menu: the form stays
    "return_to_main_mode",         // Main mode's menu
};
const int kImageWindowSeamCount = int(sizeof kImageWindowSeams / sizeof kImageWindowSeams[0]);

namespace {

constexpr int kKeepForm = 0;
constexpr int kCoeditMode = 130;

int done() { return 0; }
int done_for(int) { return 0; }
void nothing() {}
void nothing_for(int) {}
void nothing_for_table(int16_t) {}
int keep_form() { return kKeepForm; }
// A blank master's new record: CoEdit opens it after the current one; in
// Edit the master image keeps what it has.
int blank_master_record(int) {
  return sys::system_state().startup.interface_mode == kCoeditMode ? modes::coedit_insert_blank_record() : 0;
}

}  // namespace

void wire_image_windows() {
  views::ImageWindowHooks& h = views::image_window_hooks();
  h.coedit_post_current = done;
  h.coedit_leave_record = done_for;
  h.coedit_insert_blank_record = blank_master_record;
  h.cancel_edit_session = nothing;
  h.release_shared_records = nothing;
  h.rotate_current_column = modes::table_view_rotate;
  h.remove_image = nothing_for;
  h.delete_open_table = nothing_for_table;
  h.password_confirm_menu = keep_form;
  h.return_to_main_mode = nothing;
}

}  // namespace app
