// app/desktop_wiring.h: the desktop's hooks filled with the subsystems above
// the UI layer: the mode handlers (each the UI layer's named seam until its
// mode is built), the command-line build of the development environment, the
// interpreter's run mode, the orderly shutdown; and the services the system
// layer and the interpreter ask of the desktop.
#pragma once

namespace app {

void wire_desktop();
// Headless, the input has ended once the scripted keys are used up and no
// program's code is the desktop's input.
bool desktop_input_ended();

}  // namespace app
