// ui/window_arrange.h: the desktop's window layout commands: cascading the
// windows of the first layer, moving and resizing a window from the keyboard
// (the move line on the last row says how), and switching the display
// between 25 and 50 lines. What they ask of the editor and the views goes
// through WindowCommandServices (ui/window_commands.h).
#pragma once
#include <cstdint>

#include "system/window_types.h"

namespace ui {

constexpr const char* kTooManyWindowsText = "Can't tile or cascade; too many windows";
// A cascade is refused at this many windows fewer than the screen's rows.
constexpr int kCascadeRowsMargin = 6;

// Cascades the first layer's desktop windows and its floating script
// windows; an engine result (1).
int window_tile_cascade();
// Moves and resizes the window with the keys until Enter or Esc (Esc puts it
// back); the top frame's window when a dialog is open over the bar, else the
// top window. Ends when the input has ended.
void interactive_move_resize(int window);
// The mouse's frame drags, from a press on the title line or the resize
// corner until the button is released (or the input has ended).
void window_move_drag(int window);
void window_resize_by_corner(int window);
// A script's attribute record applied to a window; mask bit n stands for
// the record's field n, flag goes to the resize. 1 when the interface mode
// changed with it.
int apply_window_attributes_core(int window, const sys::WindowAttributes& a, uint32_t mask, int flag);
// 0 keeps the display, 25 and 50 switch to that many lines when the display
// has another number; then the window commands' end. An engine result.
int set_screen_lines(int lines);

}  // namespace ui
