// app/movement_wiring.h: fills the hooks the cursor keys ask of the edit
// modes, the form view and the highlights (modes/movement.h), and makes the
// cursor keys the final image commands of a script's WAIT. The routines of
// subsystems still to come are named seams (kMovementSeams), answering as
// their routine would outside Edit and CoEdit.
#pragma once

namespace app {

void wire_movement();

extern const char* const kMovementSeams[];
extern const int kMovementSeamCount;

}  // namespace app
