// tests/system/desktop_services_test.cpp: simulated mouse input: the group
// between its markers, taken before waiting entries, the room it makes.
#include <gtest/gtest.h>

#include <vector>

#include "system/desktop_services.h"
#include "system/mouse.h"
#include "system/system_state.h"
#include "tests/system/system_fixture.h"

namespace {

// Simulated mouse input is judged by what reaches the ring: a test fills it, take_all drains it
// into Taken values, and whole sequences are compared in order. Positions are divided by 8 on the
// way out, so expectations are written in cells. In them kind 6 opens a simulated group and kind 7
// closes it, with 0 for a press, 1 for a release and 2 for a move.
struct Taken {
  uint8_t kind;
  int code, col, row, repeat;
  bool operator==(const Taken& o) const {
    return kind == o.kind && code == o.code && col == o.col && row == o.row && repeat == o.repeat;
  }
};

std::vector<Taken> take_all() {
  std::vector<Taken> out;
  sys::MouseEventEntry e;
  while (sys::mouse_state().count > 0 && sys::pop_mouse_ring(&e) == 0)
    out.push_back({e.kind, e.code, e.col / 8, e.row / 8, e.repeat});
  return out;
}

class Simulated : public test_support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    sys::mouse_state().has_mouse = 1;
  }
};

TEST_F(Simulated, DoubleClickOnAFreeRingIsSixEntriesInOrder) {
  sys::simulate_mouse_double_click(0, 7, 3);
  // Two press and release pairs on one cell between the markers; the last release alone carries a
  // repeat of 2.
  const std::vector<Taken> want = {{6, 0, 0, 0, 1}, {0, 1, 7, 3, 1}, {1, 1, 7, 3, 1},
                                   {0, 1, 7, 3, 1}, {1, 1, 7, 3, 2}, {7, 0, 0, 0, 1}};
  EXPECT_EQ(take_all(), want);
  EXPECT_EQ(sys::mouse_state().pointer_col, 7);
  EXPECT_EQ(sys::mouse_state().pointer_row, 3);
}

TEST_F(Simulated, GroupIsTakenBeforeWaitingEntries) {
  sys::append_mouse_event(2, 80, 80, sys::kMousePress);
  sys::simulate_mouse_click(2, 1, 2);
  const std::vector<Taken> want = {{6, 0, 0, 0, 1}, {0, 2, 1, 2, 1}, {1, 2, 1, 2, 1}, {7, 0, 0, 0, 1},
                                   {0, 2, 10, 10, 1}};
  EXPECT_EQ(take_all(), want);
}

TEST_F(Simulated, AFullishRingLosesItsNewestEntriesInPairs) {
  // Positions 0, 8, 16, 24 and 32 come back as columns 0 to 4, so the column tells which entries
  // survived: four of the group plus three old ones make seven.
  for (int i = 0; i < 5; ++i) sys::append_mouse_event(1, 8 * i, 0, sys::kMousePress);
  sys::simulate_mouse_click(1, 40, 5);
  std::vector<Taken> got = take_all();
  // Five waiting, four or more: the two newest go, leaving the three oldest.
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0].kind, 6);
  EXPECT_EQ(got[3].kind, 7);
  EXPECT_EQ(got[4].col, 0);
  EXPECT_EQ(got[5].col, 1);
  EXPECT_EQ(got[6].col, 2);
}

TEST_F(Simulated, OffScreenCellsAreIgnoredAndDragsMoveBetweenTheCells) {
  // Column 80 and row 25 are the first ones off the screen. A drag with one bad end adds nothing,
  // not even its opening marker.
  sys::simulate_mouse_click(1, 80, 0);
  sys::simulate_mouse_drag(1, 0, 0, 0, 25);
  EXPECT_EQ(sys::mouse_state().count, 0);
  sys::simulate_mouse_drag(4, 1, 1, 9, 9);
  const std::vector<Taken> want = {{6, 0, 0, 0, 1}, {0, 4, 1, 1, 1}, {2, 4, 9, 9, 1}, {1, 4, 9, 9, 1},
                                   {7, 0, 0, 0, 1}};
  EXPECT_EQ(take_all(), want);
}

}  // namespace
