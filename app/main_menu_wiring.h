// app/main_menu_wiring.h: fills the main-menu dispatcher's hooks
// (modes/main_menu.h); the commands of subsystems still to come stay
// pending and say they are not available.
#pragma once

namespace app {

void wire_main_menu();

}  // namespace app
