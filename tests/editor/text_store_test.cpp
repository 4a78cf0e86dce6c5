// tests/editor/text_store_test.cpp: the two copies of a session's text: a
// model-based run of random changes against a string, the gap cases, and
// write failures on either copy.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "editor/text_store.h"
#include "platform/files.h"
#include "storage/storage_state.h"
#include "system/message_box.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/random_seed.h"

namespace {

using namespace editor;
using editor_test::EditorTest;
using editor_test::model_lines;

// Random text of the kinds that matter to the breaker: words, blanks, tabs,
// line ends, form feeds, NULs and long runs without a blank.
std::string random_text(std::mt19937& rng, size_t n) {
  static const char alphabet[] = "abcdefgh     \t\n\n\f";
  std::string t;
  while (t.size() < n) {
    unsigned k = rng() % 40;
    if (k == 0) t += std::string(300 + rng() % 500, 'x');
    else if (k == 1) t += std::string(rng() % 20, '\0');
    else t += alphabet[rng() % (sizeof(alphabet) - 1)];
  }
  t.resize(n);
  return t;
}

// The start of the display line holding pos in the model: the end of a text
// whose last line ended (at a line end or the width) starts a line of its own.
int32_t model_line_start(const std::string& t, const EditorSession& s, int32_t pos) {
  const LineRules r = line_rules_of(s);
  const int cap = editor_line_cap(s);
  int32_t at = 0;
  while (size_t(at) < t.size()) {
    int avail = int(std::min<size_t>(size_t(cap), t.size() - size_t(at)));
    LineBreak b = break_line(reinterpret_cast<const uint8_t*>(t.data()) + at, avail, r);
    if (pos < at + b.bytes || (pos == at + b.bytes && size_t(pos) == t.size() && !b.ended)) return at;
    at += b.bytes;
  }
  return at;
}

class TextStoreModel : public EditorTest {
 protected:
  // One change made on the store and the model, then every copy checked.
  void step(std::string& model, int32_t pos, int32_t removed, const std::string& ins) {
    ASSERT_EQ(editor_replace_text(pos, removed, bytes(ins), int32_t(ins.size())), 0);
    editor_after_change(pos, removed, int32_t(ins.size()), s().height - 1, false);
    model.replace(size_t(pos), size_t(removed), ins);
    ASSERT_EQ(s().length, int32_t(model.size()));
    ASSERT_EQ(forward(), model);
    ASSERT_EQ(reverse_turned(), model);
    const std::vector<int> lines = model_lines(model, s());
    ASSERT_EQ(s().line_count, int32_t(lines.size()));
    EXPECT_EQ(s().cursor_pos, pos + int32_t(ins.size()));
    const int32_t cursor_line = model_line_start(model, s(), s().cursor_pos);
    {
      ASSERT_EQ(s().top_pos + s().line_offset, cursor_line)
          << "cursor at " << s().cursor_pos << " change " << pos << " -" << removed << " +" << ins.size() << " top "
          << s().top_pos << " row " << s().cursor_row << " length " << s().length;
    }
    ASSERT_GE(s().cursor_row, 0);
    ASSERT_LT(s().cursor_row, s().height);
  }
};

TEST_F(TextStoreModel, RandomChangesKeepBothCopiesAndTheLineCountWithTheModel) {
  const unsigned seed = test_support::test_seed("editor store model");
  std::mt19937 rng(seed);
  open_window(30, 6);
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " run " + std::to_string(run));
    const bool wrap = run % 2 == 1;
    set_wrap(wrap, 30);
    session_set_tab_interval(s(), 1 + int(rng() % 10));
    std::string model;
    set_text(model);
    for (int i = 0; i < 150; ++i) {
      const int32_t len = int32_t(model.size());
      const unsigned kind = rng() % 8;
      int32_t pos = len ? int32_t(rng() % uint32_t(len + 1)) : 0;
      int32_t removed = 0;
      std::string ins;
      if (kind == 7 && s().cursor_pos > 0) pos = s().cursor_pos - 1, removed = 1;  // a backspace
      else if (kind == 0) pos = 0, ins = random_text(rng, 1 + rng() % 40);                // insert at 0
      else if (kind == 1) pos = 0, removed = std::min<int32_t>(len, 1 + int32_t(rng() % 30));  // the first bytes
      else if (kind == 2) ins = random_text(rng, rng() % 6000);                      // across pieces
      else if (kind >= 6) pos = s().cursor_pos, ins = random_text(rng, 1);  // typing on the cursor's line
      else if (kind == 3) pos = std::max(0, len - int32_t(rng() % 8)), ins = random_text(rng, 1 + rng() % 200);
      else {
        removed = len - pos ? int32_t(rng() % uint32_t(std::min(len - pos, 3000) + 1)) : 0;
        if (kind == 4) ins = random_text(rng, rng() % 50);
      }
      ASSERT_NO_FATAL_FAILURE(step(model, pos, removed, ins)) << "step " << i;
    }
  }
}

