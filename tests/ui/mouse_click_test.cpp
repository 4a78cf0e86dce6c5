// tests/ui/mouse_click_test.cpp: the double-click marker.
#include "ui/mouse_click.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/clock.h"
#include "ui/ui_state.h"

namespace {

// Entries waiting for the hook, oldest first. The cases share it, so SetUp empties it.
std::deque<ui::MouseRingEntry> g_ring;

// On an empty ring it returns false and leaves *out as it was.
bool take_entry(ui::MouseRingEntry* out) {
  if (g_ring.empty()) return false;
  *out = g_ring.front();
  g_ring.pop_front();
  return true;
}

class MouseClick : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ui_reset_for_tests();
    g_ring.clear();
    platform::clock_set_hundredths(0);
    ui::ui_state().hooks.take_mouse_entry = take_entry;
  }
  // The clock setting outlives the fixture object, so the system clock is put back for the tests
  // that follow.
  void TearDown() override { platform::clock_use_system(); }
};

// Takes one entry at time t, and delivers what was made as the fetch does.
ui::MouseEvent take_at(uint32_t t, int16_t action, int16_t col, int16_t row, int16_t buttons) {
  platform::clock_set_hundredths(int32_t(t));
  g_ring.push_back(ui::MouseRingEntry{action, col, row, buttons, 1});
  // -1 means that an entry was taken and made into an event; an empty ring gives 0.
  EXPECT_EQ(ui::mark_mouse_double_click(), -1);
  // Copied before the delivery, so callers check the event as the marker made it.
  const ui::MouseEvent e = ui::ui_state().mouse.current;
  ui::mouse_event_delivered(e);
  return e;
}

struct SecondPress {
  const char* name;
  uint32_t at;            // time of the second press; the first is at 1000
  int16_t col, row;       // the first is at (10, 5)
  // Button masks: 3 then 2 have a bit in common and can pair, 1 then 2 have none and cannot.
  int16_t first_buttons, second_buttons;
  bool move_between;      // a MOVE delivered between the two
  int16_t want_clicks;
};

TEST_F(MouseClick, SecondPressIsADoubleClickOnlyWhenEveryRuleHolds) {
  // The limit is 120 hundredths and is itself too late: 1119 - 1000 = 119 gives 2 clicks, 1120 -
  // 1000 = 120 gives 1.
  const SecondPress cases[] = {
      {"same cell and button, 1.1 s", 1110, 10, 5, 1, 1, false, 2},
      {"119 hundredths", 1119, 10, 5, 1, 1, false, 2},
      {"exactly 1.2 s", 1120, 10, 5, 1, 1, false, 1},
      {"later still", 1500, 10, 5, 1, 1, false, 1},
      {"next column", 1050, 11, 5, 1, 1, false, 1},
      {"next row", 1050, 10, 6, 1, 1, false, 1},
      {"other button", 1050, 10, 5, 1, 2, false, 1},
      {"a common button of two", 1050, 10, 5, 3, 2, false, 2},
      {"a move between", 1050, 10, 5, 1, 1, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Run by hand because the fixture's own call covers only the first row; the press of one row
    // must not pair with the first press of the next.
    SetUp();
    EXPECT_EQ(take_at(1000, ui::kMouseDown, 10, 5, c.first_buttons).clicks, 1);
    take_at(1010, ui::kMouseUp, 10, 5, 0);
    // The pointer goes to column 12 and back to 10, so the second press meets the cell, button and
    // time rules, and only the moves can make it a single click.
    if (c.move_between) {
      take_at(1020, ui::kMouseMove, 12, 5, 0);
      take_at(1030, ui::kMouseMove, 10, 5, 0);
    }
    EXPECT_EQ(take_at(c.at, ui::kMouseDown, c.col, c.row, c.second_buttons).clicks, c.want_clicks);
  }
}

// The second press comes 50 hundredths after the first and counts 2; its release, which carries no
// buttons, reports the same 2.
TEST_F(MouseClick, ReleaseTakesTheClicksOfTheLastPress) {
  take_at(1000, ui::kMouseDown, 3, 3, 1);
  take_at(1005, ui::kMouseUp, 3, 3, 0);
  EXPECT_EQ(take_at(1050, ui::kMouseDown, 3, 3, 1).clicks, 2);
  EXPECT_EQ(take_at(1060, ui::kMouseUp, 3, 3, 0).clicks, 2);
  EXPECT_EQ(ui::ui_state().mouse.button_held, 0);
}

// The third press is 20 hundredths after the second and 40 after the first, so time cannot be what
// makes it count 1: a finished pair starts the count over.
TEST_F(MouseClick, ADoubleClickIsNotTheStartOfAnother) {
  take_at(1000, ui::kMouseDown, 3, 3, 1);
  take_at(1005, ui::kMouseUp, 3, 3, 0);
  EXPECT_EQ(take_at(1020, ui::kMouseDown, 3, 3, 1).clicks, 2);
  take_at(1025, ui::kMouseUp, 3, 3, 0);
  EXPECT_EQ(take_at(1040, ui::kMouseDown, 3, 3, 1).clicks, 1);
}

TEST_F(MouseClick, PressHoldsTheButtonUntilItsRelease) {
  take_at(1000, ui::kMouseDown, 1, 1, 1);
  EXPECT_EQ(ui::ui_state().mouse.button_held, 1);
  take_at(1001, ui::kMouseUp, 1, 1, 0);
  EXPECT_EQ(ui::ui_state().mouse.button_held, 0);
}

// The clock wraps to 0 at midnight: 30 hundredths before it and 40 after it make 70, under the
// limit, though the plain difference of the two times is negative.
TEST_F(MouseClick, IntervalCountsAcrossMidnight) {
  take_at(ui::kHundredthsPerDay - 30, ui::kMouseDown, 2, 2, 1);
  take_at(ui::kHundredthsPerDay - 20, ui::kMouseUp, 2, 2, 0);
  EXPECT_EQ(take_at(40, ui::kMouseDown, 2, 2, 1).clicks, 2);
}

// A missing hook is allowed and answers as an empty ring does.
TEST_F(MouseClick, EmptyRingGivesNoEvent) {
  EXPECT_EQ(ui::mark_mouse_double_click(), 0);
  ui::ui_state().hooks.take_mouse_entry = nullptr;
  EXPECT_EQ(ui::mark_mouse_double_click(), 0);
}

// The four values differ, so two swapped fields would show. A drag with no press before it still
// counts 1 click.
TEST_F(MouseClick, EntryFieldsBecomeTheEvent) {
  g_ring.push_back(ui::MouseRingEntry{ui::kMouseDrag, 41, 17, 4, 1});
  ASSERT_EQ(ui::mark_mouse_double_click(), -1);
  const ui::MouseEvent& e = ui::ui_state().mouse.current;
  EXPECT_EQ(e.action, ui::kMouseDrag);
  EXPECT_EQ(e.column, 41);
  EXPECT_EQ(e.row, 17);
  EXPECT_EQ(e.buttons, 4);
  EXPECT_EQ(e.clicks, 1);
}

}  // namespace
