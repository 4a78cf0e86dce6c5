// app/main_menu_wiring.cpp: the main-menu dispatcher's hooks (app/main_menu_wiring.h).
#include "app/main_menu_wiring.h"

#include "modes/image_menu.h"
#include "modes/locate_view_order.h"
#include "modes/main_menu.h"

namespace app {

void wire_main_menu() {
  modes::MainMenuHooks& h = modes::main_menu_hooks();
  h.image_menu = modes::image_menu_command;
  // The hook's int argument is dropped here: view_by_index_command takes none, so whatever number
  // the dispatcher passes has no effect.
  h.view_order_command = [](int) { return modes::view_by_index_command(); };
}

}  // namespace app
