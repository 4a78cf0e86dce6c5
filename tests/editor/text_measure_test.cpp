// tests/editor/text_measure_test.cpp: the line breaker by a table of cases,
// and the measures over the copies of a session's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/text_measure.h"
#include "tests/editor/editor_fixture.h"

namespace {

using namespace editor;
using editor_test::EditorTest;
using editor_test::model_lines;

// The entries of lines are byte counts, not columns, and add up to the size of text. last_ended
// tells whether the last line is closed, so that a following byte would start a new one.
struct BreakCase {
  const char* what;
  std::string text;
  bool wrap;
  int wrap_width, max_line, tab;
  std::vector<int> lines;
  bool last_ended;
};

TEST(LineBreaker, DisplayLinesOfTheTable) {
  // In "aaaa bbbbbb cc" the word ending at column 11 passes the width of 10, so the line breaks
  // after the blank at 5 bytes. Blanks may hang past the width: with max_line 12 the line takes 13
  // bytes. The tab at column 5 is 3 wide with interval 8 and fills the 8 columns after 6 bytes;
  // with interval 1 all 8 bytes fit. NULs take no column, so only the byte cap of max_line + 2,
  // here 258, ends their run.
  const BreakCase cases[] = {
      {"300 without blanks", std::string(300, 'x'), false, 256, 256, 8, {256, 44}, false},
      {"300 without blanks, word wrap", std::string(300, 'x'), true, 78, 256, 8, {78, 78, 78, 66}, false},
      {"wrap at the last blank", "aaaa bbbbbb cc", true, 10, 256, 8, {5, 9}, false},
      {"blank right at the width", "aaaa bbbb cccc", true, 10, 256, 8, {10, 4}, false},
      {"hanging blanks up to max_line + 1", "aaaaaaaaa     b", true, 10, 12, 8, {13, 2}, false},
      {"hanging blanks take one line feed", "aaaaaaaaa  \nb", true, 10, 256, 8, {12, 1}, false},
      {"no hanging without word wrap", "aaaaaaaaa  \nb", false, 10, 10, 8, {10, 2, 1}, false},
      {"a tab at column 5, interval 8", "abcde\tXY", false, 8, 8, 8, {6, 2}, false},
      {"a tab at column 5, interval 1", "abcde\tXY", false, 8, 8, 1, {8}, true},
      {"ending exactly at the width", "abcdefghij", true, 10, 256, 8, {10}, true},
      {"line feed and form feed", "ab\ncd\fef", false, 256, 256, 8, {3, 3, 2}, false},
      {"a line end belongs to its line", "\n\n", false, 256, 256, 8, {1, 1}, true},
      {"NUL is 0 wide", std::string("a\0\0b", 4) + "c", false, 2, 2, 8, {4, 1}, false},
      {"a run of NULs breaks at the cap", std::string(600, '\0'), false, 256, 256, 8, {258, 258, 84}, false},
      {"empty text", "", false, 256, 256, 8, {}, false},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.what);
    EditorSession s;
    s.max_line = int16_t(c.max_line);
    // Without word wrap the line is as wide as max_line, and the row's wrap_width is not used.
    s.wrap_width = int16_t(c.wrap ? c.wrap_width : c.max_line);
    s.flags = c.wrap ? kEdWordWrap : 0;
    session_set_tab_interval(s, c.tab);
    EXPECT_EQ(model_lines(c.text, s), c.lines);
    // Empty text has no last line, and back() on an empty vector is undefined.
    if (!c.lines.empty()) {
      const int last = c.lines.back();
      const LineRules r = line_rules_of(s);
      // Steps back from the end of the text by the last line's bytes, for example 300 - 44 = 256,
      // so that line is broken again from its own start.
      const uint8_t* end = reinterpret_cast<const uint8_t*>(c.text.data()) + c.text.size() - size_t(last);
      EXPECT_EQ(break_line(end, last, r).ended, c.last_ended);
    }
  }
}

TEST(LineBreaker, TabWidthIsTheDistanceToTheNextStop) {
  struct Case { int col, tab, width; };
  // The width is tab - col % tab: 3 at column 5 with interval 8, and a full 8 at column 8, which
  // is itself a stop.
  const Case cases[] = {{5, 8, 3}, {0, 8, 8}, {7, 8, 1}, {8, 8, 8}, {5, 1, 1}, {5, 100, 95}};
  for (const Case& c : cases) EXPECT_EQ(byte_width('\t', c.col, c.tab), c.width) << c.col << "/" << c.tab;
  EXPECT_EQ(byte_width(0, 3, 8), 0);
  EXPECT_EQ(byte_width('a', 3, 8), 1);
}

class Measures : public EditorTest {};

// The spans and line counts asked for reach past the end of the text; they must answer 0, and the
// character read -1.
TEST_F(Measures, AnEmptyTextMeasuresZero) {
  open_window(20, 5);
  set_text("");
  EXPECT_EQ(s().line_count, 0);
  EXPECT_EQ(editor_bytes_in_lines(0, 3), 0);
  EXPECT_EQ(editor_bytes_before_lines(0, 3), 0);
  EXPECT_EQ(editor_line_start_of(0), 0);
  EXPECT_EQ(editor_lines_in_span(0, 10), 0);
  EXPECT_EQ(editor_span_width(0, 0, 10), 0);
  EXPECT_EQ(column_to_bytes(0, 0, 10, 5, nullptr), 0);
  EXPECT_EQ(s().cursor_row, 0);
  EXPECT_EQ(s().cursor_col, 0);
  EXPECT_FALSE(text_ends_with_newline());
  EXPECT_EQ(editor_char_at(0), -1);
}

