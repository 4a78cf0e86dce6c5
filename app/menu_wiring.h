// app/menu_wiring.h: the menu engine (ui/menus.h) wired into the UI engine
// and the window kernel: the class handler of the menu codes, the key
// routine of the top frame, the system-menu swap and the menu windows'
// redraw. Called by wire_ui_services.
#pragma once

namespace app {

void wire_menus();

}  // namespace app
