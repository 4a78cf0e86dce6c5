// tests/ui/queue_fetch_desktop_test.cpp: the command queue, the event fetch
// and the frames on the headless desktop, started as the program starts it
// (the built DUVUVAV.CNF, the screen driver, the window tables, the wiring of
// app/): a full queue is an internal error the harness sees, the fetch's
// auto-repeat and double clicks come from the harness's clock and mouse, and
// a dialog frame's window stands on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui_wiring.h"
#include "platform/clock.h"
#include "platform/mouse.h"
#include "system/keyboard.h"
#include "system/window.h"
#include "tests/support/desktop_harness.h"
#include "ui/command_queue.h"
#include "ui/event_fetch.h"
#include "ui/events.h"
#include "ui/frames.h"
#include "ui/mouse_click.h"
#include "ui/ui_state.h"

namespace {

using test_support::DesktopHarness;

// The harness with the UI engine's services wired as the program wires them.
struct Desk {
  explicit Desk(int32_t clock = 0) : h(clock) {
    app::wire_ui_services();
    ui::event_fetch_start();
  }
  DesktopHarness h;
};

TEST(QueueOnTheDesktop, AFullQueueIsAnInternalErrorTheHarnessSeesNotALoss) {
  Desk d;
  for (int i = 0; i < ui::kUiQueueSize; ++i) ui::append_ui_command(20 + i % 50);
  EXPECT_TRUE(d.h.internal_errors().empty());
  const int beeps = d.h.beeps();
  ui::push_ui_command(33);
  EXPECT_EQ(d.h.internal_errors(), std::vector<int>{819});
  EXPECT_EQ(d.h.beeps(), beeps);  // a front push does not beep
  ui::append_ui_command(34);
  EXPECT_EQ(d.h.internal_errors(), (std::vector<int>{819, 819}));
  EXPECT_EQ(d.h.beeps(), beeps + 1);
  EXPECT_EQ(ui::ui_command_count(), ui::kUiQueueSize);
  EXPECT_EQ(ui::peek_ui_command(), 20);  // the first hundred are kept as they were
}

TEST(FetchOnTheDesktop, AutoRepeatAndDoubleClicksFollowTheHarnessClock) {
  Desk d(platform::kHundredthsPerDay - 50);
  d.h.mouse(platform::kMouseLeftPress, 30, 10);
  ASSERT_EQ(ui::next_event(), -1);
  EXPECT_EQ(sys::keyboard_state().current.word[0], ui::kMouseDown);
  EXPECT_EQ(ui::next_event(), -1);  // the pointer timer starts; the input has ended
  EXPECT_EQ(sys::keyboard_state().current.kind, sys::kEventNone);
  d.h.clock_set(21);  // 0.71 s later, past midnight
  ASSERT_EQ(ui::next_event(), -1);
  EXPECT_EQ(sys::keyboard_state().current.kind, sys::kEventMouse);
  EXPECT_EQ(sys::keyboard_state().current.word[0], ui::kMouseAuto);
  d.h.mouse(platform::kMouseLeftRelease, 30, 10);
  ASSERT_EQ(ui::next_event(), -1);
  EXPECT_EQ(sys::keyboard_state().current.word[0], ui::kMouseUp);
  // A second press 1.1 s after the first is a double click.
  d.h.clock_set(60);
  d.h.mouse(platform::kMouseLeftPress, 30, 10);
  ASSERT_EQ(ui::next_event(), -1);
  EXPECT_EQ(sys::keyboard_state().current.word[0], ui::kMouseDown);
  EXPECT_EQ(sys::keyboard_state().current.word[4], 2);
  EXPECT_TRUE(d.h.internal_errors().empty());
}

TEST(FramesOnTheDesktop, ADialogFramesWindowStandsOnTheScreenAndFreeingDropsItsPool) {
  Desk d;
  sys::window_startup_windows();  // the desktop's own windows, as the loop makes them at start
  const int f = ui::frame_push();
  ASSERT_EQ(f, 2);
  ui::frame_construct(-1, -1, 30, 7, '$', "Pick a table", 0, 0);
  ui::open_frame_window();
  const ui::UiFrame& fr = ui::ui_frame(f);
  ASSERT_GE(fr.window, 0);
  const test_support::CellPos at = d.h.find_text("Pick a table");
  ASSERT_TRUE(at.found()) << d.h.snapshot();
  EXPECT_EQ(d.h.owner_at(at.col, at.row), fr.window);
  // Centred on the screen: (80 - 30) / 2 and (rows - 7) / 2.
  EXPECT_EQ(fr.col, (80 - 30) / 2);
  EXPECT_EQ(fr.row, (d.h.rows() - 7) / 2);
  ui::frame_free(f);
  EXPECT_TRUE(ui::ui_frame(f).pool.empty());
  EXPECT_TRUE(d.h.internal_errors().empty());
}

}  // namespace
