// editor/text_view.cpp: drawing a session's text, its cursor and scroll
// bars, the block, the layout after a change and the view saving
// (editor/text_view.h).
#include "editor/text_view.h"

#include <algorithm>
#include <vector>

#include "editor/text_measure.h"
#include "platform/keyboard.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window_attributes.h"
#include "system/window_cursor.h"
#include "system/window_frame.h"
#include "system/window_write.h"

namespace editor {

namespace {

constexpr uint8_t kLf = 0x0A, kFf = 0x0C, kTab = 0x09;
constexpr uint8_t kDoubleLine = 0xCD;

EditorSession* cur() { return current_editor_session(); }

// Window 0 is valid and only a negative handle means none; a window with no rows or columns counts
// as none too.
bool has_window(const EditorSession& s) { return s.window >= 0 && s.width > 0 && s.height > 0; }

// The range is half open, so its end lies outside it, and an empty range holds no position.
bool in_range(int32_t p, int32_t start, int32_t count) { return count > 0 && p >= start && p < start + count; }

// Scrolling can leave the cursor's row or column outside the window, so callers test here before
// they draw or place anything at it.
bool cursor_inside(const EditorSession& s) {
  return s.cursor_row >= 0 && s.cursor_row < s.height && s.cursor_col >= 0 && s.cursor_col < s.width;
}

// cursor_pos and line_offset are not kept; editor_view_before_key works line_offset out again when
// it brings the view back.
void save_view(EditorSession& s) {
  s.saved_top_pos = s.top_pos;
  s.saved_top_line = s.top_line;
  s.saved_left_col = s.left_col;
  s.saved_cursor_row = s.cursor_row;
  s.saved_cursor_col = s.cursor_col;
}

// The cursor's line measured again where it stands now.
void measure_cursor_line(EditorSession& s, int32_t line_start) {
  // Counted from top_pos, so callers must give top_pos its final value first.
  s.line_offset = int16_t(line_start - s.top_pos);
  s.line_bytes = int16_t(editor_line_at(line_start).bytes);
  s.prev_line_bytes = int16_t(editor_bytes_before_lines(line_start, 1));
  // The column is the display width up to the cursor, not a byte count, because a tab can fill
  // several cells.
  editor_set_cursor_column(int(editor_span_width(0, line_start, s.cursor_pos - line_start)));
}

void redraw_and_mark(EditorSession& s) {
  editor_redraw_text();
  editor_update_scroll_ranges();
  editor_place_cursor();
  (void)s;
}

// The cursor's line into the middle row of the window.
void center_cursor_line(EditorSession& s) {
  const int32_t line_start = editor_line_start_scan(s.cursor_pos, false);
  // Taken before top_line and cursor_row are overwritten below, since the new top_line is derived
  // from it.
  const int32_t cursor_line = s.top_line + s.cursor_row;
  const int32_t back = editor_bytes_before_lines(line_start, s.height / 2);
  const int32_t rows = editor_count_lines(line_start - back, line_start);
  s.top_pos = line_start - back;
  s.top_line = std::max<int32_t>(0, cursor_line - rows);
  s.cursor_row = rows;
  measure_cursor_line(s, line_start);
}

}  // namespace

void editor_draw_line(int row, const uint8_t* bytes, int32_t pos, int32_t count, int32_t block_start,
                      int32_t block_count) {
  EditorSession* sp = cur();
  if (!sp || !has_window(*sp)) return;
  const EditorSession& s = *sp;
  const uint8_t text = editor_palette_attribute(8), block = editor_palette_attribute(7);
  const int width = s.width;
  if (session_kind(s) == kKindPreview && count > 0 && bytes[0] == kFf) {
    // The text's background is kept and only the foreground becomes 1: 0x70 gives 0x71.
    sys::output_fill(0, row, uint8_t((text & 0xF0) | 0x01), kDoubleLine, width);
    return;
  }
  // The row is composed in full first, so cells the line doesn't reach are written as blanks over
  // what stood there.
  std::vector<uint8_t> chars(size_t(width), ' '), attrs(size_t(width), text);
  const int tab = session_tab_interval(s);
  int col = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t b = bytes[i];
    int w = byte_width(b, col, tab);
    uint8_t glyph = b;
    // A closing line feed gets one blank cell, so a marked line end can be seen; a line feed
    // elsewhere keeps its own glyph.
    if (b == kTab || (b == kLf && i == count - 1)) glyph = ' ', w = b == kLf ? 1 : w;
    const uint8_t a = in_range(pos + i, block_start, block_count) ? block : text;
    for (int k = 0; k < w; ++k) {
      // Clipping works by cell, so a character may be cut at the edge: with left_col 10, an 8-cell
      // tab at column 8 shows only its last 6 cells.
      int c = col + k - s.left_col;
      if (c >= 0 && c < width) chars[size_t(c)] = glyph, attrs[size_t(c)] = a;
    }
    col += w;
  }
  // When the block goes on past this line, its colour runs to the right edge. For a block of 20
  // bytes from 100, a line of 12 bytes at 100 is filled, as 112 is still inside.
  if (in_range(pos + count, block_start, block_count))
    for (int c = std::max(0, col - s.left_col); c < width; ++c) attrs[size_t(c)] = block;
  for (int c = 0; c < width; ++c) sys::output_put_char(c, row, attrs[size_t(c)], chars[size_t(c)]);
}

