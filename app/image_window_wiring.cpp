// app/image_window_wiring.cpp: the image windows' hooks
// (app/image_window_wiring.h).
#include "app/image_window_wiring.h"

#include "modes/movement.h"
#include "views/image_windows.h"

namespace app {

const char* const kImageWindowSeams[] = {
    "coedit_post_current",         // CoEdit record posting: nothing held, nothing to post
    "coedit_leave_record",         // CoEdit: leaving a record
    "coedit_insert_blank_record",  // CoEdit record states: the blank master's new record
    "cancel_edit_session",         // Edit's Cancel
    "release_shared_records",      // CoEdit: the records of shared images
    "remove_image",                // image removal
    "delete_open_table",           // table deletion of a query image's table
    "password_confirm_menu",       // PassWord mode's menu: the form stays
    "return_to_main_mode",         // Main mode's menu
    "redraw_field_types_help",     // Create mode: the structure image's field-types help
};
const int kImageWindowSeamCount = int(sizeof kImageWindowSeams / sizeof kImageWindowSeams[0]);

namespace {

constexpr int kKeepForm = 0;

int done() { return 0; }
int done_for(int) { return 0; }
void nothing() {}
void nothing_for(int) {}
void nothing_for_table(int16_t) {}
int keep_form() { return kKeepForm; }

}  // namespace

void wire_image_windows() {
  views::ImageWindowHooks& h = views::image_window_hooks();
  h.coedit_post_current = done;
  h.coedit_leave_record = done_for;
  h.coedit_insert_blank_record = done_for;
  h.cancel_edit_session = nothing;
  h.release_shared_records = nothing;
  h.rotate_current_column = modes::table_view_rotate;
  h.remove_image = nothing_for;
  h.delete_open_table = nothing_for_table;
  h.password_confirm_menu = keep_form;
  h.return_to_main_mode = nothing;
  h.redraw_field_types_help = nothing_for;
}

}  // namespace app
