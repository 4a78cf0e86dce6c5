// app/ui_wiring.h: fills the UI engine's services record (ui/ui_services.h)
// and the interpreter's input seams with the subsystems that serve them, and
// the services whose subsystem comes later with the named seams of
// app/ui_wiring.cpp. The program calls it at start; the in-process desktop
// tests call it too, so that they run the product's wiring.
#pragma once

namespace app {

void wire_ui_services();

// The services filled with seams, because the subsystem that serves them
// comes later.
extern const char* const kUiServiceSeams[];
extern const int kUiServiceSeamCount;

}  // namespace app
