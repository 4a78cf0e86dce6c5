// tests/editor/text_load_test.cpp: text files into a session and back in
// text mode, and the temporary copies going with their session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "editor/text_load.h"
#include "platform/files.h"
#include "tests/editor/editor_fixture.h"

namespace {

using namespace editor;
using editor_test::EditorTest;
using editor_test::model_lines;

// Loads and saves through real files and open handles, so the disk bytes, the store and the saved
// bytes can be compared as three separate strings.
class TextLoad : public EditorTest {
 protected:
  std::string file(const char* name) const { return dir_.str() + "/" + name; }
  void spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The disk bytes loaded; answers what the store holds.
  std::string load(const std::string& disk) {
    spit(file("IN.TXT"), disk);
    int h = platform::dos_open(file("IN.TXT"), 0, platform::kShareDenyNone, 0);
    EXPECT_GE(h, 0);
    EXPECT_EQ(editor_load_text(h), 0);
    platform::dos_close(h);
    return forward();
  }
  std::string save() {
    int h = platform::dos_create(file("OUT.TXT"), 0x0180);
    EXPECT_GE(h, 0);
    int64_t n = editor_save_text(h);
    platform::dos_close(h);
    std::string out = slurp(file("OUT.TXT"));
    // The answer counts bytes on disk, the added CRs included: a store of "ab\ncd\n" is 6 bytes
    // but saves as 8.
    EXPECT_EQ(n, int64_t(out.size()));
    return out;
  }
};

TEST_F(TextLoad, TextModeRoundTrips) {
  struct Case {
    const char* what;
    std::string disk, store, saved;
  };
  // The CR lands at offset 4095, the last byte of the first 4096, and its LF opens the next piece,
  // so the pair is joined only if the CR is carried over.
  const std::string piece_end = std::string(4095, 'x');
  // Only a CR directly before an LF is dropped on load, and each LF gets one on save. LF-only text
  // is therefore the one row whose saved bytes differ from its disk bytes.
  const Case cases[] = {
      {"CR LF lines", "ab\r\ncd\r\n", "ab\ncd\n", "ab\r\ncd\r\n"},
      {"a last line without a line end", "ab\r\ncd", "ab\ncd", "ab\r\ncd"},
      {"a lone CR is a character", "a\rb\r\n", "a\rb\n", "a\rb\r\n"},
      {"a CR at the very end", "ab\r", "ab\r", "ab\r"},
      {"a CR before CR LF", "a\r\r\nb", "a\r\nb", "a\r\r\nb"},
      {"a Ctrl-Z in the middle loses nothing", "ab\x1A" "cd\r\nef", "ab\x1A" "cd\nef", "ab\x1A" "cd\r\nef"},
      {"LF-only text is saved with CR LF", "ab\ncd\n", "ab\ncd\n", "ab\r\ncd\r\n"},
      {"CR LF split over two pieces", piece_end + "\r\ny", piece_end + "\ny", piece_end + "\r\ny"},
      {"an empty file", "", "", ""},
  };
  open_window(20, 5);
  // The cases share one session, so each load must replace the text before it; the empty file
  // comes last and would show any left-over bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load(c.disk), c.store);
    // This counts display lines, not line feeds: "ab\ncd" has one line feed but two lines.
    EXPECT_EQ(s().line_count, int32_t(model_lines(c.store, s()).size()));
    EXPECT_EQ(save(), c.saved);
  }
}

TEST_F(TextLoad, ALargeTextLoadsWithItsLineCountAndShowsItsFirstPage) {
  open_window(30, 6);
  std::mt19937 rng(11);
  std::string disk, store;
  while (disk.size() < (2u << 20)) {
    std::string line(rng() % 120, 'a');
    for (char& ch : line) ch = char('a' + rng() % 26);
    if (rng() % 9 == 0) line += '\t';
    disk += line + "\r\n", store += line + "\n";
  }
  // The text ends without a line end, so the last line must be counted and saved without gaining a
  // CR LF.
  disk += "end", store += "end";
  ASSERT_EQ(load(disk), store);
  EXPECT_EQ(s().line_count, int32_t(model_lines(store, s()).size()));
  EXPECT_EQ(save(), disk);
  // The bytes match the screen cells only while the first line has at least 10 characters before
  // its line feed or tab. The fixed seed keeps that the same on every run; another seed may not.
  EXPECT_EQ(window_row(0).substr(0, 10), store.substr(0, 10));
}

TEST_F(TextLoad, TheCopiesGoWithTheirSession) {
  open_window(20, 5);
  load("abc\r\n");
  // Both files must exist before the close, or the checks after it would pass with nothing to
  // delete.
  ASSERT_EQ(editor_ensure_reverse_copy(), 0);
  EXPECT_TRUE(std::filesystem::exists(editor_temp_name(0)));
  EXPECT_TRUE(std::filesystem::exists(editor_temp_name(1)));
  editor_session_close_text_files(s());
  EXPECT_FALSE(std::filesystem::exists(editor_temp_name(0)));
  EXPECT_FALSE(std::filesystem::exists(editor_temp_name(1)));
  EXPECT_EQ(s().text_file, -1);
  EXPECT_EQ(s().reverse_file, -1);
  EXPECT_EQ(editor_temp_name(4), priv_ + "ED4.T00");
}

TEST_F(TextLoad, ANameLongerThanTheRecordIsRefused) {
  // The slash and kEditorNameSize - 2 letters make kEditorNameSize - 1 characters, which leaves
  // exactly one byte for the closing NUL.
  const std::string fits = "/" + std::string(kEditorNameSize - 2, 'a');
  EXPECT_EQ(editor_set_session_name(s(), fits), 0);
  EXPECT_EQ(std::string(s().name), fits);
  const std::string too_long = fits + "b";
  EXPECT_EQ(editor_set_session_name(s(), too_long), 377);
  EXPECT_EQ(std::string(s().name), fits);  // never cut
  EXPECT_TRUE(shown("Invalid directory or path"));
}

}  // namespace
