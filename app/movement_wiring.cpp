// app/movement_wiring.cpp: the cursor keys' hooks (app/movement_wiring.h).
#include "app/movement_wiring.h"

#include "modes/form_editing.h"
#include "modes/form_posting.h"
#include "modes/modes_state.h"
#include "modes/movement.h"
#include "modes/record_commands.h"
#include "views/wait_levels.h"

namespace app {

namespace {

constexpr int kRefused = 100;

// Edit's pending detail entries posted before the form changes record; a
// failed post (its internal error shown) keeps the form where it is.
int post_detail_regions(int image) { return modes::edit_relink_detail_regions_of(image) == 0 ? 0 : kRefused; }

}  // namespace

// Posting, CoEdit's new record, following a posted record and leaving a
// form's record are CoEdit's: app/coedit_wiring.cpp.
void wire_movement() {
  modes::MovementHooks& m = modes::modes_state().movement;
  m.record_changed = views::image_has_unposted_change;
  // A new record at the end in Edit: a blank one appended, logged (CoEdit's
  // own new record is filled by its wiring).
  m.append_record_logged = modes::append_blank_record_logged;
  m.append_detail_record = modes::append_detail_record;
  m.relink_detail_regions = post_detail_regions;
  views::wait_state().hooks.image_command = modes::movement_image_command;
}

}  // namespace app
