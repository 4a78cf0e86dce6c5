// tests/system/window_order_test.cpp: the z-order: stacks and fixed places,
// active frames, raising, floating and fixed windows, hiding, the companion
// move on destruction, cycling, pointing and bulk closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/system/window_fixture.h"

namespace {

using namespace window_test;

// Makes a window with a fixed title. The level chooses the stack for dialog and menu kinds: 0 puts
// them on the floating stack, 1 on the system stack below the desktop.
int16_t make(uint8_t kind, int col, int row, int w, int h, int level = 0) {
  return sys::create_window(col, row, w, h, 0, 0, kind, level, "w", "", true);
}

// Builds a framed script window whose canvas is as large as the window itself. The two flags mark
// width and height as given. The slot is returned unchecked, so callers that depend on it assert
// that it is not negative.
int16_t floating_script(int col, int row, int w, int h) {
  sys::WindowAttributes a;
  a.hasframe = 1, a.hasshadow = 1, a.canvas = 1, a.echo = 1, a.floating = 1, a.style = 0x1F;
  a.canvaswidth = int16_t(w), a.canvasheight = int16_t(h), a.width = int16_t(w), a.height = int16_t(h);
  a.origincol = int16_t(col), a.originrow = int16_t(row);
  int16_t s = sys::create_script_window(a, sys::kGivenWidth | sys::kGivenHeight);
  return s;
}

uint8_t active(int slot) { return ws().slots[size_t(slot)].frame_active; }
// The position is an index into the z-order, the inverse of z_order_at: looking up the position of
// a window must give back its slot.
int zpos(int slot) { return ws().slots[size_t(slot)].z_pos; }

// Entry 0 of the z-order holds the number of windows in the desktop stack, and the entries from 1
// up to that number run from bottom to top. The copy lets a test compare the order before and
// after a call.
std::vector<int16_t> desktop_stack() {
  std::vector<int16_t> out;
  for (int p = 1; p <= sys::z_order_at(0); ++p) out.push_back(sys::z_order_at(p));
  return out;
}

using Kernel = window_test::Kernel;

TEST_F(Kernel, RaisingTheTopWindowOnlyMakesItsFrameActive) {
  int16_t a = make('Q', 1, 1, 40, 10), b = make('Q', 5, 5, 40, 10);
  std::vector<int16_t> before = desktop_stack();
  // The flag is cleared by hand so that only the raise can set it again, since the order itself
  // gives no sign that the call did anything.
  ws().slots[size_t(b)].frame_active = 0;
  sys::raise_window_in_layer(b, false);
  EXPECT_EQ(desktop_stack(), before);
  EXPECT_EQ(active(b), 1);
  EXPECT_EQ(active(a), 0);
  // The order cannot show this raise either, so the screen's write counter is taken first to prove
  // that a repaint took place.
  uint64_t writes = scr().write_ops;
  sys::raise_window(b, false);
  EXPECT_EQ(desktop_stack(), before);
  EXPECT_EQ(sys::top_window(), b);
  EXPECT_GT(scr().write_ops, writes) << "raising repaints the window it put back";
}

TEST_F(Kernel, RaisingALowerWindowMovesItUpAndSwapsActiveFrames) {
  int16_t a = make('Q', 1, 1, 40, 10), b = make('Q', 5, 5, 40, 10), c = make('Q', 9, 9, 40, 10);
  sys::raise_window(a, false);
  // Raising takes a out of the bottom place and shifts the others down by one: a, b, c becomes b,
  // c, a.
  EXPECT_EQ(desktop_stack(), (std::vector<int16_t>{b, c, a}));
  for (int16_t w : {a, b, c}) EXPECT_EQ(sys::z_order_at(zpos(w)), w) << "z_pos follows every shift";
  EXPECT_EQ(active(a), 1);
  EXPECT_EQ(active(c), 0);
  // All three windows cover column 12, row 10: a ends at row 10 and c begins at column 9, row 9.
  // Only the order decides who owns the cell.
  EXPECT_EQ(sys::compose_owner(12, 10), a);
  EXPECT_EQ(ws().output_window, a);
}

TEST_F(Kernel, ScriptWindowDeactivatesThePreviousTopButDialogsNever) {
  int16_t q = make('Q', 1, 1, 40, 10);
  EXPECT_EQ(active(q), 1);
  int16_t u = make('U', 5, 5, 30, 8);
  EXPECT_EQ(active(q), 0);
  EXPECT_EQ(active(u), 1);
  EXPECT_EQ(ws().focus_window, u);
  // The two dialogs differ only in level, and so they end in different stacks. Neither takes the
  // active frame from the script window nor becomes the top window, although one floats above it.
  int16_t z = make('!', 10, 10, 20, 5);
  int16_t z1 = make('!', 12, 12, 20, 5, 1);
  EXPECT_EQ(active(u), 1) << "a dialog deactivates nothing";
  EXPECT_EQ(active(z), 1);
  EXPECT_EQ(active(z1), 1);
  EXPECT_GT(zpos(z), sys::float_stack_header()) << "level 0 dialogs float";
  EXPECT_GT(zpos(z1), sys::system_stack_header());
  EXPECT_LT(zpos(z1), sys::desktop_level()) << "level 1 dialogs sit below the desktop window";
  EXPECT_EQ(sys::top_window(), u);
}

TEST_F(Kernel, OnlyDialogsAndHiddenWindowsLeaveNoDesktopTop) {
  int16_t q = make('Q', 1, 1, 40, 10);
  int16_t z = make('!', 10, 10, 20, 5);
  // Fixing moves the dialog into the desktop stack, where it is the topmost entry but still does
  // not count as the top window.
  sys::make_window_fixed(z);
  EXPECT_EQ(sys::desktop_stack_top(), z);
  // With the table hidden only the dialog is left, so both the stored top position and the top
  // window answer -1.
  EXPECT_EQ(sys::blank_and_hide_window(q), 0);
  EXPECT_EQ(ws().desktop_top_pos, -1);
  EXPECT_EQ(sys::top_window(), -1);
  // A floating script window, unlike a dialog, can be the top window even when the desktop stack
  // has no candidate.
  int16_t f = floating_script(40, 5, 20, 8);
  ASSERT_GE(f, 0);
  EXPECT_EQ(sys::top_window(), f);
  EXPECT_EQ(sys::top_floating_window(), f);
  EXPECT_EQ(sys::topmost_window(), f);
}

TEST_F(Kernel, FloatingAndFixedMoveBetweenStacks) {
  int16_t q = make('Q', 1, 1, 40, 10);
  int16_t u = make('U', 5, 5, 30, 8);
  EXPECT_EQ(active(q), 0);
  sys::make_window_floating(u);
  EXPECT_EQ(desc(u).a.floating, 1);
  EXPECT_GT(zpos(u), sys::float_stack_header());
  // A floating window leaves the desktop stack completely, so its count and entries must no longer
  // include u.
  EXPECT_EQ(desktop_stack(), (std::vector<int16_t>{q}));
  EXPECT_EQ(active(q), 1) << "the desktop stack's new top is activated";
  // Column 6, row 6 lies inside both windows, which makes the owner a direct test of which one is
  // above.
  EXPECT_EQ(sys::compose_owner(6, 6), u);
  sys::make_window_floating(q);  // only script and dialog windows float
  EXPECT_EQ(desc(q).a.floating, 0);
  sys::make_window_fixed(u);
  EXPECT_EQ(desc(u).a.floating, 0);
  // Fixing puts the window on top of the desktop stack, so q loses the active frame it gained
  // while u was floating.
  EXPECT_EQ(desktop_stack(), (std::vector<int16_t>{q, u}));
  EXPECT_EQ(active(q), 0);
  EXPECT_EQ(sys::compose_owner(6, 6), u);
}

TEST_F(Kernel, FixingAFloatingWindowUncoversTheTopLine) {
  // Row 0 is the top program line, so the first row of this window lies over it for as long as the
  // window floats.
  int16_t f = floating_script(5, 0, 20, 6);
  ASSERT_GE(f, 0);
  paint_window(f, 'f', 0x2F);
  ASSERT_EQ(platform::screen_char_at(scr(), 6, 0), 'f') << "floating windows lie above the lines";
  sys::make_window_fixed(f);
  // Slot 3 is the top line. A fixed window lies below it, so row 0 goes back to the line while row
  // 1 still shows the window.
  EXPECT_EQ(sys::compose_owner(6, 0), 3);
  EXPECT_EQ(platform::screen_attr_at(scr(), 6, 0), ws().menu_bar_colour) << "the line is painted again";
  EXPECT_EQ(platform::screen_char_at(scr(), 6, 1), 'f');
}

TEST_F(Kernel, DestroyingTheTopFloatingScriptActivatesTheNextBelow) {
  int16_t f1 = floating_script(2, 2, 20, 8), f2 = floating_script(30, 2, 20, 8);
  // f2 was created later and took the active frame, so the flag found on f1 afterwards can only
  // come from the destruction.
  EXPECT_EQ(active(f1), 0);
  sys::destroy_window(f2, true);
  EXPECT_EQ(active(f1), 1);
  EXPECT_EQ(sys::top_floating_window(), f1);
}

// The hook is a plain function that is given only a slot, so the test passes its answer through
// this variable, which must be set before the window is destroyed.
int16_t g_companion = -1;
int fake_companion(int) { return g_companion; }

TEST_F(Kernel, DestroyingTheTopTableMovesItsCompanionUnderTheNewTop) {
  int16_t c = make('Q', 1, 1, 30, 8), x = make('Q', 40, 1, 30, 8), form = make('R', 5, 5, 40, 10),
          t = make('Q', 10, 10, 30, 8);
  g_companion = c;
  sys::view_hooks().image_companion_window = fake_companion;  // the views' answer
  sys::destroy_window(t, true);
  // The stack was c, x, form, t. With t gone the form is the new top, and c moves from the bottom
  // to the place right under it, giving x, c, form.
  EXPECT_EQ(desktop_stack(), (std::vector<int16_t>{x, c, form}));
  EXPECT_TRUE(desc(c).flags & sys::kFlagRepaintOnRaise);
  EXPECT_EQ(sys::top_window(), form);
  EXPECT_EQ(active(form), 1);
  // Of the remaining windows only c covers column 2, row 2. If it does not own the cell it is
  // being kept off the screen, not hidden by a window above.
  EXPECT_NE(sys::compose_owner(2, 2), c) << "the companion stays off the screen until raised";
  // Raising ends the special state: the off-screen flag is cleared and c takes its cells again.
  sys::raise_window(c, false);
  EXPECT_EQ(sys::compose_owner(2, 2), c);
  EXPECT_FALSE(desc(c).flags & sys::kFlagOffScreen);
}

TEST_F(Kernel, WithoutACompanionTheWindowBelowIsAlreadyTheTop) {
  int16_t a = make('Q', 1, 1, 30, 8), b = make('Q', 40, 1, 30, 8), t = make('Q', 10, 10, 30, 8);
  // No companion hook is set here, so the order below t stays as it was and b is not marked for a
  // later repaint.
  sys::destroy_window(t, true);
  EXPECT_EQ(desktop_stack(), (std::vector<int16_t>{a, b}));
  EXPECT_FALSE(desc(b).flags & sys::kFlagRepaintOnRaise);
  EXPECT_EQ(active(b), 1);
  EXPECT_EQ(sys::compose_owner(41, 2), b);
}

TEST_F(Kernel, CyclingVisitsEachDesktopWindowOnce) {
  int16_t a = make('Q', 1, 1, 30, 8), b = make('T', 5, 5, 30, 8), c = make('Q', 9, 9, 30, 8);
  std::vector<int16_t> seen;
  for (int i = 0; i < 3; ++i) {
    // The next window is the lowest one in the stack, and raising it brings the following one to
    // the bottom. The order goes a, b, c, then b, c, a, then c, a, b, so the raise in the loop is
    // part of the cycle.
    int16_t w = sys::next_window_in_cycle();
    ASSERT_GE(w, 0);
    seen.push_back(w);
    sys::raise_window(w, false);
  }
  EXPECT_EQ(seen, (std::vector<int16_t>{a, b, c}));
  EXPECT_EQ(sys::next_window_in_cycle(), a) << "then back to the first";
}

// The switching rules decide: a window made in another mode (132, the main
// mode being 128) is not brought forward from below.
void in_main_mode() { sys::system_state().window_switch.ops.interface_mode = [] { return 128; }; }
// Writes the creation mode straight into the descriptor and returns the slot, so the call can be
// wrapped around make.
int16_t made_in_mode(int16_t w, int mode) {
  desc(w).created_mode = int16_t(mode);
  return w;
}

TEST_F(Kernel, CyclingSkipsRefusedWindowsWithABeep) {
  in_main_mode();
  // This window is lowest and is tried first. Going from 128 to 132 is refused, which gives the
  // single beep, and the search moves up to b.
  made_in_mode(make('Q', 1, 1, 30, 8), 132);
  int16_t b = made_in_mode(make('Q', 5, 5, 30, 8), 128);
  made_in_mode(make('Q', 9, 9, 30, 8), 128);
  EXPECT_EQ(sys::next_window_in_cycle(), b);
  EXPECT_EQ(sys::system_state().window_switch.beeps, 1);
}

TEST_F(Kernel, CyclingWithEveryWindowRefusedFindsNone) {
  in_main_mode();
  made_in_mode(make('Q', 1, 1, 30, 8), 132);
  made_in_mode(make('Q', 5, 5, 30, 8), 133);
  made_in_mode(make('Q', 9, 9, 30, 8), 128);
  // The two lower windows are refused with a beep each, and the top window is not offered as its
  // own successor, so no answer is left.
  EXPECT_EQ(sys::next_window_in_cycle(), -1);
  EXPECT_EQ(sys::system_state().window_switch.beeps, 2) << "the top itself is no switch, so no beep";
}

TEST_F(Kernel, CyclingWithOneWindowOrNone) {
  EXPECT_EQ(sys::next_window_in_cycle(), -1);
  in_main_mode();
  // Mode 132 would be refused if the switching rules were asked, so this answer with no beep shows
  // that a lone window is returned without asking them.
  int16_t a = made_in_mode(make('Q', 1, 1, 30, 8), 132);
  EXPECT_EQ(sys::next_window_in_cycle(), a) << "a single entry is the answer";
  EXPECT_EQ(sys::system_state().window_switch.beeps, 0);
}

// While a floating script window is on top the cycle stays in the floating stack, and the table on
// the desktop is never offered.
TEST_F(Kernel, CyclingAmongFloatingScripts) {
  make('Q', 1, 1, 30, 8);
  int16_t f1 = floating_script(2, 2, 20, 8), f2 = floating_script(30, 2, 20, 8);
  EXPECT_EQ(sys::next_window_in_cycle(), f1);
  sys::raise_window(f1, false);
  EXPECT_EQ(sys::next_window_in_cycle(), f2);
}

// This test stands outside the fixture because it needs a kernel with 200 slots. The system stack
// must run full before the slots do, or a refusal would prove nothing about the stack.
TEST(SystemStack, The97thEntryIsRefused) {
  start_kernel(200);
  int n = 200;
  for (int i = 0; i < sys::kSystemStackMax; ++i) ASSERT_GE(make(',', 1, 1, 10, 4, 1), 0) << i;
  EXPECT_EQ(sys::z_order_at(sys::system_stack_header()), n + 146);
  // The rover is read before the refused calls, because the slot it names must still be free
  // afterwards. A failed creation that kept its slot would leave an id other than -1 there.
  int16_t next_slot = ws().slot_rover;
  EXPECT_EQ(make(',', 1, 1, 10, 4, 1), -1);
  EXPECT_EQ(make('!', 1, 1, 10, 4, 1), -1) << "level-1 dialogs share the stack";
  EXPECT_EQ(sys::z_order_at(sys::desktop_level()), 1) << "the desktop window keeps its place";
  EXPECT_EQ(ws().slots[size_t(next_slot)].slot_id, -1);
  EXPECT_GE(make(',', 1, 1, 10, 4, 0), 0) << "level 0 goes to the floating stack";
}

// Slots are known only at run time, so the table uses negative marks for the three windows made in
// the test, while values from 0 up are slots as they stand.
struct PointCase {
  const char* name;
  int col, row;
  int want;  // -2 the floating script, -3 the menu, -4 the table window; else a slot
};

TEST_F(Kernel, WindowAtPointOrder) {
  // The table covers columns 5 to 64 and rows 3 to 17, the menu columns 50 to 59 and rows 7 to 11,
  // and the script window columns 10 to 29 and rows 5 to 12. Column 65 is therefore the first one
  // outside the table.
  int16_t q = make('Q', 5, 3, 60, 15);
  int16_t menu = make(',', 50, 7, 10, 5, 1);
  int16_t f = floating_script(10, 5, 20, 8);
  ASSERT_GE(f, 0);
  const PointCase cases[] = {
      {"floating over table", 12, 6, -2},   {"floating over table, inner", 25, 10, -2},
      {"menu over table", 52, 8, -3},       {"table alone", 7, 4, -4},
      {"nothing", 75, 20, 0},               {"top line", 3, 0, 3},
      {"bottom line", 3, 24, 4},            {"right of the table", 65, 10, 0},
  };
  // Turns the marks into real slots. The windows must already exist, since the lambda reads their
  // variables when it is called.
  auto resolve = [&](int want) { return want == -2 ? f : want == -3 ? menu : want == -4 ? q : int16_t(want); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::window_at_point(c.col, c.row), resolve(c.want));
  }
  // Slot 5 shares the top line with slot 3, and slot 6 the bottom line with slot 4. Once shown,
  // the higher slot wins the pointing test.
  EXPECT_EQ(sys::unhide_window(5), 0) << "the program lines keep fixed places in the order";
  EXPECT_EQ(sys::window_at_point(3, 0), 5);
  EXPECT_EQ(sys::compose_owner(3, 0), 5);
  EXPECT_EQ(sys::unhide_window(6), 0);
  EXPECT_EQ(sys::window_at_point(3, 24), 6);
  ASSERT_EQ(sys::blank_and_hide_window(f), 0);
  EXPECT_EQ(sys::window_at_point(12, 6), q) << "a hidden window is not pointed at";
  EXPECT_EQ(sys::window_at_cell(12, 6), q);
  // The two lookups differ on background cells: window_at_point gives the fixed slot 0 there,
  // while window_at_cell answers -1.
  EXPECT_EQ(sys::window_at_cell(75, 20), -1) << "fixed windows below the first user slot";
}

