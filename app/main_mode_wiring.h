// app/main_mode_wiring.h: fills Main mode's hooks (modes/main_mode.h): the
// routines of the commands its key table, its script requests and the main
// menu reach. Those of subsystems still to come are named seams
// (kMainModeSeams), answering as their routine would with nothing to do.
#pragma once

namespace app {

void wire_main_mode();

// The desktop's input while a program runs: the interpreter's next event,
// a request it hands over (a key, an action, a command, a mode change)
// made the desktop's current event.
int script_input_event();

extern const char* const kMainModeSeams[];
extern const int kMainModeSeamCount;

}  // namespace app
