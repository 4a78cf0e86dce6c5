// tests/system/window_write_test.cpp: the output and focus writers: clipping
// at and past every edge, the gate, the layer rule, owned cells and shadows
// on the screen, reversing attributes, line merging, the refresh hold and the
// screen snapshot.
#include <gtest/gtest.h>

#include <cstring>

#include "system/screen_compose.h"
#include "system/video.h"
#include "system/window_canvas.h"
#include "system/window_cursor.h"
#include "tests/system/window_draw_fixture.h"

namespace {

using namespace draw_test;
using Writers = draw_test::Drawing;

// A framed 'Q' window at (10, 5), 40 x 8 (interior 38 x 6), its interior painted 'q'.
int16_t framed_table() {
  // The window origin is (10, 5) and the frame takes one cell on each side, so interior cell (c,
  // r) is buffer cell (c + 1, r + 1) and screen cell (11 + c, 6 + r). Interior (0, 0) is therefore
  // buffer (1, 1) and screen (11, 6), the offsets the tests below count with.
  int16_t w = make_window('Q', 10, 5, 40, 8);
  sys::select_output_window(w);
  // The six rows of 38 cover the interior exactly. The letter 'q' differs from a blank, so a cell
  // that a writer padded can be told from one it left alone.
  for (int r = 0; r < 6; ++r) sys::output_fill(0, r, 0x1F, 'q', 38);
  return w;
}

// When nothing is to be written, x and y are not read and stay 0.
struct EdgeCase {
  const char* name;
  int col, row;     // interior coordinates given to the writer
  bool written;     // a cell changes
  int x, y;         // the buffer cell it lands on
};

// One cell outside the interior is still writable and lands on the frame: column -1 gives buffer x
// 0, column 38 gives x 39. One step further, at -2 or 39, the write is dropped; rows behave alike
// at -1 and 6 against -2 and 7.
TEST_F(Writers, PutCharOnAFramedWindowReachesTheFrameAndNothingBeyond) {
  int16_t w = framed_table();
  const EdgeCase cases[] = {
      {"left frame", -1, 2, true, 0, 3},       {"right frame", 38, 2, true, 39, 3},
      {"past right frame", 39, 2, false, 0, 0}, {"top frame", 3, -1, true, 4, 0},
      {"bottom frame", 3, 6, true, 4, 7},       {"past bottom", 3, 7, false, 0, 0},
      {"past top", 3, -2, false, 0, 0},         {"far left", -2, 2, false, 0, 0},
      {"first interior cell", 0, 0, true, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole buffer is compared, not just one cell, so a dropped character that lands anywhere
    // else in the window fails too.
    std::vector<std::string> before = buffer_rows(w);
    sys::output_put_char(c.col, c.row, 0x4E, 'X');
    std::vector<std::string> after = buffer_rows(w);
    if (!c.written) {
      EXPECT_EQ(after, before);
      continue;
    }
    EXPECT_EQ(buffer_char(w, c.x, c.y), 'X');
    EXPECT_EQ(buffer_attr(w, c.x, c.y), 0x4E);
    EXPECT_EQ(platform::screen_char_at(scr(), 10 + c.x, 5 + c.y), 'X');
    EXPECT_EQ(platform::screen_attr_at(scr(), 10 + c.x, 5 + c.y), 0x4E);
  }
}

// These windows have no frame, so the writer's column and the buffer column are the same number.
// The pair 1, 0 stands for an empty range, as no x is both at least 1 and at most 0.
struct FillCase {
  const char* name;
  int col, count;
  int first, last;  // buffer columns written, first > last for none
};

// Cutting on the left uses up the count as well: 8 cells from column -5 cover -5 to 2, so only 0
// to 2 remain, not 8 cells from column 0. On the right, 10 cells from column 17 stop at 19.
TEST_F(Writers, FillsAreCutAtBothSidesOfAnUnframedWindow) {
  const FillCase cases[] = {
      {"starts left of column 0", -5, 8, 0, 2}, {"wholly left", -5, 5, 1, 0},
      {"ends at the edge", 15, 5, 15, 19},      {"runs past the edge", 17, 10, 17, 19},
      {"starts at the width", 20, 3, 1, 0},     {"count 0", 4, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own window, so stars left by an earlier case can't satisfy a later one.
    int16_t w = make_window('Q', 30, 4, 20, 6, false);
    sys::select_output_window(w);
    sys::output_fill(c.col, 2, 0x3F, '*', c.count);
    // All 20 columns are checked, in the buffer and on the screen, so a cell too many fails as
    // well as one too few. Window row 2 is screen row 4 + 2 = 6.
    for (int x = 0; x < 20; ++x) {
      bool want = x >= c.first && x <= c.last;
      EXPECT_EQ(buffer_char(w, x, 2) == '*', want) << "column " << x;
      EXPECT_EQ(platform::screen_char_at(scr(), 30 + x, 6) == '*', want) << "screen column " << x;
    }
    sys::destroy_window(w, false);
  }
}

TEST_F(Writers, TextRunsPadWithBlanksAndColourBarCells) {
  int16_t w = framed_table();
  const char text[] = {'a', char(0xB3), 'b', 0, 'z'};
  // The zero byte ends the text before 'z', and the count of 6 is then filled with three blanks.
  // The seventh character read back is the old 'q', which shows that padding stops at the count.
  // The bar B3h takes the separate colour 1Ch, and the row dump shows it as '|'.
  sys::output_write_run(0, 1, 0x17, text, 6, 0x1C);
  EXPECT_EQ(buffer_rows(w)[2].substr(1, 7), "a|b   q");
  EXPECT_EQ(buffer_attr(w, 1, 2), 0x17);
  EXPECT_EQ(buffer_attr(w, 2, 2), 0x1C);
  EXPECT_EQ(buffer_attr(w, 4, 2), 0x17);  // padding takes the run's attribute
  // Interior (2, 3) is screen column 10 + 1 + 2 = 13 and row 5 + 1 + 3 = 9.
  sys::output_write_string(2, 3, 0x20, "hello");
  EXPECT_EQ(screen_rows(13, 9, 5, 1)[0], "hello");
  // Character 0 is stored as a blank; the cell held 'q' before.
  sys::output_write_char(0, 4, 0x20, 0, true);
  EXPECT_EQ(buffer_char(w, 1, 5), ' ');
}

struct ReverseCase {
  uint8_t in, out;
};

// The two halves change places and the top bit of the result is dropped: 9Eh would be E9h and
// becomes 69h. The foreground loses its bright bit before the two are compared, so 4Ch counts as 4
// on 4 and stays as it is, while F7h compares 7 with Fh and is swapped.
TEST(ReverseAttribute, SwapsForegroundAndBackgroundUnlessTheyMatch) {
  // The background includes the blink bit (F7h has background Fh, foreground 7: they differ).
  const ReverseCase cases[] = {{0x1F, 0x71}, {0x77, 0x77}, {0x9E, 0x69}, {0x70, 0x07}, {0x07, 0x70},
                               {0x00, 0x00}, {0xF7, 0x7F}, {0x8F, 0x78}, {0x4C, 0x4C}, {0x0F, 0x70}};
  for (const auto& c : cases) EXPECT_EQ(sys::reverse_attribute(c.in), c.out) << std::hex << int(c.in);
}

TEST_F(Writers, AttributeWritersKeepCharacters) {
  int16_t w = framed_table();
  sys::output_write_string(0, 0, 0x1F, "abc");
  // The first two cells go from 1Fh to 71h and the third is set to 2Eh outright, which gives the
  // dump "71712E" while the letters stay.
  sys::output_reverse_attr(0, 0, 2, 0x1F);
  sys::output_set_attr(2, 0, 1, 0x2E);
  EXPECT_EQ(buffer_rows(w)[1].substr(1, 3), "abc");
  EXPECT_EQ(screen_attrs(11, 6, 3), "71712E");
}

// The mode says which part of a line the new character is: 1 where it starts, 2 where it passes
// through, 3 where it ends.
struct MergeCase {
  const char* name;
  uint8_t old_ch, new_ch;
  int mode;
  uint8_t want;
};

// A line's start or end adds an arm on one side only: C4h over B3h gives the full cross C5h in
// mode 2, but C3h with an arm to the right in mode 1 and B4h with one to the left in mode 3. When
// no box character has the combined arms, as for C9h with C4h, the result is a blank. Anything
// that is not a line character is simply replaced.
TEST(LineMerge, CombinesBoxCharactersByTheirMasks) {
  sys::system_reset_for_tests();
  sys::reset_line_state();
  const MergeCase cases[] = {
      {"horizontal across vertical", 0xB3, 0xC4, 2, 0xC5},
      {"vertical across horizontal", 0xC4, 0xB3, 2, 0xC5},
      {"horizontal starting on vertical", 0xB3, 0xC4, 1, 0xC3},
      {"horizontal ending on vertical", 0xB3, 0xC4, 3, 0xB4},
      {"double across double", 0xBA, 0xCD, 2, 0xCE},
      {"vertical starting under horizontal", 0xC4, 0xB3, 1, 0xC2},
      {"impossible combination", 0xC9, 0xC4, 2, ' '},
      {"over a blank", ' ', 0xC4, 2, 0xC4},
      {"over a letter", 'x', 0xBA, 1, 0xBA},
      {"same line", 0xC4, 0xC4, 2, 0xC4},
  };
  for (const auto& c : cases) EXPECT_EQ(sys::line_merge_char(c.old_ch, c.new_ch, c.mode), c.want) << c.name;
}

TEST_F(Writers, RefreshHoldNestsAndNeverGoesBelowZero) {
  framed_table();
  // The hold is a count, so two releases are needed before a write shows: 'A' is written at 2, 'B'
  // at 1, and only 'C', at 0, reaches the screen.
  sys::set_refresh_hold(2);
  sys::output_write_string(0, 0, 0x1F, "A");
  EXPECT_NE(platform::screen_char_at(scr(), 11, 6), 'A');
  sys::release_screen_refresh();
  sys::output_write_string(0, 0, 0x1F, "B");
  EXPECT_NE(platform::screen_char_at(scr(), 11, 6), 'B');
  sys::release_screen_refresh();
  sys::output_write_string(0, 0, 0x1F, "C");
  EXPECT_EQ(platform::screen_char_at(scr(), 11, 6), 'C');
  // One release more than there were holds must leave 0. At -1, the next hold would only bring the
  // count back to 0 and would hold nothing.
  sys::release_screen_refresh();
  EXPECT_EQ(ds().refresh_hold, 0);
  sys::set_refresh_hold(-4);
  EXPECT_EQ(ds().refresh_hold, 0);
  sys::hold_screen_refresh();
  EXPECT_EQ(ds().refresh_hold, 1);
  sys::clear_refresh_hold();
  EXPECT_EQ(ds().refresh_hold, 0);
}

TEST_F(Writers, TableWindowUnderTheCanvasIsNotWrittenAndMarkedPending) {
  int16_t w = framed_table();
  // With the canvas raised above it, the table window takes no write at all: its buffer stays
  // unchanged as well as the screen, and the pending flag records that the window must be
  // refreshed.
  sys::raise_canvas();
  std::vector<std::string> buf = buffer_rows(w);
  std::string screen = platform::screen_dump_text(scr());
  sys::output_write_string(0, 0, 0x1F, "hidden");
  EXPECT_EQ(buffer_rows(w), buf);
  EXPECT_EQ(platform::screen_dump_text(scr()), screen);
  EXPECT_TRUE(desc(w).flags & sys::kFlagRefreshPending);
}

TEST_F(Writers, EchoOffWithholdsWritesWithoutMarkingPending) {
  int16_t w = framed_table();
  desc(w).a.echo = 0;
  // The echo setting was changed directly in the descriptor, so the contexts are reloaded before
  // the writer is called.
  sys::reload_window_contexts(w);
  sys::output_write_string(0, 0, 0x1F, "x");
  EXPECT_NE(buffer_char(w, 1, 1), 'x');
  EXPECT_FALSE(desc(w).flags & sys::kFlagRefreshPending);
}

TEST_F(Writers, FullyVisibleRunGoesAsOneWriteOtherwiseOnlyOwnedCellsWithShadow) {
  int16_t low = make_window('Q', 2, 5, 70, 10);
  sys::select_output_window(low);
  ASSERT_EQ(ws().output_fully_visible, 1);
  // The counter keeps running, so only its growth is compared: four characters must cost one
  // screen write, not four.
  uint64_t ops = scr().write_ops;
  sys::output_write_string(0, 0, 0x1E, "fast");
  EXPECT_EQ(scr().write_ops - ops, 1u);
  // A shadowed window over rows 4 to 7; its shadow falls on row 8 and two columns right.
  int16_t top = make_window('Q', 20, 4, 36, 4, true, true);
  ASSERT_GE(top, 0);
  // The low window is selected again once the upper one exists. The upper one covers columns 20 to
  // 55 of rows 4 to 7, so the low window no longer counts as fully visible and the writer has to
  // choose cell by cell.
  sys::select_output_window(low);
  ASSERT_EQ(ws().output_fully_visible, 0);
  // Row 7 is the upper window's last row, so it has foreign cells and the shadow at its right. Row
  // 8 has only the shadow below. The low window's interior starts at screen row 6, hence the
  // subtraction of 6.
  for (int screen_row : {7, 8}) {
    SCOPED_TRACE(screen_row);
    sys::output_fill(0, screen_row - 6, 0x1E, '#', 68);  // screen columns 3 to 70
    int owned = 0, shadowed = 0, foreign = 0;
    for (int col = 3; col <= 70; ++col) {
      bool mine = sys::compose_owner(col, screen_row) == low;
      bool shade = sys::compose_shadow_at(col, screen_row);
      EXPECT_EQ(platform::screen_char_at(scr(), col, screen_row) == '#', mine) << col;
      if (mine) {
        // A shadowed cell takes the new character but shows attribute 08h in place of the 1Eh that
        // was given.
        EXPECT_EQ(platform::screen_attr_at(scr(), col, screen_row), shade ? 0x08 : 0x1E) << col;
      }
      owned += mine, shadowed += mine && shade, foreign += !mine;
    }
    // These counts keep the loop from passing emptily, for example if no cell were reported as
    // shadowed.
    EXPECT_GT(owned, 0);
    EXPECT_GT(shadowed, 0);
    if (screen_row == 7) {
      EXPECT_GT(foreign, 0);
    }
  }
}

TEST_F(Writers, LayerRuleLeavesCellsOfOtherLayersAlone) {
  int16_t w = sys::create_window_in_slot(-1, 5, 5, 20, 6, 0, 0, '$', 0, "", "", false, false, false, false, true);
  ASSERT_GE(w, 0);
  sys::WindowSlot& s = ws().slots[size_t(w)];
  ASSERT_FALSE(s.layer_map.empty());
  // Interior cell (3, 1) is layer-map position (4, 2).
  s.layer_map[size_t(2 * desc(w).stride + 4)] = 5;
  sys::select_output_window(w);
  ds().current_draw_layer = 0;
  // The run passes over the cell given to layer 5 and goes on behind it, so column 3 stays blank
  // between the L's.
  sys::output_fill(0, 1, 0x1F, 'L', 6);
  EXPECT_EQ(buffer_rows(w)[1].substr(0, 6), "LLL LL");
  ds().current_draw_layer = 4;  // layer 5 draws now
  sys::output_put_char(3, 1, 0x1F, 'M');
  EXPECT_EQ(buffer_char(w, 3, 1), 'M');
  ds().current_draw_layer = 0;
  // With the last argument true the character is written although the cell belongs to another
  // layer: the current layer is 0 again, yet 'F' replaces 'M'.
  sys::output_write_char(3, 1, 0x1F, 'F', true);
  EXPECT_EQ(buffer_char(w, 3, 1), 'F');
}

// A script window at (5, 3), 22 x 7 framed (view 20 x 5) over a canvas 60 x 20.
int16_t script_window(int canvas_w = 60, int canvas_h = 20) { return script_window_at(5, 3, 22, 7, canvas_w, canvas_h); }

TEST_F(Writers, FocusWriteLeftOfAScrolledViewStaysOnTheCanvasOnly) {
  int16_t w = script_window();
  // The view is 20 columns wide, so it now shows canvas columns 10 to 29.
  desc(w).scroll_col = 10;
  std::string before = platform::screen_dump_text(scr());
  sys::focus_write_text(0, 0, 0x1F, "abcde", 5);  // canvas columns 0-4
  EXPECT_EQ(platform::screen_dump_text(scr()), before);
  EXPECT_EQ(buffer_rows(w, true)[1].substr(1, 5), "abcde");
  sys::focus_write_text(8, 0, 0x1F, "VWXYZ", 5);  // columns 8-12: 10-12 are in view
  // Canvas column 10 is the first view column, at screen column 5 + 1 = 6, so X, Y and Z stand at
  // 6 to 8. V and W are on the canvas only.
  EXPECT_EQ(screen_rows(6, 4, 4, 1)[0], "XYZ ");
  EXPECT_EQ(buffer_rows(w)[1].substr(1, 3), "XYZ");
}

TEST_F(Writers, FocusWritesAreCutToTheCanvas) {
  int16_t w = script_window(30, 10);  // the canvas is 30 x 10 inside the frame
  const sys::WindowSlot& s = ws().slots[size_t(w)];
  // The canvas buffer has a border cell on each side, so canvas cell (c, r) is at index (r + 1) *
  // stride + c + 1.
  int stride = desc(w).stride;
  ASSERT_EQ(desc(w).canvas_inner_width, 30);
  // Of the 300 cells only canvas columns 25 to 29 exist, which are buffer x 26 to 30. The border
  // cell at x 31 must stay clear.
  sys::focus_fill(25, 0, 0x2F, '#', 300);
  for (int x = 0; x < stride; ++x) {
    bool want = x >= 26 && x <= 30;
    EXPECT_EQ(s.canvas_chars[size_t(stride + x)] == '#', want) << x;
  }
  // The first two letters fall left of the canvas and are lost; 'c' lands in column 0, behind the
  // blank border cell.
  sys::focus_write_text(-2, 1, 0x2F, "abcd", 4);
  EXPECT_EQ(buffer_rows(w, true)[2].substr(0, 4), " cd ");
  sys::focus_write_text(0, 10, 0x2F, "past", 4);  // row 10 is below the canvas
  EXPECT_EQ(s.canvas_chars[size_t(11 * stride + 1)], ' ');
  sys::focus_write_text(0, 9, 0x2F, "last", 4);
  EXPECT_EQ(s.canvas_chars[size_t(10 * stride + 1)], 'l');
}

TEST_F(Writers, FocusLineCharactersMergeOnTheCanvas) {
  int16_t w = script_window();
  const char v[] = {char(0xB3)};
  // Mode 2 draws a vertical line through rows 0 to 2 in column 4. The horizontal run crosses it in
  // row 1, and the single character in row 2 starts there with mode 1.
  for (int r = 0; r < 3; ++r) sys::focus_write_chars(4, r, v, 1, 2);
  const char h[] = {char(0xC4), char(0xC4), char(0xC4)};
  sys::focus_write_chars(3, 1, h, 3, 2);
  const char start[] = {char(0xC4)};
  sys::focus_write_chars(4, 2, start, 1, 1);
  EXPECT_EQ(buffer_rows(w, true)[1].substr(4, 3), " | ");
  EXPECT_EQ(buffer_rows(w, true)[2].substr(4, 3), "-?-");
  const sys::WindowSlot& s = ws().slots[size_t(w)];
  int stride = desc(w).stride;
  // The row dump shows a junction as '?', so the exact codes are read from the canvas itself: a
  // cross in row 1 and a branch to the right in row 2.
  EXPECT_EQ(s.canvas_chars[size_t(2 * stride + 5)], 0xC5);
  EXPECT_EQ(s.canvas_chars[size_t(3 * stride + 5)], 0xC3);
}

TEST_F(Writers, SnapshotIsPutBackBeforeTheNextWrite) {
  framed_table();
  std::string before = platform::screen_dump_text(scr());
  sys::save_screen_snapshot();
  // The Z's go straight to the screen, past the window writers, so the snapshot is still waiting
  // when the next write comes.
  platform::screen_fill(scr(), 0, 0, 0x07, 'Z', 80);
  sys::output_write_string(0, 0, 0x1F, "n");
  std::string after = platform::screen_dump_text(scr());
  EXPECT_EQ(after.substr(0, 80), before.substr(0, 80));
  EXPECT_FALSE(ds().snapshot_taken);
  // The letter survives only because the snapshot is put back before the write; put back
  // afterwards, it would wipe the letter out.
  EXPECT_EQ(platform::screen_char_at(scr(), 11, 6), 'n');
}

TEST_F(Writers, WindowCursorShapeIsStoredAndShownAtOnceWhenSomeoneOwnsTheCursor) {
  int16_t w = script_window();
  sys::set_window_cursor_shape(3);  // nobody owns the cursor: the shape waits in the window
  EXPECT_EQ(desc(w).cursor_shape, 3);
  EXPECT_EQ(sys::focus_window_flag10(), 1);
  EXPECT_EQ(ds().cursor_owner, 2);  // the focus window is on top: its cursor is placed
  EXPECT_EQ(scr().cursor_start, 6);
  // The cursor has an owner now, so the new shape reaches the screen at once: the start line goes
  // from 6 to 0.
  sys::set_window_cursor_shape(4);
  EXPECT_EQ(scr().cursor_start, 0);
  EXPECT_EQ(desc(w).cursor_shape, 4);
  sys::focus_cursor_on_off(4, true);
  EXPECT_EQ(sys::focus_window_flag10(), 0);
  EXPECT_EQ(ds().cursor_owner, 0);
  EXPECT_FALSE(platform::screen_cursor_visible(scr()));
}

TEST_F(Writers, ASavedCursorIsPutBackWholeOrOff) {
  int16_t w = framed_table();
  desc(w).cursor_shape = 4;
  sys::set_output_cursor(2, 1);
  const sys::SavedCursor saved = sys::save_text_cursor();
  ASSERT_EQ(saved.shown, 1);
  sys::hide_text_cursor();
  EXPECT_FALSE(platform::screen_cursor_visible(scr()));
  sys::place_saved_cursor(saved);
  EXPECT_TRUE(platform::screen_cursor_visible(scr()));
  EXPECT_EQ(scr().cursor_col, saved.col);
  EXPECT_EQ(scr().cursor_row, saved.row);
  EXPECT_EQ(ds().cursor_owner, saved.owner);
  EXPECT_EQ(ds().cursor_slot, w);

  struct Case {
    const char* what;
    sys::SavedCursor c;
  };
  for (const Case& k : {Case{"not shown", {0, 4, 5, 5, 1, w}}, Case{"off the screen", {1, 4, 80, 3, 1, w}},
                        Case{"above the screen", {1, 4, 3, -1, 1, w}}}) {
    SCOPED_TRACE(k.what);
    // A good cursor is placed first, so the refused one has to turn a visible cursor off and clear
    // its owner. Column 80 is one past the last of the 80 columns.
    sys::place_saved_cursor(saved);
    sys::place_saved_cursor(k.c);
    EXPECT_FALSE(platform::screen_cursor_visible(scr()));
    EXPECT_EQ(ds().cursor_owner, 0);
  }
}

TEST_F(Writers, OutputCursorNeedsAnOwnedInteriorCell) {
  int16_t w = framed_table();
  desc(w).cursor_shape = 4;
  sys::set_output_cursor(2, 1);
  EXPECT_EQ(ds().cursor_owner, 1);
  EXPECT_EQ(scr().cursor_col, 13);
  EXPECT_EQ(scr().cursor_row, 7);
  EXPECT_TRUE(platform::screen_cursor_visible(scr()));
  // Interior columns run from 0 to 37. The position is stored even though no cursor is shown
  // there, and it reads back as row * 256 + column, 294 here.
  sys::set_output_cursor(38, 1);  // on the frame: outside the interior
  EXPECT_EQ(ds().cursor_owner, 0);
  EXPECT_FALSE(platform::screen_cursor_visible(scr()));
  EXPECT_EQ(desc(w).out_cursor_col, 38);
  EXPECT_EQ(sys::output_window_cursor(), 1 * 256 + 38);
}

}  // namespace

namespace {

using namespace draw_test;

struct GateCase {
  const char* name;
  uint8_t kind;      // 'Q', 'Z', or '$' for a canvas window
  bool echo, covered, relayout, attr_apply;
  bool written, pending;
};

// Echo off stops tables and dialogs but not canvas windows, and the canvas on top stops tables
// only. A relayout lifts the canvas rule but not the echo rule; for that, attributes must be
// applied during the relayout, and neither alone is enough. Only the refusal because of the canvas
// marks the window pending.
TEST_F(Writers, GateDecidesWhichWindowsTakeWrites) {
  const GateCase cases[] = {
      {"table, echo on", 'Q', true, false, false, false, true, false},
      {"table, echo off", 'Q', false, false, false, false, false, false},
      {"table under the canvas", 'Q', true, true, false, false, false, true},
      {"table under the canvas during a relayout", 'Q', true, true, true, false, true, false},
      {"table, echo off, relayout", 'Q', false, false, true, false, false, false},
      {"table, echo off, relayout, attributes applied", 'Q', false, false, true, true, true, false},
      {"table, echo off, attributes applied only", 'Q', false, false, false, true, false, false},
      {"dialog under the canvas", 'Z', true, true, false, false, true, false},
      {"dialog, echo off", 'Z', false, false, false, false, false, false},
      {"canvas window, echo off", '$', false, false, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_drawing_kernel();
    int16_t w = c.kind == 'Q' ? make_window('Q', 10, 5, 40, 8)
                              : sys::create_window_in_slot(-1, 10, 5, 40, 8, 0, 0, c.kind, 0, "", "", true, false,
                                                           false, false, true);
    ASSERT_GE(w, 0);
    desc(w).a.echo = c.echo;
    if (c.covered) sys::raise_canvas();
    ds().relayout_active = c.relayout;
    ds().attr_apply_active = c.attr_apply;
    ds().attr_apply_echo = c.attr_apply;
    // The flag is cleared after the set-up steps, so what is found at the end comes from the one
    // write. The contexts are selected again after that, when all settings of the case are in
    // place.
    desc(w).flags &= ~sys::kFlagRefreshPending;
    sys::reselect_contexts(w, 1);
    sys::output_put_char(0, 0, 0x1F, 'G');
    EXPECT_EQ(buffer_char(w, 1, 1) == 'G', c.written);
    EXPECT_EQ((desc(w).flags & sys::kFlagRefreshPending) != 0, c.pending);
    // A covered window may take the write into its buffer, as the dialog does, but the canvas
    // above keeps it off the screen.
    EXPECT_EQ(platform::screen_char_at(scr(), 11, 6) == 'G', c.written && !c.covered);
  }
}

}  // namespace
