// app/menu_wiring.cpp: the menu engine's wiring (app/menu_wiring.h).
#include "app/menu_wiring.h"

#include "system/desktop_services.h"
#include "system/system_state.h"
#include "ui/command_dispatch.h"
#include "ui/menu_keys.h"
#include "ui/menus.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"

namespace app {

namespace {

// The dialog key routine is the dialog manager's; until it is there a key
// for a dialog frame is left to the next fetch (named in kUiServiceSeams).
int key_to_top_frame() { return ui::menu_frame_key(nullptr); }

// A program's pull-down is the menu its level names, else the bar's own.
int open_program_pulldown(int frame) {
  const int menu = ui::top_ui_level().options;
  const bool program = menu >= ui::kProgramMenuFirst && menu <= ui::kProgramMenuLast;
  return ui::open_menu_frame_at(frame, program ? menu : ui::kProgramBarMenu);
}

// What the menu keys ask of a frame's current item, loaded from its menu first.
int loaded_has_submenu(int frame) {
  ui::load_menu_item(frame);
  return ui::menu_current_has_submenu(frame) ? 1 : 0;
}
int loaded_unavailable(int frame) {
  ui::load_menu_item(frame);
  return ui::menu_current_unavailable(frame) ? 1 : 0;
}
void loaded_copy_tag(int frame) {
  ui::load_menu_item(frame);
  ui::copy_menu_tag(frame);
}

}  // namespace

void wire_menus() {
  ui::ui_class_handlers().menu_command = ui::menu_command;
  ui::UiEngineOps& o = ui::ui_engine().ops;
  o.frame_key = key_to_top_frame;
  o.set_menu_default_item = [](int frame) { ui::set_menu_default_item(ui::menu_frame_menu(frame), 0); };
  sys::DesktopServicesOps& d = sys::system_state().desktop.ops;
  d.prepare_menu_resource = [] { ui::put_system_menu(sys::desktop_services_state().system_menu_mode); };
  d.repaint_menu_window = ui::repaint_menu_window;
  ui::fill_menu_mouse_view(&ui::ui_state().engine);
  ui::MenuKeyServices& k = ui::menu_key_services();
  k.open_level_menu = ui::open_level_menu_frame;
  k.open_level_menu_default = ui::open_level_menu_frame_default;
  k.open_program_menu = open_program_pulldown;
  k.open_submenu = ui::open_submenu_frame;
  k.show_program_menu_bar = ui::show_program_menu_bar;
  k.select_default_item = [](int frame) { ui::menu_select_default_item(frame, 1); };
  // The bar's help item is its first, the window menu, which holds About.
  k.select_help_item = [](int frame) { ui::menu_highlight_item(frame, 0, 1); };
  k.current_has_submenu = loaded_has_submenu;
  k.current_unavailable = loaded_unavailable;
  k.copy_tag = loaded_copy_tag;
  k.is_submenu = [](int frame) { return ui::menu_frame(frame).submenu ? 1 : 0; };
  k.set_bar_open_after_move = [](int on) { ui::menu_engine().bar_open_after_move = int16_t(on); };
  k.skip_next_open_after_move = [] { ui::menu_engine().skip_open_after_move = 1; };
}

}  // namespace app
