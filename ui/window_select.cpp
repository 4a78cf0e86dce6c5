// ui/window_select.cpp: window selection with the mode check, the window
// list and the base mode (ui/window_select.h).
#include "ui/window_select.h"

#include <string>
#include <vector>

#include "system/cnf.h"
#include "system/mouse.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_cursor.h"
#include "system/window_groups.h"
#include "system/window_order.h"
#include "system/window_switch.h"
#include "ui/command_queue.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/menus.h"
#include "ui/ui_command_args.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "ui/window_commands.h"

namespace ui {

namespace {

// Brings a chosen window to the top and returns the desktop to its base mode. The window comes
// from window_to_select, the pointer or the list; window_mode_for asks whether the switch is
// allowed and which mode it needs, and activate_window_with_mode acts on the answer. That step
// falls back to the bar, queues a raise, or changes mode and raises at once. Work left for later
// travels as codes in the UI command queue, and the return value tells the engine how to go on.
constexpr int16_t kCodeRaise = 60, kCodeRetval = 61, kCodeModeChange = 64, kCodeSelectWindow = 42;
constexpr int kCodeEscResult = 9, kCodeF10Result = 10;

const WindowCommandServices& svc() { return window_command_services(); }
sys::EventRecord& cur() { return sys::keyboard_state().current; }

// A slot without a descriptor answers kind 0, so callers can test the kind instead of a null
// pointer.
uint8_t kind_of(int window) {
  const sys::WindowDescriptor* d = sys::window_descriptor(window);
  return d ? d->kind : 0;
}

// Without the hook the window order decides: a negative top window counts as empty.
bool desktop_empty() {
  const DesktopHooks& h = desktop_loop().hooks;
  return h.desktop_is_empty ? h.desktop_is_empty() != 0 : sys::top_window() < 0;
}

void set_mode_and_menu(int mode) {
  sys::set_interface_mode(mode);
  show_mode_menu(mode);
}

// Frames down to the bar, with the bar's default item highlighted again.
void back_to_bar() {
  close_ui_frames_to(1);
  menu_select_default_item(1, 1);
}

// What a refusal reports: -1 is a failure of the window's own step.
int allowed_or_failed(int answer) {
  // A failure is reported and then treated as a refusal, so callers see only 0 or 1.
  if (answer == -1) {
    (void)ui_internal_error(kInternalActivationFailed);
    return 0;
  }
  return answer ? 1 : 0;
}

// Through the mode check; the answer 1 when the window came forward.
int select_through_check(int window, int raise_only) {
  int mode = 0;
  const int allowed = window_mode_for(window, &mode);
  // Called on a refusal too, because that path brings the bar back.
  activate_window_with_mode(window, allowed, raise_only, mode);
  return allowed;
}

int go_to(bool checked) {
  const int window = ui_state().window_to_select;
  const uint8_t kind = kind_of(window);
  // An empty slot or a dialog is passed over, and the checked form then queues no answer.
  if (!kind || kind == sys::kKindDialog) return kEngineContinue;
  // Slots below kFirstUserSlot are raised without the mode check, so the queued answer is 1.
  if (window < sys::kFirstUserSlot) {
    sys::raise_window(window, true);
    if (checked) push_ui_commands({kCodeRetval, 1});
  } else if (window != sys::top_window()) {
    int mode = 0;
    const int allowed = window_mode_for(window, &mode);
    // The answer is pushed before the activation, which pushes raise code 60 itself when allowed.
    if (checked) push_ui_commands({kCodeRetval, int16_t(allowed)});
    activate_window_with_mode(window, allowed, 1, mode);
  } else if (checked) {
    push_ui_commands({kCodeRetval, 1});
  }
  return kEngineContinue;
}

}  // namespace

int pointer_window_select(int* window) {
  const sys::MouseState& m = sys::mouse_state();
  *window = sys::window_at_point(m.pointer_col, m.pointer_row);
  // *window is written even when the answer is 0, so select_window can ignore the answer and test
  // the window itself.
  return *window >= 0 && *window != sys::top_window() ? 1 : 0;
}

int select_window() {
  int window = ui_state().window_to_select;
  if (!sys::window_descriptor(window)) (void)pointer_window_select(&window);
  // Cleared before the checks, so a remembered window serves one call even when it is refused.
  ui_state().window_to_select = -1;
  if (!sys::window_descriptor(window) || window == sys::top_window()) return kEngineContinue;
  if (!select_through_check(window, 0)) (void)refocus_top_frame(0);
  return kEngineContinue;
}

int go_to_window() { return go_to(false); }
int go_to_window_checked() { return go_to(true); }

int window_kind_allows(int window, int other_kind) {
  const uint8_t kind = kind_of(window);
  if (kind == sys::kKindScript || kind == sys::kKindDialog) return 1;
  if (kind == sys::kKindMemo) return call_service(svc().memo_editor_close, window);
  if (sys::kind_is_data(kind)) {
    // Moving on to a window of these four kinds skips the question to the field view.
    if (other_kind == 'T' || other_kind == 'U' || other_kind == 'Y' || other_kind == 'Z') return 1;
    return call_service(svc().field_view_allowed, window);
  }
  return 1;
}

int window_mode_for(int window, int* mode) {
  *mode = 0;
  int from = 0, to = 0;
  if (!sys::window_switch_allowed(window, &from, &to)) return 0;
  // Set before the top window is asked, so *mode may be nonzero beside a refusal. From 128 to 142
  // gives 142; from 128 to 128 leaves 0.
  if (to != from) *mode = to;
  const int top = sys::top_window();
  if (top < 0 || top == window) return 1;
  return allowed_or_failed(window_kind_allows(top, kind_of(window)));
}

void activate_window_with_mode(int window, int allowed, int raise_only, int mode) {
  if (!allowed) {
    back_to_bar();
    return;
  }
  reset_ui_levels();
  if (raise_only) {
    push_ui_commands({kCodeRaise, int16_t(window), 1});
    // The raise is left to the queued command; the mode change and direct raise below are not run.
    return;
  }
  if (mode) {
    push_ui_command_short(kCodeModeChange);
    set_mode_and_menu(mode);
  }
  // Must precede the raise, which goes by the kind the window has once its image is current.
  activate_data_window(window);
  sys::raise_window_group(window, 1);
  ui_release_focus();
  sys::refresh_top_cursor();
}

void activate_data_window(int window) {
  const sys::DesktopServicesOps& d = sys::system_state().desktop.ops;
  if (sys::kind_is_data(kind_of(window)) && d.activate_data_window) d.activate_data_window(window);
}

void queue_next_window() {
  const int16_t next = sys::next_window_in_cycle();
  if (next < 0 || next == sys::top_window()) return;
  // Code 42 is queued without an argument, so the window number travels in window_to_select.
  ui_state().window_to_select = next;
  push_ui_command_short(kCodeSelectWindow);
}

namespace {

// The list's windows in the order shown: the floating stack from the top
// down, then the desktop stack from the top down.
std::vector<int16_t> listed_windows() {
  // Sized for every slot first, as the call fills the raw array, then cut to the count it returns.
  std::vector<int16_t> all(static_cast<size_t>(sys::kMaxWindowSlots));
  all.resize(size_t(sys::list_visible_windows(all.data())));
  std::vector<int16_t> out;
  for (int16_t w : all)
    if (sys::kind_is_desktop(kind_of(w))) out.push_back(w);
  return out;
}

std::string list_entry(int window, int* untitled) {
  const sys::WindowDescriptor* d = sys::window_descriptor(window);
  std::string t = d ? std::string(d->a.title) : std::string();
  const size_t first = t.find_first_not_of(' ');
  // For "  Report  " first is 2 and the last non-blank is 7, so 6 characters are kept.
  t = first == std::string::npos ? std::string() : t.substr(first, t.find_last_not_of(' ') - first + 1);
  // The caller's counter runs across the whole list, so the second untitled window gets number 2.
  if (t.empty()) t = std::string(sys::cnf_text_entry(kTextUntitledWindow)) + " " + std::to_string(++*untitled);
  return t;
}

}  // namespace

int pick_window_from_list() {
  const std::vector<int16_t> windows = listed_windows();
  if (windows.empty()) {
    (void)ui_state().hooks.show_msg(kMessageNoWindows);
    (void)refocus_top_frame(0);
    return kEngineFetch;
  }
  WindowCommandsState& st = ui_state().window_commands;
  std::vector<std::string>& texts = st.window_list_texts;
  texts.clear();
  int untitled = 0;
  // All texts are stored before any pointer is taken, since a growing vector may move its strings.
  for (int16_t w : windows) texts.push_back(list_entry(w, &untitled));
  st.window_list_entries.clear();
  for (const std::string& t : texts) st.window_list_entries.push_back(t.c_str());
  if (choose_from_list(int(texts.size()), st.window_list_entries.data()) < 0) return kEngineFetch;
  const int r = run_ui_engine();
  if (r != -1) return r;
  const sys::EventRecord& e = cur();
  if (e.kind == kEventUiResult && (e.word[0] == kCodeEscResult || e.word[0] == kCodeF10Result)) {
    (void)refocus_top_frame(0);
    return kEngineFetch;
  }
  if (e.kind != kEventDialogResult) return kEngineReturnEvent;
  // The same walk again: the list may have changed while it was up.
  const std::vector<int16_t> now = listed_windows();
  // Read before the frames are closed below, while the list's level is still on top.
  const int chosen = top_ui_level().chosen_index;
  if (chosen < 0 || chosen >= int(now.size())) {
    (void)ui_internal_error(kInternalWindowListLost);
    return kEngineFetch;
  }
  close_ui_frames_to(1);
  (void)select_through_check(now[size_t(chosen)], 0);
  return kEngineFetch;
}

int reset_desktop_to_base_mode(int how) {
  const DesktopHooks& h = desktop_loop().hooks;
  const int base = h.ide_desktop_in_use && h.ide_desktop_in_use() ? kBaseModeIde : kBaseModeMain;
  reset_ui_levels();
  back_to_bar();
  int result = 0;
  // If the scopes refuse, windows and mode stay as they are; only the levels, bar and focus are
  // handled.
  if (call_service(svc().scope_allows_windows)) {
    call_service(svc().remove_all_images);
    call_service(svc().free_desktop_editors);
    if (how == 1) {
      // The top is read afresh each round, so the loop relies on destroy_window taking the window
      // off the stack.
      for (int16_t w = sys::desktop_stack_top(); w >= 0; w = sys::desktop_stack_top()) sys::destroy_window(w, false);
      sys::repaint_screen();
    }
    if (sys::system_state().startup.interface_mode != base) {
      // Emptied first so that nothing of the previous event remains beside the new kind and mode.
      cur() = sys::EventRecord{};
      cur().kind = sys::kEventModeChange;
      cur().word[0] = uint16_t(base);
      set_mode_and_menu(base);
      result = kEngineReturnEvent;
    }
    sys::hide_text_cursor();
  }
  if (desktop_empty()) ui_take_focus();
  else ui_release_focus();
  return result;
}

int clear_desktop() { return reset_desktop_to_base_mode(1); }
int reset_desktop_keep_windows() { return reset_desktop_to_base_mode(2); }

}  // namespace ui
