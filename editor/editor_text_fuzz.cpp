// editor/editor_text_fuzz.cpp: fuzz target of the editing engine: random
// bytes loaded as a text file into a session with a window, then walked,
// measured, drawn, scrolled and changed. The first byte picks word wrap, the
// tab interval and a preview; the copies must stay each other's reverse and
// the line count must match a fresh count after every change.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/editor_session.h"
#include "editor/text_load.h"
#include "editor/text_measure.h"
#include "editor/text_store.h"
#include "editor/text_view.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "system/window.h"
#include "system/window_write.h"

namespace {

using namespace editor;

std::string g_dir;

bool set_up() {
  char tmpl[] = "/tmp/duv_editor_fuzz_XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_dir = tmpl;
  const std::string priv = g_dir + "/priv/";
  std::error_code ec;
  if (!std::filesystem::create_directories(priv, ec)) return false;
  storage::logical_files_init(20);
  if (storage::set_up_directories(g_dir + "/", priv) != 0) return false;
  if (!platform::screen_open(platform::screen_headless_backend()).ok()) return false;
  if (!sys::window_tables_init(20).ok()) return false;
  sys::window_draw_init();
  sys::window_startup_windows();
  return true;
}

void check_copies(const EditorSession& s) {
  std::vector<uint8_t> f(size_t(s.length)), r(size_t(s.length));
  for (int32_t at = 0; at < s.length; at += 4096) {
    const int32_t n = std::min<int32_t>(4096, s.length - at);
    if (editor_read_text(at, f.data() + at, n) != n) std::abort();
    if (editor_read_backwards(s.length - at, r.data() + at, n) != n) std::abort();
  }
  if (!std::equal(f.begin(), f.end(), r.rbegin())) std::abort();  // r holds the text backwards
  if (editor_count_lines(0, s.length) != s.line_count) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Setting up the directories moves into the working one; the fuzzer reads
  // its corpus by the paths it was given, relative to where it started.
  static const bool ready = [] {
    std::error_code ec;
    const std::filesystem::path start = std::filesystem::current_path(ec);
    const bool ok = set_up();
    std::filesystem::current_path(start, ec);
    return ok;
  }();
  if (!ready || size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string path = g_dir + "/IN.TXT";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  editor_sessions_allocate(2, false);
  editor_select_session(0);
  EditorSession& s = *current_editor_session();
  if (editor_session_temp_open(0, 0) < 0) std::abort();
  s.window = sys::open_editor_window_at(0, 0, 20, 6, "F");
  s.width = 20, s.height = 6;
  s.flags = kEdInsert | ((mode & 1) ? kEdWordWrap : 0) | ((mode & 2) ? uint32_t(kKindPreview) << kEdKindShift : 0);
  s.max_line = (mode & 4) ? 900 : 256;  // a wide preview passes the 790-byte slice
  s.wrap_width = (mode & 1) ? 20 : s.max_line;
  session_set_tab_interval(s, 1 + (mode >> 4) % 12);
  const int h = platform::dos_open(path, 0, platform::kShareDenyNone, 0);
  if (h < 0 || editor_load_text(h) != 0) std::abort();
  platform::dos_close(h);
  editor_after_change(0, 0, 0, s.height - 1, true);
  check_copies(s);
  // Walk every display line and measure around it.
  LineWalker lw(0);
  int32_t lines = 0;
  for (int32_t at = 0; at < s.length && lines < 4000; ++lines) {
    LineBreak b = lw.next();
    if (b.bytes <= 0 || b.bytes > editor_line_cap(s)) std::abort();
    if (editor_line_start_scan(at + b.bytes - 1, false) != at) std::abort();
    if (editor_bytes_before_lines(at + b.bytes, 1) != b.bytes) std::abort();
    int reached = 0;
    if (column_to_bytes(size_t(at) % 2, at, b.bytes, 7, &reached) > b.bytes) std::abort();
    at += b.bytes;
  }
  // Move, draw, mark and change at places the input picks.
  for (size_t i = 1; i + 2 < size && i < 64; i += 3) {
    const int32_t pos = s.length ? int32_t((data[i] | data[i + 1] << 8) % uint32_t(s.length + 1)) : 0;
    if (data[i + 2] % 3 == 0) {
      s.cursor_pos = pos;
      editor_after_change(pos, 0, 0, s.height - 1, false);
    } else if (data[i + 2] % 3 == 1) {
      const int32_t removed = std::min<int32_t>(s.length - pos, data[i + 2] % 40);
      if (editor_delete(pos, removed) != 0) std::abort();
      editor_after_change(pos, removed, 0, s.height - 1, false);
    } else {
      const uint8_t ins[3] = {data[i], '\n', data[i + 1]};
      if (editor_replace_text(pos, 0, ins, 3) != 0) std::abort();
      editor_after_change(pos, 0, 3, s.height - 1, false);
    }
    s.block_anchor = pos, s.block_length = data[i + 2] - 128;
    editor_redraw_text();
    editor_place_cursor();
    editor_view_save_for_scroll_bar();
    editor_view_before_key();
    if (editor_bytes_before_lines(s.cursor_pos, data[i]) > s.cursor_pos) std::abort();
    check_copies(s);
  }
  sys::destroy_window(s.window, false);
  editor_session_close_text_files(s);
  return 0;
}
