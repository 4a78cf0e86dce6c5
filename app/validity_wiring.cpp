// app/validity_wiring.cpp: the validity checks' hooks (app/validity_wiring.h).
#include "app/validity_wiring.h"

#include <string>

#include "storage/table_open.h"
#include "views/validity.h"
#include "views/views_state.h"

namespace app {

const char* const kValiditySeams[] = {
    "pick_field",          // the Image menu's field pick
    "ask_menu",            // the menu engine's pull-down menu
    "ask_text",            // the dialog manager's value prompt
    "redraw_current_view", // the table view's redraw
    "coedit_record",       // CoEdit's record buffer of an image
    "log_undo",            // the undo log's record entries
    "cascade_master_key",  // multi-table forms: a master key into the details
    "run_lookup_session",  // the image views' nested session on the lookup table
    "field_modifiable",    // the image's field rights
    "check_field_validity",  // field entry's checks of a value
    "mark_image_changed",  // the image's record-changed mark
};
const int kValiditySeamCount = int(sizeof kValiditySeams / sizeof kValiditySeams[0]);

namespace {

// The field pick: the current image's current field, until the Image menu
// lets the user move to another.
int current_image_field(int16_t* table, int* field) {
  const views::ViewsState& s = views::views_state();
  if (s.current_image_index < 0 || size_t(s.current_image_index) >= s.images.size()) return 0;
  *table = s.images[size_t(s.current_image_index)].table_slot;
  const storage::OpenTableEntry* e = storage::open_table_entry(*table);
  *field = e ? e->current_field : 0;
  return e ? 1 : 0;
}
int menu_escaped(int, int) { return 0; }
int prompt_escaped(const char*, const char*, std::string*) { return 0; }
void nothing_drawn() {}
uint8_t* edits_in_place(int) { return nullptr; }
void no_undo_log(int16_t, char, const uint8_t*) {}
void no_detail_tables(int, const uint8_t*, const uint8_t*) {}
int lookup_session_escaped(int16_t) { return 0; }
int no_field_rights_to_refuse(int) { return 1; }
int value_accepted(int16_t, int, const uint8_t*) { return 0; }
void no_change_mark(int) {}

}  // namespace

void wire_validity() {
  views::ValidityHooks& h = views::validity_hooks();
  h.pick_field = current_image_field;
  h.ask_menu = menu_escaped;
  h.ask_text = prompt_escaped;
  h.redraw_current_view = nothing_drawn;
  h.coedit_record = edits_in_place;
  h.log_undo = no_undo_log;
  h.cascade_master_key = no_detail_tables;
  h.run_lookup_session = lookup_session_escaped;
  h.field_modifiable = no_field_rights_to_refuse;
  h.check_field_validity = value_accepted;
  h.mark_image_changed = no_change_mark;
}

}  // namespace app