// pos must be the start of a display line, as the walker breaks the lines from there on.
void editor_draw_lines_from(int32_t pos, int row) {
  EditorSession* sp = cur();
  if (!sp || !has_window(*sp)) return;
  EditorSession& s = *sp;
  sys::select_output_window(s.window);
  int32_t block_start = 0;
  const int32_t block_count = editor_block_range(&block_start);
  LineWalker lw(pos);
  for (; row < s.height; ++row) {
    const int32_t at = lw.pos;
    const uint8_t* line = nullptr;
    LineBreak b = lw.next(&line);
    if (b.bytes == 0) break;
    editor_draw_line(row, line, at, b.bytes, block_start, block_count);
  }
  // Continues with the row where the text ran out, clearing what earlier text left below it.
  for (; row < s.height; ++row) sys::output_fill(0, row, editor_palette_attribute(8), ' ', s.width);
}

void editor_redraw_text() {
  if (EditorSession* s = cur()) editor_draw_lines_from(s->top_pos, 0);
}

bool editor_set_cursor_column(int column) {
  EditorSession* sp = cur();
  if (!sp) return false;
  EditorSession& s = *sp;
  // At least 1, so the arithmetic below holds for a session without a width.
  const int width = std::max<int>(1, s.width);
  const int16_t old_left = s.left_col;
  if (column <= s.left_col) {
    // Scrolling left puts the cursor at the right edge where it can: with width 80 and left_col
    // 100, column 90 gives left_col 11 and cursor_col 79, while column 30 gives 0 and 30.
    s.left_col = int16_t(std::max(0, column - (width - 1)));
    s.cursor_col = int16_t(std::min(column, width - 1));
  } else if (column >= s.left_col + width) {
    s.cursor_col = int16_t(width - 1);
    // Scrolls just far enough: with width 80 and left_col 0, column 80 gives left_col 1.
    s.left_col = int16_t(column - width + 1);
  } else {
    s.cursor_col = int16_t(column - s.left_col);
  }
  return s.left_col != old_left;
}

void editor_place_cursor() {
  EditorSession* s = cur();
  if (!s || !has_window(*s)) return;
  if (session_kind(*s) == kKindPreview || !cursor_inside(*s)) {
    editor_cursor_off();
    return;
  }
  sys::select_output_window(s->window);
  sys::set_output_cursor(s->cursor_col, int(s->cursor_row));
}

void editor_set_cursor_shape() {
  EditorSession* s = cur();
  if (!s) return;
  const int shape = (s->flags & kEdInsert) ? kCursorUnderline : kCursorBlock;
  if (s->window >= 0) sys::store_window_cursor_shape(s->window, shape);
  sys::set_cursor_shape(shape);
}

void editor_cursor_off() {
  if (EditorSession* s = cur(); s && s->window >= 0) {
    sys::select_output_window(s->window);
    sys::hide_output_cursor();
  }
}

void editor_update_scroll_ranges() {
  EditorSession* s = cur();
  if (!s || s->window < 0) return;
  // With a longest line of 100 and a width of 80 the range is 21, one for each left_col from 0 to
  // 20.
  sys::set_window_hscroll_range(s->window, s->max_line - s->width + 1);
  sys::set_window_vscroll_range(s->window, s->line_count);
  editor_update_scroll_marks();
}

void editor_update_scroll_marks() {
  EditorSession* s = cur();
  if (!s || s->window < 0) return;
  sys::set_vscroll_thumb(s->window, int(s->top_line));
  sys::set_hscroll_thumb(s->window, s->left_col);
}

