// editor/text_view.h: a session's window: its display lines drawn on the
// window kernel's cells (text and block attributes, the double-line row of
// a preview's form feed), the cursor and its shape, the horizontal scroll,
// the scroll bars, the marked block, the layout after a change and the
// view saving of Scroll Lock and the scroll bars. All on the current session.
#pragma once
#include <cstdint>

#include "editor/editor_session.h"

namespace editor {

constexpr int kDebugMode = 146;    // the interface mode whose sessions show their debug block again
constexpr int kCursorUnderline = 3, kCursorBlock = 4;  // shapes of the window kernel

void editor_draw_line(int row, const uint8_t* bytes, int32_t pos, int32_t count, int32_t block_start,
                      int32_t block_count);
void editor_draw_lines_from(int32_t pos, int row);
void editor_redraw_text();

// Answers true when left_col changed (the whole window must be drawn again).
bool editor_set_cursor_column(int column);
void editor_place_cursor();
void editor_set_cursor_shape();
void editor_cursor_off();
void editor_update_scroll_ranges();
void editor_update_scroll_marks();

int32_t editor_block_range(int32_t* start);
void editor_unmark_block();
void editor_clear_block_mark();
void editor_anchor_block();

// The new length applied and line count, cursor and window brought up to date.
void editor_after_change(int32_t pos, int32_t removed, int32_t inserted, int last_row, bool relayout_top);

// Called before every key: keeps or brings back the view (Scroll Lock, the
// scroll bars). A scroll-bar scroll saves the view first.
void editor_view_before_key();
void editor_view_save_for_scroll_bar();

}  // namespace editor
