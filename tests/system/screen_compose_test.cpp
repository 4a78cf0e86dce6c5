// tests/system/screen_compose_test.cpp: the owner, link and shadow maps,
// taking windows off and putting them on, what is repainted, clip classes,
// and a random property test against a brute-force composition.
#include <gtest/gtest.h>

#include "tests/support/random_seed.h"

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <random>
#include <vector>

#include "tests/system/window_fixture.h"

namespace {

using namespace window_test;

// Checks how windows stack on the character screen, by making, painting, raising, moving and
// removing them and then reading the owner map, the per-cell links, the shadow map and the device.
// The kernel state behind ws() and the screen behind scr() are shared by the helpers, and painting
// a window with its own letter and attribute shows whose cell reached the screen. Directed tests
// fix single rules with worked positions. The last test applies random operations and after each
// one compares the maps and the screen with a slow composition worked out from descriptors and z
// order alone.
int16_t make(uint8_t kind, int col, int row, int w, int h, bool shadow = true, int level = 0) {
  return sys::create_window_in_slot(-1, col, row, w, h, 0, 0, kind, level, "w", "", true, shadow, true, true, true);
}

// The link map has 82 cells a row because it also covers two columns left of the screen and one
// row above it. Cell 12, 8 is at 9 * 82 + 14 = 752. The value is the slot next below in that cell,
// 0 for the desktop, or kCellNone when this window is not in the cell's stack.
uint16_t below_link(int slot, int col, int row) {
  const sys::WindowSlot& s = ws().slots[size_t(slot)];
  return s.cell_links[size_t((row + 1) * 82 + col + 2)];
}
// The links upward fill the second half of the same vector, so the index is the one for the link
// below plus half the size.
uint16_t above_link(int slot, int col, int row) {
  const sys::WindowSlot& s = ws().slots[size_t(slot)];
  return s.cell_links[s.cell_links.size() / 2 + size_t((row + 1) * 82 + col + 2)];
}

using Kernel = window_test::Kernel;

TEST_F(Kernel, ShadowFallsBelowAndRightOnLowerWindowsAndGoesWithItsWindow) {
  // Made without a shadow, so the shadows checked below are b's.
  int16_t a = make('Q', 5, 5, 40, 12, false);
  paint_window(a, 'a', 0x1A);
  int16_t b = make('Q', 10, 8, 34, 6);  // columns 10 to 43, rows 8 to 13
  paint_window(b, 'b', 0x1B);
  struct CellCase {
    int col, row;
    bool shadowed;
  };
  // A cell is shadowed when the cell two columns left and one row up belongs to a higher window.
  // 12, 14 looks at 10, 13, b's lower left corner, while 11, 14 looks at 9, 13 and misses it. 20,
  // 10 looks at b from inside b, and a window does not shade itself.
  const CellCase cells[] = {
      {12, 14, true},  {43, 14, true},  {44, 14, true}, {44, 9, true},  {45, 13, true},
      {11, 14, false}, {10, 14, false}, {46, 9, false}, {44, 8, false}, {12, 15, false},
      {20, 10, false},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
    EXPECT_EQ(sys::compose_shadow_at(c.col, c.row), c.shadowed);
    // Some cells belong to b or lie on the desktop beyond column 44, so the letter and attribute
    // are checked only where a is the owner.
    if (sys::compose_owner(c.col, c.row) == a) {
      EXPECT_EQ(platform::screen_char_at(scr(), c.col, c.row), 'a') << "a shadow keeps the character";
      EXPECT_EQ(platform::screen_attr_at(scr(), c.col, c.row), c.shadowed ? 8 : 0x1A);
    }
  }
  EXPECT_EQ(platform::screen_attr_at(scr(), 45, 13), 8) << "shadows fall on the background too";
  sys::destroy_window(b, true);
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
    EXPECT_FALSE(sys::compose_shadow_at(c.col, c.row));
    // With b gone a cell must return to its owner's own attribute, whether or not b's shadow had
    // covered it.
    uint8_t want = sys::compose_owner(c.col, c.row) == a ? 0x1A : ws().desktop_attr;
    EXPECT_EQ(platform::screen_attr_at(scr(), c.col, c.row), want);
  }
}

