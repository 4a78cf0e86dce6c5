// ui/menu_keys.cpp: the menu keys and engine requests, codes 16 to 74
// (ui/menu_keys.h). One row per code in kMenuKeyRows; the argument words
// are taken by the table of ui/ui_command_args.h before a row runs, so a
// row never reads the queue for its operands. Results are the engine's
// (ui/ui_engine.h); a row that says nothing answers 7.
//
// Esc (code 27) has the most branches. With only the bar open it leaves the
// bar. With frames above it, in this order:
//   a menu over the frame it was opened from (same kind and menu number:
//     a submenu, or a pull-down of the bar, which inherits the bar's kind)
//     -> that menu closes, back to its parent;            result 9 (7 program)
//   the system's menus  -> the top level is popped with its frames;  result 9
//   a program's dialog  -> its cancelling close, the frame closes;   result 9
//   a program's menu    -> its answer ("Esc") stored, frames close;  result 9
// and last the keys go where the closed frame had them.
#include "ui/menu_keys.h"

#include <algorithm>

#include "system/hooks.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_cursor.h"
#include "system/window_draw_state.h"
#include "system/window_geometry.h"
#include "system/window_groups.h"
#include "system/window_order.h"
#include "system/window_switch.h"
#include "ui/command_queue.h"
#include "ui/desktop_loop.h"
#include "ui/engine_links.h"
#include "ui/event_fetch.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/menu_bar.h"
#include "ui/ui_command_args.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "ui/window_select.h"

