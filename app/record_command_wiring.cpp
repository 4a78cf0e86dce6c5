// app/record_command_wiring.cpp: the record commands' hooks (app/record_command_wiring.h).
#include "app/record_command_wiring.h"

#include "modes/main_mode.h"
#include "modes/record_commands.h"

namespace app {

const char* const kRecordCommandSeams[] = {
    "form_insert_record",  // the form view's editing: Ins
    "form_delete_record",  // ... Del
    "form_undo",           // ... Undo
    "form_ditto",          // ... Ditto
};
const int kRecordCommandSeamCount = int(sizeof kRecordCommandSeams / sizeof kRecordCommandSeams[0]);

namespace {

int refused() { return modes::kStatusRefused; }

}  // namespace

void wire_record_commands() {
  modes::RecordCommandHooks& h = modes::record_command_hooks();
  h.form_insert_record = refused;
  h.form_delete_record = refused;
  h.form_undo = refused;
  h.form_ditto = refused;
}

}  // namespace app
