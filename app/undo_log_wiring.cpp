// app/undo_log_wiring.cpp: the undo log's hooks (app/undo_log_wiring.h).
#include "app/undo_log_wiring.h"

#include <cstdint>

#include "modes/undo_log.h"
#include "storage/storage_state.h"
#include "storage/undo_replay.h"
#include "ui/ui_services.h"
#include "views/views_state.h"

namespace app {

const char* const kUndoLogSeams[] = {
    "undo_last_change",  // multi-table form posting: Undo of a linked detail through its form
};
const int kUndoLogSeamCount = int(sizeof kUndoLogSeams / sizeof kUndoLogSeams[0]);

namespace {

// Until multi-table forms post and undo through their master, a linked
// detail's change is not undone: the user hears that nothing happened.
int detail_undo_refused(int16_t) {
  ui::ui_beep();
  return 0;
}

// An entry undone for good gives the current image back the table logged
// before it (byte 14 holds its low byte; 0xFF: none).
void give_back_last_logged(uint8_t table) {
  modes::set_last_logged_table(views::views_state().current_image_index, table == 0xFF ? int16_t(-1) : int16_t(table));
}

}  // namespace

void wire_undo_log() {
  modes::undo_log_state().undo_last_change = detail_undo_refused;
  storage::storage_state().undo.hooks.image_state = give_back_last_logged;
}

}  // namespace app
