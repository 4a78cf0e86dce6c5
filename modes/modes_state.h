// modes/modes_state.h: the desktop modes' one state record. For now it holds
// only what shutdown needs of this subsystem: the way to close the tables.
#pragma once
#include "modes/coedit_mode.h"
#include "modes/edit_do_it.h"
#include "modes/edit_mode.h"
#include "modes/main_mode.h"
#include "modes/index_mode.h"
#include "modes/map_entry.h"
#include "modes/movement.h"
#include "modes/sort_mode.h"
#include "modes/script_requests.h"
#include "modes/undo_log.h"
#include "modes/structure_checks.h"

namespace modes {

// How the open tables are closed at shutdown; the table engine fills it in.
struct TableCloseOps {
  int (*close_all_tables)();  // 0 when every open table closed; their temporary memo files go with them
};

// The format level word the table engine's header sizes follow; the
// images' windows are laid anew after a removal only at another level.
constexpr int16_t kImageFormatLevel = 9;

struct ModesState {
  TableCloseOps close_ops{};  // set at start-up by app/main.cpp; tests put failing fakes in
  MovementHooks movement{};   // what the cursor keys ask of the edit modes; filled by app/
  MainModeState main;         // Main mode's words and hooks; modes/main_mode.cpp, app/main_mode_wiring.cpp
  int16_t image_format_level = kImageFormatLevel;  // modes/image_removal.cpp
  EditModeState edit;         // Edit mode's words and hooks; modes/edit_mode.cpp, app/edit_mode_wiring.cpp
  UndoLogState undo_log;      // the edited tables' undo logs; modes/undo_log.h
  RestructureNameList restructure_names;  // modes/structure_checks.h
  EditDoItState edit_do_it;   // modes/edit_do_it.cpp
  SortModeState sort;         // the sort being prepared; modes/sort_mode.cpp
  IndexModeState index;       // Index mode's table; modes/index_mode.cpp
  CoeditModeState coedit;     // CoEdit's words and hooks; modes/coedit_mode.cpp, app/coedit_wiring.cpp
  ScriptRequestState script_requests;  // the script's action requests; modes/script_requests.cpp, app/main_mode_wiring.cpp
  MapEntryState map_entry;    // multi-table entry; modes/map_entry.cpp, app/map_entry_wiring.cpp
};

ModesState& modes_state();
void modes_reset_for_tests();

}  // namespace modes
