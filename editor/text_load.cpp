// editor/text_load.cpp: loading and saving a session's text in text mode
// (editor/text_load.h). The display lines are counted while the text goes
// in: a line is broken only once the line cap of bytes (or the end of the
// file) lies behind its start, exactly as the walks over the copy break it.
#include "editor/text_load.h"

#include <algorithm>
#include <vector>

#include "editor/editor_session.h"
#include "editor/text_measure.h"
#include "editor/text_store.h"
#include "editor/text_view.h"
#include "platform/files.h"
#include "storage/logical_file.h"
#include "system/messages.h"

namespace editor {

namespace {

constexpr uint8_t kCr = 0x0D, kLf = 0x0A;

bool write_copy(int16_t file, int32_t off, const uint8_t* buf, int32_t n) {
  if (n <= 0) return true;
  return storage::file_seek(file, off, 0) == off && storage::file_write(file, buf, uint32_t(n)) == n;
}

// Counts the display lines of the bytes held back; with `all` also the last,
// partial one.
int32_t count_held(std::vector<uint8_t>& held, size_t* head, int cap, const LineRules& r, bool all) {
  int32_t lines = 0;
  while (*head < held.size() && (all || held.size() - *head >= size_t(cap))) {
    int avail = int(std::min<size_t>(size_t(cap), held.size() - *head));
    *head += size_t(std::max(1, break_line(held.data() + *head, avail, r).bytes));
    ++lines;
  }
  held.erase(held.begin(), held.begin() + long(*head));
  *head = 0;
  return lines;
}

}  // namespace

int editor_load_text(int handle) {
  EditorSession* sp = current_editor_session();
  if (!sp || sp->text_file <= 0) return -1;
  EditorSession& s = *sp;
  editor_session_drop_reverse_copy(s);
  s.length = s.text_base = 0;
  s.line_count = 0;
  s.cursor_pos = s.top_pos = s.top_line = s.cursor_row = 0;
  s.cursor_col = s.left_col = s.line_offset = s.line_bytes = s.prev_line_bytes = 0;
  s.block_length = 0;
  const LineRules rules = line_rules_of(s);
  const int cap = editor_line_cap(s);
  uint8_t raw[kMovePiece];
  std::vector<uint8_t> out, held;
  size_t head = 0;
  bool pending_cr = false, drawn = false;
  int32_t written = 0;
  for (;;) {
    int32_t got = platform::dos_read(handle, raw, kMovePiece);
    if (got < 0) return sys::show_msg(407), -1;
    out.clear();
    for (int32_t i = 0; i < got; ++i) {
      if (pending_cr && raw[i] != kLf) out.push_back(kCr);
      pending_cr = raw[i] == kCr;
      if (!pending_cr) out.push_back(raw[i]);
    }
    if (got == 0 && pending_cr) out.push_back(kCr), pending_cr = false;
    if (!write_copy(s.text_file, written, out.data(), int32_t(out.size()))) return sys::show_msg(406), -1;
    written += int32_t(out.size());
    held.insert(held.end(), out.begin(), out.end());
    s.line_count += count_held(held, &head, cap, rules, got == 0);
    if (!drawn && s.line_count > s.height && s.window >= 0) {
      s.length = written;
      editor_draw_lines_from(0, 0);
      drawn = true;
    }
    if (got == 0) break;
  }
  s.length = written;
  s.line_bytes = int16_t(editor_line_at(0).bytes);
  editor_redraw_text();
  editor_update_scroll_ranges();
  return 0;
}

int64_t editor_save_text(int handle) {
  EditorSession* s = current_editor_session();
  if (!s) return -1;
  uint8_t piece[kMovePiece];
  std::vector<uint8_t> out;
  int64_t total = 0;
  for (int32_t pos = 0; pos < s->length;) {
    int32_t got = editor_read_text(pos, piece, std::min<int32_t>(kMovePiece, s->length - pos));
    if (got <= 0) return -1;
    out.clear();
    for (int32_t i = 0; i < got; ++i) {
      if (piece[i] == kLf) out.push_back(kCr);
      out.push_back(piece[i]);
    }
    if (platform::dos_write(handle, out.data(), uint32_t(out.size())) != int32_t(out.size())) return -1;
    total += int64_t(out.size());
    pos += got;
  }
  return total;
}

}  // namespace editor
