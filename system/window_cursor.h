// system/window_cursor.h: the hardware text cursor: who owns it (the output
// or the focus context), where it is placed under the ownership rules, and
// the window operations that show, hide and reshape it. State in
// system/window_draw_state.h (owner) and system/window_state.h (shape).
#pragma once
#include <cstdint>

namespace sys {

void hide_text_cursor();
void hide_output_cursor();
void hide_focus_cursor();
void hide_window_cursor(int slot);

void set_output_cursor(int col, int row);
void set_focus_cursor(int col, int row);
void place_focus_cursor(int col, int row);
// row x 256 + column of the context's cursor.
int focus_cursor_position();
int output_window_cursor();

void refresh_window_cursor(int slot);
void refresh_top_cursor();
void refresh_after_window_change();
void show_focus_cursor(int slot);

void set_window_cursor_shape(int shape);
void focus_cursor_on_off(int shape, bool off);
void mark_focus_cursor_shown();
int focus_window_flag10();
void store_window_cursor_shape(int slot, int shape);
void set_output_cursor_shape(int shape);
void reset_focus_cursor_position();
void reset_desktop_cursor();

// A cursor as it was when saved: put back whole by place_saved_cursor (the
// shape and place when it was shown, otherwise off).
struct SavedCursor {
  uint8_t shown = 0;
  int shape = 0;
  int col = 0, row = 0;  // screen cells
  uint8_t owner = 0;     // the context that owned it (window_draw_state.h)
  int16_t slot = -1;     // and its window
};
SavedCursor save_text_cursor();
void place_saved_cursor(const SavedCursor& c);

}  // namespace sys
