// app/main_menu_wiring.cpp: the main-menu dispatcher's hooks (app/main_menu_wiring.h).
#include "app/main_menu_wiring.h"

#include "modes/image_menu.h"
#include "modes/locate_view_order.h"
#include "modes/main_menu.h"

namespace app {

const char* const kMainMenuSeams[] = {
    "tools_menu",          // the table tools (Tools, Modify, Create, DataEntry, Restructure)
    "output_command",      // printer settings, reports and graphs
    "query_command",       // query by example: DO-IT! and Ask
    "editor_command",      // the text editor's scripts and files
    "script_command",      // playing a script
};
const int kMainMenuSeamCount = int(sizeof kMainMenuSeams / sizeof kMainMenuSeams[0]);

namespace {

int not_yet(int) { return 0; }

}  // namespace

void wire_main_menu() {
  modes::MainMenuHooks& h = modes::main_menu_hooks();
  for (int (*modes::MainMenuHooks::*f)(int) :
       {&modes::MainMenuHooks::tools_menu, &modes::MainMenuHooks::output_command, &modes::MainMenuHooks::query_command,
        &modes::MainMenuHooks::editor_command, &modes::MainMenuHooks::script_command})
    h.*f = not_yet;
  h.image_menu = modes::image_menu_command;
  h.view_order_command = [](int) { return modes::view_by_index_command(); };
}

}  // namespace app
