// app/map_entry_wiring.h: fills the hooks of multi-table entry
// (modes/map_entry.h) with the table tools' routines and the tools' hooks
// into the desktop modes (tools/tools_state.h). Routines of subsystems
// still to come are named seams (kMapEntrySeams).
#pragma once

namespace app {

void wire_map_entry();

extern const char* const kMapEntrySeams[];
extern const int kMapEntrySeamCount;

}  // namespace app
