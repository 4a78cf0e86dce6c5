// editor/text_measure.cpp: the line breaker and the measures over the text
// copies (editor/text_measure.h). Backward scans read the reverse copy
// forwards; they always go back to a real line start (a line end or the
// start of the text), since display lines measured from the middle of a
// long line would break in other places.
#include "editor/text_measure.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "editor/text_store.h"
#include "system/memory.h"

namespace editor {

namespace {

// Cuts the session's text into display lines and answers questions of size, position and column
// about them. break_line alone decides where a line ends, and LineWalker feeds it from the forward
// copy, so the measures that walk lines agree on the breaks. Those looking backwards first find a
// real line end, then walk forwards to the place asked for.
constexpr uint8_t kLf = 0x0A, kFf = 0x0C, kTab = 0x09;

bool is_line_end(uint8_t b) { return b == kLf || b == kFf; }

EditorSession* cur() { return current_editor_session(); }

// The start of the real line that holds pos: just after the nearest line
// end before pos, not looking before `floor`.
int32_t hard_line_start(int32_t pos, int32_t floor) {
  // piece[0] is the byte before p, so a line end at piece[i] puts the line's start at p - i. With
  // pos 10 and a line feed at 7, it is found at i = 2 and the answer is 8.
  uint8_t piece[kWorkSlice];
  int32_t p = pos;
  while (p > floor) {
    int32_t n = editor_read_backwards(p, piece, std::min<int32_t>(kWorkSlice, p - floor));
    if (n <= 0) return floor;
    for (int32_t i = 0; i < n; ++i)
      if (is_line_end(piece[i])) return p - i;
    p -= n;
  }
  return floor;
}

}  // namespace

LineRules line_rules_of(const EditorSession& s) {
  LineRules r;
  // Both widths are at least 1, so break_line takes at least one byte whenever there is one; the
  // walks rely on this to move on.
  r.max_line = std::max<int>(1, s.max_line);
  r.word_wrap = (s.flags & kEdWordWrap) != 0;
  r.wrap_width = std::max<int>(1, r.word_wrap ? s.wrap_width : s.max_line);
  r.tab = session_tab_interval(s);
  return r;
}

int byte_width(uint8_t b, int col, int tab) {
  // With tab 8, a tab at column 10 is 6 wide and ends at column 16.
  if (b == kTab) return tab - col % tab;
  return b == 0 ? 0 : 1;
}

LineBreak break_line(const uint8_t* p, int available, const LineRules& r) {
  const int w = r.wrap_width;
  int col = 0, i = 0, brk = 0;
  bool last_blank = false;
  while (col < w && i < available) {
    uint8_t c = p[i++];
    if (is_line_end(c)) return {i, true};
    last_blank = c == kTab || c == ' ';
    col += byte_width(c, col, r.tab);
    if (last_blank) brk = i;
  }
  if (col < w) return {i, false};
  // Tabs can fill the width with fewer bytes than columns; such a rest of the text stays one line,
  // without a look for an earlier blank.
  if (i == available && available < w) return {i, true};
  // The width ran out on a blank, so the blanks that follow hang on this line, and so does a line
  // feed behind them, which would otherwise make an empty line of its own.
  if (last_blank && r.word_wrap) {
    while (i < available && (p[i] == ' ' || p[i] == kTab) && col < r.max_line + 1) col += byte_width(p[i++], col, r.tab);
    if (i < available && p[i] == kLf) ++i;
    return {i, true};
  }
  // The word that crosses the width goes to the next line: "ab cdef" at width 5 reads up to "d"
  // but breaks after the blank, at 3 bytes. With no blank to break at, the line is cut at the
  // width.
  if (r.word_wrap && brk > 0) return {brk, true};
  return {i, true};
}

int editor_line_cap(const EditorSession& s) { return std::max<int>(1, s.max_line) + 2; }
int editor_work_size(const EditorSession& s) { return std::max(kWorkSlice, editor_line_cap(s)); }

int display_line_bytes(const uint8_t* bytes, int available) {
  const EditorSession* s = cur();
  if (!s) return 0;
  return break_line(bytes, std::min(available, editor_line_cap(*s)), line_rules_of(*s)).bytes;
}

// The buffer gets its size here, but next() works out the size anew from the session, so max_line
// must not grow during a walk.
LineWalker::LineWalker(int32_t from) : pos(from), buf_pos(from) {
  if (const EditorSession* s = cur()) work.resize(size_t(editor_work_size(*s)));
}

LineBreak LineWalker::next(const uint8_t** line) {
  const EditorSession* s = cur();
  if (!s || failed || pos >= s->length || pos < 0) return {};
  const int cap = editor_line_cap(*s);
  const int size = editor_work_size(*s);
  uint8_t* w = work.data();
  const int32_t want = std::min<int32_t>(cap, s->length - pos);
  int32_t unread = buf_pos + filled - pos;
  // Refill before the line could run off the buffer. With max_line 256 the cap is 258: at pos 600
  // of a buffer holding bytes 0 to 789, 190 are left, so they move to the front and up to 600 more
  // are read behind them. pos may only go forwards.
  if (unread < want) {
    if (unread > 0) std::memmove(w, w + (pos - buf_pos), size_t(unread));
    else unread = 0;
    buf_pos = pos;
    filled = unread;
    int32_t n = std::min<int32_t>(size - filled, s->length - (buf_pos + filled));
    int32_t got = editor_read_text(buf_pos + filled, w + filled, n);
    if (got != n) {
      failed = true;
      return {};
    }
    filled += got;
  }
  const uint8_t* at = w + (pos - buf_pos);
  // Only want bytes are offered, even if more are buffered: the break can depend on the number
  // available, and must not depend on where the buffer happens to start.
  LineBreak b = break_line(at, want, line_rules_of(*s));
  if (line) *line = at;
  pos += b.bytes;
  return b;
}

LineBreak editor_line_at(int32_t pos) {
  LineWalker lw(pos);
  return lw.next();
}

int32_t editor_bytes_in_lines(int32_t pos, int32_t n) {
  LineWalker lw(pos);
  int32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    LineBreak b = lw.next();
    if (b.bytes == 0) break;
    sum += b.bytes;
  }
  return sum;
}

