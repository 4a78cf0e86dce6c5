// app/undo_log_wiring.cpp: the undo log's hooks (app/undo_log_wiring.h).
#include "app/undo_log_wiring.h"

#include <cstdint>

#include "modes/form_posting.h"
#include "modes/undo_log.h"
#include "storage/secondary_index.h"
#include "storage/storage_state.h"
#include "storage/undo_replay.h"
#include "ui/ui_services.h"
#include "views/views_state.h"

namespace app {

namespace {

// A master's change undone for good carries its key back into the details.
int carry_master_key_back(int16_t table, const uint8_t* record, const uint8_t* kept) {
  return modes::undo_cascade_master_key(table, record, kept) == 0 ? 0 : 1;
}

// An entry undone for good gives the current image back the table logged
// before it (byte 14 holds its low byte; 0xFF: none).
void give_back_last_logged(uint8_t table) {
  modes::set_last_logged_table(views::views_state().current_image_index, table == 0xFF ? int16_t(-1) : int16_t(table));
}

// A record the replay took out of or put back into a keyed table through its
// primary index: the maintained indexes that were current before the step
// take its entry out or in.
int keep_indexes_in_step(int16_t table, const uint8_t* old_record, const uint8_t* record) {
  return storage::secondary_index_apply(table, storage::storage_state().undo.indexes_before, old_record, record);
}

}  // namespace

void wire_undo_log() {
  modes::undo_log_state().undo_last_change = modes::undo_form_change;
  storage::storage_state().undo.hooks.cascade_master_key = carry_master_key_back;
  storage::storage_state().undo.hooks.image_state = give_back_last_logged;
  storage::storage_state().undo.hooks.update_secondary = keep_indexes_in_step;
}

}  // namespace app
