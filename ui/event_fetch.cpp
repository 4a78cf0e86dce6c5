// ui/event_fetch.cpp: the event fetch (ui/event_fetch.h): one pass reads
// input through the interpreter's input loop (after the network refresh when
// its interval is up); with no input it makes MOVE, AUTO and IDLE events
// from the pointer and the clock; then the event is filtered (F10, the
// main-menu key), kept, and offered to a waiting script.
//
// The mouse memory (the last mouse event delivered, the last press and its
// time, the held button) is the double-click marker's (ui/mouse_click.h);
// the fetch and the marker share it rather than keeping two copies.
#include "ui/event_fetch.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/input_wait.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "system/cnf.h"
#include "system/event_record.h"
#include "system/handlers.h"
#include "system/keyboard.h"
#include "system/message_box.h"
#include "system/mouse.h"
#include "system/system_state.h"
#include "system/screen_compose.h"
#include "ui/mouse_commands.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

constexpr int16_t kKeyF10 = -68;
constexpr int16_t kKeyAltF10 = -113;
constexpr uint32_t kDevelopmentModeWord = 1;  // word 0 of the parameter block
constexpr int16_t kKeyShiftF8 = -91;
constexpr int kProgramMenuBarWindow = 5;
constexpr int kLineWindows[] = {4, 6, 8};
constexpr int kTrapCodes[] = {541, 542, 543};
constexpr int kRecordBuffered = 1;
constexpr int kRunModeStatements = 1;
constexpr int kRunModeBuiltinWait = 8;

// What a pass ends in.
enum class Pass { Again, Deliver, Return };

FetchState& fs() { return ui_state().fetch; }
MouseClickState& mouse() { return ui_state().mouse; }
sys::EventRecord& cur() { return sys::keyboard_state().current; }
const UiServices& svc() { return ui_services(); }

int run_mode() { return svc().run_mode ? svc().run_mode() : 0; }
bool interactive() { return svc().run_mode_is_interactive && svc().run_mode_is_interactive() != 0; }

MouseEvent mouse_of(const sys::EventRecord& e) {
  return MouseEvent{int16_t(e.word[0]), int16_t(e.word[1]), int16_t(e.word[2]), int16_t(e.word[3]),
                    int16_t(e.word[4])};
}

sys::EventRecord record_of(const MouseEvent& m) {
  sys::EventRecord e;
  e.kind = sys::kEventMouse;
  e.word[0] = uint16_t(m.action);
  e.word[1] = uint16_t(m.column);
  e.word[2] = uint16_t(m.row);
  e.word[3] = uint16_t(m.buttons);
  e.word[4] = uint16_t(m.clicks);
  return e;
}

// The result an event is delivered with: a key's code, else -1.
int result_of(const sys::EventRecord& e) { return e.kind == sys::kEventKey ? int16_t(e.word[1]) : -1; }

bool main_menu_key_allowed() {
  const char* v = platform::env_value("RKMAINALLOWED");
  return v && std::strcmp(v, "Yes") == 0;
}

// The setting keeps a program's user inside the program: it gates Alt-F10
// only while a program runs. Outside the development environment one always
// does; the development environment runs none of its own yet.
bool program_runs() { return sys::param_word(0) != kDevelopmentModeWord; }

bool any_action_trapped() {
  for (int code : kTrapCodes)
    if (svc().action_trapped_by_wait && svc().action_trapped_by_wait(code)) return true;
  return false;
}

bool playing_back() {
  const sys::KeyboardOps& k = sys::keyboard_state().ops;
  return k.playback_armed && k.playback_armed();
}

// The network refresh runs at its interval while this holds.
bool net_refresh_on() {
  return svc().net_session && svc().net_session() >= 0 && fs().net_refresh_interval > 0 &&
         sys::recorder_state().state != kRecordBuffered && interactive() &&
         !(svc().field_view_editing && svc().field_view_editing());
}