TEST_F(Kernel, PutOnBelowTheTopRepaintsNothing) {
  int16_t low = make('Q', 10, 6, 34, 6);
  // Covers columns 2 to 71 and rows 2 to 19, so the lower window and its shadow, which reaches 45,
  // 12, are both hidden.
  int16_t top = make('Q', 2, 2, 70, 18);
  paint_window(top, 't', 0x1F);
  // Read after the painting, so a single write by the next two calls would change the number.
  uint64_t writes = scr().write_ops;
  EXPECT_EQ(sys::take_window_off(low, true), 0) << "no owner changed";
  EXPECT_EQ(sys::put_window_on(low, true), 0);
  EXPECT_EQ(scr().write_ops, writes) << "zero device writes";
  EXPECT_EQ(sys::compose_owner(12, 8), top);
  EXPECT_EQ(below_link(top, 12, 8), low) << "the lower window is back in the cell's stack";
}

TEST_F(Kernel, TakingOffANonOwnerOnlyRelinks) {
  int16_t low = make('Q', 10, 6, 34, 6);
  int16_t top = make('Q', 2, 2, 70, 18);
  // From bottom to top the cell's stack is desktop, low, top; both directions are checked before
  // low is taken out.
  ASSERT_EQ(below_link(top, 12, 8), low);
  ASSERT_EQ(above_link(low, 12, 8), top);
  // A copy, since the map itself is what the next call might change.
  std::vector<uint16_t> owners = ws().owner_map;
  sys::take_window_off(low, true);
  EXPECT_EQ(ws().owner_map, owners);
  // Removal joins the two neighbours in both directions, desktop to top and top to desktop, and
  // clears low's own links. If one direction were missed, the stack would read differently from
  // above and from below.
  EXPECT_EQ(below_link(top, 12, 8), 0);
  EXPECT_EQ(above_link(0, 12, 8), top);
  EXPECT_EQ(below_link(low, 12, 8), sys::kCellNone);
  EXPECT_EQ(above_link(low, 12, 8), sys::kCellNone);
}

TEST_F(Kernel, RaisingAWindowRepaintsOnlyItsRectangleShadowAndFrames) {
  int16_t a = make('Q', 5, 5, 40, 10);  // columns 5 to 44, rows 5 to 14
  paint_window(a, 'a', 0x1A);
  int16_t b = make('Q', 30, 8, 40, 10);  // columns 30 to 69, rows 8 to 17
  paint_window(b, 'b', 0x1B);
  // Mark every cell behind the kernel's back: what is repainted loses the mark.
  platform::screen_fill(scr(), 0, 0, 0x77, '?', 80 * 25);
  // The windows overlap in columns 30 to 44 and rows 8 to 14. Only there does the owner change
  // from b to a.
  sys::raise_window(a, false);
  EXPECT_EQ(platform::screen_char_at(scr(), 35, 10), 'a');
  // Cell 46, 12 looks at 44, 11, which is in a's last column.
  EXPECT_EQ(platform::screen_attr_at(scr(), 46, 12), 8) << "a's shadow now falls on b";
  struct Kept {
    int col, row;
  };
  // These cells lie on the desktop or inside b, away from b's frame. The tightest is 47, 12: it
  // looks at 45, 11, one column past a, so a's shadow must stop short of it.
  for (Kept k : {Kept{60, 12}, Kept{50, 16}, Kept{2, 20}, Kept{75, 3}, Kept{47, 12}}) {
    SCOPED_TRACE(testing::Message() << k.col << "," << k.row);
    EXPECT_EQ(platform::screen_char_at(scr(), k.col, k.row), '?') << "not repainted";
  }
}

