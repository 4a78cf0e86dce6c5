// tests/system/window_frame_test.cpp: frames by kind and state: a snapshot of
// a framed window with title, bottom texts and scroll bars; title cutting,
// scroll-bar marks, bottom-text placement, move mode, the maximise box and
// the IDE boxes.
#include <gtest/gtest.h>

#include "system/screen_compose.h"
#include "system/window_order.h"
#include "tests/system/window_draw_fixture.h"

namespace {

using namespace draw_test;
using Frames = draw_test::Drawing;

// The ranges are set after make_window has already drawn the frame, so a test that reads the bars
// must draw the frame again first. With h rows, the bottom line is buffer row h - 1.
int16_t table_window(int w, int h, const char* title) {
  int16_t slot = make_window('Q', 2, 2, w, h, true, false, title);
  desc(slot).vscroll_range = 10;
  desc(slot).hscroll_range = 5;
  return slot;
}

// Screen positions here are buffer positions plus 2, since the window sits at column 2, row 2: the
// close mark in buffer column 3 is read at screen column 5, and the vertical bar in buffer column
// 39 at screen column 41.
TEST_F(Frames, ActiveTableWindowSnapshot) {
  int16_t w = table_window(40, 8, "Orders");
  sys::set_window_bottom_text(w, "Record 3 of 12");
  sys::set_window_bottom_text2(w, "Edit");
  sys::draw_window_frame(w);
  sys::refresh_window_rect(w, 0, 0, 39, 7);
  const std::vector<std::string> want = {
      "#=[o]=========== Orders ===========[M]=#",
      "H                                      ^",
      "H                                      o",
      "H                                      |",
      "H                                      |",
      "H                                      |",
      "H                                      v",
      "# Record 3 of 12 =======Edi==<o::::::>-+",
  };
  EXPECT_EQ(screen_rows(2, 2, 40, 8), want);
  // Colours: [1] the frame, [2] the close mark and the resize handle, [3] the bar, [4] arrows and marks.
  const sys::WindowDescriptor& d = desc(w);
  EXPECT_EQ(platform::screen_attr_at(scr(), 2, 2), d.colours[1]);
  EXPECT_EQ(platform::screen_attr_at(scr(), 5, 2), d.colours[2]);
  EXPECT_EQ(platform::screen_attr_at(scr(), 38, 2), d.colours[2]);  // the maximise glyph
  EXPECT_EQ(platform::screen_attr_at(scr(), 41, 3), d.colours[4]);
  EXPECT_EQ(platform::screen_attr_at(scr(), 41, 5), d.colours[3]);
  // Two digits stand for each cell, so the arrow and the mark share 43 while the bar has 42.
  // Screen column 31 is buffer column 29, where the bar starts.
  EXPECT_EQ(screen_attrs(31, 9, 11).substr(0, 6), "434342");  // "<o:" on the bottom line
  EXPECT_EQ(platform::screen_attr_at(scr(), 40, 9), d.colours[2]);
  EXPECT_EQ(platform::screen_attr_at(scr(), 41, 9), d.colours[2]);
  EXPECT_EQ(platform::screen_attr_at(scr(), 4, 9), d.colours[1]);  // bottom text
}

// The bottom text stays stored while the frame is inactive, so activating it again brings the text
// back without another set call.
TEST_F(Frames, InactiveFrameIsSingleLineWithoutBoxesBarsOrBottomTexts) {
  int16_t w = table_window(40, 8, "Orders");
  sys::set_window_bottom_text(w, "Record 3 of 12");
  sys::set_frame_active(w, false);
  sys::refresh_window_rect(w, 0, 0, 39, 7);
  const std::vector<std::string> want = {
      "+--------------- Orders ---------------+",
      "|                                      |",
      "|                                      |",
      "|                                      |",
      "|                                      |",
      "|                                      |",
      "|                                      |",
      "+--------------------------------------+",
  };
  EXPECT_EQ(screen_rows(2, 2, 40, 8), want);
  EXPECT_EQ(platform::screen_attr_at(scr(), 2, 2), desc(w).colours[0]);
  sys::set_frame_active(w, true);
  // This reads the buffer, not the screen, so no refresh is needed after set_frame_active. With no
  // second text set, the double line runs unbroken from column 17 to the bar at column 29.
  EXPECT_EQ(buffer_rows(w)[7], "# Record 3 of 12 ============<o::::::>-+");
}

TEST_F(Frames, MoveModeDrawsSingleLinesInColourTwoAndHidesBottomTexts) {
  int16_t w = table_window(40, 6, "Orders");
  sys::set_window_bottom_text(w, "Main");
  ws().window_move_mode = 1;
  sys::draw_window_frame(w);
  EXPECT_EQ(buffer_rows(w)[5].substr(0, 20), "+-------------------");
  // In the bottom-text cases further down, "Main" starts at column 9, so this cell would carry the
  // text's colour if the text were still drawn.
  EXPECT_EQ(buffer_attr(w, 9, 5), desc(w).colours[2]);
  EXPECT_EQ(buffer_attr(w, 0, 0), desc(w).colours[2]);
  EXPECT_EQ(buffer_rows(w)[0].substr(0, 5), "+-[o]");
}

// One title row: top is the expected buffer row 0 over the whole width, so it also shows which
// boxes remain beside or beneath the title.
struct TitleCase {
  const char* name;
  int width;
  const char* title;
  bool active, move;
  const char* top;
};

// Lengths count the stored title with its two blanks. "Hello" gives 7, so it starts at (20 - 7) /
// 2 = 6. An active frame has w - 10 cells between its boxes, none at width 10. Inactive and
// move-mode frames cut to w - 8 cells from column 4 and blank the last one; in move mode this
// overwrites the inner brackets of both boxes.
TEST_F(Frames, TitlesAreCentredOrCutByTheirLength) {
  const TitleCase cases[] = {
      {"w 10 active: no room", 10, "Ab", true, false, "#=[o][M]=#"},
      {"w 10 inactive: two blanks at 4 and 5", 10, "Ab", false, false, "+---  ---+"},
      {"fits: centred", 20, "Hello", true, false, "#=[o]= Hello ==[M]=#"},
      {"length w - 9: from the first character", 20, "ABCDEFGHI", true, false, "#=[o] ABCDEFGHI[M]=#"},
      {"long, active: from the second character", 20, "ABCDEFGHIJKLMNOP", true, false, "#=[o]ABCDEFGHIJ[M]=#"},
      {"long, inactive: w - 8 at column 4", 20, "ABCDEFGHIJKLMNOP", false, false, "+--- ABCDEFGHIJ ---+"},
      {"long, move mode: as inactive", 20, "ABCDEFGHIJKLMNOP", true, true, "+-[o ABCDEFGHIJ M]-+"},
      {"empty title draws nothing", 20, "", true, false, "#=[o]==========[M]=#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t w = table_window(40, 6, c.title);
    sys::WindowDescriptor& d = desc(w);
    // The extent is set directly because widths 10 and 20 lie below the 34 columns that
    // resize_window enforces for this kind in the geometry tests.
    sys::set_window_extent(d, c.width, 6);
    // The field is written directly, without set_frame_active, so the only drawing in the new
    // state is the draw_window_frame call below.
    ws().slots[size_t(w)].frame_active = c.active;
    ws().window_move_mode = c.move;
    sys::draw_window_frame(w);
    EXPECT_EQ(buffer_rows(w)[0], c.top);
    // The mode is kernel-wide, not per window, so it is cleared before the window is destroyed and
    // the next one is made.
    ws().window_move_mode = 0;
    sys::destroy_window(w, false);
  }
}

// The screen is read without a refresh, so set_window_title has to repaint the title area itself.
// The shorter title must also erase the longer one: " New " is 5 cells and starts at (40 - 5) / 2
// = 17, and the rest returns to the double line.
TEST_F(Frames, SetTitleStoresItFramedByBlanksAndRedrawsTheTitleArea) {
  int16_t w = table_window(40, 6, "Old title");
  sys::set_window_title(w, "New");
  EXPECT_STREQ(desc(w).a.title, " New ");
  EXPECT_EQ(screen_rows(2, 2, 40, 1)[0], "#=[o]============ New =============[M]=#");
  sys::set_window_title(w, "");
  EXPECT_EQ(screen_rows(2, 2, 40, 1)[0], "#=[o]==============================[M]=#");
}

struct MarkCase {
  int size, range, pos, want;
};

// The vertical values fit 2 + pos * (size - 4) / (range - 1), truncated, then held to size - 3.
// For size 10, range 5, position 2 gives 2 + 12 / 4 = 5, while position 4 gives 8 and is held to
// 7. Range 1, where the divisor would be zero, gives the first place for any position.
TEST(ScrollMarks, FollowTheTruncatingFormulaWithinTheBar) {
  const MarkCase vertical[] = {{10, 1, 0, 2}, {10, 1, 7, 2}, {10, 5, 0, 2}, {10, 5, 2, 5},
                               {10, 5, 4, 7}, {10, 2, 1, 7}, {10, 5, 9, 7}, {20, 100, 50, 10}};
  for (const auto& c : vertical)
    EXPECT_EQ(sys::vscroll_mark_row(c.size, c.range, c.pos), c.want) << c.size << " " << c.range << " " << c.pos;
  // The second argument is the bar's left arrow column, so marks run from 30 to 36 at size 40.
  // Range 4, position 1 gives 30 + 7 / 3 = 32, and positions at or past the end stay at 36.
  const MarkCase horizontal[] = {{40, 1, 0, 30}, {40, 4, 0, 30}, {40, 4, 1, 32}, {40, 4, 3, 36}, {40, 4, 8, 36}};
  for (const auto& c : horizontal)
    EXPECT_EQ(sys::hscroll_mark_col(c.size, 29, c.range, c.pos), c.want) << c.range << " " << c.pos;
}

// Both setters must repaint the screen themselves, as no refresh follows them. Row 1 holds the
// upper arrow, so the mark at row 7 is the seventh character of the collected column.
// Horizontally, position 3 of range 5 gives 30 + 21 / 4 = 35.
TEST_F(Frames, ThumbSettersMoveTheMarkAndRepaintIt) {
  int16_t w = table_window(40, 10, "T");
  desc(w).vscroll_range = 5;
  sys::draw_window_frame(w);
  sys::refresh_window_rect(w, 0, 0, 39, 9);
  sys::set_vscroll_thumb(w, 4);
  EXPECT_EQ(desc(w).a.ScrollRow, 4);
  std::string col;
  for (auto& r : screen_rows(41, 3, 1, 8)) col += r;
  EXPECT_EQ(col, "^|||||ov");  // the fixture's first bar character
  sys::set_hscroll_thumb(w, 3);
  EXPECT_EQ(screen_rows(31, 11, 9, 1)[0], "<:::::o:>");
  // vscroll_mark_row still returns 2 for range 1, so leaving the mark out is a decision of the
  // drawing step, not of the formula.
  desc(w).vscroll_range = 1;
  sys::set_vscroll_thumb(w, 0);
  col.clear();
  for (auto& r : screen_rows(41, 3, 1, 8)) col += r;
  EXPECT_EQ(col, "^||||||v");  // a table window with a range below 2 shows no vertical mark
}

struct BottomCase {
  const char* name;
  const char* text;
  const char* line;  // bottom line, columns 1 to 28
};

// In the three position cases " of " starts at column 10, whatever stands before it: "3" leaves
// room for its leading blank in column 8, while "Record 12" fills columns 1 to 9 and loses the
// blank. Text after " of " is cut at column 27. Plain text starts at column 9, or at column 6 for
// the 17-letter case.
TEST_F(Frames, BottomTextOnePlacesRecordPositionsAtTheirColumn) {
  const BottomCase cases[] = {
      {"short position keeps its blank", "3 of 12", "======= 3 of 12 ============"},
      {"ten before ' of ': blank dropped", "Record 12 of 40", "Record 12 of 40 ============"},
      {"eight after ' of ': one less", "1 of 123456789012345678", "======= 1 of 12345678901234="},
      {"plain text loses its blank", "Main", "========Main ==============="},
      {"15 or more: further left", "ABCDEFGHIJKLMNOPQ", "=====ABCDEFGHIJKLMNOPQ ====="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t w = table_window(60, 6, "T");
    sys::set_window_bottom_text(w, c.text);
    EXPECT_EQ(buffer_rows(w)[5].substr(1, 28), c.line);
    EXPECT_EQ(buffer_rows(w)[5][0], '#');
    sys::destroy_window(w, false);
  }
}

// The 29 cells compared are the corner and columns 1 to 28, which end just before the horizontal
// bar. They are read from the screen, so the clear call must have repainted the line.
TEST_F(Frames, ClearingABottomTextRestoresTheLine) {
  int16_t w = table_window(40, 6, "T");
  sys::set_window_bottom_text(w, "Record 1 of 2");
  sys::clear_window_bottom_text(w, true);
  EXPECT_EQ(desc(w).bottom_text1[0], 0);
  EXPECT_EQ(screen_rows(2, 7, 29, 1)[0], "#============================");
}

// The maximized field is worked out again from the position and size at each update_maximize_box
// call. At column 0, row 1 with 80 by 23 it is 1; shifting the window one column is enough to make
// it 0, though the size is unchanged.
TEST_F(Frames, MaximiseBoxFollowsTheGeometry) {
  int16_t w = make_window('Q', 0, 1, 80, 23);
  sys::update_maximize_box(w);
  EXPECT_EQ(desc(w).a.maximized, 1);
  // The box's glyph sits at width - 4, here 76, as it sits at 36 in a window 40 wide.
  EXPECT_EQ(screen_rows(76, 1, 1, 1)[0], "R");
  sys::set_window_clip(desc(w), 1, 1);
  sys::update_maximize_box(w);
  EXPECT_EQ(desc(w).a.maximized, 0);
  EXPECT_EQ(buffer_char(w, 76, 0), 0x18);
}

// The writers count from the window's interior, so output column 0, row 0 is buffer column 1, row
// 1, and the button at output column 12 appears at buffer column 13.
TEST_F(Frames, DoubleAnd3dBoxesThroughTheOutputWriters) {
  int16_t w = make_window('Q', 2, 2, 40, 10);
  sys::select_output_window(w);
  sys::draw_double_box(10, 4, "Hi", "ok", 0x1F);
  const std::vector<std::string> want = {"#===Hi===#", "H        H", "H        H", "#=ok=====#"};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(buffer_rows(w)[1 + r].substr(1, 10), want[size_t(r)]);
  sys::draw_3d_button(12, 0, 0x70, "OK", 0);
  EXPECT_EQ(buffer_rows(w)[1].substr(13, 4), "+--+");
  EXPECT_EQ(buffer_rows(w)[2].substr(13, 4), "|OK|");
  // The edges and the hot character keep the background 7 of attribute 0x70 and change only the
  // foreground: F, 0 and 8. The last argument of draw_3d_button, 0, picks the first letter as the
  // hot one.
  EXPECT_EQ(buffer_attr(w, 13, 1), 0x7F);  // light edge
  EXPECT_EQ(buffer_attr(w, 16, 1), 0x70);  // dark edge
  EXPECT_EQ(buffer_attr(w, 14, 2), 0x78);  // the hot character
  EXPECT_EQ(buffer_attr(w, 15, 2), 0x70);
}

// The bytes must be set before the window is made, because make_window draws the frame at once.
// Only two entries are changed, so the others still show the defaults.
TEST_F(Frames, FrameCharactersComeFromTheConfigurationRecord) {
  uint8_t* cfg = sys::system_state().cnf.config_record;
  cfg[279 + sys::kFcHoriz2] = '~';
  cfg[279 + sys::kFcTopLeft2] = '*';
  int16_t w = table_window(40, 6, "T");
  EXPECT_EQ(buffer_rows(w)[0].substr(0, 2), "*~");
  EXPECT_EQ(sys::frame_char(sys::kFcVert2), 0xBA);  // zero bytes take the default
}

}  // namespace

namespace {

using namespace draw_test;

// rows holds the complete buffer, one string per window row, so interior cells are checked as well
// as the ring.
struct KindFrameCase {
  const char* name;
  uint8_t kind;
  int width, height;
  const char* title;
  std::vector<std::string> rows;
};

// No draw call is made, so this pins what make_window alone draws. The menu title carries no
// blanks and starts at (16 - 4) / 2 = 6. The dialog title, 14 cells with its blanks, is cut to 12
// and its last cell blanked. In the structure window the bar stands at column 49, leaving column
// 59 for the frame line.
TEST_F(Frames, FramesByKind) {
  const KindFrameCase cases[] = {
      {"dialog: double ring, title cut to w - 8 with a blank last", 'Z', 20, 5, "Dialog title",
       {"#=== Dialog tit ===#", "H                  H", "H                  H", "H                  H",
        "#==================#"}},
      {"menu: single ring, bare title centred", ',', 16, 4, "Menu",
       {"+-----Menu-----+", "|              |", "|              |", "+--------------+"}},
      {"structure: bar on the divider, plain right line", 'X', 60, 6, "S",
       {"#=[o]======================= S ========================[M]=#",
        "H                                                ^         H",
        "H                                                o         H",
        "H                                                |         H",
        "H                                                v         H",
        "#=========================================================-+"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t w = make_window(c.kind, 2, 2, c.width, c.height, true, false, c.title);
    EXPECT_EQ(buffer_rows(w), c.rows);
    sys::destroy_window(w, false);
  }
}

TEST_F(Frames, PlainBoxDialogIsDrawnSingleLineThroughTheWriters) {
  int16_t z = make_window('Z', 2, 2, 20, 5, true, false, "Dialog title");
  // The flag is set after make_window has drawn the double ring, so the next draw must replace
  // every ring cell.
  desc(z).flags |= sys::kFlagPlainBox;
  // Drawing through the writers has to switch the output window and the draw layer for a while;
  // the old window is kept here to check that both are put back. The writers also reach the screen
  // directly, hence no refresh.
  int16_t out = ws().output_window;
  sys::draw_window_frame(z);
  const std::vector<std::string> want = {"+--- Dialog tit ---+", "|                  |", "|                  |",
                                         "|                  |", "+------------------+"};
  EXPECT_EQ(buffer_rows(z), want);
  EXPECT_EQ(screen_rows(2, 2, 20, 5), want);
  EXPECT_EQ(buffer_attr(z, 0, 0), desc(z).colours[0]);
  EXPECT_EQ(ws().output_window, out);
  EXPECT_EQ(ds().current_draw_layer, 0);
}

// This starts its own kernel because it needs lines code 3, which gives 50 rows, instead of the
// fixture's default. The form area is 23 rows, so 28 interior rows leave 5: two blank rows above
// it and three below.
TEST(TallForms, ShowA23RowFormAreaBetweenBlankBandsAndNoVerticalBar) {
  window_test::start_kernel(20, {}, 3);
  sys::window_draw_init();
  ASSERT_EQ(ws().screen_rows, 50);
  int16_t w = make_window('R', 0, 1, 60, 30);
  sys::select_output_window(w);
  // The whole interior is filled before the frame is drawn, so blank bands afterwards can only
  // come from draw_window_frame, and the 'f' rows show that it leaves the form area alone.
  for (int r = 0; r < 28; ++r) sys::output_fill(0, r, 0x1E, 'f', 58);
  sys::draw_window_frame(w);
  std::vector<std::string> rows = buffer_rows(w);
  const std::string blank(58, ' '), form(58, 'f');
  for (int y = 1; y <= 28; ++y) {
    bool band = y <= 2 || y >= 26;
    EXPECT_EQ(rows[size_t(y)].substr(1, 58), band ? blank : form) << y;
    EXPECT_EQ(rows[size_t(y)][59], 'H') << y;  // no vertical bar
  }
  // The band takes the frame colour, not the 0x1E written by the fill.
  EXPECT_EQ(buffer_attr(w, 5, 1), desc(w).colours[1]);
}

// A 78 by 23 canvas plus the frame gives exactly 80 by 25, so this window covers the full screen
// from row 0, unlike the 80 by 23 table window maximised at row 1. Moving it to row 1 ends the
// maximised state although its size stays the same.
TEST_F(Frames, FloatingScriptAsTallAsTheScreenCountsAsMaximised) {
  sys::WindowAttributes a{};
  a.canclose = a.canmaximize = a.canmove = a.canresize = a.canvas = a.echo = a.hasframe = a.floating = 1;
  a.canvaswidth = 78, a.canvasheight = 23, a.width = 80, a.height = 25, a.origincol = 0, a.originrow = 0;
  int16_t w = sys::create_script_window(a, sys::kGivenWidth | sys::kGivenHeight);
  ASSERT_GE(w, 0);
  ASSERT_EQ(desc(w).a.height, 25);
  EXPECT_TRUE(sys::window_is_maximized(w));
  sys::set_window_clip(desc(w), 0, 1);
  EXPECT_FALSE(sys::window_is_maximized(w));
}

}  // namespace
