// app/image_window_wiring.cpp: the image windows' hooks
// (app/image_window_wiring.h).
#include "app/image_window_wiring.h"

#include "views/image_windows.h"

namespace app {

const char* const kImageWindowSeams[] = {
    "coedit_post_current",         // CoEdit record posting: nothing held, nothing to post
    "coedit_leave_record",         // CoEdit: leaving a record
    "coedit_insert_blank_record",  // CoEdit record states: the blank master's new record
    "cancel_edit_session",         // Edit's Cancel
    "release_shared_records",      // CoEdit: the records of shared images
    "rotate_current_column",       // the movement commands' Rotate
    "remove_image",                // image removal
    "delete_query_table",          // table deletion of a query image's table
    "position_table_on_image",     // the image's table on its current record
    "refresh_shared_image",        // refresh after other users' changes
    "leave_form_view",             // the form view
    "enter_form_view",
    "draw_form",
    "update_form_view",
    "draw_form_values",
    "multi_table_edit_check",      // linked detail forms
    "password_confirm_menu",       // PassWord mode
    "return_to_main_mode",         // Main mode's menu
};
const int kImageWindowSeamCount = int(sizeof kImageWindowSeams / sizeof kImageWindowSeams[0]);

namespace {

constexpr int kKeepForm = 0;

int done() { return 0; }
int done_for(int) { return 0; }
void nothing() {}
void nothing_for(int) {}
void nothing_for_table(int16_t) {}
void nothing_for_form(void*) {}
int keep_form() { return kKeepForm; }

}  // namespace

void wire_image_windows() {
  views::ImageWindowHooks& h = views::image_window_hooks();
  h.coedit_post_current = done;
  h.coedit_leave_record = done_for;
  h.coedit_insert_blank_record = done_for;
  h.cancel_edit_session = nothing;
  h.release_shared_records = nothing;
  h.rotate_current_column = nothing;
  h.remove_image = nothing_for;
  h.delete_query_table = nothing_for_table;
  h.position_table_on_image = nothing_for;
  h.refresh_shared_image = nothing_for;
  h.leave_form_view = nothing;
  h.enter_form_view = nothing_for;
  h.draw_form = nothing_for;
  h.update_form_view = nothing;
  h.draw_form_values = nothing_for_form;
  h.multi_table_edit_check = done_for;
  h.password_confirm_menu = keep_form;
  h.return_to_main_mode = nothing;
}

}  // namespace app
