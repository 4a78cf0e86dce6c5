// app/field_editor_wiring.cpp: the field editor's hooks
// (app/field_editor_wiring.h).
#include "app/field_editor_wiring.h"

#include <string>

#include "modes/field_entry.h"
#include "modes/record_commands.h"
#include "ui/ui_engine.h"
#include "views/field_editor.h"
#include "views/form_view.h"
#include "views/image_actions.h"
#include "views/image_helpers.h"
#include "views/table_view.h"
#include "views/validity.h"
#include "views/views_state.h"

namespace app {

const char* const kFieldEditorSeams[] = {
    "main_command_dispatch",  // action codes for the main mode
    "qbe_check_mark",         // the query forms' check marks
};
const int kFieldEditorSeamCount = int(sizeof kFieldEditorSeams / sizeof kFieldEditorSeams[0]);

namespace {

// The current table view's record and the field of its current column.
void current_view_field_place(views::FieldEditPlace* out) {
  *out = views::FieldEditPlace{};
  const views::ViewsState& st = views::views_state();
  out->image = st.current_image_index;
  if (st.current_image_index < 0 || st.current_image_index >= st.image_count) return;
  const views::FormInstance* f = st.form_view_flag ? views::form_view_state().active_form : nullptr;
  if (f && f->current_field >= 1 && size_t(f->current_field) <= f->entries.size()) {
    out->image = f->image;
    out->record = f->current_record;
    out->field = int16_t(f->entries[size_t(f->current_field - 1)].field);
    return;
  }
  out->record = st.images[size_t(st.current_image_index)].current_record;
  out->field = int16_t(views::current_field_number());
}

// Ctrl-D in the editor: the previous record's value of the field, as text.
int previous_record_value(std::string* text) { return modes::previous_record_field_text(text) == 0 ? 1 : 0; }
// F1: the lookup help of the field being edited.
int current_field_lookup_help() {
  const views::ViewsState& s = views::views_state();
  if (s.current_image_index < 0 || size_t(s.current_image_index) >= s.images.size()) return 0;
  return views::lookup_help(s.images[size_t(s.current_image_index)].table_slot);
}
void no_main_dispatch(int) {}
void no_query_marks(int) {}

// The next key for an image field: through the WAIT's key loop until it
// hands one back (at once without a WAIT).
int image_field_key() {
  int key = -1;
  while (views::image_wait_loop(&key) != 0) {
  }
  return key;
}

}  // namespace

void wire_field_editor() {
  views::FieldEditorHooks& h = views::field_editor_hooks();
  h.check_image_change = [](int kind) { return views::check_image_change(-1, kind) == 0 ? 1 : 0; };
  h.image_wait_loop = image_field_key;
  h.edit_commit_callback = modes::edit_commit_callback;
  h.current_field_place = current_view_field_place;
  h.previous_record_value = previous_record_value;
  h.lookup_help = current_field_lookup_help;
  h.main_command_dispatch = no_main_dispatch;
  h.qbe_check_mark = no_query_marks;
}

}  // namespace app