// In this table visibility is 1 when nothing shows, with all four clip values at -1, 2 for a
// window wholly within the work area, and 3 when it is cut or reaches row 0 or a bottom row.
struct ClipCase {
  const char* name;
  uint8_t kind;
  int col, row, w, h;
  int visibility, left, top, right, bottom;
};
// Edges are inclusive: column -3 with width 40 ends at -3 + 40 - 1 = 36, and the left edge is cut
// to 0. Kind 'Q' is also held to rows 1 to 23, so on row 0 it loses its first row, while '!' and
// ',' may use rows 0 and 24.
constexpr ClipCase kClips[] = {
    {"inside the work area", 'Q', 2, 2, 40, 10, 2, 2, 2, 41, 11},
    {"left of the screen", 'Q', -3, 5, 40, 10, 3, 0, 5, 36, 14},
    {"on row 0", 'Q', 0, 0, 40, 10, 3, 0, 1, 39, 9},
    {"reaching past the last column", 'Q', 60, 2, 40, 10, 3, 60, 2, 79, 11},
    {"last row above the bottom line", 'Q', 0, 13, 40, 10, 2, 0, 13, 39, 22},
    {"reaching the bottom line", 'Q', 0, 14, 40, 11, 3, 0, 14, 39, 23},
    {"origin on the last column", 'Q', 80, 2, 40, 10, 1, -1, -1, -1, -1},
    {"origin below the screen", 'Q', 2, 25, 40, 10, 1, -1, -1, -1, -1},
    {"ends left of the screen", 'Q', -45, 2, 40, 10, 1, -1, -1, -1, -1},
    {"floating dialog on row 0", '!', 5, 0, 20, 6, 3, 5, 0, 24, 5},
    {"menu on the last row", ',', 5, 22, 20, 3, 3, 5, 22, 24, 24},
};

TEST_F(Kernel, ClipRectangleAndVisibilityClass) {
  for (const auto& c : kClips) {
    SCOPED_TRACE(c.name);
    int16_t w = make(c.kind, c.col, c.row, c.w, c.h);
    ASSERT_GE(w, 0);
    const sys::WindowDescriptor& d = desc(w);
    EXPECT_EQ(d.visibility, c.visibility);
    EXPECT_EQ(d.clip_left, c.left);
    EXPECT_EQ(d.clip_top, c.top);
    EXPECT_EQ(d.clip_right, c.right);
    EXPECT_EQ(d.clip_bottom, c.bottom);
  }
}

TEST(Shadows, OffLeavesTheMapZero) {
  start_kernel(10);
  // Must be off before the windows are made, because putting a window on is what fills the shadow
  // map.
  ws().shadows_on = false;
  int16_t a = make('Q', 5, 5, 40, 12);
  make('Q', 10, 8, 20, 6);
  paint_window(a, 'a', 0x1A);
  for (uint8_t v : ws().shadow_map) ASSERT_EQ(v, 0);
  // Attribute 8 is what a shadowed cell shows, so none may appear anywhere on the screen.
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_NE(platform::screen_attr_at(scr(), c, r), 8) << c << "," << r;
}

TEST_F(Kernel, EdgeAndShadowRepaintsRestoreTheirBands) {
  int16_t a = make('Q', 5, 5, 40, 12, false);
  paint_window(a, 'a', 0x1A);
  int16_t b = make('Q', 10, 8, 20, 6);
  platform::screen_fill(scr(), 0, 14, 0x77, '?', 80);
  // b ends at row 13, so its shadow covers row 14 from column 12 to 31. Column 20 gets a's letter
  // back under attribute 8, and column 50 keeps the mark.
  sys::draw_window_shadow(b);
  EXPECT_EQ(platform::screen_attr_at(scr(), 20, 14), 8);
  EXPECT_EQ(platform::screen_char_at(scr(), 20, 14), 'a');
  EXPECT_EQ(platform::screen_char_at(scr(), 50, 14), '?') << "only the shadow band";
  platform::screen_fill(scr(), 0, 8, 0x77, '?', 80);
  // Row 8 is b's top row, with its corners at columns 10 and 29; column 60 is outside the window
  // and must keep the mark.
  sys::repaint_window_edges(b);
  EXPECT_NE(platform::screen_char_at(scr(), 10, 8), '?');
  EXPECT_NE(platform::screen_char_at(scr(), 29, 8), '?');
  EXPECT_EQ(platform::screen_char_at(scr(), 60, 8), '?');
}

