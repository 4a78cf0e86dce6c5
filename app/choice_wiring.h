// app/choice_wiring.h: the script side of dialog choices and the mouse in
// dialogs: radio, check-box and slider bodies with their variables (the
// interpreter's variables and its expression evaluation), and the mouse
// hit tests of frames and controls in the UI engine's services.
#pragma once

namespace app {

void wire_choice_controls();

}  // namespace app