// Turns the signed block into a start and a count of zero or more. Without a block the start is
// the cursor and the count 0.
int32_t editor_block_range(int32_t* start) {
  EditorSession* s = cur();
  if (!s) return *start = 0, 0;
  // Asking for the range can change the session here: an unmarked one takes its debug block over
  // as its own block.
  if (s->block_length == 0 && sys::system_state().startup.interface_mode == kDebugMode &&
      s->debug_block_length != 0) {
    s->block_anchor = s->debug_block_anchor;
    s->block_length = s->debug_block_length;
  }
  if (s->block_length > 0) return *start = s->block_anchor, s->block_length;
  // A negative length runs back from the anchor: anchor 50 and length -10 give start 40 and count
  // 10.
  if (s->block_length < 0) return *start = s->block_anchor + s->block_length, -s->block_length;
  *start = s->cursor_pos;
  return 0;
}

void editor_unmark_block() {
  if (EditorSession* s = cur()) s->block_length = 0;
}

void editor_clear_block_mark() {
  EditorSession* s = cur();
  if (!s || s->block_length == 0) return;
  editor_unmark_block();
  editor_redraw_text();
}

void editor_anchor_block() {
  EditorSession* s = cur();
  // An anchor already in use stays, so a block can grow or shrink around the same end.
  if (s && s->block_length == 0) s->block_anchor = s->cursor_pos;
}

namespace {

// The fast path: a change on the cursor's line that leaves the lines around
// it as they were. Answers false when the whole layout must be made again.
bool change_on_cursor_line(EditorSession& s, int32_t pos, int32_t removed, int32_t inserted) {
  if (!cursor_inside(s)) return false;
  const int32_t line_start = s.top_pos + s.line_offset;
  // line_offset and line_bytes still describe the line before the change, which must lie wholly
  // within it.
  if (pos < line_start || pos + removed > line_start + s.line_bytes) return false;
  const LineBreak now = editor_line_at(line_start);
  // Any other length means the line now breaks elsewhere: one byte typed into 30 must give 31, but
  // a line feed typed in the middle gives fewer.
  if (now.bytes != s.line_bytes + inserted - removed) return false;
  const int32_t line_end = line_start + now.bytes;
  const int last = now.bytes > 0 ? editor_char_at(line_end - 1) : -1;
  const bool at_text_end = line_end == s.length && !now.ended;
  // Only a hard break or the text's end keeps the following lines as they were; a wrapped line
  // could pass words on or take some in.
  if (!at_text_end && last != kLf && last != kFf) return false;
  const int32_t cursor = pos + inserted;
  // A cursor at the line's end belongs to the next line, except at the end of the text.
  if (!(cursor < line_end || (cursor == line_end && at_text_end))) return false;
  // A shorter first word may now fit on the line above, which would then measure differently.
  if (s.prev_line_bytes > 0 && editor_line_at(line_start - s.prev_line_bytes).bytes != s.prev_line_bytes)
    return false;
  // The tests are done and the session changes only from here, so a false answer leaves it
  // untouched. An empty last line isn't counted; its first byte makes it count.
  if (s.line_bytes == 0 && now.bytes > 0) ++s.line_count;
  if (s.line_bytes > 0 && now.bytes == 0) --s.line_count;
  s.line_bytes = int16_t(now.bytes);
  s.cursor_pos = cursor;
  if (editor_set_cursor_column(int(editor_span_width(0, line_start, cursor - line_start)))) {
    editor_redraw_text();
  } else if (has_window(s)) {
    sys::select_output_window(s.window);
    int32_t block_start = 0;
    const int32_t block_count = editor_block_range(&block_start);
    LineWalker lw(line_start);
    const uint8_t* line = nullptr;
    LineBreak b = lw.next(&line);
    if (b.bytes > 0) editor_draw_line(int(s.cursor_row), line, line_start, b.bytes, block_start, block_count);
    else sys::output_fill(0, int(s.cursor_row), editor_palette_attribute(8), ' ', s.width);
  }
  return true;
}

}  // namespace