TEST_F(Kernel, ComposeFromScreenCopiesWhatIsShown) {
  int16_t a = make('Q', 5, 5, 40, 12, false);
  paint_window(a, 'a', 0x1A);
  make('Q', 10, 8, 20, 6);
  int16_t copy = make('U', 0, 1, 80, 23, false);
  // The copy covers rows 1 to 23, so it has to come off first or the screen would show the copy
  // itself instead of a and b.
  sys::take_window_off(copy, true);
  sys::compose_from_screen(copy);
  const sys::WindowSlot& s = ws().slots[size_t(copy)];
  int stride = desc(copy).stride;
  // The copy starts on screen row 1, so screen row 14 is row 13 of its buffer. That cell is in b's
  // shadow, and the copy receives the shadow's attribute 8 as shown, not a's own 0x1A.
  size_t at = size_t((14 - 1) * stride + 20);
  EXPECT_EQ(s.chars[at], 'a');
  EXPECT_EQ(s.attrs[at], 8);
  at = size_t((6 - 1) * stride + 6);
  EXPECT_EQ(s.attrs[at], 0x1A);
}

TEST_F(Kernel, PaintScreenRunWritesIntoTheOwners) {
  int16_t a = make('Q', 5, 5, 20, 8);
  // The third number is the last column, included: column 9 takes the attribute although the text
  // ends at column 5.
  sys::paint_screen_run(0, 6, 9, 0x4E, "notice", false);
  EXPECT_EQ(platform::screen_char_at(scr(), 5, 6), 'e');
  EXPECT_EQ(platform::screen_attr_at(scr(), 9, 6), 0x4E);
  EXPECT_EQ(platform::screen_char_at(scr(), 8, 6), ' ') << "past the text: blanks";
  const sys::WindowSlot& s = ws().slots[size_t(a)];
  // Screen cell 5, 6 is column 0 of row 1 in this window, whose corner is 5, 5. The run is split
  // among the owners, so the earlier letters go into the desktop's buffer in slot 0.
  EXPECT_EQ(s.chars[size_t(1 * desc(a).stride + 0)], 'e');
  EXPECT_EQ(ws().slots[0].chars[size_t(6 * 80 + 1)], 'o');
  sys::paint_screen_run(0, 6, 3, 0x21, "zzzz", true);
  EXPECT_EQ(platform::screen_char_at(scr(), 1, 6), 'o') << "characters kept";
  EXPECT_EQ(platform::screen_attr_at(scr(), 1, 6), 0x21);
}

TEST_F(Kernel, InconsistentLinksLeaveTheCellAlone) {
  int16_t low = make('Q', 10, 6, 20, 6);
  int16_t top = make('Q', 2, 2, 60, 15);
  sys::take_window_off(low, false);
  ws().slots[size_t(low)].z_pos = 0;  // no longer a place in the order: internal error 807
  std::vector<uint16_t> owners = ws().owner_map;
  // The call must give up on the cell without a half-made link: the owner stays, top still has the
  // desktop below it, and low is in no stack.
  sys::put_window_on(low, true);
  EXPECT_EQ(ws().owner_map, owners);
  EXPECT_EQ(below_link(low, 12, 8), sys::kCellNone);
  EXPECT_EQ(below_link(top, 12, 8), 0);
}

TEST(OwnerMap, SlotsPast255Compose) {
  start_kernel(400);
  int16_t last = -1;
  for (int i = 0; i < 300; ++i) last = make(',', 1 + i % 50, 2 + i % 15, 10, 4, true, 0);
  ASSERT_GT(last, 255);
  // The last window has i = 299, so its corner is 1 + 49 = 50, 2 + 14 = 16. Its slot number does
  // not fit in a byte, so a map or link of that width would name a different slot.
  EXPECT_EQ(sys::compose_owner(1 + 299 % 50, 2 + 299 % 15), last);
  sys::destroy_window_slot(last, true);
  EXPECT_NE(sys::compose_owner(1 + 299 % 50, 2 + 299 % 15), last);
}

// --- the property test ------------------------------------------------------

bool live(int s) {
  const sys::WindowSlot& w = ws().slots[size_t(s)];
  // A slot counts only while slot_id equals its own index. The descriptor is tested before its
  // fields are read, and slot 0 is left out because brute_owner starts from it.
  return s > 0 && w.slot_id == s && !w.pseudo && w.descriptor && !w.descriptor->hidden &&
         !(w.descriptor->flags & sys::kFlagOffScreen);
}

