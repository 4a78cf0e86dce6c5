// ui/menu_bar.h: what the rest of the system asks of the menu bar and the
// menu frames: drawing, the bar of frame 1 (the system's or the program's),
// the current menu-line window, and the relayout of dialog windows. The
// drawing itself belongs to the menu engine; until it is there the calls go
// to the drawing hooks of UiState, and do nothing where a hook is empty.
#pragma once
#include <cstdint>

namespace ui {

constexpr int16_t kSystemMenuLineWindow = 4;
constexpr int16_t kProgramMenuLineWindow = 6;

enum class MenuBarSource : uint8_t { System, Program };

// Drawing: each routine calls its hook in UiDrawHooks.
void paint_menu_frame_items(int frame);
void draw_menu_bar_items();
void dim_menu_bar_line();
void dim_menu_frame_line();
void restore_menu_bar_line();
void restore_menu_frame_line();
void repaint_menu_bar();
// The bar of menu n drawn by the menu engine.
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
