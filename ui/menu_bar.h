// ui/menu_bar.h: what the rest of the system asks of the menu bar and the
// menu frames in one call each: the top frame's items drawn again, its look,
// the bar of frame 1 (the system's or the program's), the current menu-line
// window, and the relayout of dialog windows. The menu engine (ui/menus.h)
// does the drawing; the relayout of dialog windows is the dialog code's hook.
#pragma once
#include <cstdint>

namespace ui {

constexpr int16_t kSystemMenuLineWindow = 4;
constexpr int16_t kProgramMenuLineWindow = 6;

enum class MenuBarSource : uint8_t { System, Program };

// The frame's rows drawn again in its present look.
void paint_menu_frame_items(int frame);
void draw_menu_bar_items();          // frame 1's items
void dim_menu_bar_line();            // frame 1 inactive
void restore_menu_bar_line();        // frame 1 active, its help line shown
void dim_menu_frame_line();          // the top menu frame inactive
void restore_menu_frame_line();      // the top menu frame active
void repaint_menu_bar();             // frame 1's items drawn again
// Frame 1 set up as the bar of menu n and drawn inactive.
void draw_mode_menu_bar(int n);
// Relayout of a 'Z' window after a size change (flag 1); no result.
void repaint_dialog_window(int slot, int flag);

// The bar in frame 1, and which menu-line window is current.
void use_system_menu_bar();
void use_program_menu_bar();
MenuBarSource menu_bar_source();
void select_system_menu_window();
void select_program_menu_window();
int16_t current_menu_line_window();

}  // namespace ui
