// app/menu_key_wiring.h: fills the menu keys' services (ui/menu_keys.h), the
// engine's class handler of codes 16 to 74, the window commands' services
// (ui/window_commands.h) and the engine's entries they serve;
// wire_ui_services calls it.
// The services whose subsystem comes later are the named seams of
// app/menu_key_wiring.cpp.
#pragma once

namespace app {

void wire_menu_keys();

extern const char* const kMenuKeySeams[];
extern const int kMenuKeySeamCount;
extern const char* const kWindowCommandSeams[];
extern const int kWindowCommandSeamCount;

}  // namespace app