namespace ui {

namespace {

constexpr int kKeyEsc = 27;
constexpr int kResultDefault = kEngineContinueToo;
constexpr int kDebugMode = 146;
constexpr int16_t kCodeMenuCommandEnter = 1;
constexpr int16_t kCodeFetch = 16, kCodeRefocus = 23, kCodeWorkspace = 24, kCodeOpenCurrent = 25,
                  kCodeOpenSubmenu = 22, kCodeCloseTo = 29, kCodeLeaveMenus = 31, kCodeGoToWindow = 37,
                  kCodeFieldViewLeave = 73, kCodeViewFlag = 40, kCodeKeepFocus = 56, kCodeAction = 62,
                  kCodeModeChange = 64, kCodeSetMode = 68, kCodeRaise = 60, kCodeRetval = 61,
                  kCodeResetOneLevel = 71;
constexpr int16_t kMouseFinishResumes = 257, kMouseFinishUnlessEnter = 258;
constexpr int kMessageMenuSelect = 3, kMessageMenuKey = 4, kMessageNext = 2;
constexpr int kRunStatements = 1;

// This is the shared current event. Rows that answer kEngineReturnEvent usually write it first,
// and the caller finds the outcome there.
sys::EventRecord& cur() { return sys::keyboard_state().current; }
const MenuKeyServices& svc() { return menu_key_services(); }

UiEngineState& eng() { return ui_engine(); }
int depth() { return ui_frame_depth(); }
// The top frame is looked up on each call, so the result changes as soon as a frame opens or
// closes. Values needed after a close have to be copied before it.
UiFrame& top() { return ui_frame(depth()); }

void set_key_event(int key) {
  cur() = sys::event_key(sys::key_code_to_bios_word(key), int16_t(key), sys::keyboard_state().shift_state);
}
void set_action_event(int action) { cur() = sys::event_action(uint8_t(action), 0, 0, 0); }

bool desktop_has_window() {
  const DesktopHooks& h = desktop_loop().hooks;
  // The desktop loop's hook decides when it is set; otherwise the presence of a top window does.
  return h.desktop_is_empty ? h.desktop_is_empty() == 0 : sys::top_window() >= 0;
}

// The engine's frames by the menu engine; every call goes through its
// service, filled by app/.
void select_default_item(int frame) { call_service(svc().select_default_item, frame); }
bool is_submenu(int frame) { return call_service(svc().is_submenu, frame) != 0; }

void focus_from_open(int frame) {
  // A negative open_focus means that the frame recorded none, and the focus is left alone.
  const int8_t f = ui_frame(frame).open_focus;
  if (f >= 0) set_ui_focus(f);
}

// Every frame above n closes, repainting what they covered.
void close_to(int n) { close_ui_frames_to(std::max(n, 1)); }

// The bar's inactive look, kept so that restore_menu_look leaves it so.
void bar_inactive() {
  link_draw_bar(false);
  ui_frame(1).shown = 2;
}

// Tells whether a mouse finish code is next in the queue, without taking it. The count is tested
// too, because a peeked word means nothing when the queue is empty.
bool mouse_finish_waits() {
  const int16_t h = peek_ui_command();
  return ui_command_count() > 0 && (h == kMouseFinishResumes || h == kMouseFinishUnlessEnter);
}

// --- Opening and closing menus --------------------------------------------

int open_level_menu(bool default_place) {
  ui_take_focus();  // the keys as the frame below the new one would have them
  const int f = depth() + 1;
  (void)(default_place ? call_service(svc().open_level_menu_default, f) : call_service(svc().open_level_menu, f));
  push_ui_command_short(kCodeRefocus);
  return kResultDefault;
}

int open_program_menu() {
  // A negative answer means that no menu opened, so neither the program state nor the focus is
  // touched.
  if (call_service(svc().open_program_menu, depth() + 1) < 0) return kResultDefault;
  eng().zir_ui_active = 1;
  select_program_menu_window();
  ui_take_focus();
  push_ui_command_short(kCodeRefocus);
  return kEngineContinue;
}

int f10_in_menu() {
  eng().menu_last_key = kKeyEsc;
  push_ui_command_short(kCodeResetOneLevel);
  // The result depends on the frame that is on top now and must be worked out before close_to(1)
  // leaves the bar there.
  const int result = top().kind == kFrameMenuBar ? kResultDefault : kEngineLeftByF10;
  // With the flag cleared, the next Left or Right on the bar moves without opening a pull-down.
  call_service(svc().set_bar_open_after_move, 0);
  close_to(1);
  select_default_item(1);
  focus_from_open(1);
  return result;
}

int esc_at_bar() {
  // A program's bar just returns to its default item and gives up the keys. The desktop and mode
  // tests below concern the system's bar.
  if (eng().zir_ui_active) {
    select_default_item(1);
    ui_release_focus();
    return kEngineMenuKeyDone;
  }
  // On an empty desktop no window could receive the keys, so the bar keeps them. Mode 146 is
  // exempt and may leave the bar even then.
  if (!desktop_has_window() && sys::system_state().startup.interface_mode != kDebugMode) {
    select_default_item(1);
    return kResultDefault;
  }
  bar_inactive();
  frame_stack().mark = int16_t(depth());
  call_service(svc().copy_tag, 1);
  ui_release_focus();
  return kEngineMenuKeyDone;
}

// The frame that ui_frame_mark names, kept within the menus above the bar.
int marked_frame() { return std::clamp<int>(frame_stack().mark, 2, depth()); }

int esc_back_one_level() {
  eng().menu_last_key = kKeyEsc;
  // The current event becomes Esc even if code 27 was queued by another routine and no key was
  // typed.
  set_key_event(kKeyEsc);
  call_service(svc().set_bar_open_after_move, 0);
  // Past this line there are at least two frames. The lookup of the frame below relies on that,
  // and so does marked_frame, whose clamp needs an upper bound of 2 or more.
  if (depth() <= 1) return esc_at_bar();

  const UiFrame& t = top();
  const UiFrame& below = ui_frame(depth() - 1);
  // Copied because the frame behind t is closed before the focus is decided at the end.
  const int8_t closed_focus = t.saved_focus;
  const bool program = eng().zir_ui_active != 0;
  const bool over_parent = t.kind != kFrameDialog && below.kind == t.kind && below.menu_number == t.menu_number;
  int result = kEngineLeftByEsc;
  if (over_parent) {
    // Everything from the marked frame upwards closes. At depth 4 a mark of 3 leaves frames 1 and
    // 2; a mark of 1 is raised to 2 and leaves only the bar.
    close_to(marked_frame() - 1);
    if (program) result = kResultDefault;
  } else if (!program) {
    // The saved output window is read from the frame, so it is restored before the level and its
    // frames are popped.
    if (t.kind == kFrameDialog && t.saved_output >= 0) sys::set_output_window(t.saved_output);
    pop_ui_level_close();
  } else if (t.kind == kFrameDialog) {
    // This is the lone dialog directly above the bar, at the top left corner, in a menu style
    // other than 0. It is tested before the dialog closes, and code 24 then hands the keys to the
    // workspace.
    const bool top_list_choice =
        menu_style() != 0 && depth() == 2 && t.window_kind == '#' && t.col == 0 && t.row == 0;
    if (top_list_choice) push_ui_command_short(kCodeWorkspace);
    if (t.saved_output >= 0) sys::set_output_window(t.saved_output);
    call_service(svc().cancel_top_dialog);
    close_to(depth() - 1);
  } else {
    const bool pulldown = t.kind == kFramePopUp;
    // The choice is stored while the menu is still open, because the callee is given its frame
    // number.
    if (eng().ops.script_menu_store_choice) eng().ops.script_menu_store_choice(depth());
    // Statements run again after a pop-up closes, unless a mouse finish code is waiting in the
    // queue.
    if (pulldown && !mouse_finish_waits() && ui_services().set_run_mode) ui_services().set_run_mode(kRunStatements);
    UiLevels& l = ui_state().levels;
    // The frames are closed directly here and not through pop_ui_level_close, so the level count
    // is lowered by hand, but not below 0.
    if (l.depth > 0) --l.depth;
    close_to(marked_frame() - 1);
  }

  // When a list choice closes down to the bar, the keys are released and the result is set again,
  // whichever branch ran above.
  if (closed_focus == kFocusListChoice && depth() == 1) {
    ui_release_focus();
    // After a submenu closes, the parent now on top is refocused. In the other cases the closed
    // frame's saved focus is restored first, if it had one.
    result = kEngineLeftByEsc;
  } else if (!over_parent && closed_focus >= 0) {
    set_ui_focus(closed_focus);
    if (closed_focus == kFocusWorkspace) ui_release_focus();
    else (void)refocus_top_frame(0);
  } else {
    (void)refocus_top_frame(0);
  }
  // If frames remain above the bar, the focus recorded when the top one opened is applied last and
  // overrides the choices above.
  if (depth() > 1) focus_from_open(depth());
  return result;
}

int help_request() {
  close_to(1);
  call_service(svc().select_help_item, 1);
  // Code 25 opens the submenu of the help item just selected, and code 23 then refocuses the frame
  // on top.
  push_ui_commands({kCodeOpenCurrent, kCodeRefocus});
  return kEngineContinue;
}

int close_to_frame(int n) {
  call_service(svc().set_bar_open_after_move, 0);
  int result = kResultDefault;
  // The bar is never closed: a request for 0 or less is treated as 1.
  n = std::max(n, 1);
  while (depth() > n) {
    const int d = depth();
    if (is_submenu(d)) {
      // A pull-down of the bar takes every frame down to n with it.
      close_to(top().kind == kFrameMenuBar ? n : d - 1);
      continue;
    }
    // A code 31 is queued for each level popped, so that leave_menus runs for it afterwards.
    push_ui_command_short(kCodeLeaveMenus);
    pop_ui_level_close();
    result = kEngineContinue;
    // Popping a level may leave its frame open. Closing it here lowers the depth on every pass,
    // which is what ends the loop.
    if (depth() >= d) close_to(d - 1);  // a frame its level did not close
  }
  if (depth() > 1) focus_from_open(depth());
  return result;
}

int leave_menus() {
  eng().menu_last_key = kKeyEsc;
  set_key_event(kKeyEsc);
  if (depth() == 1) bar_inactive();
  ui_release_focus();
  frame_stack().mark = int16_t(depth());
  call_service(svc().copy_tag, depth());
  // While another code 31 is next in the queue the refocus is left to it, so a run of them
  // refocuses once, at the end.
  if (peek_ui_command() != kCodeLeaveMenus || ui_command_count() == 0) (void)refocus_top_frame(0);
  return kEngineLeftByEsc;
}

int open_current_item() {
  const int d = depth();
  // An unavailable item queues nothing. Otherwise the item is opened if it has a submenu and
  // selected with code 1 if not.
  if (call_service(svc().current_unavailable, d)) return kResultDefault;
  push_ui_command_short(call_service(svc().current_has_submenu, d) ? kCodeOpenSubmenu : kCodeMenuCommandEnter);
  return kEngineContinue;
}

int close_menu_frames_to_dialog() {
  while (depth() > 1 && top().kind != kFrameDialog && is_submenu(depth())) close_to(depth() - 1);
  select_default_item(depth());
  return kResultDefault;
}

int leave_level_frames() {
  // The present focus is queued with code 56 before any level is popped, as popping may change it;
  // row 56 sets it again afterwards.
  push_ui_commands({kCodeKeepFocus, ui_focus()});
  // Noted before the loop, since the result depends on whether anything was open above the bar at
  // the start.
  const bool above = depth() > 1;
  while (depth() > 1) {
    const int d = depth();
    if (is_submenu(d)) {
      close_to(d - 1);
    } else if (top().level_owned) {
      pop_ui_level_close();
      if (depth() >= d) close_to(d - 1);
    } else {
      // A frame that is neither a submenu nor owned by a level belongs to a program, and the
      // closing stops there.
      break;
    }
  }
  if (depth() > 1) focus_from_open(depth());
  return above ? kEngineLeftByF10 : kResultDefault;
}

int reset_one_level() {
  const UiLevels& l = ui_state().levels;
  // The reset happens only with exactly one level above the base: base 1 and depth 2 resets, while
  // depth 3 leaves the levels alone.
  if (l.depth == l.base + 1) reset_ui_levels();
  return kResultDefault;
}

int empty_key() {
  if (depth() > 1 && !top().level_owned) return kEngineContinue;  // a program's frame
  if (depth() == 1 && !top().level_owned) return kEngineContinue;  // a program's bar
  if (depth() > 1) {
    // Code 24 follows only if there is a window to receive the keys and the interface holds them
    // now.
    if (desktop_has_window() && ui_has_focus()) push_ui_commands({kCodeCloseTo, 1, kCodeWorkspace});
    else push_ui_commands({kCodeCloseTo, 1});
  } else {
    push_ui_commands({kCodeAction, kActionReset});
  }
  return kEngineContinue;
}

// --- Window and desktop requests ------------------------------------------

int mouse_window_command() {
  int window = -1;
  // When the pointer selects a window the keys are released first. If the image may not be left,
  // the caller gets a refused action and select_window is not run.
  if (call_service(svc().pointer_window_select, &window)) {
    ui_release_focus();
    if (!call_service(svc().image_may_be_left)) {
      set_action_event(kActionRefused);
      return kEngineReturnEvent;
    }
  }
  return call_service(svc().select_window);
}

int maximize_top() {
  select_default_item(1);
  (void)sys::toggle_top_window_maximize();
  // A frame still open above the bar takes the keys back; with the bar alone they go to the
  // workspace.
  if (depth() > 1) ui_take_focus();
  else ui_release_focus();
  return kEngineContinue;
}

int close_request() {
  const int r = call_service(svc().close_request);
  // Asked after the service has run, because the request may have closed the last window.
  const bool window_left = desktop_has_window();
  // A mode change in the current event must not be overwritten. It stays there and the close
  // action is queued as code 62 for later; otherwise the close action becomes the event at once.
  if (cur().kind != sys::kEventModeChange) {
    ui_release_focus();
    set_action_event(kActionClose);
    if (window_left) push_ui_commands({kCodeFetch});
    else push_ui_commands({kCodeRefocus, kCodeFetch});
    return kEngineReturnEvent;
  }
  if (window_left) {
    ui_release_focus();
    push_ui_commands({kCodeAction, kActionClose, kCodeFetch});
  }
  return r;
}

int next_request() {
  const int r = call_service(svc().next_request);
  if (desktop_has_window()) ui_release_focus();
  return r;
}

int view_flag() {
  call_service(svc().set_view_flag);
  // The cursor is refreshed only when a window exists, the cursor's owner is 0 and no frame is
  // open above the bar.
  if (desktop_has_window() && sys::draw_state().cursor_owner == 0 && depth() == 1) sys::refresh_top_cursor();
  return kEngineReturnEvent;
}

int redeliver_event() {
  const int pending = call_service(svc().redeliver_saved_event);
  // Row 56 takes the current event back from last_event, so the redelivered event is recorded
  // there too.
  sys::keyboard_state().last_event = cur();
  int result;
  if (pending > 0) {
    // A pending value of 2 continues with code 40 and any other positive value with code 16.
    push_ui_command_short(pending == 2 ? kCodeViewFlag : kCodeFetch);
    result = kEngineContinue;
  } else if (cur().kind == sys::kEventMessage) {
    const int kind = int16_t(cur().word[0]);
    // Message kinds 3 and 4 are marked as taken and the next event is fetched. Kinds up to 2 are
    // offered again, and those above 4 raise an internal error.
    if (kind == kMessageMenuSelect || kind == kMessageMenuKey) {
      eng().event_taken = true;
      result = kEngineFetch;
    } else if (kind > kMessageNext) {
      (void)ui_internal_error(kInternalBadSavedMessage);
      result = kEngineFetch;
    } else {
      eng().event_taken = false;
      result = kEngineTakeAgain;
    }
  } else {
    result = kEngineTakeAgain;
  }
  if (depth() > 1) (void)refocus_top_frame(0);
  return result;
}

int image_command(int a, int b) {
  // A result other than 0 from the service is a refusal and is returned as an action event; 0 goes
  // on to code 37.
  if (call_service(svc().image_command, a, b) != 0) {
    set_action_event(kActionRefused);
    return kEngineReturnEvent;
  }
  push_ui_command_short(kCodeGoToWindow);
  return kEngineContinue;
}

// --- Events and engine state -----------------------------------------------

int switch_window(const int16_t* a) {
  const int window = a[1], flags = a[2], mode = a[3];
  const sys::WindowDescriptor* d = sys::window_descriptor(window);
  (void)sys::can_switch_from_window(a[0], d ? d->kind : 0, window, 0, flags);
  // Mode -1 means that the mode stays. Otherwise code 68 must come before 64, because mode_change
  // builds its event from the interface mode that 68 sets.
  if (mode != -1) push_ui_commands({kCodeSetMode, mode, kCodeModeChange, kCodeRaise, window, flags});
  else push_ui_commands({kCodeRaise, window, flags});
  return kEngineContinue;
}

int raise_window(const int16_t* a) {
  const int window = a[0], flags = a[1];
  const sys::WindowDescriptor* d = sys::window_descriptor(window);
  const UiServices& s = ui_services();
  // A data window is not raised during a field view edit. Code 73 is queued to leave the edit,
  // followed by this same request, which goes through once editing has ended.
  if (d && sys::kind_is_data(d->kind) && s.field_view_editing && s.field_view_editing()) {
    push_ui_commands({kCodeFieldViewLeave, kCodeRaise, window, flags});
    return kEngineContinue;
  }
  activate_data_window(window);
  sys::raise_window_group(window, flags);
  ui_release_focus();
  sys::refresh_top_cursor();
  // A waiting code 61 has to run before the event is handed back; its row makes the same mode
  // change test afterwards.
  if (ui_command_count() > 0 && peek_ui_command() == kCodeRetval) return kEngineContinue;
  return cur().kind == sys::kEventModeChange ? kEngineReturnEvent : kEngineContinue;
}

int for_caller(int code) {
  // The whole event is cleared first, so nothing but the kind and the code in word 0 reaches the
  // caller.
  cur() = sys::EventRecord{};
  cur().kind = kEventForCaller;
  cur().word[0] = uint16_t(code);
  return kEngineReturnEvent;
}

int mode_change() {
  cur() = sys::EventRecord{};
  cur().kind = sys::kEventModeChange;
  cur().word[0] = uint16_t(sys::system_state().startup.interface_mode);
  return kEngineReturnEvent;
}

// The base mode's reset hands a mode change to the mode handler.
int base_mode_result(int r) { return r == kEngineReturnEvent ? r : kResultDefault; }

int beep_only() {
  ui_beep();
  return kResultDefault;
}

// --- The table ---------------------------------------------------------------

using Row = int (*)(const int16_t* a);
// The rows are lambdas without captures, which convert to plain function pointers; that is what
// lets the table be a constant.
struct MenuKeyRow {
  int16_t code;
  Row run;
};

constexpr MenuKeyRow kMenuKeyRows[] = {
    {16, [](const int16_t*) { return int(kEngineFetchToo); }},
    {17, [](const int16_t*) { link_init_menu_bar(desktop_loop().bar_menu_number, false); return kResultDefault; }},
    {18, [](const int16_t*) { call_service(svc().show_program_menu_bar); return kResultDefault; }},
    {19, [](const int16_t*) { return open_level_menu(false); }},
    {20, [](const int16_t*) { return open_program_menu(); }},
    {21, [](const int16_t*) { return open_level_menu(true); }},
    {22, [](const int16_t*) { (void)call_service(svc().open_submenu, depth() + 1); return kResultDefault; }},
    {23, [](const int16_t*) { return refocus_top_frame(0); }},
    {24, [](const int16_t*) { call_service(svc().set_bar_open_after_move, 0); ui_release_focus(); return kResultDefault; }},
    {25, [](const int16_t*) {
       // Unlike code 50, an item without a submenu queues nothing here and is not selected.
       if (call_service(svc().current_has_submenu, depth())) push_ui_command_short(kCodeOpenSubmenu);
       return int(kEngineContinue);
     }},
    {26, [](const int16_t*) { return f10_in_menu(); }},
    {27, [](const int16_t*) { return esc_back_one_level(); }},
    {28, [](const int16_t*) { return help_request(); }},
    {29, [](const int16_t* a) { return close_to_frame(a[0]); }},
    {30, [](const int16_t*) {
       // Nothing closes in this row: it leaves an Esc event, queues code 71 for the level and
       // reports leaving by F10.
       set_key_event(kKeyEsc);
       push_ui_command_short(kCodeResetOneLevel);
       return int(kEngineLeftByF10);
     }},
    {31, [](const int16_t*) { return leave_menus(); }},
    {32, [](const int16_t*) { return mouse_window_command(); }},
    {33, [](const int16_t*) { call_service(svc().interactive_move_resize, sys::top_window()); return kResultDefault; }},
    {34, [](const int16_t*) { return maximize_top(); }},
    {35, [](const int16_t*) { return close_request(); }},
    {36, [](const int16_t*) { return beep_only(); }},
    {37, [](const int16_t*) { return call_service(svc().go_to_window); }},
    {38, [](const int16_t*) { return call_service(svc().go_to_window_checked); }},
    {39, [](const int16_t*) { return next_request(); }},
    {40, [](const int16_t*) { return view_flag(); }},
    {41, [](const int16_t*) { return redeliver_event(); }},
    {42, [](const int16_t*) { return call_service(svc().select_window); }},
    {43, [](const int16_t*) { return maximize_top(); }},
    {44, [](const int16_t*) { return call_service(svc().go_to_window); }},
    {45, [](const int16_t*) { return base_mode_result(call_service(svc().clear_desktop)); }},
    {46, [](const int16_t*) {
       // The result is kept while the tables are flushed, so the flush happens whether or not the
       // reset hands on a mode change.
       const int r = call_service(svc().reset_desktop_keep_windows);
       call_service(svc().flush_all_tables);
       return base_mode_result(r);
     }},
    {47, [](const int16_t*) { return beep_only(); }},
    {48, [](const int16_t* a) { set_key_event(a[0]); return int(kEngineReturnKey); }},
    {49, [](const int16_t*) { return refocus_top_frame(0); }},
    {50, [](const int16_t*) { return open_current_item(); }},
    {51, [](const int16_t*) { return close_menu_frames_to_dialog(); }},
    {52, [](const int16_t*) { set_action_event(kActionMenuLeft); return int(kEngineReturnEvent); }},
    {53, [](const int16_t* a) { return image_command(a[0], a[1]); }},
    {54, [](const int16_t*) { ui_release_focus(); return int(kEngineMenuKeyDone); }},
    {55, [](const int16_t*) { return beep_only(); }},
    {56, [](const int16_t* a) {
       set_ui_focus(a[0]);
       // The last event is made current again so that, with the focus restored, it can be taken a
       // second time.
       cur() = sys::keyboard_state().last_event;
       return int(kEngineTakeAgain);
     }},
    {57, [](const int16_t*) { return leave_level_frames(); }},
    {58, [](const int16_t* a) { return for_caller(a[0]); }},
    {59, [](const int16_t* a) { return switch_window(a); }},
    {60, [](const int16_t* a) { return raise_window(a); }},
    {61, [](const int16_t* a) {
       call_service(svc().set_retval, a[0] != 0);
       return int(cur().kind == sys::kEventModeChange ? kEngineReturnEvent : kEngineContinue);
     }},
    {62, [](const int16_t* a) { set_action_event(a[0]); return int(kEngineReturnEvent); }},
    {63, [](const int16_t*) { return beep_only(); }},
    {64, [](const int16_t*) { return mode_change(); }},
    {65, [](const int16_t* a) { call_service(svc().set_run_mode_resume, a[0]); return kResultDefault; }},
    {66, [](const int16_t* a) { sys::set_scroll_lock((a[0] & 1) != 0); return kResultDefault; }},
    {67, [](const int16_t*) { eng().return_workspace_keys = 0; return kResultDefault; }},
    {68, [](const int16_t* a) { sys::set_interface_mode(a[0]); return kResultDefault; }},
    {69, [](const int16_t*) { call_service(svc().skip_next_open_after_move); return kResultDefault; }},
    {70, [](const int16_t*) {
       // The hold is released and the engine's previous result is given again.
       fetch_state().engine_hold = 0;
       return int(eng().last_engine_result);
     }},
    {71, [](const int16_t*) { return reset_one_level(); }},
    {72, [](const int16_t*) { return kResultDefault; }},
    {73, [](const int16_t*) { set_action_event(kActionFieldViewLeave); return int(kEngineReturnEvent); }},
    {74, [](const int16_t*) { return empty_key(); }},
};

// run_menu_key finds a row by position, code 27 at index 11, so a row out of place would run
// another code's action. This check makes that a compile error.
consteval bool rows_in_order() {
  for (size_t i = 0; i < std::size(kMenuKeyRows); ++i)
    if (kMenuKeyRows[i].code != int(kFirstMenuKeyCode + i)) return false;
  return true;
}
static_assert(std::size(kMenuKeyRows) == kLastMenuKeyCode - kFirstMenuKeyCode + 1, "one row per code 16 to 74");
static_assert(rows_in_order(), "rows in code order");

}  // namespace

MenuKeyServices& menu_key_services() { return ui_state().menu_keys.services; }

int run_menu_key(int code, const int16_t* args) {
  // A code outside the table beeps and answers 7, and its arguments are not looked at.
  if (code < kFirstMenuKeyCode || code > kLastMenuKeyCode) return beep_only();
  return kMenuKeyRows[code - kFirstMenuKeyCode].run(args);
}

int menu_key_handler() {
  // The array is not cleared, so a row may read only the words that its code takes from the queue.
  int16_t args[kMaxUiCommandArgWords];
  // The code and its arguments leave the queue together before the row runs, so anything the row
  // queues cannot be mistaken for its operands.
  const int16_t code = take_ui_command_with_args(args);
  return run_menu_key(code, args);
}

}  // namespace ui
