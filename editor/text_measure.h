// editor/text_measure.h: display lines and the measures over the text
// copies. A display line ends at a line feed or form feed (which belongs to
// it) or where the wrap width runs out; with word wrap at the last blank
// before it, blanks at the break hanging on the line up to max_line + 1
// columns. Tabs reach the next multiple of the tab interval, a NUL is 0
// wide, every other byte 1. Scans read slices into a work buffer, refilled
// so that a whole display line is always in it.
#pragma once
#include <cstdint>
#include <vector>

#include "editor/editor_session.h"

namespace editor {

constexpr int kWorkSlice = 790;  // the work buffer's size while max_line is below it

// What the line breaker needs of a session.
struct LineRules {
  int wrap_width = 256;  // W
  int max_line = 256;    // M
  bool word_wrap = false;
  int tab = 8;
};
LineRules line_rules_of(const EditorSession& s);

struct LineBreak {
  int bytes = 0;       // bytes of the display line
  bool ended = false;  // it ended at a line end or the width; false: the bytes ran out
};
// The breaker over `available` bytes in memory.
LineBreak break_line(const uint8_t* bytes, int available, const LineRules& r);
// The most bytes a display line takes: max_line + 2 (room for blanks hanging
// to max_line + 1 and their line feed); a longer run of NULs breaks there.
// Every line is broken over min(this, the rest of the text) bytes.
int editor_line_cap(const EditorSession& s);
// The work buffer's size: 790, or the line cap when that is more.
int editor_work_size(const EditorSession& s);
// The display width of a byte at column col.
int byte_width(uint8_t b, int col, int tab);

// The measures of the current session.
int display_line_bytes(const uint8_t* bytes, int available);
int32_t editor_bytes_in_lines(int32_t pos, int32_t n);
int32_t editor_bytes_before_lines(int32_t pos, int32_t n);
int32_t editor_line_start_of(int32_t pos);
int32_t editor_lines_in_span(int32_t pos, int32_t count);
int32_t editor_span_width(int start_col, int32_t pos, int32_t count);
int32_t column_to_bytes(int mode, int32_t pos, int32_t count, int column, int* reached);
bool text_ends_with_newline();
int editor_char_at(int32_t pos);  // -1 outside the text

// Display lines of the whole text (each holding at least one byte).
int32_t editor_count_lines(int32_t from, int32_t to);
// The line holding pos found without the cursor's line (during a change,
// when line_offset and line_bytes are not yet brought up to date).
int32_t editor_line_start_scan(int32_t pos, bool bounded_by_top);
// The display line at pos: its bytes and whether it ended.
LineBreak editor_line_at(int32_t pos);

// A forward walk over display lines. Each walk has a work buffer of its
// own, so that a measure taken in the middle of a walk leaves it alone.
struct LineWalker {
  int32_t pos = 0;        // text position of the next display line
  int32_t buf_pos = 0;    // text position of work[0]
  int32_t filled = 0;     // bytes in the work buffer
  bool failed = false;    // a read failed; the walk stops
  std::vector<uint8_t> work;  // the work buffer: editor_work_size bytes
  explicit LineWalker(int32_t from);
  // The next display line (bytes 0 at the end of the text); `line` points at
  // its bytes in the work buffer until the next call.
  LineBreak next(const uint8_t** line = nullptr);
};

}  // namespace editor
