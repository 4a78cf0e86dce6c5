// tests/system/mouse_test.cpp: the mouse ring's drop and collapse rules, the
// user routine, the simulated entries, and the frame hit test.
#include <gtest/gtest.h>

#include "platform/mouse.h"
#include "platform/platform_state.h"
#include "system/keyboard.h"
#include "system/mouse.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_frame.h"
#include "tests/support/command_line.h"
#include "tests/system/system_fixture.h"
#include "tests/system/window_fixture.h"

namespace {

// Feeds the mouse ring, reads it back and checks which entries survive, then asks the frame hit
// test which part of a window lies under a cell. Events enter through the append and queue calls,
// the user routine or the driver, and leave by a pop or by a take into the current keyboard
// request. The ring tests share the state behind ms(), where read_pos marks the oldest entry and
// count tells how many follow it. The hit tests create a framed script window, set its descriptor
// directly and compare answers for cells given relative to its corner.
sys::MouseState& ms() { return sys::mouse_state(); }

// Counts from read_pos and wraps at the capacity, so entry(0) is the oldest entry wherever the
// ring starts. Nothing compares i with count, so check count first or a slot no longer in use may
// be read.
const sys::MouseEventEntry& entry(int i) { return ms().ring[(ms().read_pos + i) % sys::kMouseRingCapacity]; }

class Ring : public test_support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    // Set by hand because these tests do not run mouse_startup; with 0 here a take leaves the ring
    // untouched.
    ms().has_mouse = 1;
  }
};

TEST_F(Ring, IdenticalPressesCollapseToOne) {
  sys::append_mouse_event(1, 16, 16, sys::kMousePress);
  sys::append_mouse_event(1, 16, 16, sys::kMousePress);
  EXPECT_EQ(ms().count, 1);
  // The second press takes no slot of its own; it shows up as repeat 1 on the first.
  EXPECT_EQ(entry(0).repeat, 1);
}

TEST_F(Ring, PressReleasePressLosesTheRelease) {
  // Kept as the rule says: a repeat of the oldest entry cuts the ring to it.
  sys::append_mouse_event(1, 16, 16, sys::kMousePress);
  sys::append_mouse_event(0, 16, 16, sys::kMouseRelease);
  // The count goes 1, 2 and back to 1: this press matches entry 0, so the release behind it is cut
  // away.
  sys::append_mouse_event(1, 16, 16, sys::kMousePress);
  ASSERT_EQ(ms().count, 1);
  EXPECT_EQ(entry(0).kind, sys::kMousePress);
}

TEST_F(Ring, SuppressedHidingKeepsRepeats) {
  // The same two presses as in the first test, but with this flag set neither is folded into the
  // other.
  ms().pointer_hide_suppressed = 1;
  sys::append_mouse_event(1, 16, 16, sys::kMousePress);
  sys::append_mouse_event(1, 16, 16, sys::kMousePress);
  EXPECT_EQ(ms().count, 2);
}

TEST_F(Ring, FullRingDropsBackToTheNewestOfTheSameKind) {
  // Ten entries: press/release pairs at different places, then two moves.
  for (int i = 0; i < 4; ++i) {
    // Each pair has its own column (0, 8, 16, 24), so no event repeats the oldest entry and slots
    // 0 to 7 fill with press, release, press and so on.
    sys::append_mouse_event(1, 8 * i, 0, sys::kMousePress);
    sys::append_mouse_event(0, 8 * i, 0, sys::kMouseRelease);
  }
  sys::append_mouse_event(0, 100, 0, sys::kMouseMove);
  sys::append_mouse_event(0, 108, 0, sys::kMouseMove);
  ASSERT_EQ(ms().count, 10);
  // The search runs back from the newest entry: slots 9 and 8 are moves, slot 7 is a release.
  // Cutting there leaves seven entries, and the new release becomes the eighth.
  sys::append_mouse_event(0, 200, 0, sys::kMouseRelease);
  // The two moves and the newest release (slot 7) went; the new release is last.
  ASSERT_EQ(ms().count, 8);
  // Entry 6 is the press of the last pair, i = 3, hence column 8 * 3 = 24.
  EXPECT_EQ(entry(6).kind, sys::kMousePress);
  EXPECT_EQ(entry(6).col, 24);
  EXPECT_EQ(entry(7).kind, sys::kMouseRelease);
  EXPECT_EQ(entry(7).col, 200);
}

