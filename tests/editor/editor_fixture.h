// tests/editor/editor_fixture.h: an editor session on the headless desktop:
// the logical files and a private directory of the test's own, one session
// slot current with its forward copy, a window on demand, and readers of
// both copies as they lie in their files.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "editor/editor_session.h"
#include "editor/text_measure.h"
#include "editor/text_store.h"
#include "editor/text_view.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "system/window.h"
#include "system/window_state.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/temp_dir.h"

namespace editor_test {

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys::window_startup_windows();
    storage::logical_files_init(30);
    priv_ = dir_.str() + "/priv/";
    std::filesystem::create_directories(priv_);
    ASSERT_EQ(storage::set_up_directories(dir_.str() + "/", priv_), 0);
    editor::editor_sessions_allocate(4, false);
    editor::editor_select_session(0);
    ASSERT_GT(editor::editor_session_temp_open(0, 0), 0);
    s().flags = editor::kEdInsert;
    editor::session_set_tab_interval(s(), 8);
  }
  void TearDown() override {
    editor::editor_session_close_text_files(s());
  }

  static editor::EditorSession& s() { return *editor::current_editor_session(); }

  // A framed editor window whose interior is w x h cells at (col + 1, row + 1).
  void open_window(int w, int h, int col = 1, int row = 1) {
    s().window = sys::open_editor_window_at(col, row, w, h, "T");
    ASSERT_GE(s().window, 0);
    s().width = uint8_t(w), s().height = uint8_t(h);
    origin_col_ = col + 1, origin_row_ = row + 1;
  }
  void set_wrap(bool on, int wrap_width, int max_line = 256) {
    s().max_line = int16_t(max_line);
    s().wrap_width = int16_t(on ? wrap_width : max_line);
    s().flags = on ? (s().flags | editor::kEdWordWrap) : (s().flags & ~editor::kEdWordWrap);
  }
  // The whole text replaced and laid out from the start, the cursor at 0.
  void set_text(const std::string& t) {
    ASSERT_EQ(editor::editor_replace_text(0, s().length, bytes(t), int32_t(t.size())), 0);
    s().length = int32_t(t.size());
    s().cursor_pos = s().top_pos = s().top_line = 0;
    s().left_col = s().line_offset = s().line_bytes = s().prev_line_bytes = 0;
    editor::editor_after_change(0, 0, 0, s().height - 1, true);
  }
  static const uint8_t* bytes(const std::string& t) { return reinterpret_cast<const uint8_t*>(t.data()); }

  static std::string raw(int16_t file, int32_t at, int32_t n) {
    std::string out(size_t(std::max(0, n)), '\0');
    if (n <= 0) return out;
    for (int32_t done = 0; done < n;) {
      const int32_t m = std::min<int32_t>(n - done, 60000);
      EXPECT_EQ(storage::file_seek(file, at + done, 0), at + done);
      EXPECT_EQ(storage::file_read(file, out.data() + done, uint32_t(m)), m);
      done += m;
    }
    return out;
  }
  static std::string forward() { return raw(s().text_file, s().text_base, s().length); }
  // The reverse copy (made when it is not yet) turned the right way round.
  static std::string reverse_turned() {
    if (editor::editor_ensure_reverse_copy() != 0) return "(no reverse copy)";
    std::string r = raw(s().reverse_file, s().reverse_base, s().length);
    std::reverse(r.begin(), r.end());
    return r;
  }
  // The screen row `row` of the window interior, its w cells.
  std::string window_row(int row) const {
    std::string out;
    for (int c = 0; c < s().width; ++c) out += char(h_.char_at(origin_col_ + c, origin_row_ + row));
    return out;
  }
  // A message box showed the text (or it stands on the screen).
  bool shown(const std::string& text) const {
    for (const std::string& t : h_.shown_texts())
      if (t.find(text) != std::string::npos) return true;
    return h_.find_text(text).found();
  }
  uint8_t window_attr(int col, int row) const { return h_.attr_at(origin_col_ + col, origin_row_ + row); }

  test_support::DesktopHarness h_;
  test_support::TempDir dir_;
  test_support::ChangeDir keep_cwd_{std::filesystem::current_path()};
  std::string priv_;
  int origin_col_ = 0, origin_row_ = 0;
};

// The display lines of a text in memory, each broken over at most the line
// cap of bytes, as the walks over the copies break them.
inline std::vector<int> model_lines(const std::string& t, const editor::EditorSession& s) {
  std::vector<int> out;
  const editor::LineRules r = editor::line_rules_of(s);
  const int cap = editor::editor_line_cap(s);
  for (size_t p = 0; p < t.size();) {
    int avail = int(std::min<size_t>(size_t(cap), t.size() - p));
    int b = editor::break_line(reinterpret_cast<const uint8_t*>(t.data()) + p, avail, r).bytes;
    out.push_back(b);
    p += size_t(b);
  }
  return out;
}

}  // namespace editor_test