TEST_F(Kernel, BlankAndHideAndUnhide) {
  int16_t a = make('Q', 1, 1, 40, 10), b = make('Q', 5, 5, 40, 10);
  // Each window gets its own letter, so the character at column 6, row 6, which both cover, shows
  // whose contents were painted last.
  paint_window(a, 'a', 0x1A);
  paint_window(b, 'b', 0x1B);
  EXPECT_EQ(sys::blank_and_hide_window(b), 0);
  EXPECT_EQ(desc(b).hidden, 1);
  EXPECT_EQ(sys::compose_owner(6, 6), a);
  EXPECT_EQ(platform::screen_char_at(scr(), 6, 6), 'a');
  EXPECT_EQ(sys::top_window(), a);
  // Unhiding paints the stored contents again without any new drawing by the test, and b is the
  // top window once more.
  EXPECT_EQ(sys::unhide_window(b), 0);
  EXPECT_EQ(platform::screen_char_at(scr(), 6, 6), 'b');
  EXPECT_EQ(sys::top_window(), b);
  EXPECT_EQ(sys::blank_and_hide_window(30), -1);
  EXPECT_EQ(sys::unhide_window(-1), -1);
}

TEST_F(Kernel, SoftHideRefusesEditorsAndKeepsTheScreen) {
  int16_t t = make('T', 1, 1, 40, 10), q = make('Q', 5, 5, 40, 10);
  EXPECT_EQ(sys::hide_window(t), -1);
  EXPECT_EQ(sys::hide_window(-1), -1);
  EXPECT_EQ(sys::hide_window(q), 0);
  // This hide only clears the canvas attribute. The owner map is untouched, in contrast to
  // blank_and_hide_window, which gives the cells to the window below.
  EXPECT_EQ(desc(q).a.canvas, 0);
  EXPECT_EQ(sys::compose_owner(6, 6), q) << "the window keeps its place on the screen";
  EXPECT_EQ(sys::show_window(q, false), 0);
  EXPECT_EQ(desc(q).a.canvas, 1);
}

