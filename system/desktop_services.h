// system/desktop_services.h: services the interactive engine and the script
// commands call on the desktop: simulated mouse input, queued into the mouse
// ring between the engine's kind-6 and kind-7 markers so that the group is
// taken before anything already waiting; scrolling a window to a place;
// colour blocks; the menu-line layouts; the system menu; the user-defined
// functions linked into a program.
#pragma once
#include <cstdint>
#include <vector>

namespace sys {

using UdfFunction = int (*)();

// What the services ask of the interactive engine; null entries do nothing.
struct DesktopServicesOps {
  void (*prepare_menu_resource)();  // after the system menu changed
  void (*show_mode_menu)(int mode);  // the interface mode's menu on the menu line
};

// Part of SystemState.
struct DesktopServicesState {
  std::vector<UdfFunction> udfs;  // the UDF table; an empty entry is null
  int system_menu_mode = -1;      // the UI mode whose system menu is menu 0; -1 none yet
  int menu_preparations = 0;      // times the menu resource was prepared (tests read it)
  DesktopServicesOps ops{};
};

DesktopServicesState& desktop_services_state();

void simulate_mouse_click(int button, int col, int row);
void simulate_mouse_double_click(int button, int col, int row);
void simulate_mouse_presses(int button, int col, int row, bool twice);
void simulate_mouse_drag(int button, int col, int row, int to_col, int to_row);
void script_mouse_hide();
void script_mouse_show();

// Scrolls a shown window to a canvas place, a value past the canvas taken
// as its last column or row; 1 when neither value had to change.
int scroll_window_to(int slot, int col, int row);
// A script's 32 colours for a window; redrawn by its kind and then kept as
// the window's own colours.
void set_window_colour_block(int slot, const uint8_t* block);

// 0: the kinds' default sizes back, menu lines at the bottom; 1: table and
// form windows screen-wide; 2: as 1 with the menu lines under the bar.
void menu_line_layout_normal();
void menu_line_layout_1();
void menu_line_layout_2();
// Menu 0 becomes the system menu of UI mode 0, 1 or 2; another mode is fatal.
void set_system_menu(int mode);
// Back to the last table mode with its menu when another mode is current.
void return_to_table_mode();
// Every screen row up by one; the last row blank in attribute 7.
void scroll_screen_up_one_line();
int trappable_action(int code);  // 1 for the action codes 508 to 545

int udf_count();
// 0 after calling entry n; -1 after the alert for n past the table or an empty entry.
int call_udf(int n);

}  // namespace sys