TEST_F(Ring, FullRingWithoutTheKindEmptiesBeforeAdding) {
  // Ten presses at columns 0 to 72 fill the ring with a single kind, so the search for an earlier
  // move finds nothing to cut back to.
  for (int i = 0; i < 10; ++i) sys::append_mouse_event(1, 8 * i, 0, sys::kMousePress);
  sys::append_mouse_event(0, 0, 0, sys::kMouseMove);
  ASSERT_EQ(ms().count, 1);
  EXPECT_EQ(entry(0).kind, sys::kMouseMove);
}

TEST_F(Ring, QueueInFrontIsTakenNextAndErrorsAreReported) {
  test_support::ScopedEnv debugging("RKDEBUGING", "1");
  // The switches must be on before the failing pop, since the test reads the error text back from
  // the last message box.
  sys::system_state().handlers.developer_mode = true;
  sys::MouseEventEntry e;
  EXPECT_EQ(sys::pop_mouse_ring(&e), -1);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "internal error 815, see mqerr.txt, pelik");
  // An empty ring answers -1; otherwise the answer is an absolute slot number, not a distance from
  // read_pos.
  EXPECT_EQ(sys::newest_mouse_event(), -1);
  sys::queue_mouse_press(1, 2, 3, true);
  // The last argument chooses the end: true adds behind the newest entry, false puts the entry in
  // front. The release therefore comes out first, and the press queued before it is now the
  // newest, one slot after read_pos.
  sys::queue_mouse_release(1, 2, 3, 2, false);
  EXPECT_EQ(sys::newest_mouse_event(), (ms().read_pos + 1) % sys::kMouseRingCapacity);
  ASSERT_EQ(sys::pop_mouse_ring(&e), 0);
  EXPECT_EQ(e.kind, sys::kMouseRelease);
  EXPECT_EQ(e.repeat, 2);
  // The queue calls take cells and the ring stores units of eight: cell 2, 3 becomes 16, 24.
  EXPECT_EQ(e.col, 16);
  EXPECT_EQ(e.row, 24);
  while (ms().count < sys::kMouseRingCapacity) sys::queue_mouse_entry_kind7(true);
  // The reset also clears the developer switch, so it is set again before the next error is
  // provoked.
  sys::system_reset_for_tests();
  test_support::ScopedEnv again("RKDEBUGING", "1");
  sys::system_state().handlers.developer_mode = true;
  // Only the count is forced up; the entries need no content. A queue call on a full ring refuses
  // with -1, where an append makes room instead.
  ms().count = sys::kMouseRingCapacity;
  EXPECT_EQ(sys::queue_mouse_entry_kind6(5, true), -1);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "internal error 818, see mqerr.txt, pelik");
}

