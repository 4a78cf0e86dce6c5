// app/movement_wiring.cpp: the cursor keys' hooks (app/movement_wiring.h).
#include "app/movement_wiring.h"

#include "modes/modes_state.h"
#include "modes/movement.h"
#include "ui/ui_services.h"
#include "views/wait_levels.h"

namespace app {

const char* const kMovementSeams[] = {
    "post_current",               // record posting of Edit and CoEdit: nothing to post in Main
    "insert_blank_record",        // CoEdit's new record: refused, nothing added
    "append_record_logged",       // the undo log's logged append: refused, nothing added
    "reposition_posted",          // CoEdit: a posted record followed to its place in key order
    "form_command",               // the form view's movement keys: beep
    "form_cycle_embedded",        // the form view's embedded forms: none
    "refresh_current_highlight",  // the record and field highlights: none drawn
};
const int kMovementSeamCount = int(sizeof kMovementSeams / sizeof kMovementSeams[0]);

namespace {

constexpr int kRefused = 100;

int nothing_to_post(int, int, int) { return 0; }
// Until the edit modes come no record can be added: the move says so.
int no_new_record(int) { return kRefused; }
int stays_in_place(int, int) { return 0; }
int form_beeps(int) {
  ui::ui_beep();
  return 0;
}
int no_embedded_forms(int) { return 0; }
void no_highlight() {}

}  // namespace

void wire_movement() {
  modes::MovementHooks& m = modes::modes_state().movement;
  m.post_current = nothing_to_post;
  m.record_changed = views::image_has_unposted_change;
  m.insert_blank_record = no_new_record;
  m.append_record_logged = no_new_record;
  m.reposition_posted = stays_in_place;
  m.form_command = form_beeps;
  m.form_cycle_embedded = no_embedded_forms;
  m.refresh_current_highlight = no_highlight;
  views::wait_state().hooks.image_command = modes::movement_image_command;
}

}  // namespace app