TEST_F(TextStoreModel, ChangesNearTheEndOfAMultiMegabyteText) {
  const unsigned seed = test_support::test_seed("editor store large");
  std::mt19937 rng(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  open_window(40, 10);
  std::string model = random_text(rng, 3u << 20);
  set_text(model);
  ASSERT_EQ(forward(), model);
  for (int i = 0; i < 12; ++i) {
    const int32_t len = int32_t(model.size());
    const int32_t pos = i % 3 == 0 ? 0 : len - int32_t(rng() % 5000);
    const int32_t removed = i % 4 == 1 ? std::min<int32_t>(len - pos, 700) : 0;
    ASSERT_NO_FATAL_FAILURE(step(model, pos, removed, random_text(rng, 1 + rng() % 9000))) << "step " << i;
  }
}

TEST_F(EditorTest, GapsOpenAndCloseOnTheShorterSide) {
  open_window(30, 6);
  std::string text;
  for (int i = 0; i < 1000; ++i) text += char('a' + i % 26);
  set_text(text);
  ASSERT_EQ(s().text_base, 0);
  // Insert at 0 with base 0: the text moves by the insert + 256, the base is 256.
  ASSERT_EQ(editor_replace_text(0, 0, bytes("XYZ"), 3), 0);
  editor_after_change(0, 0, 3, s().height - 1, false);
  EXPECT_EQ(s().text_base, 256);
  EXPECT_EQ(raw(s().text_file, 259, 1000), text);
  EXPECT_EQ(raw(s().text_file, 256, 3), "XYZ");
  // A second insert at 0 uses the slack: the base only comes down.
  ASSERT_EQ(editor_replace_text(0, 0, bytes("Q"), 1), 0);
  editor_after_change(0, 0, 1, s().height - 1, false);
  EXPECT_EQ(s().text_base, 255);
  // Deleting the first bytes only advances the base; the file is as it was.
  const int32_t file_end = storage::file_size(s().text_file);
  const std::string before = raw(s().text_file, 0, file_end);
  ASSERT_EQ(editor_delete(0, 10), 0);
  editor_after_change(0, 10, 0, s().height - 1, false);
  EXPECT_EQ(s().text_base, 265);
  EXPECT_EQ(raw(s().text_file, 0, file_end), before);
  EXPECT_EQ(forward(), text.substr(6));
}

// Counts the bytes written through the file layer.
int64_t g_written = 0;
int g_counted_handle = -1;
int32_t counting_write(int handle, const void* buf, uint32_t n) {
  if (handle == g_counted_handle) g_written += n;
  return platform::posix_file_ops().write(handle, buf, n);
}

TEST_F(EditorTest, ALargeInsertNearTheEndMovesOnlyTheTail) {
  open_window(30, 6);
  std::mt19937 rng(7);
  std::string text = random_text(rng, 200000);
  set_text(text);
  ASSERT_EQ(reverse_turned(), text);  // the layout made the reverse copy
  platform::FileOps ops = platform::posix_file_ops();
  ops.write = counting_write;
  storage::storage_state().os = &ops;
  g_written = 0;
  g_counted_handle = storage::file_handle(s().text_file);
  const std::string ins = random_text(rng, 50000);
  const int32_t pos = int32_t(text.size()) - 100, base = s().text_base;
  ASSERT_EQ(editor_replace_text(pos, 0, bytes(ins), int32_t(ins.size())), 0);
  const int64_t written = g_written;
  storage::storage_state().os = &platform::posix_file_ops();
  editor_after_change(pos, 0, int32_t(ins.size()), s().height - 1, false);
  text.insert(size_t(pos), ins);
  EXPECT_EQ(s().text_base, base);
  EXPECT_EQ(forward(), text);
  EXPECT_EQ(reverse_turned(), text);
  // The room (zeros), the new bytes and the 100-byte tail; moving the head
  // would add 200,000.
  EXPECT_GE(written, 2 * 50000 + 100);
  EXPECT_LE(written, 2 * 50000 + 100 + 4096);
}

// A write that fails: the first `fail_at` writes to `handle` pass, the next fails.
int g_fail_handle = -1, g_fail_at = 0, g_writes = 0;
bool g_failed = false;
int32_t failing_write(int handle, const void* buf, uint32_t n) {
  if (handle == g_fail_handle && !g_failed && ++g_writes > g_fail_at) {
    g_failed = true;
    return 0;
  }
  return platform::posix_file_ops().write(handle, buf, n);
}

TEST_F(EditorTest, AFailedWriteOnEitherCopyLeavesBothCopiesEqual) {
  struct Case {
    const char* what;
    bool on_reverse;
    int32_t pos, removed;
    std::string ins;
  };
  const std::string big(9000, 'n');
  const Case cases[] = {
      {"insert in the middle", true, 3000, 0, big},   {"insert at 0", true, 0, 0, "abc"},
      {"replace", true, 100, 50, "XY"},                {"delete", true, 2000, 4000, ""},
      {"append", true, 20000, 0, big},                 {"forward insert", false, 3000, 0, big},
      {"forward delete", false, 2000, 4000, ""},
  };
  open_window(30, 6);
  std::string text;
  for (int i = 0; i < 20000; ++i) text += char(i % 50 == 49 ? '\n' : 'a' + i % 26);
  platform::FileOps ops = platform::posix_file_ops();
  ops.write = failing_write;
  for (const Case& c : cases) {
    for (int fail_at = 0; fail_at < 12; ++fail_at) {
      SCOPED_TRACE(std::string(c.what) + " failing after " + std::to_string(fail_at) + " writes");
      set_text(text);
      ASSERT_EQ(reverse_turned(), text);
      const int16_t lf = c.on_reverse ? s().reverse_file : s().text_file;
      g_fail_handle = storage::file_handle(lf), g_fail_at = fail_at, g_writes = 0, g_failed = false;
      storage::storage_state().os = &ops;
      const int r = editor_replace_text(c.pos, c.removed, bytes(c.ins), int32_t(c.ins.size()));
      storage::storage_state().os = &platform::posix_file_ops();
      std::string after = text;
      after.replace(size_t(c.pos), size_t(c.removed), c.ins);
      if (r == 0) s().length += int32_t(c.ins.size()) - c.removed;
      const std::string fwd = forward();
      EXPECT_EQ(fwd, r == 0 ? after : text);
      if (s().reverse_file > 0) { EXPECT_EQ(reverse_turned(), fwd); }
      if (g_failed) { EXPECT_TRUE(shown("Write error")); }
      if (c.on_reverse && g_failed) { EXPECT_EQ(r, -1); }
      if (!g_failed) { EXPECT_EQ(r, 0); }
      sys::close_message_window();
    }
  }
}

}  // namespace
