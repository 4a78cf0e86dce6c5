// system/window_geometry.h: moving, resizing, maximising and restoring
// windows, turning frames on and off, and telling the owners of window
// contents to lay them out again (hooks in system/window_draw_state.h).
#pragma once
#include <cstddef>
#include <cstdint>

namespace sys {

void move_window_core(int slot, int col, int row, bool echo_on, bool paint);
void move_window(int slot, int col, int row);
void move_window_update_box(int slot, int col, int row, bool paint);

// 1 when the contents must be redrawn.
int resize_window(int slot, int width, int height, bool paint, bool keep_flags);
// Adjusts a requested size to what the window can take; 1 when nothing changed.
int normalize_window_size(int slot, int* width, int* height);
void resize_window_plain(int slot, int width, int height, bool paint);
void resize_window_echo(int slot, int width, int height, bool paint);
void resize_window_from_attributes(int slot, int width, int height);
void set_window_size(int slot, int width, int height);
void set_window_size_clamped(int slot, int width, int height, bool paint);
void resize_window_for_tiling(int slot, int width, int height);

// The relayout hooks by kind after a size change.
void relayout_after_maximize(int slot);
void relayout_after_attributes(int slot, bool accepted_unchanged);
void relayout_after_clamp(int slot, bool paint);
void relayout_after_redraw(int slot);

void maximize_window(int slot);
void restore_window(int slot);
void toggle_window_maximize(int slot);
int toggle_top_window_maximize();
void maximize_window_attr(int slot);

void add_window_frame(int slot);
void remove_window_frame(int slot);
void remove_window_frame_shrink(int slot);
void window_resume_refresh(int slot);

// Copies len bytes that may overlap.
void overlap_move(void* dst, const void* src, size_t len);

}  // namespace sys