TEST_F(Measures, ForwardAndBackwardOverWrappedLines) {
  open_window(10, 5);
  set_wrap(true, 10);
  // Display lines: "aaaa bbbb " (10) "cc\n" (3) "\n" (1) "dddddddddd" (10) "ee" (2).
  const std::string t = "aaaa bbbb cc\n\n" + std::string(10, 'd') + "ee";
  set_text(t);
  EXPECT_EQ(s().line_count, 5);
  EXPECT_EQ(editor_bytes_in_lines(0, 2), 13);
  // Ten lines are asked for but three are left, 1 + 10 + 2 bytes, so the measure stops at the end
  // of the text.
  EXPECT_EQ(editor_bytes_in_lines(13, 10), 13);
  struct Back { int32_t pos, n, bytes; };
  // Going back 3 lines from 24 takes the ten d's, the empty line and "cc\n": 10 + 1 + 3 = 14.
  // Asking for 9 lines from 26 stops at the start of the text.
  const Back back[] = {{0, 1, 0}, {13, 1, 3}, {13, 2, 13}, {14, 1, 1}, {24, 3, 14}, {26, 1, 2}, {26, 9, 26}};
  for (const Back& b : back) EXPECT_EQ(editor_bytes_before_lines(b.pos, b.n), b.bytes) << b.pos << " " << b.n;
  struct Start { int32_t pos, start; };
  // Position 26 is the end of the text, but "ee" has not ended, so it still belongs to the line
  // starting at 24.
  const Start starts[] = {{0, 0}, {9, 0}, {10, 10}, {12, 10}, {13, 13}, {14, 14}, {23, 14}, {24, 24}, {26, 24}};
  for (const Start& st : starts) EXPECT_EQ(editor_line_start_scan(st.pos, false), st.start) << st.pos;
  EXPECT_EQ(editor_lines_in_span(0, 14), 3);
  // The span stops just before the line feed at 12, so "cc" is not yet a complete line and only
  // the first one counts.
  EXPECT_EQ(editor_lines_in_span(0, 12), 1);
  EXPECT_TRUE(!text_ends_with_newline());
}

TEST_F(Measures, AFullLastLineEndsSoItsEndStartsALine) {
  open_window(10, 5);
  set_wrap(true, 10);
  set_text("abcdefghij");
  EXPECT_EQ(s().line_count, 1);
  EXPECT_EQ(editor_line_start_scan(10, false), 10);
  // A change of nothing, with 0 bytes removed and 0 inserted, is enough to put the cursor at
  // position 10.
  editor_after_change(10, 0, 0, s().height - 1, false);
  EXPECT_EQ(s().cursor_row, 1);  // the cursor after the text stands on a line of its own
  set_text("abcdefghi");
  EXPECT_EQ(editor_line_start_scan(9, false), 0);
  editor_after_change(9, 0, 0, s().height - 1, false);
  EXPECT_EQ(s().cursor_row, 0);
  EXPECT_EQ(s().cursor_col, 9);
}

TEST_F(Measures, WidthsAndColumnsWithTabs) {
  open_window(40, 5);
  // The length of 7 is given because the NUL would otherwise cut the string after "c".
  set_text(std::string("ab\tc\0d\n", 7));
  EXPECT_EQ(editor_span_width(0, 0, 4), 9);   // a b tab(6) c
  EXPECT_EQ(editor_span_width(3, 2, 1), 5);   // the tab from column 3
  EXPECT_EQ(editor_span_width(0, 0, 6), 10);  // the NUL adds nothing
  struct Col { int mode, column; int32_t bytes; int reached; };
  // Column 5 falls inside the tab, which covers columns 2 to 7: mode 1 stops before it with 2
  // bytes at column 2, mode 0 takes it whole with 3 bytes at column 8. Column 100 is out of reach,
  // so all 7 bytes are taken and the line feed counts as one column, giving 11.
  const Col cols[] = {{1, 5, 2, 2}, {0, 5, 3, 8}, {1, 8, 3, 8}, {0, 9, 4, 9}, {1, 0, 0, 0}, {0, 100, 7, 11}};
  for (const Col& c : cols) {
    // No case expects -1, so a call that leaves reached unset fails the check.
    int reached = -1;
    EXPECT_EQ(column_to_bytes(c.mode, 0, 7, c.column, &reached), c.bytes) << c.mode << " " << c.column;
    EXPECT_EQ(reached, c.reached) << c.mode << " " << c.column;
  }
  EXPECT_TRUE(text_ends_with_newline());
  EXPECT_EQ(editor_char_at(2), '\t');
}

TEST_F(Measures, BackwardMeasuresStayWithinTheText) {
  open_window(20, 5);
  std::string t;
  for (int i = 0; i < 50; ++i) t += "line " + std::to_string(i) + "\n";
  set_text(t);
  // Positions 1 and 100 lie inside a line and 7 starts one, so the way back begins both at and
  // between line starts.
  for (int32_t pos : {0, 1, 7, 100, int32_t(t.size())})
    for (int32_t n : {1, 2, 49, 50, 1000000}) {
      const int32_t b = editor_bytes_before_lines(pos, n);
      EXPECT_LE(b, pos) << pos << " " << n;
      EXPECT_GE(b, 0);
    }
  EXPECT_EQ(editor_bytes_before_lines(int32_t(t.size()), 1000000), int32_t(t.size()));
}

}  // namespace
