// system/window_canvas.h: the script canvas (the desktop window, slot 1) and
// its lazily applied state, echo on and off, capturing a window's view into
// its canvas buffers, script-window views that scroll over larger canvases,
// and area writes. State in system/window_draw_state.h.
#pragma once
#include <cstdint>

namespace sys {

void set_canvas_state(int state);
void apply_canvas_state();
void sync_canvas_before_draw(int slot);
void sync_canvas_display();
void raise_canvas();
void show_canvas();
void clear_desktop_canvas();
void begin_relayout();
void end_relayout();

int window_echo_on(int slot);
int set_window_echo(int slot, int on);
// The script statement: set_window_echo's answer goes to RETVAL as a
// logical; a placeholder window is left alone.
void window_echo_statement(int slot, int on);
void capture_window_canvas(int slot);
void restore_from_canvas(int slot);

// Script-window views.
void set_script_scroll_ranges(int slot);
void redraw_script_view(int slot, bool refresh, bool copy);
void scroll_script_cols_by(int slot, int n);
void scroll_script_rows_by(int slot, int n);
void scroll_script_cols_back(int slot, int n);
void scroll_script_rows_back(int slot, int n);
void set_script_scroll_col(int slot, int col);
void set_script_scroll_row(int slot, int row);
void scroll_script_window_cols(int slot, int col);
void scroll_script_window_rows(int slot, int row);
// key: a negative BIOS scan code; other keys do nothing. 1 when it moved the view.
int script_window_scroll_key(int slot, int key);
void fit_script_view(int slot, bool copy);
// Scrolls a framed script window so (col, row) of its canvas is in view
// (an unframed one goes back to 0, 0); 1 when the view moved.
int script_view_follow(int slot, int col, int row);

// Fills (or with border, outlines) an area of the focus window's canvas with
// text repeated; top < 0 means the whole view. 1 (message 165) without a
// focus window, else 0.
int write_text_in_area(bool border, bool chars_only, const char* text, uint8_t attr, int top, int left, int bottom,
                       int right);

}  // namespace sys