TEST_F(Kernel, HideImageWithItsMemos) {
  int16_t table = make('Q', 1, 1, 40, 10);
  int16_t memo = sys::create_memo_window("m", table);
  // This memo belongs to a second table, so it must stay visible when the first table and its own
  // memo are hidden.
  int16_t other = sys::create_memo_window("n", make('Q', 40, 1, 30, 8));
  sys::hide_image_with_memos(table, -1);
  EXPECT_EQ(desc(table).hidden, 1);
  EXPECT_EQ(desc(memo).hidden, 1);
  EXPECT_EQ(desc(other).hidden, 0);
  sys::unhide_image_with_memos(table, -1);
  EXPECT_EQ(desc(table).hidden, 0);
  EXPECT_EQ(desc(memo).hidden, 0);
}

// Type 1 stands for memos, 2 for forms and 0 for tables. The result tells whether anything was
// closed, so a second call for memos answers false. Tables come last, so that the earlier steps
// can show that each type leaves the others alone.
TEST_F(Kernel, DestroyWindowsOfType) {
  int16_t table = make('Q', 1, 1, 40, 10);
  int16_t form = sys::create_form_window("f", "", 0, 0, table);
  int16_t memo = sys::create_memo_window("m", table);
  int16_t editor = make('T', 2, 2, 30, 8);
  EXPECT_TRUE(sys::destroy_windows_of_type(1));
  EXPECT_EQ(sys::window_slot_id(memo), -1);
  EXPECT_EQ(sys::window_slot_id(form), form);
  EXPECT_FALSE(sys::destroy_windows_of_type(1));
  EXPECT_TRUE(sys::destroy_windows_of_type(2));
  EXPECT_EQ(sys::window_slot_id(form), -1);
  EXPECT_TRUE(sys::destroy_windows_of_type(0));
  EXPECT_EQ(sys::window_slot_id(table), -1);
  EXPECT_EQ(sys::window_slot_id(editor), editor) << "editors are not data windows";
}