int32_t editor_count_lines(int32_t from, int32_t to) {
  LineWalker lw(from);
  int32_t lines = 0;
  // A line that starts before `to` counts even when it reaches past it.
  while (lw.pos < to) {
    if (lw.next().bytes == 0) break;
    ++lines;
  }
  return lines;
}

int32_t editor_bytes_before_lines(int32_t pos, int32_t n) {
  EditorSession* s = cur();
  if (!s || pos <= 0 || n <= 0) return 0;
  pos = std::min(pos, s->length);
  // Back past n line ends (one right at pos does not count) or to the start.
  uint8_t piece[kWorkSlice];
  // Starting at pos - 1 skips a line end right before pos, as it closes the last line wanted. For
  // "a\nb\nc\n" with pos 6 and n 2, the ends at 3 and 1 are counted, start is 2 and the answer is
  // 4.
  int32_t start = 0, p = pos - 1, ends = 0;
  bool found = false;
  while (p > 0 && !found) {
    int32_t got = editor_read_backwards(p, piece, std::min<int32_t>(kWorkSlice, p));
    if (got <= 0) return 0;
    for (int32_t i = 0; i < got; ++i)
      if (is_line_end(piece[i]) && ++ends == n) {
        start = p - i, found = true;
        break;
      }
    p -= got;
  }
  // Forwards to pos, keeping the sizes of the last n lines.
  const int32_t slots = std::min(n, pos - start);
  // Each line has at least one byte, so pos - start slots are enough however large n is; start
  // lies before pos, so there is at least one.
  int32_t* ring = static_cast<int32_t*>(std::malloc(size_t(slots) * sizeof(int32_t)));
  if (!ring) {
    sys::report_no_stack_memory();
    return 0;
  }
  int32_t kept = 0, next = 0;
  LineWalker lw(start);
  while (lw.pos < pos) {
    int32_t at = lw.pos;
    int32_t b = lw.next().bytes;
    if (b == 0) break;
    // The last line may run past pos; only its part before pos counts.
    ring[next] = std::min(b, pos - at);
    next = (next + 1) % slots;
    kept = std::min(kept + 1, slots);
  }
  int32_t sum = 0;
  for (int32_t i = 0; i < kept; ++i) sum += ring[i];
  std::free(ring);
  return std::min(sum, pos);
}

