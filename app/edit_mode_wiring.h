// app/edit_mode_wiring.h: fills Edit mode's hooks (modes/edit_mode.h): the
// DO-IT! of the table tools' modes that share Edit's key loop. Those of
// subsystems still to come are named seams (kEditModeSeams), answering as
// their routine would when it refuses.
#pragma once

namespace app {

void wire_edit_mode();

extern const char* const kEditModeSeams[];
extern const int kEditModeSeamCount;

}  // namespace app