// Step 2: the input, after the network refresh when it is due.
int input_with_net_refresh() {
  FetchState& f = fs();
  if (net_refresh_on()) {
    const int32_t now = ui_clock_now();
    if (ui_clock_elapsed(f.net_refresh_last, now) >= f.net_refresh_interval) {
      if (svc().refresh_changed_images) svc().refresh_changed_images();
      f.net_refresh_last = now;
      ++f.refreshes;
    }
  }
  return svc().input_by_run_mode ? svc().input_by_run_mode() : 0;
}

int read_input() {
  UiState& st = ui_state();
  if (st.message_pushed && sys::event_queue_count() > 0 && sys::recorder_state().state != kRecordBuffered) {
    const int saved = run_mode();
    if (svc().set_run_mode) svc().set_run_mode(0);
    const int r = input_with_net_refresh();
    if (svc().set_run_mode) svc().set_run_mode(saved);
    if (r != 0 && cur().kind == sys::kEventMessage) st.message_pushed = false;
    return r;
  }
  fs().redeliver_flag = 0;
  return input_with_net_refresh();
}

bool same_cell(const MouseEvent& a, int col, int row) { return a.column == col && a.row == row; }

// Synthesis, step 2's auto-repeat and drag part: true when an event was made.
bool synthesise_held(int col, int row) {
  MouseClickState& m = mouse();
  FetchState& f = fs();
  const MouseEvent& last = m.last_delivered;
  if (!same_cell(last, col, row)) {
    MouseEvent e = last;
    e.action = kMouseDrag;
    e.column = int16_t(col);
    e.row = int16_t(row);
    e.clicks = 1;
    cur() = record_of(e);
    return true;
  }
  // 0 means "not running": a reading of exactly midnight starts it at 1.
  const int32_t now = std::max<int32_t>(ui_clock_now(), 1);
  if (f.pointer_timer_start == 0) {
    f.pointer_timer_start = now;
    return false;
  }
  const int32_t waited = ui_clock_elapsed(f.pointer_timer_start, now);
  const bool due = last.action == kMouseDown ? waited > f.auto_repeat_delay : waited > f.auto_repeat_interval;
  if (!due) return false;
  MouseEvent e = last;
  e.action = kMouseAuto;
  e.clicks = 1;
  cur() = record_of(e);
  f.pointer_timer_start = 0;
  return true;
}

enum class Made { Nothing, Event, CountsAsRead };

Made synthesise() {
  MouseClickState& m = mouse();
  const MouseEvent& last = m.last_delivered;
  int col = last.column, row = last.row;
  // Without a mouse the pointer stays where the last event left it.
  (void)sys::read_mouse_state(&col, &row);
  const bool last_was_mouse = last.column >= 0;
  const bool held_action = last.action == kMouseDown || last.action == kMouseAuto || last.action == kMouseDrag ||
                           last.action == kMouseMove;
  Made made = Made::Nothing;
  if (last_was_mouse && m.button_held && held_action) {
    if (synthesise_held(col, row)) {
      sys::maybe_record_event(cur(), -1);
      made = Made::Event;
    }
  } else if (last_was_mouse && !same_cell(last, col, row)) {
    MouseEvent e = last;
    e.action = kMouseMove;
    e.buttons = 0;
    e.column = int16_t(col);
    e.row = int16_t(row);
    e.clicks = 1;
    cur() = record_of(e);
    made = Made::Event;
  } else {
    if (any_action_trapped()) {
      int changes[3] = {0, 0, 0};
      if (svc().refresh_current_shared_image &&
          svc().refresh_current_shared_image(&changes[0], &changes[1], &changes[2])) {
        for (int i = 0; i < 3; ++i)
          if (changes[i] && svc().action_trapped_by_wait(kTrapCodes[i]) && svc().wait_push_pending_code)
            svc().wait_push_pending_code(kTrapCodes[i]);
      }
      return Made::CountsAsRead;
    }
    if (fs().idle_every > 0 && fs().fetch_ticks % fs().idle_every == 0) {
      cur() = sys::EventRecord{};
      cur().kind = sys::kEventIdle;
      return Made::Event;
    }
    return Made::Nothing;
  }
  if (made == Made::Event) {
    m.last_delivered = mouse_of(cur());
    if (cur().word[0] != kMouseAuto) fs().pointer_timer_start = 0;
  }
  return made;
}

