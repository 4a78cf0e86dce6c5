// tests/ui/event_fetch_test.cpp: the event fetch through the product's
// wiring: scripted keys and mouse events travel the platform keyboard, the
// system's event reader and the interpreter's input loop; the clock is the
// platform's settable time of day. AUTO, MOVE and IDLE events, the cadence
// of auto-repeat across midnight, double clicks, the main-menu key and F10,
// and the network refresh interval.
#include "ui/event_fetch.h"
#include "ui/events.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui_wiring.h"
#include "system/cnf.h"
#include "platform/clock.h"
#include "platform/input_wait.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/platform_state.h"
#include "storage/storage_state.h"
#include "system/keyboard.h"
#include "system/message_box.h"
#include "system/system_state.h"
#include "system/mouse.h"
#include "tests/support/fresh_state.h"
#include "system/cnf.h"
#include "ui/desktop_loop.h"
#include "ui/mouse_click.h"
#include "ui/ui_state.h"
#include "views/views_state.h"
#include "vm/expr_opcodes.h"
#include "vm/input_loop.h"
#include "vm/vm_state.h"

namespace {

constexpr int32_t kNearMidnight = platform::kHundredthsPerDay - 10;

struct Seen {
  std::vector<int> internal_errors;
  int refreshes = 0;
  int wait_flag = 0;
  int program_menu_keys = 0;
};
Seen g_seen;

class EventFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_all_states();
    vm::vm_reset_for_tests();
    ui::ui_reset_for_tests();
    views::views_reset_for_tests();
    storage::storage_reset_for_tests();
    g_seen = Seen{};
    platform::platform_state().console_quiet = true;
    platform::clock_set_hundredths(100000);
    sys::keyboard_init();
    platform::platform_state().mouse.present = true;
    sys::mouse_startup();
    app::wire_ui_services();
    ui::event_fetch_start();
    ui::UiServices& s = ui::ui_services();
    ui::ui_state().hooks.internal_error = [](int n) { g_seen.internal_errors.push_back(n); };
    s.refresh_changed_images = [] { ++g_seen.refreshes; };
    s.ui_wait_flag = [] { return g_seen.wait_flag; };
    s.program_menu_key = [] { ++g_seen.program_menu_keys; };
    unsetenv("RKMAINALLOWED");
  }
  void TearDown() override {
    unsetenv("RKMAINALLOWED");
    test_support::reset_all_states();
    ui::ui_reset_for_tests();
  }
};

const sys::EventRecord& current() { return sys::keyboard_state().current; }

struct Fetched {
  int result;
  uint8_t kind;
  int action, col, row, buttons, clicks;
};

Fetched fetch() {
  const int r = ui::next_event();
  const sys::EventRecord& e = current();
  return {r, e.kind, int16_t(e.word[0]), int16_t(e.word[1]), int16_t(e.word[2]), int16_t(e.word[3]),
          int16_t(e.word[4])};
}

void press(int col, int row) { platform::keyboard_inject_mouse(platform::kMouseLeftPress, col, row); }
void release(int col, int row) { platform::keyboard_inject_mouse(platform::kMouseLeftRelease, col, row); }

TEST_F(EventFetch, AHeldButtonRepeatsAfterSevenTenthsThenEveryTenth) {
  press(10, 5);
  Fetched f = fetch();
  ASSERT_EQ(f.kind, sys::kEventMouse);
  EXPECT_EQ(f.action, ui::kMouseDown);
  // The first pass without input starts the pointer timer.
  EXPECT_EQ(fetch().kind, sys::kEventNone);
  struct Step { const char* what; int32_t advance; uint8_t kind; };
  const Step steps[] = {
      {"0.70 s: not yet", 70, sys::kEventNone},
      {"0.71 s: the first AUTO", 1, sys::kEventMouse},
      {"timer restarted", 0, sys::kEventNone},
      {"0.10 s later: not yet", 10, sys::kEventNone},
      {"0.11 s: the next AUTO", 1, sys::kEventMouse},
      {"restarted again", 0, sys::kEventNone},
      {"0.11 s: and the next", 11, sys::kEventMouse},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    platform::clock_advance(s.advance);
    f = fetch();
    EXPECT_EQ(f.kind, s.kind);
    if (s.kind != sys::kEventMouse) continue;
    EXPECT_EQ(f.action, ui::kMouseAuto);
    EXPECT_EQ(f.result, -1);
    EXPECT_EQ(f.col, 10);
    EXPECT_EQ(f.row, 5);
    EXPECT_EQ(f.clicks, 1);
  }
}

