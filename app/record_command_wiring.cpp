// app/record_command_wiring.cpp: the record commands' hooks (app/record_command_wiring.h).
#include "app/record_command_wiring.h"

#include "modes/form_editing.h"
#include "modes/record_commands.h"

namespace app {

// Only assigns four entries of the record that record_command_hooks hands out by reference: no
// command runs here, and a repeated call stores the same routines.
void wire_record_commands() {
  modes::RecordCommandHooks& h = modes::record_command_hooks();
  h.form_insert_record = modes::form_cmd_insert;
  h.form_delete_record = modes::form_cmd_delete;
  h.form_undo = modes::form_cmd_undo;
  h.form_ditto = modes::form_cmd_ditto;
}

}  // namespace app
