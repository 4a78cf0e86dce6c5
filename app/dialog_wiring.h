// app/dialog_wiring.h: the dialog manager's hooks filled with the layers
// above the UI (app/dialog_wiring.cpp).
#pragma once

namespace app {

void wire_dialogs();

}  // namespace app