TEST_F(Kernel, CloseFloatingScriptWindows) {
  int16_t q = make('Q', 1, 1, 40, 10);
  int16_t f1 = floating_script(2, 2, 20, 8), f2 = floating_script(30, 2, 20, 8);
  // The dialog floats like the two script windows, so its survival shows that the window kind is
  // checked and not just the stack.
  int16_t z = make('!', 50, 12, 20, 5);
  sys::close_floating_script_windows();
  EXPECT_EQ(sys::window_slot_id(f1), -1);
  EXPECT_EQ(sys::window_slot_id(f2), -1);
  EXPECT_EQ(sys::window_slot_id(z), z);
  EXPECT_EQ(sys::top_window(), q);
}

TEST_F(Kernel, CountsListsAndQueries) {
  // From the bottom up the desktop stack is a, t, s. The list runs from the top down with the two
  // floating windows first, which puts s at index 2, t at 3 and a at 4.
  int16_t a = make('Q', 1, 1, 40, 10), t = make('T', 2, 2, 30, 8), s = make('S', 3, 3, 30, 8);
  int16_t f = floating_script(30, 2, 20, 8);
  make('!', 50, 12, 20, 5);
  EXPECT_EQ(sys::count_visible_windows(), 3);
  EXPECT_EQ(sys::count_floating_windows(), 2);
  int16_t list[16];
  ASSERT_EQ(sys::list_visible_windows(list), 5) << "floating desktop kinds first, a dialog is one";
  EXPECT_EQ(list[2], s);
  EXPECT_EQ(list[4], a);
  EXPECT_EQ(sys::top_editor_window(), t);
  EXPECT_EQ(sys::top_window_of_kind_s(), s);
  // The search from s passes over the editor t and stops at a.
  EXPECT_EQ(sys::flagged_window_below(s), a) << "the nearest data window below";
  // From a floating window only the top of the desktop stack counts. That is s at first, giving
  // -1, and a once it has been raised.
  EXPECT_EQ(sys::flagged_window_below(f), -1) << "the desktop top is not a data window";
  sys::raise_window(a, false);
  EXPECT_EQ(sys::flagged_window_below(f), a);
  // The focus stays with the floating script window although a dialog was made and a table raised
  // after it.
  EXPECT_EQ(sys::focus_window_if_any(), f);
  sys::set_focus(-1);
  EXPECT_EQ(sys::focus_window_if_any(), -1);
  EXPECT_EQ(sys::set_window_move_mode(1), 0);
  EXPECT_EQ(ws().window_move_mode, 1);
}

}  // namespace

