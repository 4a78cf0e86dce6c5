// app/main_mode_wiring.h: fills Main mode's hooks (modes/main_mode.h): the
// routines of the commands its key table, its script requests and the main
// menu reach. Those of subsystems still to come are named seams
// (kMainModeSeams), answering as their routine would with nothing to do.
#pragma once

namespace vm {
struct VmDesktopOps;
}

namespace app {

void wire_main_mode();

// The desktop's input while a program runs: the interpreter's next event,
// a request it hands over (a key, an action, a command, a mode change)
// made the desktop's current event.
int script_input_event();
// The request the program handed over before the desktop started becomes
// the desktop's first event: true when the request record holds one.
bool hand_request_to_desktop();
// The interpreter's questions about the images (field references, SCAN).
void fill_vm_image_ops(vm::VmDesktopOps* ops);

extern const char* const kMainModeSeams[];
extern const int kMainModeSeamCount;

}  // namespace app
