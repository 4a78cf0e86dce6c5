// app/dialog_wiring.h: the dialog manager's hooks filled with the layers
// above the UI (app/dialog_wiring.cpp). kDialogSeams names the hooks that
// are filled with a seam until their subsystem lands.
#pragma once

namespace app {

extern const char* const kDialogSeams[];
extern const int kDialogSeamCount;

void wire_dialogs();

}  // namespace app
