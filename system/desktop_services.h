// system/desktop_services.h: services the interactive engine and the script
// commands call on the desktop: simulated mouse input, queued into the mouse
// ring between the engine's kind-6 and kind-7 markers so that the group is
// taken before anything already waiting; scrolling a window to a place;
// colour blocks; the menu-line layouts; the system menu; the user-defined
// functions linked into a program; bringing windows to the top, placeholders
// and the windows scripts made; the script canvas on the screen and the
// desktop's clean-up when a script ends. What belongs to the interactive
// engine (UI commands, frames, the mode sync) goes through DesktopServicesOps.
#pragma once
#include <cstdint>
#include <vector>

#include "system/hooks.h"
#include "system/view_hooks.h"
#include "system/window_types.h"

namespace sys {

using UdfFunction = int (*)();

// What the services ask of the interactive engine; null entries do nothing.
struct DesktopServicesOps {
  sys::Hook<void()> prepare_menu_resource{"desktop.ops.prepare_menu_resource"};  // after the system menu changed
  sys::Hook<void(int mode)> show_mode_menu{"desktop.ops.show_mode_menu"};  // the interface mode's menu on the menu line
  // UI commands and their argument words, in the order the engine takes them.
  sys::Hook<void(const int16_t* words, int count)> queue_ui_words{"desktop.ops.queue_ui_words"};
  // Makes the window's image current; the views' own activation unless
  // another is put in.
  sys::Hook<void(int slot)> activate_data_window{"desktop.ops.activate_data_window",
                                                 [](int slot) { (void)view_activate_image_window(slot, 1); }};
  sys::Hook<void()> sync_mode_to_top_window{"desktop.ops.sync_mode_to_top_window"};       // the interface mode from the top window
  // Applies a script's attribute record; 1 when the interface mode changed.
  sys::Hook<int(int slot, const WindowAttributes& a, uint32_t mask, int resize_flag)> apply_window_attributes_core{"desktop.ops.apply_window_attributes_core"};
  sys::Hook<void()> discard_suspended_dialogs{"desktop.ops.discard_suspended_dialogs"};
  sys::Hook<void()> free_picklist_buffers{"desktop.ops.free_picklist_buffers"};
  sys::Hook<void()> focus_workspace{"desktop.ops.focus_workspace"};            // the keys go to the workspace
  sys::Hook<void()> focus_menu_on_top_window{"desktop.ops.focus_menu_on_top_window"};   // the top window gets the menu focus
  sys::Hook<void()> free_saved_work_area{"desktop.ops.free_saved_work_area"};
  sys::Hook<void()> read_next_event{"desktop.ops.read_next_event"};
  // Redraws a menu bar or pull-down window with its items in its colours.
  sys::Hook<void(int slot)> repaint_menu_window{"desktop.ops.repaint_menu_window"};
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

// Windows (system/desktop_script_windows.cpp). The present top window is the
// active floating window, else the top desktop window.
void bring_window_forward(int slot);
void bring_window_to_top_direct(int slot);
void bring_window_to_top_cmd(int slot, int mode);
void bring_window_to_top(int slot, int topmost, bool commands, int mode);
int apply_window_attributes(int slot, const WindowAttributes& a, uint32_t mask);
int apply_window_attributes_flagged(int slot, const WindowAttributes& a, uint32_t mask);
// The window goes, its slot stays as a placeholder; 1 when the interface mode changed.
int close_window_keep_slot(int slot);
// A placeholder becomes a table window with the title and the focus; 1 when reopened.
int reopen_placeholder_window(int slot, const char* title);
void hide_menu_window(int slot);
void close_script_windows();  // every window a script made
void repaint_after_clearing_images(bool image_current);

// The script canvas (system/desktop_canvas_services.cpp).
void set_canvas_clear_message(int state);
void set_canvas_keep_message(int state);
// Puts the desktop windows or the script canvas on the screen when the other shows.
void switch_canvas_display(int state);
void restore_desktop_after_script();

int udf_count();
// 0 after calling entry n; -1 after the alert for n past the table or an empty entry.
int call_udf(int n);

}  // namespace sys