namespace {

TEST_F(Kernel, OperationsOnMissingSlotsChangeNothing) {
  int16_t q = make('Q', 1, 1, 40, 10);
  int16_t free_slot = 20;
  // Copies are taken, not references, so that the comparison after the loop can show any change
  // made by one of the calls.
  std::vector<uint16_t> owners = ws().owner_map;
  std::vector<int16_t> order = ws().z_order;
  // The values cover each way a slot can be wrong: negative, inside the table but unused, and far
  // beyond its end. Queries answer 0 or -1 depending on the function, so the expected values are
  // not interchangeable.
  for (int bad : {-5, -1, int(free_slot), 9999}) {
    SCOPED_TRACE(bad);
    sys::raise_window(bad, true);
    sys::raise_window_in_layer(bad, true);
    sys::make_window_floating(bad);
    sys::make_window_fixed(bad);
    EXPECT_EQ(sys::blank_and_hide_window(bad), -1);
    EXPECT_EQ(sys::unhide_window(bad), -1);
    EXPECT_EQ(sys::hide_window(bad), -1);
    EXPECT_EQ(sys::take_window_off(bad, true), 0);
    EXPECT_EQ(sys::put_window_on(bad, true), 0);
    sys::destroy_window(bad, true);
    sys::destroy_window_slot(bad, true);
    sys::refresh_window_rect(bad, 0, 0, 5, 5);
    sys::repaint_window_edges(bad);
    sys::fill_window_rect(bad, 0, 0, 5, 5, 7, 'x');
    EXPECT_EQ(sys::window_fully_visible(bad), 0);
    EXPECT_EQ(sys::flagged_window_below(bad), -1);
  }
  EXPECT_EQ(ws().owner_map, owners);
  EXPECT_EQ(ws().z_order, order);
  EXPECT_EQ(sys::top_window(), q);
}

}  // namespace
