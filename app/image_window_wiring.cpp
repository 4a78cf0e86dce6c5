// app/image_window_wiring.cpp: the image windows' hooks
// (app/image_window_wiring.h).
#include "app/image_window_wiring.h"

#include "modes/coedit_states.h"
#include "modes/edit_do_it.h"
#include "modes/image_removal.h"
#include "modes/movement.h"
#include "modes/table_delete.h"
#include "system/system_state.h"
#include "views/image_windows.h"

namespace app {

const char* const kImageWindowSeams[] = {
    "coedit_post_current",         // CoEdit record posting: nothing held, nothing to post
    "coedit_leave_record",         // CoEdit: leaving a record
    "release_shared_records",      // CoEdit: the records of shared images
    "password_confirm_menu",       // PassWord mode's menu: the form stays
    "return_to_main_mode",         // Main mode's menu
    "redraw_field_types_help",     // Create mode: the structure image's field-types help
};
const int kImageWindowSeamCount = int(sizeof kImageWindowSeams / sizeof kImageWindowSeams[0]);

namespace {

constexpr int kKeepForm = 0;
constexpr int kCoeditMode = 130;

int done() { return 0; }
int done_for(int) { return 0; }
void nothing() {}
void nothing_for(int) {}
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
  h.cancel_edit_session = modes::cancel_edit_session;
  h.release_shared_records = nothing;
  h.rotate_current_column = modes::table_view_rotate;
  h.remove_image = [](int image) { (void)modes::remove_image(image); };
  h.delete_open_table = [](int16_t table) { (void)modes::delete_open_table(table); };
  h.password_confirm_menu = keep_form;
  h.return_to_main_mode = nothing;
  h.redraw_field_types_help = nothing_for;
}

}  // namespace app
