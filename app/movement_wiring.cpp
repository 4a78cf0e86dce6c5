// app/movement_wiring.cpp: the cursor keys' hooks (app/movement_wiring.h).
#include "app/movement_wiring.h"

#include "modes/modes_state.h"
#include "modes/movement.h"
#include "modes/record_commands.h"
#include "views/wait_levels.h"

namespace app {

const char* const kMovementSeams[] = {
    "append_detail_record",       // the undo log's logged append of a detail record: refused, nothing added
    "relink_detail_regions",      // Edit's pending detail entries: none outside Edit
};
const int kMovementSeamCount = int(sizeof kMovementSeams / sizeof kMovementSeams[0]);

namespace {

constexpr int kRefused = 100;

// Until the edit modes come no record can be added: the move says so.
int no_new_record(int) { return kRefused; }
int nothing_held(int) { return 0; }

}  // namespace

// Posting, CoEdit's new record, following a posted record and leaving a
// form's record are CoEdit's: app/coedit_wiring.cpp.
void wire_movement() {
  modes::MovementHooks& m = modes::modes_state().movement;
  m.record_changed = views::image_has_unposted_change;
  // A new record at the end in Edit: a blank one appended, logged (CoEdit's
  // own new record is filled by its wiring).
  m.append_record_logged = modes::append_blank_record_logged;
  m.append_detail_record = no_new_record;
  m.relink_detail_regions = nothing_held;
  views::wait_state().hooks.image_command = modes::movement_image_command;
}

}  // namespace app
