// app/image_action_wiring.h: fills the procedure WAIT levels' hooks
// (views/wait_levels.h): the WAIT's trap test and procedure call, RETVAL,
// the menu request, the form view's places, the
// mouse translation, lookup help, the modes' delete and undo and the typing
// keys. The routines of subsystems still to come are named seams
// (kImageActionSeams), answering as their routine would with nothing to do.
#pragma once

namespace app {

void wire_image_actions();

extern const char* const kImageActionSeams[];
extern const int kImageActionSeamCount;
// The image helpers' services (views/image_helpers.h), wired with the above.
extern const char* const kImageServiceSeams[];
extern const int kImageServiceSeamCount;

}  // namespace app
