// system/window_readers.h: the small readers of a window that scripts and
// the other subsystems call by slot (sizes, origins, cursors, scroll places,
// frame and fill colours), the defaults of a new script window, the validity
// tests, and which window of the desktop owns a screen cell. Every reader
// answers 0 for a placeholder.
#pragma once
#include <cstdint>

#include "system/window_types.h"

namespace sys {

int window_inner_height(int slot);  // a placeholder: the table kind's default less 2
int window_inner_width(int slot);
int window_origin_col(int slot);
int window_origin_row(int slot);
int window_inner_col(int slot);  // the origin, + 1 when framed
int window_inner_row(int slot);
int window_style(int slot);
int window_margin(int slot);
int window_output_cursor_col(int slot);
int window_output_cursor_row(int slot);
int window_scroll_col_screen(int slot);  // the canvas scroll place, + 1 when framed
int window_scroll_row_screen(int slot);
int window_is_framed(int slot);
int window_not_real(int slot);  // the slot's placeholder byte
int window_frame_attr(int slot);  // colour [1]; slot 0 the colour table's byte 48
int window_fill_attr(int slot);   // the default attribute when framed, else colour [1]
int window_frame_follows_layout(int slot);
int has_saved_canvas(int slot);

// A new script window's attributes; `floating` is left as the record has it.
void default_window_attributes(WindowAttributes* a);
int script_min_height(bool framed);
int script_min_width(bool framed);

int is_desktop_kind(int slot);        // a user window of a desktop kind
int is_selectable_window(int slot);   // a desktop kind or a level-0 canvas window, not 0 or 1
int is_switchable_window(int slot);
// The user window of a desktop kind that owns the cell (a 'Z' window only
// as a level-0 canvas window), else 0; off the screen or under the script
// canvas, the window found as if the desktop showed.
int desktop_window_at(int col, int row);

}  // namespace sys