// The text itself must already be changed, while length and the line measures are still the old
// ones. last_row is the lowest row the cursor's line may normally take.
void editor_after_change(int32_t pos, int32_t removed, int32_t inserted, int last_row, bool relayout_top) {
  EditorSession* sp = cur();
  if (!sp) return;
  EditorSession& s = *sp;
  s.length += inserted - removed;
  // The block's anchor and length are positions in the old text and no longer fit.
  s.block_length = 0;
  if (!relayout_top && change_on_cursor_line(s, pos, removed, inserted)) {
    editor_update_scroll_ranges();
    editor_place_cursor();
    return;
  }
  s.cursor_pos = std::min(pos + inserted, s.length);
  if (s.length == 0) {
    s.cursor_pos = s.top_pos = s.top_line = s.cursor_row = s.line_count = 0;
    s.cursor_col = s.left_col = s.line_offset = s.line_bytes = s.prev_line_bytes = 0;
    redraw_and_mark(s);
    return;
  }
  // A change at or above the first shown line may move where it starts.
  if (pos < s.top_pos || s.top_pos > s.length) {
    // The top goes to the start of the line holding the change, so top_line has to be counted
    // afresh.
    s.top_pos = editor_line_start_scan(std::min(pos, s.length), false);
    relayout_top = true;
  } else if (pos <= s.top_pos + editor_line_at(s.top_pos).bytes) {
    // A change in the first shown line can alter its breaks, so its start is looked up again.
    const int32_t t = editor_line_start_scan(s.top_pos, false);
    if (t != s.top_pos) s.top_pos = t, relayout_top = true;
  }
  // Counts from the start of the text, so it is done only when the top may have moved.
  if (relayout_top) s.top_line = editor_count_lines(0, s.top_pos);
  const int32_t line_start = editor_line_start_scan(s.cursor_pos, false);
  if (line_start < s.top_pos) {
    s.top_line -= editor_count_lines(line_start, s.top_pos);
    s.top_pos = line_start;
  }
  int32_t rows = editor_count_lines(s.top_pos, line_start);
  int limit = last_row;
  // On an empty last line the cursor may go down to the bottom row, whatever last_row says.
  if (s.cursor_pos == s.length && line_start == s.length) limit = s.height - 1;
  if (rows > limit) {
    // With rows 25 and limit 19, the top moves 6 lines down and the cursor's line lands on row 19.
    // A negative limit counts as 0.
    const int32_t down = rows - std::max(0, limit);
    s.top_pos += editor_bytes_in_lines(s.top_pos, down);
    s.top_line += down;
    rows -= down;
  }
  s.cursor_row = rows;
  measure_cursor_line(s, line_start);
  // Lines above the window, rows above the cursor's line, and the lines from there to the end: 10
  // + 5 + 20 gives 35.
  s.line_count = s.top_line + rows + editor_count_lines(line_start, s.length);
  redraw_and_mark(s);
}

void editor_view_before_key() {
  EditorSession* sp = cur();
  if (!sp || session_kind(*sp) == kKindPreview) return;
  EditorSession& s = *sp;
  if (platform::keyboard_shift_flags() & platform::kShiftScrollLock) {
    // Saved once, at the first key with Scroll Lock on; later keys must not replace it with a
    // scrolled view.
    if (!(s.flags & kEdViewSavedLock)) save_view(s), s.flags |= kEdViewSavedLock;
    return;
  }
  if (!(s.flags & (kEdViewSavedLock | kEdViewSavedBar))) return;
  s.flags &= ~(kEdViewSavedLock | kEdViewSavedBar);
  // If the cursor is in sight again, the scrolled view stays and the saved one is dropped.
  if (cursor_inside(s)) return;
  s.top_pos = s.saved_top_pos;
  s.top_line = s.saved_top_line;
  s.left_col = s.saved_left_col;
  s.cursor_row = s.saved_cursor_row;
  s.cursor_col = s.saved_cursor_col;
  // The saved row can itself lie outside, as when Scroll Lock came on after a scroll-bar scroll
  // had moved the cursor out of sight.
  if (s.cursor_row < 0 || s.cursor_row >= s.height) center_cursor_line(s);
  else s.line_offset = int16_t(editor_line_start_scan(s.cursor_pos, false) - s.top_pos);
  redraw_and_mark(s);
}

void editor_view_save_for_scroll_bar() {
  EditorSession* s = cur();
  // Further scrolls keep the first saved view, the one from before scrolling began.
  if (!s || session_kind(*s) == kKindPreview || (s->flags & (kEdViewSavedLock | kEdViewSavedBar))) return;
  save_view(*s);
  s->flags |= kEdViewSavedBar;
}

}  // namespace editor
