// editor/text_store.cpp: the two copies of a session's text and the changes
// made to them (editor/text_store.h). A change first grows every copy it
// will need to grow (zeros behind the text, so that nothing is overwritten
// before the room is there), then changes the reverse copy, then the
// forward one: a failure while growing changes no text; a failure on the
// reverse copy rewrites it from the untouched forward copy; a failure on the
// forward copy rewrites it from the reverse copy, which already holds the
// change. Either way the two copies never drift apart.
#include "editor/text_store.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "editor/text_view.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "system/messages.h"

namespace editor {

namespace {

bool read_at(int16_t file, int32_t off, uint8_t* buf, int32_t n) {
  if (n <= 0) return true;
  if (storage::file_seek(file, off, 0) != off) return false;
  return storage::file_read(file, buf, uint32_t(n)) == n;
}

bool write_at(int16_t file, int32_t off, const uint8_t* buf, int32_t n) {
  if (n <= 0) return true;
  if (storage::file_seek(file, off, 0) != off) return false;
  return storage::file_write(file, buf, uint32_t(n)) == n;
}

// The file holds at least `end` bytes: zeros are written behind its end.
bool reserve(int16_t file, int32_t end) {
  int32_t size = storage::file_size(file);
  if (size < 0) return false;
  static const uint8_t zeros[kMovePiece] = {};
  while (size < end) {
    int32_t m = std::min<int32_t>(kMovePiece, end - size);
    if (!write_at(file, size, zeros, m)) return false;
    size += m;
  }
  return true;
}

// n bytes from `from` to `to` inside one file: towards the start front to
// back, towards the end back to front once the file has grown.
bool move_bytes(int16_t file, int32_t from, int32_t to, int32_t n) {
  if (n <= 0 || from == to) return true;
  uint8_t piece[kMovePiece];
  if (to < from) {
    for (int32_t done = 0; done < n;) {
      int32_t m = std::min<int32_t>(kMovePiece, n - done);
      if (!read_at(file, from + done, piece, m) || !write_at(file, to + done, piece, m)) return false;
      done += m;
    }
    return true;
  }
  if (!reserve(file, to + n)) return false;
  for (int32_t left = n; left > 0;) {
    int32_t m = std::min<int32_t>(kMovePiece, left);
    left -= m;
    if (!read_at(file, from + left, piece, m) || !write_at(file, to + left, piece, m)) return false;
  }
  return true;
}

// The file end the gap of count bytes at pos will need (0: no growth).
int32_t open_gap_end(int32_t pos, int32_t count, int32_t base, int32_t length) {
  if (count <= 0) return 0;
  if (pos >= length || pos >= (length >> 1)) return base + length + count;
  return base < count ? count + kGapSlack + length : 0;
}

// Where the bytes of a change come from: memory or another logical file.
struct Source {
  const uint8_t* mem = nullptr;
  int16_t file = -1;
  int32_t offset = 0;
};

bool source_piece(const Source& src, int32_t at, uint8_t* buf, int32_t m) {
  if (src.mem) {
    std::memcpy(buf, src.mem + at, size_t(m));
    return true;
  }
  return read_at(src.file, src.offset + at, buf, m);
}

enum class Fail { None, Read, Write };

// Fills count bytes at dest, front to back, or (reversed) each piece
// reversed and placed from the end of the range backwards.
Fail fill(int16_t file, int32_t dest, int32_t count, const Source& src, bool reversed) {
  uint8_t piece[kMovePiece];
  for (int32_t s = 0; s < count;) {
    int32_t m = std::min<int32_t>(kMovePiece, count - s);
    if (!source_piece(src, s, piece, m)) return Fail::Read;
    if (reversed) std::reverse(piece, piece + m);
    if (!write_at(file, reversed ? dest + count - s - m : dest + s, piece, m)) return Fail::Write;
    s += m;
  }
  return Fail::None;
}

// to[k] = from[n - 1 - k] for n bytes, in pieces taken from the end of from.
Fail copy_reversed(int16_t from, int32_t from_base, int16_t to, int32_t to_base, int32_t n) {
  uint8_t piece[kMovePiece];
  for (int32_t j = 0; j < n;) {
    int32_t m = std::min<int32_t>(kMovePiece, n - j);
    if (!read_at(from, from_base + n - j - m, piece, m)) return Fail::Read;
    std::reverse(piece, piece + m);
    if (!write_at(to, to_base + j, piece, m)) return Fail::Write;
    j += m;
  }
  return Fail::None;
}

void show_failure(Fail f) { sys::show_msg(f == Fail::Read ? 407 : 406); }

// One copy's part of a change at p (its own positions) of old bytes by nw.
Fail change_copy(int16_t file, int32_t* base, bool reversed, int32_t length, int32_t p, int32_t old,
                 const Source& src, int32_t nw) {
  if (nw > old) {
    int32_t b = text_open_gap(file, p + old, nw - old, *base, length);
    if (b < 0) return Fail::Write;
    *base = b;
  }
  if (Fail f = fill(file, *base + p, nw, src, reversed); f != Fail::None) return f;
  if (nw < old && p + old < length) {
    int32_t b = text_close_gap(file, p + nw, old - nw, *base, length);
    if (b < 0) return Fail::Write;
    *base = b;
  }
  return Fail::None;
}

// A temporary copy closed (its cached pages dropped) and its file deleted.
void close_and_delete(int16_t lf) {
  if (lf <= 0) return;
  const storage::LogicalFile* e = storage::logical_file_entry(lf);
  std::string name = e ? e->name : "";
  (void)storage::file_close(lf);
  if (!name.empty()) (void)storage::rkunlink(name);
}

}  // namespace

void editor_session_drop_reverse_copy(EditorSession& s) {
  close_and_delete(s.reverse_file);
  s.reverse_file = -1;
  s.reverse_base = 0;
}

namespace {

int replace_core(int32_t pos, int32_t old, const Source& src, int32_t nw) {
  EditorSession* sp = current_editor_session();
  if (!sp || sp->text_file <= 0) return -1;
  EditorSession& s = *sp;
  const int32_t length = s.length;
  if (pos < 0 || old < 0 || nw < 0 || pos > length || old > length - pos) return -1;
  if (old == 0 && nw == 0) return 0;
  const bool twice = s.reverse_file > 0;
  const int32_t grow = nw - old;
  if (grow > 0) {
    bool ok = reserve(s.text_file, open_gap_end(pos + old, grow, s.text_base, length));
    if (ok && twice) ok = reserve(s.reverse_file, open_gap_end(length - pos, grow, s.reverse_base, length));
    if (!ok) return sys::show_msg(406), -1;
  }
  if (twice) {
    const int32_t rb = s.reverse_base;
    if (Fail f = change_copy(s.reverse_file, &s.reverse_base, true, length, length - pos - old, old, src, nw);
        f != Fail::None) {
      s.reverse_base = rb;
      if (copy_reversed(s.text_file, s.text_base, s.reverse_file, rb, length) != Fail::None) editor_session_drop_reverse_copy(s);
      show_failure(f);
      return -1;
    }
  }
  const int32_t tb = s.text_base;
  if (Fail f = change_copy(s.text_file, &s.text_base, false, length, pos, old, src, nw); f != Fail::None) {
    show_failure(f);
    // The reverse copy holds the change: the forward one is written from it.
    s.text_base = tb;
    if (twice && copy_reversed(s.reverse_file, s.reverse_base, s.text_file, tb, length + grow) == Fail::None)
      return 0;
    return -1;
  }
  return 0;
}

}  // namespace

std::string editor_temp_name(int n) { return storage::path_in_private_dir("ED" + std::to_string(n) + ".T00"); }

int editor_session_temp_open(int slot, int k) {
  EditorState& st = editor_state();
  std::vector<EditorSession>& a = active_editor_sessions();
  if (slot < 0 || size_t(slot) >= a.size() || k < 0 || k > 1) return -1;
  int n = st.scripts_active ? slot + int(st.sessions.size()) : slot;
  int16_t lf = storage::file_create_shared(editor_temp_name(3 * n + k), true);
  if (lf <= 0) return -1;
  (k == 0 ? a[size_t(slot)].text_file : a[size_t(slot)].reverse_file) = lf;
  return lf;
}

void editor_session_close_text_files(EditorSession& s) {
  editor_session_drop_reverse_copy(s);
  close_and_delete(s.text_file);
  s.text_file = -1;
  s.text_base = 0;
}

int32_t text_open_gap(int16_t file, int32_t pos, int32_t count, int32_t base, int32_t length) {
  if (pos >= length || count <= 0) return base;
  if (pos < (length >> 1)) {
    if (base < count) {
      int32_t shift = count - base + kGapSlack;
      if (!move_bytes(file, base, base + shift, length)) return -1;
      base += shift;
    }
    if (!move_bytes(file, base, base - count, pos)) return -1;
    return base - count;
  }
  if (!move_bytes(file, base + pos, base + pos + count, length - pos)) return -1;
  return base;
}

int32_t text_close_gap(int16_t file, int32_t pos, int32_t count, int32_t base, int32_t length) {
  if (count <= 0) return base;
  if (pos == 0) return base + count;
  int32_t tail = length - (pos + count);
  if (pos >= tail) return move_bytes(file, base + pos + count, base + pos, tail) ? base : -1;
  return move_bytes(file, base, base + count, pos) ? base + count : -1;
}

int editor_replace_text(int32_t pos, int32_t old_count, const uint8_t* bytes, int32_t new_count) {
  Source src;
  src.mem = bytes;
  return replace_core(pos, old_count, src, bytes ? new_count : 0);
}

int editor_delete(int32_t pos, int32_t count) { return replace_core(pos, count, Source{}, 0); }

int editor_replace_from_file(int16_t file, int32_t offset, int32_t count) {
  EditorSession* s = current_editor_session();
  if (!s) return -1;
  if (count < 1) {
    editor_unmark_block();
    return 0;
  }
  int32_t start = 0;
  int32_t n = editor_block_range(&start);
  Source src;
  src.file = file;
  src.offset = offset;
  if (replace_core(start, n, src, count) != 0) return -1;
  editor_after_change(start, n, count, s->height - 1, false);
  return 0;
}

int editor_ensure_reverse_copy() {
  EditorSession* sp = current_editor_session();
  if (!sp || sp->text_file <= 0) return -1;
  if (sp->reverse_file > 0) return 0;
  if (editor_session_temp_open(editor_state().current, 1) < 0) return sys::show_msg(401), -1;
  sp->reverse_base = 0;
  if (Fail f = copy_reversed(sp->text_file, sp->text_base, sp->reverse_file, 0, sp->length); f != Fail::None) {
    editor_session_drop_reverse_copy(*sp);
    show_failure(f);
    return -1;
  }
  return 0;
}

int32_t editor_read_text(int32_t pos, uint8_t* out, int32_t n) {
  EditorSession* s = current_editor_session();
  if (!s || s->text_file <= 0 || pos < 0) return -1;
  n = std::max<int32_t>(0, std::min(n, s->length - pos));
  return read_at(s->text_file, s->text_base + pos, out, n) ? n : -1;
}

int32_t editor_read_backwards(int32_t pos, uint8_t* out, int32_t n) {
  EditorSession* s = current_editor_session();
  if (!s || pos < 0 || pos > s->length) return -1;
  n = std::max<int32_t>(0, std::min(n, pos));
  if (n == 0) return 0;
  if (editor_ensure_reverse_copy() != 0) return -1;
  return read_at(s->reverse_file, s->reverse_base + s->length - pos, out, n) ? n : -1;
}

}  // namespace editor