bool covers(int s, int col, int row) {
  // Uses the full rectangle, not the clip, with the far edges excluded. The descriptor must exist,
  // so callers ask live() first.
  const sys::WindowDescriptor& d = *ws().slots[size_t(s)].descriptor;
  return col >= d.a.origincol && row >= d.a.originrow && col < d.a.origincol + d.a.width &&
         row < d.a.originrow + d.a.height;
}

int brute_owner(int col, int row) {
  // The desktop in slot 0 is the starting answer, and a covering window replaces it only with a
  // strictly higher z_pos.
  int best = 0;
  for (size_t s = 1; s < ws().slots.size(); ++s)
    if (live(int(s)) && covers(int(s), col, row) && ws().slots[s].z_pos > ws().slots[size_t(best)].z_pos)
      best = int(s);
  return best;
}

bool brute_shadow(int col, int row) {
  // p owns the cell and q owns the place two left and one up from which a shadow would fall.
  int p = brute_owner(col, row), q = brute_owner(col - 2, row - 1);
  int zp = ws().slots[size_t(p)].z_pos, zq = ws().slots[size_t(q)].z_pos;
  if (p == q || zq <= zp) return false;
  for (size_t s = 1; s < ws().slots.size(); ++s) {
    int z = ws().slots[s].z_pos;
    // Any window at that place above p and no higher than q can cast the shadow. With p at height
    // 3, a shadowless q at 5 and a shadowed window at 4 between them, the cell is still shaded.
    if (live(int(s)) && covers(int(s), col - 2, row - 1) && z > zp && z <= zq && ws().slots[s].descriptor->a.hasshadow)
      return true;
  }
  return false;
}

// Compares the maps and the screen with the brute-force composition; answers
// the first difference found, or "".
std::string composition_difference() {
  // The owners are also compared in row -1 and columns -2 and -1, because the shadows of row 0 and
  // the first two columns depend on them.
  const int rows = ws().screen_rows;
  for (int row = -1; row < rows; ++row)
    for (int col = -2; col < 80; ++col)
      if (sys::compose_owner(col, row) != brute_owner(col, row))
        return "owner of " + std::to_string(col) + "," + std::to_string(row) + " is " +
               std::to_string(sys::compose_owner(col, row)) + ", topmost is " + std::to_string(brute_owner(col, row));
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < 80; ++col) {
      bool want = brute_shadow(col, row);
      if (sys::compose_shadow_at(col, row) != want)
        return "shadow of " + std::to_string(col) + "," + std::to_string(row) + " should be " + std::to_string(want);
      const sys::WindowSlot& o = ws().slots[size_t(brute_owner(col, row))];
      const sys::WindowDescriptor& d = *o.descriptor;
      // Screen position less the window's corner, times the stride: with corner 10, 8 and stride
      // 34, cell 12, 9 is at 34 + 2 = 36.
      size_t at = size_t(row - d.a.originrow) * d.stride + size_t(col - d.a.origincol);
      uint8_t ch = o.chars[at], attr = want ? 8 : o.attrs[at];
      if (platform::screen_char_at(scr(), col, row) != ch || platform::screen_attr_at(scr(), col, row) != attr)
        return "screen cell " + std::to_string(col) + "," + std::to_string(row) + " is stale";
    }
  return "";
}

struct Rng {
  std::mt19937 gen;
  // Both ends are included, so in(0, 3) != 0 is true three times in four.
  int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
};

