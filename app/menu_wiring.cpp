// app/menu_wiring.cpp: the menu engine's wiring (app/menu_wiring.h).
#include "app/menu_wiring.h"

#include "system/desktop_services.h"
#include "system/system_state.h"
#include "ui/command_dispatch.h"
#include "ui/menus.h"
#include "ui/ui_engine.h"

namespace app {

namespace {

// The dialog key routine is the dialog manager's; until it is there a key
// for a dialog frame is left to the next fetch (named in kUiServiceSeams).
int key_to_top_frame() { return ui::menu_frame_key(nullptr); }

}  // namespace

void wire_menus() {
  ui::ui_class_handlers().menu_command = ui::menu_command;
  ui::UiEngineOps& o = ui::ui_engine().ops;
  o.frame_key = key_to_top_frame;
  o.set_menu_default_item = [](int frame) { ui::set_menu_default_item(ui::menu_frame_menu(frame), 0); };
  sys::DesktopServicesOps& d = sys::system_state().desktop.ops;
  d.prepare_menu_resource = [] { ui::put_system_menu(sys::desktop_services_state().system_menu_mode); };
  d.repaint_menu_window = ui::repaint_menu_window;
}

}  // namespace app