int32_t editor_line_start_scan(int32_t pos, bool bounded_by_top) {
  const EditorSession* s = cur();
  if (!s || pos <= 0) return 0;
  pos = std::min(pos, s->length);
  // The scan may stop at top_pos only because a display line starts there.
  int32_t floor = bounded_by_top && pos > s->top_pos ? s->top_pos : 0;
  LineWalker lw(hard_line_start(pos, floor));
  for (;;) {
    int32_t at = lw.pos;
    LineBreak b = lw.next();
    if (b.bytes == 0) return at;
    if (pos < at + b.bytes) return at;
    // At the end of the text, a last line that filled the width leaves pos on a new empty line,
    // while an open one still holds it: at width 5, "abcde" answers 5 and "abc" answers 0.
    if (at + b.bytes == s->length && pos == s->length) return b.ended ? s->length : at;
  }
}

int32_t editor_line_start_of(int32_t pos) {
  const EditorSession* s = cur();
  if (!s) return 0;
  int32_t line = s->top_pos + s->line_offset;
  // The cursor's line is answered without reading. Its end is left out, since that place usually
  // belongs to the next line.
  if (pos >= line && pos < line + s->line_bytes) return line;
  return editor_line_start_scan(pos, true);
}

int32_t editor_lines_in_span(int32_t pos, int32_t count) {
  LineWalker lw(pos);
  int32_t lines = 0;
  for (;;) {
    int32_t at = lw.pos;
    LineBreak b = lw.next();
    // Only lines that end within the span count: lines of 3 and 4 bytes in a span of 6 give 1.
    if (b.bytes == 0 || at + b.bytes - pos > count) return lines;
    ++lines;
  }
}

namespace {

// Walks count bytes from pos; `step` sees each byte and its column and may
// stop the walk by answering false.
template <class Step>
int32_t walk_bytes(int32_t pos, int32_t count, Step step) {
  uint8_t piece[kWorkSlice];
  int32_t done = 0;
  while (done < count) {
    int32_t got = editor_read_text(pos + done, piece, std::min<int32_t>(kWorkSlice, count - done));
    if (got <= 0) break;
    for (int32_t i = 0; i < got; ++i, ++done)
      if (!step(piece[i])) return done;
  }
  return done;
}

}  // namespace

int32_t editor_span_width(int start_col, int32_t pos, int32_t count) {
  const EditorSession* s = cur();
  if (!s) return 0;
  const int tab = session_tab_interval(*s);
  int32_t col = start_col;
  // The start column matters for tabs: with tab 8, a tab from column 3 adds 5.
  walk_bytes(pos, count, [&](uint8_t b) { return col += byte_width(b, int(col), tab), true; });
  return col - start_col;
}

int32_t column_to_bytes(int mode, int32_t pos, int32_t count, int column, int* reached) {
  const EditorSession* s = cur();
  int col = 0;
  int32_t n = 0;
  if (s) {
    const int tab = session_tab_interval(*s);
    n = walk_bytes(pos, count, [&](uint8_t b) {
      if (col >= column) return false;
      int w = byte_width(b, col, tab);
      // Mode 1 stops before a byte that would cross the column, other modes take it. For a tab at
      // column 0 with column 5 and tab 8, mode 1 gives 0 bytes and reaches 0; otherwise it is 1
      // byte and reaches 8.
      if (col + w > column && mode == 1) return false;
      col += w;
      return true;
    });
  }
  if (reached) *reached = col;
  return n;
}

int editor_char_at(int32_t pos) {
  uint8_t b = 0;
  return editor_read_text(pos, &b, 1) == 1 ? b : -1;
}

bool text_ends_with_newline() {
  const EditorSession* s = cur();
  // A form feed at the end does not count here, though it ends a display line.
  return s && s->length > 0 && editor_char_at(s->length - 1) == kLf;
}

}  // namespace editor