TEST_F(Ring, UserRoutineRoundsThePointerAndAppendsEachButton) {
  sys::user_mouse_handler(platform::kMouseMoved | platform::kMouseLeftPress | platform::kMouseRightRelease,
                          platform::kMouseButtonLeft, 8 * 5 + 4, 8 * 7 + 3);
  // The position is 44, 59: 44 / 8 = 5.5 goes up to 6, and 59 / 8 = 7.4 goes down to 7.
  EXPECT_EQ(ms().pointer_col, 6);   // rounded to the nearest cell
  EXPECT_EQ(ms().pointer_row, 7);
  EXPECT_EQ(ms().moved, 1);
  EXPECT_EQ(ms().activity, 1);
  // The move bit only sets the moved flag. The press and the release each get an entry, although
  // they came in one call.
  ASSERT_EQ(ms().count, 2);
  EXPECT_EQ(entry(0).kind, sys::kMousePress);
  EXPECT_EQ(entry(0).code, platform::kMouseButtonLeft);
  EXPECT_EQ(entry(1).kind, sys::kMouseRelease);
  // The release carries code 0 although the call passed the left button.
  EXPECT_EQ(entry(1).code, 0);
  // Taking truncates to the cell.
  EXPECT_EQ(sys::take_mouse_ring_into_request(), -1);
  // The take answers -1 once an entry has gone into this record. The entry still holds 44, so its
  // cell is 5 here while the rounded pointer cell is 6.
  const sys::EventRecord& r = sys::keyboard_state().current;
  EXPECT_EQ(r.kind, sys::kEventMouse);
  EXPECT_EQ(r.word[1], 5);
  EXPECT_EQ(r.word[2], 7);
  EXPECT_EQ(r.word[3], 1);
  EXPECT_EQ(r.word[4], 1);
  // Without a mouse the take answers 0 and the release stays queued, so the count is still 1.
  ms().has_mouse = 0;
  EXPECT_EQ(sys::take_mouse_ring_into_request(), 0);
  EXPECT_EQ(ms().count, 1);
}

TEST_F(Ring, DriverEventsReachTheRingThroughTheInstalledRoutine) {
  // The driver must report a mouse before mouse_startup looks for one and installs the user
  // routine.
  platform::platform_state().mouse.present = true;
  sys::mouse_startup();
  ASSERT_EQ(ms().has_mouse, 1);
  platform::mouse_driver_deliver(platform::kMouseLeftPress, 8 * 10, 8 * 3);
  ASSERT_EQ(ms().count, 1);
  EXPECT_EQ(entry(0).col, 80);
  // From here on a delivered event no longer reaches the ring, so the count stays at 1.
  sys::stop_mouse_events();
  platform::mouse_driver_deliver(platform::kMouseLeftRelease, 8 * 10, 8 * 3);
  EXPECT_EQ(ms().count, 1);
}

TEST_F(Ring, DialogControlSelect) {
  int value = 3;
  // Answers 1 when the value is already the chosen one; otherwise it stores the choice and answers
  // 0.
  EXPECT_EQ(sys::dialog_control_select(&value, 3), 1);
  EXPECT_EQ(sys::dialog_control_select(&value, 4), 0);
  EXPECT_EQ(value, 4);
}

class FrameHit : public window_test::Kernel {};

// A part of -1 means the cell belongs to no part: it is outside the window or on a piece of frame
// that does nothing.
struct PartCase {
  const char* what;
  int x, y;  // relative to the window's corner
  int part;
};