// Step 4 for a mouse event: Again to start the pass again, else Deliver.
Pass examine_mouse(int source) {
  MouseClickState& m = mouse();
  const int action = cur().word[0];
  if (action == kMouseDown) {
    const int col = int16_t(cur().word[1]), row = int16_t(cur().word[2]);
    if (source == kFetchSourceEngine) {
      const int owner = sys::compose_owner(col, row);
      const int last_row = sys::system_state().windows.screen_rows - 1;
      if (row == 0 && owner == kProgramMenuBarWindow) fs().wait_flagged = 1;
      if (row == last_row && std::find(std::begin(kLineWindows), std::end(kLineWindows), owner) !=
                                 std::end(kLineWindows)) {
        (void)frame_click_to_key_event(owner, col);
        return Pass::Again;
      }
    }
    m.last_press = mouse_of(cur());
    m.last_press_time = uint32_t(ui_clock_now());
  } else if (action == sys::kMouseEngine6) {
    sys::hide_mouse();
    m.press_buttons = int16_t(cur().word[3]);
    return Pass::Again;
  } else if (action == sys::kMouseEngine7) {
    sys::show_mouse();
    if (svc().set_run_mode) svc().set_run_mode(kRunModeStatements);
    return Pass::Again;
  }
  return Pass::Deliver;
}

// Step 4 for a key: Again when the key is dropped.
Pass examine_key(int source) {
  const int16_t code = int16_t(cur().word[1]);
  if (code == kKeyF10 && source == kFetchSourceEngine && interactive()) {
    const int flag = svc().ui_wait_flag ? svc().ui_wait_flag() : 0;
    if (flag == 1) {
      fs().wait_flagged = 1;
      if (svc().program_menu_key) svc().program_menu_key();
    } else if (flag == 2) {
      return Pass::Again;
    }
  }
  if (code == kKeyAltF10) {
    fs().fetch_ticks = 1;
    if (program_runs() && !main_menu_key_allowed()) return Pass::Again;
  }
  if (code == kKeyShiftF8 && sys::system_state().handlers.developer_mode) {
    fs().net_refresh_last = ui_clock_now();
    return Pass::Again;
  }
  return Pass::Deliver;
}

// Steps 5 to 7 for an event about to be delivered. Again, Return (deliver
// it), or Deliver meaning "examine the rewritten event from step 4".
Pass deliver(int source, bool synthesised) {
  sys::EventRecord& e = cur();
  if (e.kind == sys::kEventMouse) {
    if (run_mode() == kRunModeBuiltinWait) return Pass::Again;
    mouse_event_delivered(mouse_of(e));
    if (e.word[0] != kMouseAuto) fs().pointer_timer_start = 0;
  }
  sys::EventRecord kept;
  sys::copy_event_keep_last(&kept, e, false);
  const bool press = e.kind == sys::kEventMouse && e.word[0] == kMouseDown;
  if (e.kind == sys::kEventKey || press) sys::clear_message();
  // An IDLE event is made when nothing came in, a few times a second: a
  // message shown a moment ago stays up until the user's next input instead
  // of vanishing before it could be read.
  if (e.kind != sys::kEventIdle) {
    if (interactive()) sys::close_message_window();
    else sys::close_transient_message_box();
  }
  if (!synthesised) ui_engine().event_taken = true;
  const bool idle_or_move = e.kind == sys::kEventIdle || (e.kind == sys::kEventMouse && e.word[0] == kMouseMove);
  if (source > 0 || fs().engine_hold) return idle_or_move ? Pass::Again : Pass::Return;
  const int answer = svc().dispatch_event_to_wait ? svc().dispatch_event_to_wait(fs().wait_flagged) : -1;
  if (answer == -1) {
    if (idle_or_move) sys::maybe_record_event(e, -1);
    return Pass::Return;
  }
  return answer == 0 ? Pass::Deliver : Pass::Again;
}

