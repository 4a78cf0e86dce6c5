// app/edit_mode_wiring.cpp: Edit mode's hooks (app/edit_mode_wiring.h).
#include "app/edit_mode_wiring.h"

#include "modes/edit_mode.h"
#include "modes/main_mode.h"
#include "storage/storage_state.h"
#include "system/system_state.h"
#include "tools/data_entry.h"

namespace app {

const char* const kEditModeSeams[] = {
    "create_table_do_it",  // the table tools: Create's DO-IT!
    "restructure_run",     // ... Restructure's
};
const int kEditModeSeamCount = int(sizeof kEditModeSeams / sizeof kEditModeSeams[0]);

namespace {

// Until the table tools come their modes cannot finish: the loop goes on.
constexpr int kNotFinished = 100;

int not_finished() { return kNotFinished; }

}  // namespace

void wire_edit_mode() {
  // The table engine asks whether Edit holds the primary indexes (its
  // changes reach them at DO-IT!), so that undo replays Edit's changes on
  // the data blocks.
  storage::storage_state().tables.hooks.in_edit_mode = []() -> bool {
    const int mode = sys::system_state().startup.interface_mode;
    return mode == modes::kEditMode || mode == modes::kFormEditMode;
  };
  modes::EditModeHooks& h = modes::edit_mode().hooks;
  h.data_entry_do_it = tools::data_entry_do_it;
  h.create_table_do_it = not_finished;
  h.restructure_run = not_finished;
}

}  // namespace app
