// app/movement_wiring.cpp: the cursor keys' hooks (app/movement_wiring.h).
#include "app/movement_wiring.h"

#include <cstdint>
#include <vector>

#include "modes/modes_state.h"
#include "modes/movement.h"
#include "modes/undo_log.h"
#include "storage/record.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace app {

const char* const kMovementSeams[] = {
    "post_current",               // record posting of Edit and CoEdit: nothing to post in Main
    "insert_blank_record",        // CoEdit's new record: refused, nothing added
    "leave_record",               // CoEdit's release of a form's record: nothing held in Main
    "append_detail_record",       // the undo log's logged append of a detail record: refused, nothing added
    "relink_detail_regions",      // Edit's pending detail entries: none outside Edit
};
const int kMovementSeamCount = int(sizeof kMovementSeams / sizeof kMovementSeams[0]);

namespace {

constexpr int kRefused = 100;

int nothing_to_post(int, int, int) { return 0; }
// Until the edit modes come no record can be added: the move says so.
int no_new_record(int) { return kRefused; }
int nothing_held(int) { return 0; }
// Edit's new record at the end: a blank one, logged for undo.
int append_blank_logged(int image) {
  const views::ViewsState& v = views::views_state();
  if (image < 0 || size_t(image) >= v.images.size()) return kRefused;
  const int16_t table = v.images[size_t(image)].table_slot;
  const std::vector<uint8_t> blank(storage::table_record_size(table), 0);
  return modes::append_record_logged(table, blank.data()) == 0 ? 0 : kRefused;
}

}  // namespace

void wire_movement() {
  modes::MovementHooks& m = modes::modes_state().movement;
  m.post_current = nothing_to_post;
  m.record_changed = views::image_has_unposted_change;
  m.insert_blank_record = no_new_record;
  m.append_record_logged = append_blank_logged;
  m.leave_record = nothing_held;
  m.append_detail_record = no_new_record;
  m.relink_detail_regions = nothing_held;
  views::wait_state().hooks.image_command = modes::movement_image_command;
}

}  // namespace app