bool input_has_ended() {
  return platform::keyboard_input_ended() && sys::event_queue_count() == 0 && sys::mouse_state().count == 0;
}

}  // namespace

FetchState& fetch_state() { return ui_state().fetch; }

void event_fetch_start() {
  fs() = FetchState{};
  set_net_refresh_seconds(sys::system_state().settings.refresh_interval);
}

void set_net_refresh_seconds(int seconds) {
  seconds = std::clamp(seconds, 0, kNetRefreshSecondsMax);
  sys::system_state().settings.refresh_interval = int16_t(seconds);
  fs().net_refresh_interval = seconds * 100;
  fs().net_refresh_last = ui_clock_now();
}

int32_t ui_clock_now() {
  const int32_t t = platform::clock_hundredths();
  return ((t % platform::kHundredthsPerDay) + platform::kHundredthsPerDay) % platform::kHundredthsPerDay;
}

int32_t ui_clock_elapsed(int32_t from, int32_t to) { return platform::clock_elapsed(from, to); }

int fetch_idle_wait_ms() {
  // Something is queued already: the next pass should take it, but a pass
  // that does not is not let spin.
  if (sys::event_queue_count() > 0 || sys::mouse_state().count > 0) return kInputWaitMs;
  const FetchState& f = fs();
  // The clock makes events of its own while a button is held (auto-repeat),
  // a script traps IDLE or the shared-change actions, or recorded events play
  // back: the passes keep their short cadence then.
  const bool idle_wanted = svc().idle_trapped_by_wait && svc().idle_trapped_by_wait();
  if (mouse().button_held || idle_wanted || any_action_trapped() || playing_back()) return kInputWaitMs;
  if (!net_refresh_on()) return platform::kWaitForInput;
  const int32_t left = f.net_refresh_interval - ui_clock_elapsed(f.net_refresh_last, ui_clock_now());
  return left <= 0 ? 0 : int(left) * 10;
}

int event_get_next(int source) {
  FetchState& f = fs();
  for (;;) {
    ++f.fetch_ticks;
    f.wait_flagged = 0;
    if (f.redeliver_flag == 1) {
      f.redeliver_flag = 2;
      return result_of(cur());
    }
    const int r = read_input();
    bool synthesised = false;
    if (r == 0) {
      const Made made = synthesise();
      if (made == Made::CountsAsRead) {
        platform::input_wait(kInputWaitMs);
        continue;
      }
      if (made == Made::Nothing) {
        if (input_has_ended()) {
          cur() = sys::EventRecord{};
          f.fetch_ticks = 1;
          return -1;
        }
        ++f.input_waits;
        // What a pass drew (a refresh of shared images) is shown before the
        // sleep: nothing else brings it to the terminal until input comes.
        platform::screen_present();
        platform::input_wait(fetch_idle_wait_ms());
        continue;
      }
      synthesised = true;
    }
    Pass p = Pass::Deliver;
    for (;;) {  // step 4, again for an event the script's WAIT rewrote
      if (!synthesised) {
        const uint8_t kind = cur().kind;
        if (kind == sys::kEventMouse) p = examine_mouse(source);
        else if (kind == sys::kEventKey) p = examine_key(source);
        else if (kind == sys::kEventMessage && r == -1) {
          ui_engine().event_taken = false;
          f.fetch_ticks = 1;
          return -1;
        } else if (kind >= sys::kEventAction && kind <= 10) {
          f.fetch_ticks = 1;
          return -1;
        } else {
          p = Pass::Deliver;
        }
        if (p == Pass::Again) break;
      }
      p = deliver(source, synthesised);
      if (p != Pass::Deliver) break;
      synthesised = false;
    }
    if (p == Pass::Return) {
      f.fetch_ticks = 1;
      return result_of(cur());
    }
  }
}

void event_fetch_install() { ui_state().hooks.event_get_next = event_get_next; }

}  // namespace ui
