// app/movement_wiring.h: fills the hooks the cursor keys ask of the edit
// modes, the form view and the highlights (modes/movement.h), and makes the
// cursor keys the final image commands of a script's WAIT.
#pragma once

namespace app {

void wire_movement();

}  // namespace app
