// system/window_write.h: the cell writers: the output context (window
// coordinates) and the focus context (canvas coordinates), their clipping,
// the screen update of owned cells, box-line merging, the refresh hold and
// the screen snapshot. State in system/window_draw_state.h.
#pragma once
#include <cstdint>

namespace sys {

// Contexts.
void select_output_window(int slot);
void select_focus_context(int slot);
void reload_window_contexts(int slot);
void reselect_contexts(int output, int focus);

// Output writers. Column and row 0 are the first interior cell; on a framed
// window -1 and the inner width or height address the frame cells.
void output_write_char(int col, int row, uint8_t attr, uint8_t ch, bool force);
void output_put_char(int col, int row, uint8_t attr, uint8_t ch);
void output_fill(int col, int row, uint8_t attr, uint8_t ch, int count);
// len characters of text, blanks past its end (a NUL ends it); bar_attr 0-255
// colours the cells holding 0xB3, another value leaves them alone.
void output_write_run(int col, int row, uint8_t attr, const char* text, int len, int bar_attr);
void output_write_text(int col, int row, uint8_t attr, const char* text, int len);
void output_write_string(int col, int row, uint8_t attr, const char* text);
void output_set_attr(int col, int row, int count, uint8_t attr);
// The control that last wrote a cell of a dialog window (window
// coordinates as the output writers take them): drawing_control at the
// time, counted from 1; 0 for a cell of no control or outside the window.
int window_cell_control(int slot, int col, int row);
// Every interior cell of a dialog window that no control wrote becomes a
// blank in the attribute, on the screen too.
void blank_cells_of_no_control(int slot, uint8_t attr);
void output_reverse_attr(int col, int row, int count, uint8_t attr);
// The reverse of an attribute as output_reverse_attr applies it.
uint8_t reverse_attribute(uint8_t attr);

// Focus writers: positions on the focus window's canvas.
void focus_write(int col, int row, uint8_t attr, const char* text, int len, bool write_attrs, bool write_chars,
                 int line_mode);
void focus_put_char(int col, int row, uint8_t attr, uint8_t ch);
void focus_fill(int col, int row, uint8_t attr, uint8_t ch, int count);
void focus_write_text(int col, int row, uint8_t attr, const char* text, int len);
void focus_write_chars(int col, int row, const char* text, int len, int line_mode);

// Box-line merging: the character that results from drawing `ch` in line
// mode 1 (start of a line), 2 (inside) or 3 (end) over `old`.
uint8_t line_merge_char(uint8_t old, uint8_t ch, int line_mode);
void reset_line_state();
// At start-up completion: the line masks and the frame painter the window
// table calls (system/window_state.h WindowHooks::draw_frame).
void window_draw_init();

// Screen update control.
void hold_screen_refresh();
void release_screen_refresh();
void clear_refresh_hold();
void set_refresh_hold(int n);
void save_screen_snapshot();
void restore_screen_snapshot();
void restore_pending_snapshot();

// Colour [5] of a canvas-window focus window, else the default attribute.
uint8_t current_text_attribute();
// Blanks in attribute 7 over the whole screen, underline cursor at (0, 0).
void clear_screen_plain();

// May the window be drawn now (system/window_canvas.cpp); every form marks
// a window refresh pending while the canvas covers the screen.
bool window_is_drawable(int slot, bool force);
bool window_is_drawable_now(int slot);
bool window_drawable_mark_pending(int slot);
bool window_drawable_edges(int slot);
bool window_drawable_cursor(int slot);
bool desktop_shows();

}  // namespace sys