TEST_F(EventFetch, AutoRepeatGoesOnAcrossMidnight) {
  platform::clock_set_hundredths(kNearMidnight);
  press(3, 3);
  ASSERT_EQ(fetch().action, ui::kMouseDown);
  EXPECT_EQ(fetch().kind, sys::kEventNone);  // timer starts at 23:59:59.90
  platform::clock_set_hundredths(60);        // 0.70 s later, after midnight
  EXPECT_EQ(fetch().kind, sys::kEventNone);
  platform::clock_set_hundredths(61);
  const Fetched f = fetch();
  EXPECT_EQ(f.kind, sys::kEventMouse);
  EXPECT_EQ(f.action, ui::kMouseAuto);
}

TEST_F(EventFetch, MovingWithTheButtonHeldDragsAndWithoutItMoves) {
  press(10, 5);
  ASSERT_EQ(fetch().action, ui::kMouseDown);
  // The pointer moves by one cell; the driver knows, no ring entry says so.
  platform::mouse_driver_set_position(11 * platform::kMouseUnitsPerCell, 5 * platform::kMouseUnitsPerCell);
  Fetched f = fetch();
  EXPECT_EQ(f.kind, sys::kEventMouse);
  EXPECT_EQ(f.action, ui::kMouseDrag);
  EXPECT_EQ(f.col, 11);
  EXPECT_EQ(f.buttons, platform::kMouseButtonLeft);
  release(11, 5);
  f = fetch();
  EXPECT_EQ(f.action, ui::kMouseUp);
  platform::mouse_driver_set_position(20 * platform::kMouseUnitsPerCell, 7 * platform::kMouseUnitsPerCell);
  // A MOVE without buttons is made, but the engine's fetch drops it only
  // when asked for interactive input; through next_event it is delivered.
  f = fetch();
  EXPECT_EQ(f.kind, sys::kEventMouse);
  EXPECT_EQ(f.action, ui::kMouseMove);
  EXPECT_EQ(f.buttons, 0);
  EXPECT_EQ(f.col, 20);
  EXPECT_EQ(f.row, 7);
  // The interactive source drops a MOVE without buttons.
  platform::mouse_driver_set_position(22 * platform::kMouseUnitsPerCell, 7 * platform::kMouseUnitsPerCell);
  const int r = ui::next_interactive_event();
  EXPECT_EQ(r, -1);
  EXPECT_EQ(current().kind, sys::kEventNone);
}

