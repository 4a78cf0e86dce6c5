// tests/system/window_create_test.cpp: the window table, the slot rover,
// building windows by kind (sizes, titles, origins), links between form and
// table windows, destruction and the start-up windows.
#include <gtest/gtest.h>

#include <string>

#include "system/window_kinds.h"
#include "tests/system/window_fixture.h"

namespace {

using namespace window_test;

// The three literal arguments after the sizes and kind stay fixed for all callers: level 0 after
// the kind, and an empty second text. A width and height of 0, or a column and row of -1, pass
// through unchanged, which is how the origin tests ask for defaults. The result is the slot
// number, or -1 when the window is refused.
int16_t make(uint8_t kind, int col, int row, int w, int h, const char* title = "w") {
  return sys::create_window(col, row, w, h, 0, 0, kind, 0, title, "", true);
}

// The table holds 30 slots more than the requested count, so 1694 gives 1724, and the z-order
// array has 4 * 1694 + 405 = 7181 places. One more window is refused with a status whose text
// starts with the fixed message. The rfind call with position 0 is a prefix test, leaving what
// follows it unchecked.
TEST(WindowTable, SizeLimits) {
  platform::platform_reset_for_tests();
  sys::system_reset_for_tests();
  EXPECT_TRUE(sys::window_tables_init(1694).ok());
  EXPECT_EQ(ws().slots.size(), 1724u);
  EXPECT_EQ(ws().z_order.size(), size_t(4 * 1694 + 405));
  platform::Status st = sys::window_tables_init(1695);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(std::string(st.what).rfind("Too many windows, the max No. of windows is ", 0), 0u);
}

// Z positions of the start-up windows are offsets from the configured count. With n = 20 the two
// visible lines sit at 67 and 68, while the hidden windows sit at 167 to 169. A change to the
// z-order layout has to move these offsets together.
TEST(WindowTable, StartupWindowsTakeTheirFixedPlaces) {
  start_kernel(20);
  int n = 20;
  struct Fixed {
    int slot, z_pos;
    uint8_t kind;
    bool hidden;
  };
  for (Fixed f : {Fixed{0, 0, 0, false}, Fixed{1, n + 147, 'P', true}, Fixed{3, n + 47, '+', false},
                  Fixed{4, n + 48, '(', false}, Fixed{5, n + 149, '+', true}, Fixed{6, n + 148, '(', true}}) {
    SCOPED_TRACE(f.slot);
    EXPECT_EQ(ws().slots[size_t(f.slot)].slot_id, f.slot);
    EXPECT_EQ(ws().slots[size_t(f.slot)].z_pos, f.z_pos);
    EXPECT_EQ(desc(f.slot).kind, f.kind);
    EXPECT_EQ(desc(f.slot).hidden != 0, f.hidden);
    // Slot 0 is left out of the reverse lookup. Its recorded position is 0, the same value a
    // placeholder outside the z-order carries, so only the other slots must be found at the place
    // they name.
    if (f.slot) {
      EXPECT_EQ(sys::z_order_at(f.z_pos), f.slot);
    }
  }
  // Ownership falls through to slot 0 where no visible window covers a cell, as on row 12. Slot 1
  // is hidden and therefore owns nothing here, although it is the focus window.
  EXPECT_EQ(sys::compose_owner(10, 0), 3);
  EXPECT_EQ(sys::compose_owner(10, 24), 4);
  EXPECT_EQ(sys::compose_owner(10, 12), 0);
  EXPECT_EQ(platform::screen_char_at(scr(), 10, 12), ws().desktop_char);
  EXPECT_EQ(platform::screen_attr_at(scr(), 10, 12), ws().desktop_attr);
  EXPECT_EQ(ws().focus_window, 1);
  EXPECT_EQ(ws().output_window, 0);
  EXPECT_EQ(ws().first_user_slot, 9);
  EXPECT_EQ(sys::top_window(), -1);
}

// With slots 9 to 32 taken, freeing 15 and filling it again leaves the rover at 16. Slots 10 and
// 20 are then freed: the search from 16 meets 20 first, goes on from 21 to 32, wraps to 9 and
// stops at 10. A freed low slot is thus not reused at once.
TEST(SlotRover, FillsTheTableThenFindsFreedSlotsFromTheRover) {
  start_kernel(3);  // 33 slots, 24 for users
  for (int i = 9; i < 33; ++i) ASSERT_EQ(make('Q', 2, 2, 20, 6), i);
  EXPECT_EQ(make('Q', 2, 2, 20, 6), -1) << "message 631: the table is full";
  EXPECT_EQ(sys::alloc_window_slot(), -1);
  sys::destroy_window(15, true);
  EXPECT_EQ(make('Q', 2, 2, 20, 6), 15);
  sys::destroy_window(10, true);
  sys::destroy_window(20, true);
  EXPECT_EQ(make('Q', 2, 2, 20, 6), 20) << "the search starts after the last slot taken, not at the lowest";
  EXPECT_EQ(make('Q', 2, 2, 20, 6), 10) << "then wraps to the first user slot";
}

TEST(SlotRover, RoverWrapsAtTheEndOfTheTable) {
  start_kernel(3);
  for (int i = 9; i < 33; ++i) ASSERT_EQ(make('Q', 2, 2, 20, 6), i);
  // Taking slot 32, the last of 33, puts the rover back on the first user slot and not on 0, so
  // the fixed start-up slots are not searched. That is why 9 is handed out before 32 although 32
  // was freed first.
  EXPECT_EQ(ws().slot_rover, 9);
  sys::destroy_window(32, true);
  sys::destroy_window(9, true);
  EXPECT_EQ(make('Q', 2, 2, 20, 6), 9);
  EXPECT_EQ(make('Q', 2, 2, 20, 6), 32);
}

// The expected text leaves out the surrounding blanks because the test adds them for both the
// formatter and the stored title.
struct TitleCase {
  const char* name;
  size_t length;
  std::string want_text;  // between the two blanks
};

// The cut is shorter than the longest title that passes: 77 characters stay whole, but 78 drop to
// 76, not 77. Each text is checked through the formatter and again in a built window's descriptor,
// so the two paths cannot drift apart.
TEST(WindowTitle, FormattedBetweenBlanksAndCut) {
  std::string x80(80, 'x');
  const TitleCase cases[] = {
      {"empty", 0, ""},
      {"77 characters shown whole", 77, std::string(77, 'x')},
      {"78 characters cut to 76", 78, std::string(76, 'x')},
      {"80 characters cut to 76", 80, std::string(76, 'x')},
      {"one character", 1, "x"},
  };
  start_kernel(10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = x80.substr(0, c.length);
    EXPECT_EQ(sys::format_window_title(text.c_str()), " " + c.want_text + " ");
    int16_t w = make('Q', 1, 1, 30, 8, text.c_str());
    ASSERT_GE(w, 0);
    EXPECT_EQ(std::string(desc(w).a.title), " " + c.want_text + " ");
    sys::destroy_window(w, true);
  }
}

// A menu title gets the room the two blanks would have used, so its limit is one higher than for
// other kinds: 78 characters stay and 79 are cut. The cut length is still 76.
TEST(WindowTitle, MenuTitlesHaveNoBlanksAndAreCutPast78) {
  start_kernel(10);
  std::string t78(78, 'm'), t79(79, 'm');
  int16_t a = sys::create_window(5, 5, 10, 4, 0, 0, ',', 1, t78.c_str(), "", true);
  int16_t b = sys::create_window(5, 5, 10, 4, 0, 0, ',', 1, t79.c_str(), "", true);
  EXPECT_EQ(std::string(desc(a).a.title), t78);
  EXPECT_EQ(std::string(desc(b).a.title), std::string(76, 'm'));
}

// A case places a first window, then asks for a second with default origin and size. Only the
// second window's place is the case's result; the first serves as the window to cascade from.
struct OriginCase {
  const char* name;
  int layout;
  int first_col, first_row, first_w, first_h;  // -1 -1 0 0: the defaults
  int want_col, want_row;                      // of a second default 'Q' window
};
// The cascade adds one column and one row to the first window's origin, then falls back to column
// 0, row 1 if the 73 x 18 window does not fit. From column 6 the end is 7 + 73 = 80, which is
// refused; from column 5 it is 79, which fits. From row 5 the end is 6 + 18 = 24, refused; from
// row 4 it is 23, which fits. Layouts 1 and 2 do not cascade.
constexpr OriginCase kOrigins[] = {
    {"cascade", 0, -1, -1, 0, 0, 1, 2},
    {"would reach the last column", 0, 6, 1, 73, 18, 0, 1},
    {"just fits the last column", 0, 5, 1, 73, 18, 6, 2},
    {"would reach the bottom line", 0, 0, 5, 73, 18, 0, 1},
    {"just fits above the bottom line", 0, 0, 4, 73, 18, 1, 5},
    {"top window left of the screen", 0, -3, 2, 73, 18, 0, 1},
    {"layout 1", 1, -1, -1, 0, 0, 0, 1},
    {"layout 2", 2, -1, -1, 0, 0, 0, 2},
};

TEST(DefaultOrigin, CascadesFromTheTopDesktopWindow) {
  for (const auto& c : kOrigins) {
    SCOPED_TRACE(c.name);
    start_kernel(10);
    ws().menu_line_layout = c.layout;
    int16_t first = make('Q', c.first_col, c.first_row, c.first_w, c.first_h);
    ASSERT_GE(first, 0);
    // The first window's place is checked only when it was left to the default. Layout 2 starts
    // one row lower than the others, at row 2.
    if (c.first_col == -1) {
      EXPECT_EQ(desc(first).a.origincol, 0);
      EXPECT_EQ(desc(first).a.originrow, c.layout == 2 ? 2 : 1);
    }
    int16_t second = make('Q', -1, -1, 0, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(desc(second).a.origincol, c.want_col);
    EXPECT_EQ(desc(second).a.originrow, c.want_row);
  }
}

// The dialog at 30,10 is on the screen but does not count as a window to cascade from. If it did,
// the new window would land at 31,11.
TEST(DefaultOrigin, NoDesktopWindowGivesTheFirstWorkRow) {
  start_kernel(10);
  int16_t dialog = sys::create_window(30, 10, 20, 6, 0, 0, '!', 0, "d", "", true);
  ASSERT_GE(dialog, 0);
  int16_t w = make('Q', -1, -1, 0, 0);
  EXPECT_EQ(desc(w).a.origincol, 0);
  EXPECT_EQ(desc(w).a.originrow, 1);
  EXPECT_EQ(desc(w).a.width, 73) << "the kind's default size";
  EXPECT_EQ(desc(w).a.height, 18);
}

// The wanted sizes are outer sizes, as the descriptor stores them, after the kind's minimums and
// defaults were applied.
struct SizeCase {
  const char* name;
  uint8_t kind;
  int width, height;
  int want_w, want_h;
};
// The default size applies only when width and height are both 0. For a table, 0 x 0 gives 73 x
// 18, but 50 x 0 keeps the width and raises the height to the minimum of 5, and 5 x 0 becomes 34 x
// 5. A message box of two rows ignores its requested width of 30 and becomes 72 wide.
constexpr SizeCase kSizes[] = {
    {"table: height 0, width 5", 'Q', 5, 0, 34, 5},
    {"table: width 50, height 0", 'Q', 50, 0, 50, 5},
    {"table: both given", 'Q', 40, 10, 40, 10},
    {"table: neither given", 'Q', 0, 0, 73, 18},
    {"editor below its minimum", 'T', 3, 3, 23, 5},
    {"form defaults", 'R', 0, 0, 80, 23},
    {"dialog below its minimum", '!', 1, 1, 2, 2},
    {"message box", '&', 1, 0, 2, 1},
    {"message box of two rows is 72 wide", '&', 30, 2, 72, 2},
    {"menu below three rows", ',', 1, 1, 2, 3},
    {"script-slot window minimum", ']', 1, 1, 2, 2},
};

// The windows open at 2,2, so the 80-column form runs past the right edge of the screen and still
// keeps its width: sizes are not clipped to the screen.
TEST(WindowSizes, MinimumsAndDefaultsByKind) {
  for (const auto& c : kSizes) {
    SCOPED_TRACE(c.name);
    start_kernel(10);
    int16_t w = sys::create_window(2, 2, c.width, c.height, 0, 0, c.kind, 0, "s", "", true);
    ASSERT_GE(w, 0);
    EXPECT_EQ(desc(w).a.width, c.want_w);
    EXPECT_EQ(desc(w).a.height, c.want_h);
  }
}

// Width 255 is the largest accepted and 256 the first refused. Slot 9 is the one the refused calls
// would have taken, so finding it at -1 shows that a late refusal gives the slot back.
TEST(WindowSizes, UnknownKindsAndOversizedBuffersAreRefused) {
  start_kernel(10);
  EXPECT_EQ(sys::create_window(2, 2, 10, 5, 0, 0, 'a', 0, "x", "", true), -1);
  EXPECT_EQ(sys::create_window(2, 2, 10, 5, 0, 0, '1', 0, "x", "", true), -1);
  EXPECT_EQ(ws().slots[9].slot_id, -1) << "a refused window leaves its slot free";
  EXPECT_EQ(sys::create_window(0, 1, 256, 5, 0, 0, 'Q', 0, "wide", "", true), -1);
  EXPECT_GE(sys::create_window(0, 1, 255, 5, 0, 0, 'Q', 0, "widest", "", true), 0);
}

// A table 40 wide has a stride of 80 and 25 buffer rows, so its buffers are as large as the
// screen, not the window. Cell x,y lies at y * 80 + x; indexing by the window's width would read
// the wrong cell. The frame takes two columns, leaving an inner width of 38.
TEST(WindowBuild, DescriptorByKind) {
  start_kernel(10);
  int16_t q = make('Q', 3, 3, 40, 8);
  int16_t u = make('U', 3, 3, 30, 8);
  int16_t z = sys::create_window(5, 5, 20, 6, 0, 0, '$', 0, "c", "", true);
  int16_t z1 = sys::create_window(5, 5, 20, 6, 0, 0, '$', 1, "c", "", true);
  int16_t slot_window = sys::create_window(5, 5, 20, 6, 0, 0, ']', 0, "s", "", true);
  const sys::WindowDescriptor& dq = desc(q);
  EXPECT_TRUE(dq.flags & sys::kFlagDataWindow);
  EXPECT_TRUE(dq.flags & sys::kFlagVScroll);
  EXPECT_TRUE(dq.flags & sys::kFlagHScroll);
  EXPECT_EQ(dq.inner_width, 38);
  EXPECT_EQ(dq.stride, 80);
  EXPECT_EQ(dq.buffer_rows, 25);
  EXPECT_EQ(dq.a.canmaximize, 1);
  EXPECT_EQ(dq.a.canresize, 1);
  EXPECT_EQ(dq.a.style, 48);
  EXPECT_TRUE(ws().slots[size_t(q)].canvas_chars.empty());
  const sys::WindowDescriptor& du = desc(u);
  EXPECT_FALSE(du.flags & sys::kFlagDataWindow);
  EXPECT_TRUE(du.flags & sys::kFlagCanvasHolds);
  EXPECT_EQ(du.a.canvaswidth, 80);
  EXPECT_EQ(du.a.canvasheight, 23);
  EXPECT_EQ(du.created_mode, -1);
  EXPECT_FALSE(ws().slots[size_t(u)].canvas_chars.empty());
  // Kind '$' is stored as 'Z', and only the marker remembers the original letter. Code that tests
  // the kind field must therefore look for 'Z'.
  EXPECT_EQ(desc(z).kind, 'Z');
  EXPECT_EQ(desc(z).marker, '$');
  EXPECT_EQ(desc(z).created_mode, -2);
  EXPECT_EQ(desc(z).a.floating, 1);
  EXPECT_EQ(ws().slots[size_t(z)].layer_map.size(), size_t(80 * 25));
  EXPECT_TRUE(ws().slots[size_t(z1)].layer_map.empty()) << "only level-0 canvas windows get a layer map";
  EXPECT_EQ(desc(slot_window).hidden, 1);
}

// A window gets a feature only if both the caller and the kind allow it. Switching the frame off
// also widens the interior from 38 to 40 columns. In the second call everything is asked for, yet
// the message box gains neither a frame nor resizing.
TEST(WindowBuild, OptionsOnlySwitchOffWhatTheKindGives) {
  start_kernel(10);
  int16_t w = sys::create_window_in_slot(-1, 2, 2, 40, 8, 0, 0, 'Q', 0, "t", "", false, false, false, false, true);
  ASSERT_GE(w, 0);
  EXPECT_EQ(desc(w).a.hasframe, 0);
  EXPECT_EQ(desc(w).inner_width, 40);
  EXPECT_EQ(desc(w).a.hasshadow, 0);
  EXPECT_EQ(desc(w).a.canresize, 0);
  EXPECT_EQ(desc(w).a.canmaximize, 0);
  int16_t m = sys::create_window_in_slot(-1, 2, 2, 30, 8, 0, 0, '&', 0, "t", "", true, true, true, true, true);
  EXPECT_EQ(desc(m).a.hasframe, 0) << "a message box has no frame to keep";
  EXPECT_EQ(desc(m).a.canresize, 0);
}

// A slot in use is refused and its window stays untouched, as the unchanged title shows. A
// placeholder is taken over in place and keeps its number, and a free slot may be named directly
// without regard to the rover. Cell 6,6 lies inside both the old window and the new one, so its
// owner proves that the new window was linked on top.
TEST(WindowBuild, GivenSlotMustBeFreeOrAPlaceholder) {
  start_kernel(10);
  int16_t q = make('Q', 2, 2, 40, 8);
  EXPECT_EQ(sys::create_window_in(q, 5, 5, 40, 8, 0, 0, 'Q', 0, "again", "", true), -1);
  EXPECT_EQ(std::string(desc(q).a.title), " w ");
  EXPECT_EQ(sys::create_window_in(1, 5, 5, 40, 8, 0, 0, 'Q', 0, "fixed", "", true), -1);
  int16_t p = sys::open_image_window("p", false);
  EXPECT_EQ(sys::create_window_in(p, 5, 5, 40, 8, 0, 0, 'Q', 0, "real", "", true), p);
  EXPECT_EQ(ws().slots[size_t(p)].pseudo, 0);
  EXPECT_EQ(sys::compose_owner(6, 6), p);
  EXPECT_EQ(sys::create_window_in(25, 5, 5, 40, 8, 0, 0, 'Q', 0, "free", "", true), 25);
}

// The two texts go to different buffers: the wrapped one to the cells that are shown, the whole
// one to the canvas buffer, which is exactly as long as the text. Having no frame, the box shows
// its first character at its own origin.
TEST(WindowBuild, MessageBoxHoldsItsText) {
  start_kernel(10);
  int16_t m = sys::create_window(10, 10, 12, 1, 0, 0, '&', 1, "whole text", "wrapped", true);
  ASSERT_GE(m, 0);
  const sys::WindowSlot& s = ws().slots[size_t(m)];
  EXPECT_EQ(std::string(s.chars.begin(), s.chars.begin() + 7), "wrapped");
  EXPECT_EQ(s.attrs[0], ws().message_colour);
  EXPECT_EQ(std::string(s.canvas_chars.begin(), s.canvas_chars.end()), "whole text");
  EXPECT_EQ(platform::screen_char_at(scr(), 10, 10), 'w');
  EXPECT_EQ(platform::screen_attr_at(scr(), 10, 10), ws().message_colour);
}

// A framed script window's attribute record.
sys::WindowAttributes script_attrs(int canvas_w, int canvas_h, int w, int h, int col, int row) {
  // The canvas size given here is the area inside the frame. Creation adds 2 to each dimension,
  // which the expected values in the tests below include.
  sys::WindowAttributes a;
  a.hasframe = 1, a.canvas = 1, a.echo = 1, a.style = 0x1F;
  a.canvaswidth = int16_t(canvas_w), a.canvasheight = int16_t(canvas_h), a.width = int16_t(w), a.height = int16_t(h);
  a.origincol = int16_t(col), a.originrow = int16_t(row);
  return a;
}

// A window may not be larger than its canvas plus frame: 20 x 5 becomes 22 x 7, although 40 x 15
// was requested. The scroll range is canvas minus window plus 1, so 22 - 22 + 1 = 1 means there is
// nothing to scroll and neither bar is set.
TEST(ScriptWindowFromAttributes, ShrunkToItsCanvas) {
  start_kernel(10);
  sys::WindowAttributes a = script_attrs(20, 5, 40, 15, 4, 3);
  a.hasshadow = 1;
  int16_t w = sys::create_script_window(a, sys::kGivenWidth | sys::kGivenHeight);
  ASSERT_GE(w, 0);
  EXPECT_EQ(desc(w).a.width, 22);
  EXPECT_EQ(desc(w).a.height, 7);
  EXPECT_EQ(desc(w).a.canvaswidth, 22) << "a framed script window stores its canvas 2 larger";
  EXPECT_EQ(desc(w).hscroll_range, 1);
  EXPECT_EQ(desc(w).vscroll_range, 1);
  EXPECT_FALSE(desc(w).flags & (sys::kFlagHScroll | sys::kFlagVScroll));
  EXPECT_EQ(platform::screen_attr_at(scr(), 5, 4), 0x1F);
}

// The canvas is stored as 102 x 42. With a window 30 wide the horizontal range is 102 - 30 + 1 =
// 73 positions, and a range above 1 brings the scroll bar.
TEST(ScriptWindowFromAttributes, LargerCanvasGivesScrollBars) {
  start_kernel(10);
  sys::WindowAttributes a = script_attrs(100, 40, 30, 10, 0, 1);
  int16_t w = sys::create_script_window(a, sys::kGivenWidth | sys::kGivenHeight);
  ASSERT_GE(w, 0);
  EXPECT_EQ(desc(w).a.width, 30);
  EXPECT_EQ(desc(w).hscroll_range, 102 - 30 + 1);
  EXPECT_TRUE(desc(w).flags & sys::kFlagHScroll);
  EXPECT_TRUE(desc(w).flags & sys::kFlagVScroll);
  EXPECT_EQ(desc(w).stride, 102) << "the buffers hold the whole canvas";
  EXPECT_EQ(desc(w).buffer_rows, 42);
  EXPECT_EQ(ws().slots[size_t(w)].canvas_chars.size(), size_t(102 * 42));
}

// The limit applies after the frame is added: 253 + 2 = 255 is accepted, 254 + 2 = 256 is not. The
// refusal must leave the slot free and the screen without any cell of the window, so the same
// record can be tried again with a smaller canvas.
TEST(ScriptWindowFromAttributes, CanvasPastTheBufferLimitIsRefused) {
  start_kernel(10);
  sys::WindowAttributes a = script_attrs(254, 20, 30, 10, 0, 1);
  int16_t w = sys::create_script_window(a, sys::kGivenWidth | sys::kGivenHeight);
  EXPECT_EQ(w, -1) << "254 + 2 frame cells do not fit a byte";
  EXPECT_EQ(ws().slots[9].slot_id, -1);
  EXPECT_EQ(sys::compose_owner(5, 5), 0);
  EXPECT_EQ(platform::screen_char_at(scr(), 5, 5), ws().desktop_char);
  a.canvaswidth = 253;
  EXPECT_GE(sys::create_script_window(a, sys::kGivenWidth | sys::kGivenHeight), 0);
}

// Links are cleared in one direction only. Destroying the form resets the table's link to -1, but
// destroying the table leaves the form's link naming a freed slot, so a reader of that link has to
// check that the slot is still in use.
TEST(FormWindow, LinksBothWaysAndDestructionRules) {
  start_kernel(10);
  int16_t table = make('Q', 1, 1, 40, 10);
  int16_t form = sys::create_form_window("f", "b", 0, 0, table);
  ASSERT_GE(form, 0);
  EXPECT_EQ(ws().slots[size_t(form)].link, table);
  EXPECT_EQ(ws().slots[size_t(table)].link, form);
  sys::destroy_window(form, true);
  EXPECT_EQ(ws().slots[size_t(table)].link, -1) << "destroying the form clears the table's link";

  int16_t form2 = sys::create_form_window("f", "b", 0, 0, table);
  sys::destroy_window(table, true);
  EXPECT_EQ(ws().slots[size_t(form2)].link, table) << "destroying the table leaves the form alone";
}

// These mistakes are reported without stopping the form from being made. The target holds a single
// link, so the second form replaces the first there, while each form names the target. The link
// lives in the slot and not in the descriptor, which lets a placeholder without a descriptor carry
// one.
TEST(FormWindow, WrongTableKindOrSecondFormStillLinks) {
  start_kernel(10);
  int16_t editor = make('T', 1, 1, 40, 10);
  int16_t form = sys::create_form_window("f", "", 0, 0, editor);  // internal error 855
  ASSERT_GE(form, 0);
  EXPECT_EQ(ws().slots[size_t(editor)].link, form);
  int16_t form2 = sys::create_form_window("g", "", 0, 0, editor);  // message 654
  ASSERT_GE(form2, 0);
  EXPECT_EQ(ws().slots[size_t(editor)].link, form2);
  EXPECT_EQ(ws().slots[size_t(form2)].link, editor);
  int16_t placeholder = sys::open_image_window("p", false);
  int16_t form3 = sys::create_form_window("h", "", 0, 0, placeholder);
  EXPECT_EQ(ws().slots[size_t(placeholder)].link, form3);
}

TEST(FormWindow, NoLinkChangeWhenTheWindowCannotBeMade) {
  start_kernel(3);
  int16_t table = make('Q', 1, 1, 40, 10);
  // Fills every remaining user slot, ending at the first refusal, so the form that follows cannot
  // get one. The table's link must then still be -1, which requires the link to be written only
  // after the form exists.
  while (make('Q', 2, 2, 20, 6) >= 0) {
  }
  EXPECT_EQ(sys::create_form_window("f", "", 0, 0, table), -1);
  EXPECT_EQ(ws().slots[size_t(table)].link, -1);
}

// Given a form, the memo follows the form's link to the table and records the form as its owner.
// Given the table itself, it links there directly and has no owner, shown by -1.
TEST(MemoWindow, LinksToTheTableOfAForm) {
  start_kernel(10);
  int16_t table = make('Q', 1, 1, 40, 10);
  int16_t form = sys::create_form_window("f", "", 0, 0, table);
  int16_t memo = sys::create_memo_window("m", form);
  EXPECT_EQ(ws().slots[size_t(memo)].link, table);
  EXPECT_EQ(desc(memo).owner_window, form);
  int16_t memo2 = sys::create_memo_window("m", table);
  EXPECT_EQ(ws().slots[size_t(memo2)].link, table);
  EXPECT_EQ(desc(memo2).owner_window, -1);
}

// A placeholder reserves a slot number but has no descriptor and no place in the z-order. A valid
// slot id therefore does not promise a descriptor, and callers must test the pointer for null.
TEST(Placeholder, AccessorsAnswerNothingAndDestroyFrees) {
  start_kernel(10);
  int16_t p = sys::open_image_window("p", false);
  ASSERT_GE(p, 0);
  EXPECT_EQ(ws().slots[size_t(p)].pseudo, 1);
  EXPECT_EQ(sys::window_descriptor(p), nullptr);
  EXPECT_EQ(sys::window_slot_id(p), p);
  EXPECT_EQ(ws().slots[size_t(p)].z_pos, 0);
  sys::destroy_window(p, true);
  EXPECT_EQ(sys::window_slot_id(p), -1);
  EXPECT_EQ(ws().slots[size_t(p)].pseudo, 0);
}

// destroy_window does nothing to the '!' window, which keeps its slot. The dialog still being open
// does not make it the top window either, so the output falls back to slot 1 once the table is
// gone.
TEST(Destroy, DialogsAreLeftToTheirOwnerAndTheScreenIsRestored) {
  start_kernel(10);
  int16_t z = sys::create_window(5, 5, 20, 6, 0, 0, '!', 0, "d", "", true);
  sys::destroy_window(z, true);
  EXPECT_EQ(sys::window_slot_id(z), z);
  int16_t q = make('Q', 40, 12, 30, 6);
  paint_window(q, 'q', 0x2F);
  EXPECT_EQ(platform::screen_char_at(scr(), 45, 14), 'q');
  sys::destroy_window(q, true);
  EXPECT_EQ(platform::screen_char_at(scr(), 45, 14), ws().desktop_char);
  EXPECT_EQ(sys::compose_owner(45, 14), 0);
  EXPECT_EQ(ws().output_window, 1) << "no top window: the desktop window";
}

// The corners are inclusive: 1,1 to 3,2 covers three columns and two rows, so column 4 and row 3
// stay as they were. Only the window's buffer changes, and showing it is a separate step. For the
// 'U' window the one-cell rectangle still reaches the last canvas cell, so there the rectangle
// does not bound the fill.
TEST(FillWindowRect, InclusiveRectanglesAndScriptCanvases) {
  start_kernel(10);
  int16_t q = make('Q', 2, 3, 20, 6);
  sys::fill_window_rect(q, 1, 1, 3, 2, 0x5A, 'f');
  const sys::WindowSlot& s = ws().slots[size_t(q)];
  int stride = desc(q).stride;
  EXPECT_EQ(s.chars[size_t(1 * stride + 1)], 'f');
  EXPECT_EQ(s.chars[size_t(2 * stride + 3)], 'f');
  EXPECT_EQ(s.attrs[size_t(2 * stride + 3)], 0x5A);
  EXPECT_NE(s.chars[size_t(2 * stride + 4)], 'f');
  EXPECT_NE(s.chars[size_t(3 * stride + 1)], 'f');
  EXPECT_NE(platform::screen_char_at(scr(), 3, 4), 'f') << "nothing reaches the screen";
  sys::fill_window_rect(q, 5, 1, 4, 2, 0x5A, 'g');
  sys::fill_window_rect(q, 1, 3, 2, 2, 0x5A, 'g');
  for (uint8_t ch : s.chars) EXPECT_NE(ch, 'g') << "inverted rectangles do nothing";
  int16_t u = make('U', 2, 3, 20, 6);
  sys::fill_window_rect(u, 0, 0, 0, 0, 0x3C, 'u');
  const sys::WindowSlot& su = ws().slots[size_t(u)];
  EXPECT_EQ(su.canvas_chars.back(), 'u');
  EXPECT_EQ(su.canvas_attrs.front(), 0x3C);
}

// The counter is global because the hook is a plain function pointer and cannot carry state of its
// own.
int g_leaves = 0;
void count_leave() { ++g_leaves; }

TEST(ImageWindows, TheTopWindowIsLeftFirst) {
  struct LeaveCase {
    const char* name;
    int16_t (*open)();
    int want;
  };
  const LeaveCase cases[] = {
      {"table", [] { return sys::open_image_window("t", true); }, 1},
      {"placeholder", [] { return sys::open_image_window("t", false); }, 0},
      {"structure", [] { return sys::create_structure_window("s"); }, 1},
      {"query", [] { return sys::create_query_window("q"); }, 1},
      {"second form", [] { return sys::create_second_form_window("w", ""); }, 1},
      {"editor", [] { return sys::create_editor_window("e"); }, 0},
      {"preview", [] { return sys::create_preview_window("p", ""); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_kernel(10);
    // Leaving the top window ends with the image's index given back.
    sys::system_state().window_switch.ops.restore_image_index = count_leave;
    ASSERT_GE(sys::create_window(2, 2, 30, 8, 0, 0, 'Q', 0, "top", "", true), 0);
    // Cleared after the 'Q' window is made, so that leaves caused by the set-up are not counted
    // and only those from the open call remain.
    g_leaves = 0;
    EXPECT_GE(c.open(), 0);
    EXPECT_EQ(g_leaves, c.want);
  }
}

// Query windows stack down the screen in four steps of their default height, and the fifth returns
// to row 1. The five windows take slots 9 to 13, so destroying slot 13 removes the last one and
// lowers the count from 5 to 4.
TEST(QueryWindow, PlacedByTheQueryFormCount) {
  start_kernel(10);
  int h = ws().kinds['V' - 'P'].b[sys::kKbDefaultHeight];
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    int16_t v = sys::create_query_window("q");
    ASSERT_GE(v, 0);
    EXPECT_EQ(desc(v).a.originrow, 1 + (i % 4) * h);
    EXPECT_EQ(desc(v).a.origincol, 0);
  }
  sys::destroy_window(13, true);
  EXPECT_EQ(ws().query_form_count, 4);
}

// An unframed script window smaller than the framed minimum owns exactly its
// own cells, and once destroyed no cell names it.
TEST(Regress, Issue25_UnframedScriptWindowIsLinkedAtItsOwnSize) {
  struct Size {
    int w, h;
  };
  for (Size z : {Size{1, 1}, Size{6, 2}, Size{11, 3}}) {
    SCOPED_TRACE(testing::Message() << z.w << "x" << z.h);
    start_kernel(10);
    // The canvas equals the window size, so neither shrinking nor scroll bars can alter the cells
    // the window should own.
    sys::WindowAttributes a = script_attrs(z.w, z.h, z.w, z.h, 30, 8);
    a.hasframe = 0;
    int16_t w = sys::create_script_window(a, sys::kGivenWidth | sys::kGivenHeight);
    ASSERT_GE(w, 0);
    EXPECT_EQ(desc(w).a.width, z.w);
    EXPECT_EQ(desc(w).a.height, z.h);
    // The scanned area reaches past the window on all four sides. The largest size covers columns
    // 30 to 40 and rows 8 to 10, so a link made at a larger size would show up as an owned cell
    // outside it.
    for (int row = 6; row < 14; ++row)
      for (int col = 26; col < 50; ++col) {
        bool inside = col >= 30 && col < 30 + z.w && row >= 8 && row < 8 + z.h;
        ASSERT_EQ(sys::compose_owner(col, row) == w, inside) << col << "," << row;
      }
    sys::destroy_window(w, true);
    for (int row = 6; row < 14; ++row)
      for (int col = 26; col < 50; ++col) {
        ASSERT_NE(sys::compose_owner(col, row), w) << col << "," << row;
        ASSERT_EQ(platform::screen_char_at(scr(), col, row), ws().desktop_char) << col << "," << row;
      }
  }
}

// Destroying the top data window under a hidden window ('Z' or the IDE's
// ']' window) leaves the window below it active and on the screen.
TEST(Regress, Issue25_ActiveWindowShowsAfterTheTopIsDestroyed) {
  // The two kinds reach the hidden state differently: ']' is created hidden, while 'Q' is shown
  // first and then hidden by a call. Either way the hidden window was made last, and it must be
  // passed over when the next active window is chosen.
  for (uint8_t above : {uint8_t(']'), uint8_t('Q')}) {
    SCOPED_TRACE(above);
    start_kernel(10);
    int16_t low = make('Q', 2, 2, 30, 8);
    paint_window(low, 'L', 0x1E);
    int16_t top = make('Q', 10, 4, 30, 8);
    paint_window(top, 'T', 0x2E);
    int16_t over = sys::create_window(50, 10, 10, 5, 0, 0, above, 0, "h", "", true);
    ASSERT_GE(over, 0);
    if (above == 'Q') sys::blank_and_hide_window(over);
    ASSERT_EQ(sys::top_desktop_window(), top);
    sys::destroy_window(top, true);
    EXPECT_EQ(sys::top_window(), low);
    EXPECT_FALSE(desc(low).flags & sys::kFlagOffScreen);
    EXPECT_EQ(sys::compose_owner(5, 5), low);
    EXPECT_EQ(platform::screen_char_at(scr(), 5, 5), 'L');
    // Cell 20,6 was covered by both tables, and cell 5,5 by the lower one alone. Checking both
    // shows that the lower window is whole again, not just where it was never covered.
    EXPECT_EQ(sys::compose_owner(20, 6), low) << "where the destroyed window was";
    EXPECT_EQ(ws().slots[size_t(low)].frame_active, 1);
  }
}

}  // namespace
