// tests/system/window_geometry_test.cpp: moves (what is repainted),
// resize limits, size normalisation, maximise and restore, and frames off
// and on.
#include <gtest/gtest.h>

#include "system/screen_compose.h"
#include "system/window_canvas.h"
#include "system/window_geometry.h"
#include "system/window_write.h"
#include "tests/system/window_draw_fixture.h"

namespace {

using namespace draw_test;
using Geometry = draw_test::Drawing;

// These outlive a single test, so each test that counts relayouts must set g_relayouts to 0 before
// it acts.
int g_relayouts = 0;
int g_last_inner_w = 0, g_last_inner_h = 0;
// Installed as the relayout_window_images hook. It keeps the interior size it was handed, so a
// test can check that the frame was already taken off: 80 by 23 arrives as 78 by 21.
void count_relayout(int16_t, int w, int h) {
  ++g_relayouts;
  g_last_inner_w = w, g_last_inner_h = h;
}


// The cell count pins the cost of a near move: 8 cells for the uncovered column 10 plus 40 * 8 for
// the window, 328 in all. Repainting the whole old place as well would exceed it. Owner 0 means
// that no window but the background holds the cell.
TEST_F(Geometry, OneColumnMoveRepaintsTheUncoveredColumnAndTheWindow) {
  int16_t w = painted_table(10, 5, 40, 8);
  uint64_t before = scr().cells_written;
  sys::move_window(w, 11, 5);
  EXPECT_EQ(scr().cells_written - before, uint64_t(8 + 40 * 8));
  for (int r = 5; r < 13; ++r) EXPECT_EQ(sys::compose_owner(10, r), 0) << r;
  EXPECT_EQ(screen_rows(10, 7, 1, 1)[0], ":");  // the background's fill again
  EXPECT_EQ(screen_rows(11, 5, 1, 1)[0], "#");
  EXPECT_EQ(screen_rows(12, 6, 3, 1)[0], "qqq");
  EXPECT_EQ(desc(w).a.origincol, 11);
}

// The old place covers columns 10 to 49, rows 3 to 10, and the new one starts at row 13. They
// share no cell, so each is painted once: 2 * 320 = 640 cells.
TEST_F(Geometry, DistantMoveRepaintsTheOldPlaceFromBelowAndTheNewFromTheWindow) {
  int16_t w = painted_table(10, 3, 40, 8);
  uint64_t before = scr().cells_written;
  sys::move_window(w, 30, 13);
  EXPECT_EQ(scr().cells_written - before, uint64_t(2 * 40 * 8));
  EXPECT_EQ(screen_rows(10, 3, 3, 1)[0], ":::");
  EXPECT_EQ(screen_rows(30, 13, 1, 1)[0], "#");
  EXPECT_EQ(screen_rows(31, 14, 3, 1)[0], "qqq");
  EXPECT_EQ(sys::compose_owner(31, 14), w);
  EXPECT_EQ(sys::compose_owner(11, 4), 0);
}

struct ResizeCase {
  const char* name;
  int width, height;
  int want_w, want_h;
};

// Each dimension is limited on its own: 20 by 3 becomes 34 by 5, and 120 by 40 becomes 80 by 23.
// The interior is the result less 2 each way, while canvaswidth of this kind follows the full
// width.
TEST_F(Geometry, ResizeIsHeldBetweenTheKindMinimumAndTheBuffers) {
  const ResizeCase cases[] = {
      {"below both minimums", 20, 3, 34, 5}, {"five rows", 50, 5, 50, 5},   {"beyond the buffers", 120, 40, 80, 23},
      {"ordinary", 50, 10, 50, 10},          {"minimum exactly", 34, 5, 34, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t w = painted_table(0, 1, 40, 8);
    sys::resize_window(w, c.width, c.height, true, false);
    const sys::WindowDescriptor& d = desc(w);
    EXPECT_EQ(d.a.width, c.want_w);
    EXPECT_EQ(d.a.height, c.want_h);
    EXPECT_EQ(d.inner_width, c.want_w - 2);
    EXPECT_EQ(d.inner_height, c.want_h - 2);
    EXPECT_EQ(d.a.canvaswidth, c.want_w);
    EXPECT_EQ(buffer_rows(w)[size_t(c.want_h - 1)].back(), '+');  // the frame follows the new size
    sys::destroy_window(w, false);
  }
}

// The window shrinks from columns 0 to 59, rows 1 to 12, to columns 0 to 39, rows 1 to 8. One
// probe lies right of the new edge, one below it, and (39, 8) is the last cell still owned.
TEST_F(Geometry, ShrinkingTakesTheLeftCellsOffTheScreen) {
  int16_t w = painted_table(0, 1, 60, 12);
  sys::resize_window(w, 40, 8, true, false);
  EXPECT_EQ(sys::compose_owner(50, 5), 0);
  EXPECT_EQ(sys::compose_owner(20, 10), 0);
  EXPECT_EQ(sys::compose_owner(39, 8), w);
  EXPECT_EQ(screen_rows(50, 5, 2, 1)[0], "::");
}

struct NormalizeCase {
  const char* name;
  int width, height;
  int want_w, want_h, same;
};

// Width and height are passed by pointer and corrected in place. The result is not simply
// "unchanged": 10 by 10 returns 0 although both values come back as they were, so a caller must
// not take 0 to mean that the size was adjusted.
TEST_F(Geometry, NormalisedSizesStayOnTheScreen) {
  int16_t w = painted_table(0, 1, 40, 8);
  const NormalizeCase cases[] = {
      {"fits", 50, 10, 50, 10, 1},        {"too wide", 95, 10, 80, 10, 0}, {"too tall", 50, 24, 50, 23, 0},
      {"below the minimum", 10, 10, 10, 10, 0}, {"screen size", 80, 23, 80, 23, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int width = c.width, height = c.height;
    EXPECT_EQ(sys::normalize_window_size(w, &width, &height), c.same);
    EXPECT_EQ(width, c.want_w);
    EXPECT_EQ(height, c.want_h);
  }
}

// The window already measures 80 by 23, so maximising changes only its origin, and the owner gets
// no relayout call. The old origin must still be saved, or restoring could not bring it back to
// column 3, row 4.
TEST_F(Geometry, MaximisingAFullSizeWindowOnlyMovesIt) {
  sys::draw_state().hooks.relayout_window_images = count_relayout;
  g_relayouts = 0;
  int16_t w = painted_table(3, 4, 80, 23);
  sys::maximize_window(w);
  const sys::WindowDescriptor& d = desc(w);
  expect_geometry(w, 0, 1, 80, 23);
  EXPECT_EQ(d.a.maximized, 1);
  EXPECT_EQ(g_relayouts, 0);
  EXPECT_EQ(d.saved_col, 3);
  EXPECT_EQ(d.saved_row, 4);
}

TEST_F(Geometry, RestoreReturnsTheExactGeometryAndRepaintsTheScreen) {
  sys::draw_state().hooks.relayout_window_images = count_relayout;
  g_relayouts = 0;
  int16_t w = painted_table(10, 5, 40, 8);
  sys::toggle_window_maximize(w);
  EXPECT_EQ(desc(w).a.width, 80);
  EXPECT_EQ(desc(w).a.height, 23);
  // A size change calls the hook once in each direction, so the count reaches 2 after the restore.
  EXPECT_EQ(g_relayouts, 1);
  EXPECT_EQ(g_last_inner_w, 78);
  EXPECT_EQ(g_last_inner_h, 21);
  EXPECT_EQ(screen_rows(75, 1, 3, 1)[0], "[R]");
  // Taken between the two toggles so that only the restore is counted. The bound is a minimum of
  // one full screen, 80 * 25 = 2000 cells.
  uint64_t before = scr().cells_written;
  sys::toggle_window_maximize(w);
  expect_geometry(w, 10, 5, 40, 8);
  EXPECT_EQ(desc(w).a.maximized, 0);
  EXPECT_GE(scr().cells_written - before, uint64_t(80 * 25));
  EXPECT_EQ(g_relayouts, 2);
  EXPECT_EQ(sys::compose_owner(60, 10), 0);
  EXPECT_EQ(screen_rows(10, 5, 1, 1)[0], "#");
}


// The canvas, 40 by 12, is larger than the window and is kept apart from the frame. Without a
// frame the window keeps its size and its interior grows by 2, so canvas cell (3, 2) moves from
// screen (9, 6) to (8, 5), and back again when the frame returns.
TEST_F(Geometry, FrameOffAndOnKeepsAScriptCanvas) {
  int16_t w = script_window_at(5, 3, 22, 7, 40, 12);
  sys::focus_write_text(0, 0, 0x1F, "hello", 5);
  sys::focus_write_text(3, 2, 0x1F, "xyz", 3);
  EXPECT_EQ(screen_rows(6, 4, 5, 1)[0], "hello");
  sys::remove_window_frame(w);
  // A reference, so the later checks through d see the descriptor as add_window_frame leaves it.
  const sys::WindowDescriptor& d = desc(w);
  EXPECT_EQ(d.a.hasframe, 0);
  EXPECT_EQ(d.inner_width, d.a.width);
  EXPECT_EQ(screen_rows(5, 3, 5, 1)[0], "hello");
  EXPECT_EQ(screen_rows(8, 5, 3, 1)[0], "xyz");
  sys::add_window_frame(w);
  EXPECT_EQ(d.a.hasframe, 1);
  EXPECT_EQ(d.inner_width, d.a.width - 2);
  EXPECT_EQ(screen_rows(6, 4, 5, 1)[0], "hello");
  EXPECT_EQ(screen_rows(9, 6, 3, 1)[0], "xyz");
  EXPECT_EQ(screen_rows(5, 3, 1, 1)[0], "#");
}

// The window keeps its 40 by 8 size while the old 38 by 6 interior moves to the top left corner.
// That frees two columns at the right of rows 0 to 5 and all of rows 6 and 7, which must be
// blanked or old frame cells would remain.
TEST_F(Geometry, FrameOffOnATableWindowBlanksTheFreedCells) {
  int16_t w = painted_table(10, 5, 40, 8);
  sys::remove_window_frame(w);
  const sys::WindowDescriptor& d = desc(w);
  EXPECT_EQ(d.a.width, 40);
  EXPECT_EQ(d.inner_width, 40);
  std::vector<std::string> rows = buffer_rows(w);
  EXPECT_EQ(rows[0], std::string(38, 'q') + "  ");
  EXPECT_EQ(rows[5], std::string(38, 'q') + "  ");
  EXPECT_EQ(rows[6], std::string(40, ' '));
  EXPECT_EQ(screen_rows(10, 5, 3, 1)[0], "qqq");
}

// The destination comes first, as in memmove. A plain ascending copy would reread bytes it had
// just written and turn the first case into "abababah"; the second case overlaps the other way,
// with the destination below the source.
TEST(OverlapMove, CopiesOverlappingBytesBothWays) {
  char buf[] = "abcdefgh";
  sys::overlap_move(buf + 2, buf, 5);
  EXPECT_STREQ(buf, "ababcdeh");
  char back[] = "abcdefgh";
  sys::overlap_move(back, back + 3, 4);
  EXPECT_STREQ(back, "defgefgh");
}

}  // namespace

namespace {

using namespace draw_test;

// Which hooks a relayout variant called, in order.
std::string g_calls;
// Each note function adds its word and a blank, so one string records both which hooks ran and
// their order. The trailing blank is part of the expected text.
void note_begin(int16_t) { g_calls += "begin "; }
void note_resize(int16_t, int, int) { g_calls += "resize "; }
void note_end(int16_t) { g_calls += "end "; }
void note_redraw(int16_t, int, int) { g_calls += "redraw "; }
void note_relayout(int16_t, int, int) { g_calls += "relayout "; }
void note_grow(int16_t, int, int) { g_calls += "grow "; }

// run is a plain function pointer, so the lambdas in the table cannot capture anything and get the
// slot as their argument.
struct VariantCase {
  const char* name;
  uint8_t kind;
  bool echo;
  void (*run)(int slot);
  const char* calls;
};

// Kind 'T' is served by the editor hooks, with begin and end around the resize after a maximise or
// a painting clamp. Kind 'Q' uses the image hooks: changed attributes, or a clamp with echo on,
// call grow, the other changes call relayout, and a plain redraw calls nothing.
TEST_F(Geometry, RelayoutVariantsTellTheOwnerByKind) {
  sys::LayoutHooks& h = sys::draw_state().hooks;
  h.editor_resize_begin = note_begin, h.editor_resize = note_resize, h.editor_resize_end = note_end;
  h.editor_window_redraw = note_redraw, h.relayout_window_images = note_relayout, h.grow_image_window = note_grow;
  const VariantCase cases[] = {
      {"editor after maximise", 'T', true, [](int s) { sys::relayout_after_maximize(s); }, "begin resize end "},
      {"editor after a clamp", 'T', true, [](int s) { sys::relayout_after_clamp(s, false); }, "resize "},
      {"editor after a painting clamp", 'T', true, [](int s) { sys::relayout_after_clamp(s, true); },
       "begin resize end "},
      {"editor plain redraw", 'T', true, [](int s) { sys::relayout_after_redraw(s); }, "redraw "},
      {"table after maximise", 'Q', true, [](int s) { sys::relayout_after_maximize(s); }, "relayout "},
      {"table, attributes accepted", 'Q', true, [](int s) { sys::relayout_after_attributes(s, true); }, "relayout "},
      {"table, attributes changed", 'Q', true, [](int s) { sys::relayout_after_attributes(s, false); }, "grow "},
      {"table after a clamp, echo on", 'Q', true, [](int s) { sys::relayout_after_clamp(s, true); }, "grow "},
      {"table after a clamp, echo off", 'Q', false, [](int s) { sys::relayout_after_clamp(s, true); }, "relayout "},
      {"table plain redraw", 'Q', true, [](int s) { sys::relayout_after_redraw(s); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t w = make_window(c.kind, 2, 2, 50, 10);
    desc(w).a.echo = c.echo;
    // Cleared after the window is made, so hook calls from its creation cannot enter the
    // comparison.
    g_calls.clear();
    c.run(w);
    EXPECT_EQ(g_calls, c.calls);
    sys::destroy_window(w, false);
  }
}

// A 30 by 10 window shows 28 by 8 cells of the 40 by 20 canvas and needs bars. At 42 by 22 the
// interior equals the canvas, both bar flags drop and the horizontal range falls to 1. Asking for
// 60 columns leaves the width at 40 + 2.
TEST_F(Geometry, ScriptWindowResizeRecomputesItsBarsAndFitsTheView) {
  int16_t w = script_window_at(2, 2, 30, 10, 40, 20);
  EXPECT_TRUE(desc(w).flags & sys::kFlagHScroll);
  sys::set_window_size(w, 42, 22);  // the whole canvas fits: no bars
  expect_geometry(w, 2, 2, 42, 22);
  EXPECT_FALSE(desc(w).flags & sys::kFlagHScroll);
  EXPECT_FALSE(desc(w).flags & sys::kFlagVScroll);
  EXPECT_EQ(desc(w).hscroll_range, 1);
  sys::set_window_size(w, 60, 24);  // never wider than its canvas and frame
  EXPECT_EQ(desc(w).a.width, 42);
}

}  // namespace

namespace {

using namespace draw_test;

// Moves do not hold the window on the screen: the origin is stored as given, even negative, and
// only the painting is clipped. Of the 38 cells filled from column 61, the 19 up to column 79 are
// visible, yet the buffer keeps them all.
TEST_F(Geometry, MovesPastTheScreenEdgesShowOnlyTheCellsOnTheScreen) {
  int16_t w = painted_table(10, 5, 40, 8);
  sys::move_window(w, 60, 20);  // columns 60-99, rows 20-27 of a 25-row screen
  EXPECT_EQ(sys::compose_owner(60, 20), w);
  EXPECT_EQ(sys::compose_owner(79, 23), w);
  EXPECT_EQ(screen_rows(60, 20, 3, 1)[0], "#=[");
  sys::select_output_window(w);
  sys::output_fill(0, 2, 0x4F, 'E', 38);  // screen row 23, columns 61 to 98
  EXPECT_EQ(screen_rows(61, 23, 19, 1)[0], std::string(19, 'E'));
  EXPECT_EQ(buffer_rows(w)[3].substr(1, 38), std::string(38, 'E'));  // the buffer has all of it
  sys::move_window(w, -5, -2);  // off the left and the top
  EXPECT_EQ(sys::compose_owner(79, 23), 0);
  // At origin (-5, -2), screen column 0 shows buffer column 5, which lies inside the run of 'E'
  // cells.
  EXPECT_EQ(screen_rows(0, 1, 2, 1)[0], "EE");  // buffer row 3 is screen row 1
  EXPECT_EQ(desc(w).a.origincol, -5);
}

}  // namespace

namespace {

using namespace draw_test;

// Unlike the table window, this kind gives up the ring itself: the origin moves in by one and the
// size drops from 20 by 6 to 18 by 4, so the text stays at the same screen cells. The ring's
// corners (5, 5) and (24, 10) go back to the background, and (23, 9) is the last cell kept.
TEST_F(Geometry, CanvasWindowLosesItsFrameWithTheInteriorKeptInPlace) {
  int16_t w = sys::create_window_in_slot(-1, 5, 5, 20, 6, 0, 0, '$', 0, "", "", true, false, false, false, true);
  ASSERT_GE(w, 0);
  sys::select_output_window(w);
  sys::output_write_string(0, 0, 0x1F, "abc");
  EXPECT_EQ(screen_rows(6, 6, 3, 1)[0], "abc");
  sys::remove_window_frame(w);
  expect_geometry(w, 6, 6, 18, 4);
  EXPECT_EQ(desc(w).a.hasframe, 0);
  EXPECT_EQ(buffer_rows(w)[0].substr(0, 3), "abc");
  EXPECT_EQ(screen_rows(6, 6, 3, 1)[0], "abc");
  EXPECT_EQ(sys::compose_owner(5, 5), 0);
  EXPECT_EQ(sys::compose_owner(24, 10), 0);
  EXPECT_EQ(sys::compose_owner(23, 9), w);
}

// The origin stays at (10, 5), so the interior shifts up and left by one cell. The first column
// given back is 10 + 38 = 48 and the first row is 5 + 6 = 11.
TEST_F(Geometry, ShrinkingFrameRemovalTakesTwoColumnsAndTwoRows) {
  int16_t w = painted_table(10, 5, 40, 8);
  sys::remove_window_frame_shrink(w);
  expect_geometry(w, 10, 5, 38, 6);
  EXPECT_EQ(desc(w).inner_width, 38);
  EXPECT_EQ(buffer_rows(w)[0], std::string(38, 'q'));
  EXPECT_EQ(screen_rows(10, 5, 2, 1)[0], "qq");
  EXPECT_EQ(sys::compose_owner(48, 5), 0);
  EXPECT_EQ(sys::compose_owner(10, 11), 0);
}

// While the flag is set, writes reach only the buffer, so the screen keeps the old 'q' cells.
// window_resume_refresh must clear the flag and also copy the buffer out, since the test makes no
// refresh call of its own.
TEST_F(Geometry, ResumingRefreshShowsWhatWasWrittenWhileSuspended) {
  int16_t w = painted_table(10, 5, 40, 8);
  desc(w).flags |= sys::kFlagSuspended;
  sys::output_write_string(0, 0, 0x1E, "later");
  EXPECT_EQ(screen_rows(11, 6, 5, 1)[0], "qqqqq");
  sys::window_resume_refresh(w);
  EXPECT_FALSE(desc(w).flags & sys::kFlagSuspended);
  EXPECT_EQ(screen_rows(11, 6, 5, 1)[0], "later");
}

}  // namespace

namespace {

using namespace draw_test;

// The window covers columns 10 to 49, rows 5 to 12; its shadow takes columns 50 and 51 beside it
// and row 13 below. One step left makes column 51 free and keeps column 50 in shadow. Both the
// composer's record and the screen attribute are checked, as either could be left stale.
TEST_F(Geometry, MovingAShadowedWindowLeftClearsItsOldShadow) {
  int16_t w = make_window('Q', 10, 5, 40, 8, true, true);
  ASSERT_TRUE(sys::compose_shadow_at(51, 8));
  EXPECT_EQ(platform::screen_attr_at(scr(), 51, 8), 0x08);
  sys::move_window(w, 9, 5);
  EXPECT_FALSE(sys::compose_shadow_at(51, 8));
  EXPECT_NE(platform::screen_attr_at(scr(), 51, 8), 0x08);
  EXPECT_EQ(platform::screen_attr_at(scr(), 50, 8), 0x08);
  EXPECT_NE(platform::screen_attr_at(scr(), 51, 13), 0x08);  // the old shadow row's last cell
}

// A weakly hidden window (its canvas attribute off) still shows: moved near
// or far, its shadow goes with it.
TEST(Regress, Issue25_MovingAWeaklyHiddenWindowKeepsItsShadow) {
  struct Move {
    const char* name;
    int col, row;
  };
  const Move moves[] = {{"one column right", 11, 5}, {"one row up", 10, 4}, {"far away", 30, 12}};
  for (const Move& m : moves) {
    SCOPED_TRACE(m.name);
    // A fresh kernel for each move, so that no shadow cell from the previous case can satisfy or
    // spoil the checks.
    start_drawing_kernel();
    int16_t w = make_window('Q', 10, 5, 40, 6, true, true);
    ASSERT_EQ(desc(w).a.width, 40);
    ASSERT_EQ(sys::hide_window(w), 0);
    // Confirms the starting state: the hide has turned the canvas attribute off before the move is
    // made.
    ASSERT_EQ(desc(w).a.canvas, 0);
    sys::move_window(w, m.col, m.row);
    // right is the first column past the window and bottom the first row below it. The side shadow
    // starts one row down and the lower one two columns in: moved to (11, 5), it covers columns 51
    // and 52 of rows 6 to 11, and columns 13 to 52 of row 11.
    const int right = m.col + 40, bottom = m.row + 6;
    for (int row = m.row + 1; row <= bottom; ++row)
      for (int col = right; col <= right + 1; ++col)
        EXPECT_EQ(platform::screen_attr_at(scr(), col, row), 0x08) << col << "," << row;
    for (int col = m.col + 2; col <= right + 1; ++col) EXPECT_EQ(platform::screen_attr_at(scr(), col, bottom), 0x08) << col;
    // Cell (12, 11) began the lower shadow at the old place. None of the three moves covers it
    // again: one column right starts at column 13, one row up ends at row 10, and the far move
    // starts at row 13.
    EXPECT_NE(platform::screen_attr_at(scr(), 12, 11), 0x08) << "the old shadow row's first cell is repainted";
  }
}

}  // namespace