TEST_F(EventFetch, DoubleClicksNeedTheSameCellAndButtonWithinOnePointTwoSeconds) {
  struct Case { const char* what; int32_t gap; int col; bool move_between; int clicks; };
  const Case cases[] = {
      {"1.1 s apart", 110, 10, false, 2},
      {"1.19 s apart", 119, 10, false, 2},
      {"1.2 s apart", 120, 10, false, 1},
      {"on the next cell", 50, 11, false, 1},
      {"a move between", 50, 10, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    press(10, 5);
    ASSERT_EQ(fetch().action, ui::kMouseDown);
    release(10, 5);
    ASSERT_EQ(fetch().action, ui::kMouseUp);
    if (c.move_between) {
      platform::mouse_driver_set_position(30 * platform::kMouseUnitsPerCell, 9 * platform::kMouseUnitsPerCell);
      ASSERT_EQ(fetch().action, ui::kMouseMove);
      platform::mouse_driver_set_position(10 * platform::kMouseUnitsPerCell, 5 * platform::kMouseUnitsPerCell);
      ASSERT_EQ(fetch().action, ui::kMouseMove);
    }
    platform::clock_advance(c.gap);
    press(c.col, 5);
    const Fetched f = fetch();
    ASSERT_EQ(f.action, ui::kMouseDown);
    EXPECT_EQ(f.clicks, c.clicks);
  }
}

TEST_F(EventFetch, IdleEventsComeEveryTenthPassWithoutInputAndThePassesWait) {
  // Input that never ends and never comes: the fetch must wait between
  // passes instead of spinning, and make IDLE on the tenth.
  ui::ui_services().input_by_run_mode = [] { return 0; };
  ui::fetch_state().fetch_ticks = 0;
  const Fetched f = fetch();
  EXPECT_EQ(f.kind, sys::kEventIdle);
  EXPECT_EQ(f.result, -1);
  EXPECT_EQ(ui::fetch_state().input_waits, 9);
  EXPECT_EQ(ui::fetch_state().fetch_ticks, 1);
  ui::fetch_state().input_waits = 0;
  EXPECT_EQ(fetch().kind, sys::kEventIdle);
  EXPECT_EQ(ui::fetch_state().input_waits, 8);  // ticks start again from 1
}

// A one-line message stays up through the IDLE events made while nothing
// comes in, and goes with the user's next key.
TEST_F(EventFetch, AMessageOutlivesIdleEventsAndGoesWithTheNextKey) {
  ASSERT_GE(sys::show_message("There is no window to choose"), 0);
  ASSERT_NE(sys::message_box_window(), 0);
  int (*wired_input)() = ui::ui_services().input_by_run_mode;
  ui::ui_services().input_by_run_mode = [] { return 0; };
  for (int i = 0; i < 3; ++i) ASSERT_EQ(fetch().kind, sys::kEventIdle);
  EXPECT_NE(sys::message_box_window(), 0);
  EXPECT_EQ(sys::system_state().messages.pending_message, "There is no window to choose");
  ui::ui_services().input_by_run_mode = wired_input;
  platform::keyboard_inject_key(0x1E61);  // 'a'
  EXPECT_EQ(fetch().result, 'a');
  EXPECT_EQ(sys::message_box_window(), 0);
  EXPECT_TRUE(sys::system_state().messages.pending_message.empty());
}

TEST_F(EventFetch, UsedUpScriptedInputEndsWithAnEventOfKindNone) {
  platform::keyboard_inject_key(0x1E61);  // 'a'
  EXPECT_EQ(fetch().result, 'a');
  const Fetched f = fetch();
  EXPECT_EQ(f.result, -1);
  EXPECT_EQ(f.kind, sys::kEventNone);
}

TEST_F(EventFetch, TheMainMenuKeyPassesOnlyWhenTheSettingIsExactlyYes) {
  struct Case { const char* value; bool passed; };
  const Case cases[] = {{nullptr, false}, {"Yes", true}, {"yes", false}, {"YES", false}, {"", false}, {"Yes ", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    SetUp();
    if (c.value) setenv("RKMAINALLOWED", c.value, 1);
    platform::keyboard_inject_key(0x7100);  // Alt-F10
    const Fetched f = fetch();
    if (c.passed) {
      EXPECT_EQ(f.result, -113);
      EXPECT_EQ(f.kind, sys::kEventKey);
    } else {
      EXPECT_EQ(f.result, -1);
      EXPECT_EQ(f.kind, sys::kEventNone);  // swallowed; the script then ran out
    }
  }
}

TEST_F(EventFetch, TheDevelopmentEnvironmentRunningNoProgramTakesTheMainMenuKeyWithoutTheSetting) {
  for (const char* value : {static_cast<const char*>(nullptr), "no"}) {
    SCOPED_TRACE(value ? value : "(unset)");
    SetUp();
    if (value) setenv("RKMAINALLOWED", value, 1);
    sys::set_param_word(0, 1);
    platform::keyboard_inject_key(0x7100);  // Alt-F10
    const Fetched f = fetch();
    EXPECT_EQ(f.result, -113);
    EXPECT_EQ(f.kind, sys::kEventKey);
  }
}

TEST_F(EventFetch, F10FollowsTheScriptsWaitFlag) {
  struct Case { int flag; int result; int menu_keys; };
  const Case cases[] = {{0, -68, 0}, {1, -68, 1}, {2, -1, 0}, {3, -68, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    SetUp();
    g_seen.wait_flag = c.flag;
    platform::keyboard_inject_key(0x4400);  // F10
    EXPECT_EQ(fetch().result, c.result);
    EXPECT_EQ(g_seen.program_menu_keys, c.menu_keys);
  }
  // Through next_interactive_event (source 2) the wait flag is not asked.
  SetUp();
  g_seen.wait_flag = 2;
  platform::keyboard_inject_key(0x4400);
  EXPECT_EQ(ui::next_interactive_event(), -68);
}

TEST_F(EventFetch, NetworkRefreshRunsAtItsIntervalAcrossMidnightAndNeverWhenOff) {
  ui::ui_services().net_session = [] { return 3; };
  struct Step { int32_t at; int refreshes; };
  platform::clock_set_hundredths(platform::kHundredthsPerDay - 300);
  ui::set_net_refresh_seconds(5);
  const Step steps[] = {
      {platform::kHundredthsPerDay - 100, 0},  // 2 s
      {199, 0},                                // 4.99 s, after midnight
      {200, 1},                                // 5 s
      {500, 1},                                // 3 s since
      {699, 1},                                // 4.99 s since
      {700, 2},                                // 5 s since
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    platform::clock_set_hundredths(s.at);
    platform::keyboard_inject_key(0x1E61);
    EXPECT_EQ(fetch().result, 'a');
    EXPECT_EQ(g_seen.refreshes, s.refreshes);
  }
  ui::set_net_refresh_seconds(0);
  for (int32_t t : {1000, 400000, 8000000}) {
    platform::clock_set_hundredths(t);
    platform::keyboard_inject_key(0x1E61);
    EXPECT_EQ(fetch().result, 'a');
  }
  EXPECT_EQ(g_seen.refreshes, 2);
  // A single-user run never refreshes.
  ui::ui_services().net_session = [] { return -1; };
  ui::set_net_refresh_seconds(1);
  platform::clock_advance(500);
  platform::keyboard_inject_key(0x1E61);
  EXPECT_EQ(fetch().result, 'a');
  EXPECT_EQ(g_seen.refreshes, 2);
  // The setting is held to 0 .. 3600 seconds.
  ui::set_net_refresh_seconds(99999);
  EXPECT_EQ(ui::fetch_state().net_refresh_interval, 360000);
}

// A pass that found nothing sleeps until the next thing the clock brings:
// with none, until input comes; the network refresh's next turn while it
// runs; the short cadence while the clock makes events of its own or
// something is queued.
TEST_F(EventFetch, AnIdlePassSleepsUntilTheNextThingTheClockBrings) {
  struct Case {
    const char* what;
    int session;           // this user's network session, -1 single-user
    int refresh_seconds;   // the refresh setting
    int32_t since;         // hundredths since the last refresh
    void (*also)();        // what else holds
    int wait_ms;
  };
  const auto none = [] {};
  const Case cases[] = {
      {"single-user, nothing to do", -1, 3, 100, none, platform::kWaitForInput},
      {"shared: the rest of the interval", 2, 5, 200, none, 3000},
      {"shared, the refresh due", 2, 5, 500, none, 0},
      {"shared, the refresh off", 2, 0, 100, none, platform::kWaitForInput},
      {"shared, a field in field view", 2, 5, 200, [] { vm::vm_state().format.field_view_active = true; },
       platform::kWaitForInput},
      {"a button held", -1, 3, 0, [] { ui::ui_state().mouse.button_held = 1; }, ui::kInputWaitMs},
      {"a script traps IDLE", -1, 3, 0, [] { ui::ui_services().idle_trapped_by_wait = [] { return 1; }; },
       ui::kInputWaitMs},
      {"a script traps a shared change", 2, 5, 200,
       [] { ui::ui_services().action_trapped_by_wait = [](int code) { return code == 542 ? 1 : 0; }; },
       ui::kInputWaitMs},
      {"an event queued", 2, 5, 200, [] { sys::push_event(sys::EventRecord{}); }, ui::kInputWaitMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    vm::set_run_mode(vm::kRunInteractive);  // the user's keys: the refresh's run mode
    static int g_session;
    g_session = c.session;
    ui::ui_services().net_session = [] { return g_session; };
    ui::set_net_refresh_seconds(c.refresh_seconds);
    platform::clock_advance(c.since);
    c.also();
    EXPECT_EQ(ui::fetch_idle_wait_ms(), c.wait_ms);
  }
}

// The interval comes from the settings at start-up (the REFRESH item as
// the settings left it); a change of the setting is kept there and starts
// the timing again from now.
TEST_F(EventFetch, TheStartTakesTheSettingsIntervalAndAChangeIsKeptInTheSettings) {
  ui::ui_services().net_session = [] { return 3; };
  sys::system_state().settings.refresh_interval = 4;
  ui::desktop_input_startup();
  EXPECT_EQ(ui::fetch_state().net_refresh_interval, 400);
  platform::clock_advance(399);
  platform::keyboard_inject_key(0x1E61);
  EXPECT_EQ(fetch().result, 'a');
  EXPECT_EQ(g_seen.refreshes, 0);
  platform::clock_advance(1);
  platform::keyboard_inject_key(0x1E61);
  EXPECT_EQ(fetch().result, 'a');
  EXPECT_EQ(g_seen.refreshes, 1);

  platform::clock_advance(300);
  ui::set_net_refresh_seconds(2);
  EXPECT_EQ(sys::system_state().settings.refresh_interval, 2);
  platform::clock_advance(199);
  platform::keyboard_inject_key(0x1E61);
  EXPECT_EQ(fetch().result, 'a');
  EXPECT_EQ(g_seen.refreshes, 1) << "the timing started again at the change";
  ui::set_net_refresh_seconds(-5);
  EXPECT_EQ(sys::system_state().settings.refresh_interval, 0);
  EXPECT_EQ(ui::fetch_state().net_refresh_interval, 0);
}

TEST_F(EventFetch, ARedeliveredEventComesOnceMore) {
  platform::keyboard_inject_key(0x1E61);
  EXPECT_EQ(fetch().result, 'a');
  ui::fetch_state().redeliver_flag = 1;
  EXPECT_EQ(fetch().result, 'a');
  EXPECT_EQ(ui::fetch_state().redeliver_flag, 2);
}

TEST_F(EventFetch, TheProductWiringLeavesNoServiceEmpty) {
  EXPECT_EQ(ui::ui_services_missing(), "");
  ui::ui_reset_for_tests();
  EXPECT_EQ(ui::ui_services_missing(), "input_by_run_mode");
  app::wire_ui_services();
  EXPECT_EQ(ui::ui_services_missing(), "");
  EXPECT_GT(app::kUiServiceSeamCount, 0);
}

}  // namespace