TEST_F(FrameHit, PartsOfAFramedScriptWindow) {
  int16_t w = sys::create_window(10, 4, 20, 10, 100, 100, sys::kKindScript, 0, "T", "", true);
  ASSERT_GE(w, 0);
  sys::WindowDescriptor& d = window_test::desc(w);
  // These cells answer with their parts only while the ability is on; the next test switches them
  // off and gets -1.
  d.a.canclose = d.a.canmaximize = d.a.canmove = d.a.canresize = 1;
  d.flags |= sys::kFlagVScroll | sys::kFlagHScroll;
  sys::set_vscroll_thumb(w, 50);  // halfway: page areas on both sides
  sys::set_hscroll_thumb(w, 50);
  // The thumbs are looked up in the window's own characters rather than computed here. A mark that
  // is not found leaves -1 and fails the range checks below.
  int vthumb = -1, hthumb = -1;
  uint8_t mark = sys::frame_char(sys::kFcMark);
  sys::WindowSlot* s = sys::window_slot(w);
  for (int y = 2; y <= 7; ++y)
    if (s->chars[size_t(y) * size_t(d.stride) + 19] == mark) vthumb = y;
  for (int x = 3; x <= 16; ++x)
    if (s->chars[size_t(9) * size_t(d.stride) + size_t(x)] == mark) hthumb = x;
  // The thumb must have a track cell on both sides, or the page cases at thumb - 1 and thumb + 1
  // would land on an arrow.
  ASSERT_GT(vthumb, 2);
  ASSERT_LT(vthumb, 7);
  ASSERT_GT(hthumb, 3);
  ASSERT_LT(hthumb, 16);
  const PartCase cases[] = {
      {"inside", 5, 5, sys::kPartInside},          {"close box", 3, 0, sys::kPartClose},
      {"close box left", 2, 0, sys::kPartClose},   {"title", 1, 0, sys::kPartTitle},
      {"maximize", 16, 0, sys::kPartMaximize},     {"title right", 18, 0, sys::kPartTitle},
      {"resize corner", 19, 9, sys::kPartResize},  {"resize left of it", 18, 9, sys::kPartResize},
      {"up arrow", 19, 1, sys::kPartArrowUp},      {"down arrow", 19, 8, sys::kPartArrowDown},
      {"v thumb", 19, vthumb, sys::kPartVThumb},   {"page down", 19, vthumb + 1, sys::kPartPageDown},
      {"right arrow", 17, 9, sys::kPartArrowRight}, {"left arrow", 2, 9, sys::kPartArrowLeft},
      {"h thumb", hthumb, 9, sys::kPartHThumb},    {"page right", hthumb + 1, 9, sys::kPartPageRight},
      {"bottom left of bar", 1, 9, -1},            {"left edge", 0, 5, -1},
      {"outside", 25, 5, -1},
      {"page up", 19, vthumb - 1, sys::kPartPageUp}, {"page left", hthumb - 1, 9, sys::kPartPageLeft},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The window's corner is 10, 4, so the close box case 3, 0 asks about screen cell 13, 4.
    EXPECT_EQ(sys::window_frame_part_at(w, 10 + c.x, 4 + c.y), c.part);
  }
}

TEST_F(FrameHit, AbilitiesDecideTheTopRowAndCorner) {
  int16_t w = sys::create_window(10, 4, 20, 10, 0, 0, sys::kKindScript, 0, "T", "", true);
  ASSERT_GE(w, 0);
  sys::WindowDescriptor& d = window_test::desc(w);
  d.a.canclose = d.a.canmaximize = d.a.canmove = d.a.canresize = 0;
  d.flags &= ~uint32_t(sys::kFlagVScroll | sys::kFlagHScroll);
  const PartCase cases[] = {
      {"no close box", 3, 0, -1}, {"no maximize", 16, 0, -1}, {"no move", 8, 0, -1},
      {"no resize", 19, 9, -1},   {"no v bar", 19, 3, -1},    {"no h bar", 5, 9, -1},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sys::window_frame_part_at(w, 10 + c.x, 4 + c.y), c.part);
  }
  // A narrow window: the close box wins where it overlaps the maximize box.
  int16_t n = sys::create_window(40, 4, 7, 6, 0, 0, sys::kKindScript, 0, "", "", true);
  ASSERT_GE(n, 0);
  sys::WindowDescriptor& nd = window_test::desc(n);
  nd.a.canclose = nd.a.canmaximize = 1;
  // Seven columns bring the boxes together: the maximize cell is column 16 of 20, four from the
  // right end, which here is column 3.
  nd.a.width = 7;
  EXPECT_EQ(sys::window_frame_part_at(n, 40 + 3, 4), sys::kPartClose);
  EXPECT_EQ(sys::window_frame_part_at(n, 40 + 4, 4), sys::kPartClose);
  // Without a frame every cell is inside.
  nd.a.hasframe = 0;
  EXPECT_EQ(sys::window_frame_part_at(n, 40, 4), sys::kPartInside);
  EXPECT_EQ(sys::window_frame_matches(n, 6, 5), 0);
  nd.a.hasframe = 1;
  EXPECT_EQ(sys::window_frame_matches(n, 6, 1), 1);
  EXPECT_EQ(sys::window_frame_matches(n, 0, 9), 1);
  EXPECT_EQ(sys::window_frame_matches(n, 9, 9), 0);
}

}  // namespace
