// app/main_menu_wiring.h: fills the main-menu dispatcher's hooks
// (modes/main_menu.h): the commands of subsystems still to come are named
// seams (kMainMenuSeams) that do nothing and answer 0, as a command the
// user left at once.
#pragma once

namespace app {

void wire_main_menu();

extern const char* const kMainMenuSeams[];
extern const int kMainMenuSeamCount;

}  // namespace app