int16_t random_window(Rng& r) {
  // 'F' a floating script window, 'u' a script window on the desktop stack,
  // framed or not and as small as one cell; ']' is created hidden.
  static constexpr uint8_t kKinds[] = {'Q', 'Q', 'T', 'R', 'U', '!', '$', ',', '&', 'F', 'u', 'u', ']'};
  uint8_t kind = kKinds[r.in(0, int(std::size(kKinds)) - 1)];
  // The ranges run past an 80 by 25 screen on all sides, so cut windows and windows wholly off the
  // screen turn up too.
  int col = r.in(-6, 82), row = r.in(-3, 27), w = r.in(1, 45), h = r.in(1, 16);
  bool shadow = r.in(0, 3) != 0;
  int16_t s;
  if (kind == 'F' || kind == 'u') {
    sys::WindowAttributes a;
    a.hasframe = uint8_t(r.in(0, 1)), a.hasshadow = shadow, a.canvas = 1, a.echo = 1, a.floating = kind == 'F';
    a.style = 0x1F;
    if (!a.hasframe) w = r.in(1, 12), h = r.in(1, 4);  // below the framed minimum
    a.canvaswidth = int16_t(w), a.canvasheight = int16_t(h), a.width = int16_t(w), a.height = int16_t(h);
    a.origincol = int16_t(col), a.originrow = int16_t(row);
    s = sys::create_script_window(a, sys::kGivenWidth | sys::kGivenHeight);
  } else {
    s = sys::create_window_in_slot(-1, col, row, w, h, 0, 0, kind, r.in(0, 2), "p", "x", true, shadow, true, true,
                                   true);
  }
  // Letter and attribute follow the slot: slot 30 gets 'E' and 0x2E. The attribute runs from 0x10
  // to 0x6F and so can never be mistaken for the shadow's 8.
  if (s >= 0) paint_window(s, uint8_t('A' + s % 26), uint8_t(0x10 + s % 0x60));
  return s;
}

// The active window shows: the top window is neither hidden nor off the screen.
std::string top_window_difference() {
  int16_t top = sys::top_window();
  // A negative answer means there is no top window, which is no difference.
  if (top < 0) return "";
  const sys::WindowDescriptor& d = desc(top);
  if (d.hidden || (d.flags & sys::kFlagOffScreen)) return "the top window " + std::to_string(top) + " is not shown";
  return "";
}

TEST(ComposeProperty, RandomSequencesMatchTheBruteForceComposition) {
  unsigned seed = test_support::test_seed("compose property");
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  start_kernel(40);
  Rng r{std::mt19937(seed)};
  std::vector<int16_t> windows;
  const char* kOps[] = {"create", "raise", "hide", "show", "move", "destroy", "float or fix", "toggle lines"};
  for (int step = 0; step < 700; ++step) {
    // Below three windows the step creates one. About one step in a hundred becomes a line toggle
    // instead, and above 30 windows a create turns into a destroy to keep the number down.
    int op = windows.size() < 3 ? 0 : r.in(0, 6);
    if (r.in(0, 99) == 0) op = 7;
    if (op == 0 && windows.size() > 30) op = 5;
    // This is -1 only with an empty list, and then the step is a create or a toggle, neither of
    // which uses w.
    int16_t w = windows.empty() ? -1 : windows[size_t(r.in(0, int(windows.size()) - 1))];
    switch (op) {
      case 0:
        if (int16_t s = random_window(r); s >= 0) windows.push_back(s);
        break;
      case 1: sys::raise_window(w, r.in(0, 1)); break;
      case 2: sys::blank_and_hide_window(w); break;
      case 3: sys::unhide_window(w); break;
      case 4: {
        sys::WindowDescriptor& d = desc(w);
        // The window leaves the maps while its old rectangle is still in the descriptor, and goes
        // back on after the new one is set. Moved while on, it would leave links and owners behind
        // at the old place.
        sys::take_window_off(w, true);
        sys::set_window_clip(d, d.a.origincol + r.in(-5, 5), d.a.originrow + r.in(-3, 3));
        sys::put_window_on(w, true);
        break;
      }
      case 5:
        if (desc(w).kind == sys::kKindDialog || !sys::kind_is_desktop(desc(w).kind)) sys::destroy_window_slot(w, true);
        else sys::destroy_window(w, true);
        // Later steps pick from this list, and a destroyed slot must not be picked again unless a
        // new window takes it.
        windows.erase(std::find(windows.begin(), windows.end(), w));
        break;
      case 6:
        if (desc(w).a.floating) sys::make_window_fixed(w);
        else sys::make_window_floating(w);
        break;
      case 7: ASSERT_EQ(sys::toggle_screen_lines(), 0); break;
    }
    // Compared after each step, so the message names the operation that caused the first
    // difference. The row count is read afresh inside, as a toggle may have changed it.
    std::string diff = composition_difference();
    if (diff.empty()) diff = top_window_difference();
    ASSERT_EQ(diff, "") << "after step " << step << " (" << kOps[op] << " of " << w << ")";
  }
}

}  // namespace
