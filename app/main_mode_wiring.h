// app/main_mode_wiring.h: fills Main mode's hooks (modes/main_mode.h): the
// routines of the commands its key table, its script requests and the main
// menu reach. Those of subsystems still to come are named seams
// (kMainModeSeams), answering as their routine would with nothing to do.
#pragma once

namespace app {

void wire_main_mode();

extern const char* const kMainModeSeams[];
extern const int kMainModeSeamCount;

}  // namespace app
