// system/window_order.h: the z-order: three stacks (desktop, system,
// floating) and fixed positions in one array, the active frame, raising,
// floating and fixed windows, hiding and showing, focus, cycling and
// pointing. Position layout in system/window_order.cpp.
#pragma once
#include <cstdint>

namespace sys {

// Positions for n = the configured window count.
int desktop_level();       // n + 147: the desktop window (slot 1)
int system_stack_header(); // n + 50
int float_stack_header();  // n + 150
int16_t z_order_at(int pos);  // -1 outside the array

// 0, or -1 when the window's stack is full (internal error 806).
int enter_z_order(int slot);
void leave_z_order(int slot);
void recompute_top_positions();

int16_t top_window();
int16_t current_top_position();
int16_t topmost_window();
int16_t top_desktop_window();
int16_t top_desktop_or_desktop();
int16_t desktop_stack_top();
int16_t top_floating_window();
int16_t top_editor_window();
int16_t top_window_of_kind_s();
int16_t focus_window_if_any();
int count_floating_windows();
int count_visible_windows();
int list_visible_windows(int16_t* list);
int16_t next_window_in_cycle();
int16_t flagged_window_below(int slot);
// The desktop-stack window just below slot (-1: the stack's top); -1 at the
// bottom or for a slot outside the desktop stack.
int16_t desktop_window_below(int slot);
int16_t window_at_cell(int col, int row);
int16_t window_at_point(int col, int row);

void raise_window_in_layer(int slot, bool deactivate_floating);
void raise_window(int slot, bool deactivate_floating);
void raise_window_unless_special(int slot, bool deactivate_floating);
void make_window_floating(int slot);
void make_window_fixed(int slot);

int hide_window(int slot);
int show_window(int slot, bool keep_cursor);
int blank_and_hide_window(int slot);
int unhide_window(int slot);
void hide_image_with_memos(int window, int second);
void unhide_image_with_memos(int window, int second);

void set_focus(int slot);
void set_focus_desktop();
void make_focus_or_output(int slot);
void set_output_window(int slot);
int set_window_move_mode(int on);
// Draws a window's frame active or inactive and repaints its edges.
void set_frame_active(int slot, bool active);
// The style of the window (not a 'Z' one) whose frame was activated last;
// -1 before any was.
int16_t last_active_style();

void close_floating_script_windows();
bool destroy_windows_of_type(int type);

}  // namespace sys
