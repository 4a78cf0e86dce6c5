// system/screen_compose.h: screen composition: the owner map (the topmost
// window of every cell), the per-window link maps that thread each cell's
// stack of windows, the shadow map, taking windows off and putting them on
// the screen with repaints of exactly the cells whose look changed, and the
// repaints from the owner map. Map layout in system/screen_compose.cpp.
#pragma once
#include <cstdint>

#include "system/window_types.h"

namespace sys {

// Allocates the maps for a screen of rows (every cell owned by slot 0).
void compose_init(int rows);
// The owner of a screen cell (col -2..79, row -1..rows-1); kCellNone outside.
uint16_t compose_owner(int col, int row);
bool compose_shadow_at(int col, int row);
// A slot of the window table, or nullptr for a number outside it.
WindowSlot* compose_slot_ptr(int slot);
// Sizes a window's link maps for the present screen and marks every cell
// "not linked" (slot 0: all links 0, the bottom of every stack).
void compose_reset_links(int slot);

// Rectangles are in window coordinates (outer cells), both ends included.
// Both answer changed_flag: whether some cell's owner changed.
int take_off_screen(int slot, int x1, int y1, int x2, int y2, bool paint);
int take_window_off(int slot, bool paint);
int put_on_screen(int slot, int x1, int y1, int x2, int y2, bool paint);
int put_on_screen_ex(int slot, int x1, int y1, int x2, int y2, bool paint, bool hide_cursor);
int put_window_on(int slot, bool paint);

// Copies a rectangle of the window's buffers to the cells the window owns.
void refresh_window_rect(int slot, int x1, int y1, int x2, int y2);
void refresh_window_rect_ex(int slot, int x1, int y1, int x2, int y2, bool force);
// Screen coordinates. repaint_screen_rect paints only with paint set.
void repaint_screen_rect(int x1, int y1, int x2, int y2, bool paint);
void repaint_screen_rows(int x1, int y1, int x2, int y2);
void repaint_screen();
void repaint_screen_cell(int col, int row);
void repaint_window_cell(int slot, int col, int row);
void repaint_window_edges(int slot);
void draw_window_shadow(int slot);

int window_fully_visible(int slot);
void update_visibility_flags();
// Recomputes the shadow bytes of a screen rectangle from the shadow rule.
void shadow_map_update_cells(int x1, int y1, int x2, int y2);
void shadow_map_update_runs(int x1, int y1, int x2, int y2);
// The shadow rule for one screen cell, from the owner and link maps.
bool shadow_rule(int col, int row);

void compose_from_screen(int slot);
void paint_screen_run(int col, int row, int last_col, uint8_t attr, const char* text, bool keep_chars);

void set_window_clip(WindowDescriptor& d, int col, int row);
void set_window_extent(WindowDescriptor& d, int width, int height);

// Around a change of the screen size: every window's cells come off, the
// maps and full-screen windows take the new size, and everything goes back.
void compose_unlink_all();
void compose_resize_screen(int rows);
void compose_relink_all();

}  // namespace sys
