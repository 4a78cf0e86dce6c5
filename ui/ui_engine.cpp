// ui/ui_engine.cpp: the UI engine (ui/ui_engine.h). One run is a small state
// machine over four steps:
//   top    - a pending level is turned into codes (a pending one-shot level
//            with codes already queued is dropped instead);
//   queue  - the head code runs through the handler of its class;
//   result - the handler's result says what comes next (table below);
//   fetch  - one event is read and acted on: the desktop-wide keys first,
//            then the key goes to the top frame or the workspace.
// Results: 0, 7 run on (fetch when the queue is empty); 1, 2 fetch; 6 a
// choice is complete; 8 a menu key finished it; 9, 10 the menus were left
// (Esc, F10); 11 the workspace takes the keys; 13 return -1; 15 return the
// event's key; 16 the event as if fetched; 17 close the top frame; 18 act on
// the event again; 19 the last hit test's word; 20 an ordinary key; every
// other value goes back to the top.
#include "ui/ui_engine.h"

#include <cctype>
#include <cstring>

#include "system/dos_shell.h"
#include "system/keyboard.h"
#include "system/message_box.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_order.h"
#include "system/window_types.h"
#include "ui/command_queue.h"
#include "ui/desktop_loop.h"
#include "ui/engine_links.h"
#include "ui/event_fetch.h"
#include "ui/frames.h"
#include "ui/focus.h"
#include "ui/menu_bar.h"
#include "ui/mouse_commands.h"
#include "ui/ui_command_args.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

constexpr int16_t kCodeEmptyKey = 74, kCodeLeaveFrames = 57, kCodeSizeMove = 33, kCodeResumeStatements = 65;
constexpr int16_t kFirstMouseCode = 218;
constexpr int kMessageClose = 0, kMessageMaximize = 1, kMessageNext = 2, kMessageMenuSelect = 3;
constexpr int kChoiceWindowList = 15;
constexpr int kRunStatements = 1;
constexpr char kHelpNotSupported[] = "Help has not been supported yet";

enum class Step { Top, Queue, Result, Fetch, Act };

// A reference to the live record, not a copy: a handler that fetches another event changes what
// later steps read here.
sys::EventRecord& current_event() { return sys::keyboard_state().current; }
// Read as signed, so a word of 0x8000 or above becomes a negative key, the form is_scroll_key
// tests.
int16_t event_key() { return int16_t(current_event().word[1]); }

void internal_error(int n) { (void)ui_internal_error(n); }

bool top_frame(FrameView* f) { return link_frame(link_frame_depth(), f); }

uint8_t top_window_kind() {
  const sys::WindowDescriptor* d = sys::window_descriptor(sys::top_window());
  return d ? d->kind : 0;
}

// With the hook set, its answer 0 means a window is there; without it, having a top window is
// enough.
bool window_on_desktop() {
  const DesktopHooks& h = desktop_loop().hooks;
  return h.desktop_is_empty ? h.desktop_is_empty() == 0 : sys::top_window() >= 0;
}

// Later Parts' entries; the value of an empty one is given with its name.
int call_or(int (*fn)(), int empty) { return fn ? fn() : empty; }

// Code 65 with its operand 1: statements resume.
void queue_resume_statements() {
  // The table gives code 65 one argument word, so the two values pass push_ui_commands as one
  // whole command.
  push_ui_commands({kCodeResumeStatements, 1});
}

// A run's local words: the last fetched key and whether a workspace key
// waits behind the queued codes.
struct Run {
  // Lives for one engine_run call only; what must outlast a run is kept in UiEngineState. The act
  // step works on key, the result step on result, and step selects what the loop does next.
  int key = -1;
  bool workspace_key = false;
  int result = 0;
  Step step = Step::Top;
};

// Ctrl-O / Alt-O from the workspace: the shell, through the shell layer.
void run_shell() {
  (void)sys::shell_to_dos(0, false, false, false, "COMMAND.COM");
}

// The window keys' guards. Answers the step to take, or Act to go on.
enum class Guard { Drop, LeaveFrames, Ordinary, Pass };
// The tests run in order. Pass is left only when there is no top frame, or when the top frame is
// level-owned and the depth is at most 1.
Guard window_key_guard(int key) {
  static constexpr char kLineKinds[] = {'R', 'Y', 'T', '\\', '[', 'W'};
  // Ctrl-F4 is exempt from this drop. The array has no terminating NUL, so the kind 0 that stands
  // for no window does not match.
  if (key != kKeyCtrlF4 && menu_style() != 0 && std::memchr(kLineKinds, top_window_kind(), sizeof kLineKinds))
    return Guard::Drop;
  FrameView top;
  const bool has_top = top_frame(&top);
  if (link_frame_depth() > 1 && has_top && top.level_owned) return Guard::LeaveFrames;
  if (has_top && !top.level_owned) return Guard::Ordinary;
  return Guard::Pass;
}

// The program's menus left (results 9 and 10 with zir_ui_active 1).
void leave_program_menu() {
  UiEngineState& e = ui_engine();
  const UiEngineOps& o = e.ops;
  FrameView top;
  const bool pulldown = top_frame(&top) && top.kind != 1;
  // Worked out before the frames are closed, since it looks at the top frame. Statements resume
  // unless the hold is set, or a WAIT runs while no frame other than the bar (kind 1) is on top.
  const bool resume = !e.program_menu_hold && !(call_or(o.wait_runs, 0) && !pulldown);
  if (resume) queue_resume_statements();
  e.program_menu_hold = 0;
  e.program_menu_request = 0;
  close_ui_frames_to(1);
  link_bar_default_item();
  use_system_menu_bar();
  e.ui_direct_input = 0;
  ui_focus_workspace();
  if (o.refresh_top_cursor) o.refresh_top_cursor();
}

// Result 6 and 8 for a program's menus: the choice stored, the menu finished.
int finish_program_choice(Run& r, bool menu_key) {
  UiEngineState& e = ui_engine();
  const int depth = link_frame_depth();
  FrameView top;
  // Noted before script_menu_finish, which may close frames; the same goes for depth.
  const bool bar_on_top = top_frame(&top) && top.kind == 1;
  if (!menu_key && bar_on_top) push_menu_tag_message(kMessageMenuSelect);
  if (e.ops.script_menu_store_choice) e.ops.script_menu_store_choice(depth);
  script_menu_finish();
  if (e.ops.refresh_top_cursor) e.ops.refresh_top_cursor();
  FrameView after;
  // With the bar on top both before and after, the menu stays open and the run fetches its next
  // event. Otherwise the event is marked handled and 1 makes the caller return -1, which
  // next_ui_event answers by running the engine again.
  if (top_frame(&after) && after.kind == 1 && bar_on_top) {
    r.step = Step::Fetch;
    return 0;
  }
  set_current_event_kind10();
  return 1;
}

// The ordinary-key branch: to the top frame, or to the workspace.
bool ordinary_key(Run& r, int* out) {
  UiEngineState& e = ui_engine();
  if (ui_has_focus()) {
    FrameView top;
    if (!top_frame(&top) || top.kind < 1 || top.kind > 3) {
      internal_error(kMsgNoFrameForKey);
      r.step = Step::Fetch;
      return false;
    }
    // Without a frame_key hook the result is a fetch, so the key is dropped.
    r.result = call_or(e.ops.frame_key, kEngineFetch);
    r.step = Step::Result;
    return false;
  }
  if (e.return_workspace_keys) {
    *out = r.key;
    return true;
  }
  // The queue step returns r.key once the codes have run, provided the UI does not have the focus
  // by then.
  r.workspace_key = true;
  r.step = Step::Queue;
  return false;
}

// The result step; true when the run returns *out.
bool act_on_result(Run& r, int* out) {
  UiEngineState& e = ui_engine();
  // Recorded ahead of the switch; when a window menu command's result is acted on below, it
  // overwrites the choice's own.
  e.last_engine_result = int16_t(r.result);
  switch (r.result) {
    case kEngineContinue:
    case kEngineContinueToo:
      // A workspace key waiting behind the codes is returned once they ran.
      r.step = (ui_command_count() > 0 && peek_ui_command() != -1) || r.workspace_key ? Step::Queue : Step::Fetch;
      return false;
    case kEngineFetch:
    case kEngineFetchToo:
      r.step = Step::Fetch;
      return false;
    case kEngineChoiceDone:
      if (e.zir_ui_active == 0) {
        (void)call_or(e.ops.finish_choice_event, 0);
        // -1 from the command ends the run with the workspace in focus. Another value is a result
        // in its own right and goes through this same switch, so a 1 leads on to a fetch.
        const int w = call_or(e.ops.window_menu_command, -1);
        if (w == -1) {
          ui_focus_workspace();
          *out = -1;
          return true;
        }
        r.result = w;
        return act_on_result(r, out);
      }
      if (e.zir_ui_active == 1) {
        if (finish_program_choice(r, false)) {
          *out = -1;
          return true;
        }
        // finish_program_choice has already set the step to Fetch.
        return false;
      }
      internal_error(kMsgBadUiActive);
      r.step = Step::Top;
      return false;
    case kEngineMenuKeyDone:
      e.ui_had_keys = 1;
      if (e.zir_ui_active == 0) {
        (void)call_or(e.ops.finish_choice_event, 0);
        ui_focus_workspace();
        *out = e.menu_last_key;
        return true;
      }
      if (finish_program_choice(r, true)) {
        *out = -1;
        return true;
      }
      return false;
    case kEngineLeftByEsc:
    case kEngineLeftByF10:
      e.ui_had_keys = 1;
      if (e.zir_ui_active == 0) {
        // The result, 9 or 10, goes into the event, so a caller that gets -1 can still tell Esc
        // from F10.
        current_event() = sys::event_ui_command(r.result);
        *out = -1;
        return true;
      }
      leave_program_menu();
      *out = -1;
      return true;
    case kEngineToWorkspace:
      ui_release_focus();
      r.step = Step::Fetch;
      return false;
    case kEngineReturnEvent:
      *out = -1;
      return true;
    case kEngineReturnKey:
      *out = event_key();
      return true;
    case kEngineTakeAgain:
      // The record may have been replaced since the fetch, so the key is read anew. For an event
      // that is not a key, act_on_event goes by the kind and r.key stays -1.
      r.key = current_event().kind == sys::kEventKey ? event_key() : -1;
      r.step = Step::Act;
      return false;
    case kEngineCloseTop:
      // A depth one less than the current one closes just the top frame.
      link_close_frames_above(link_frame_depth() - 1, true);
      r.step = Step::Top;
      return false;
    case kEngineActAgain:
      // A mouse command that met a key fetched that key itself: it is the
      // one to act on, not the key the engine's own fetch read before.
      r.key = current_event().kind == sys::kEventKey ? event_key() : -1;
      r.step = Step::Act;
      return false;
    case kEngineHitResult:
      *out = e.hit_result;
      return true;
    case kEngineOrdinaryKey:
      return ordinary_key(r, out);
    default:
      r.step = Step::Top;
      return false;
  }
}

// The act step on a fetched key.
bool act_on_key(Run& r, int* out) {
  const int key = r.key;
  UiEngineState& e = ui_engine();
  switch (key) {
    case kKeyCtrlO:
    case kKeyAltO:
      // Only the workspace gets the shell; while the UI has the focus, the key belongs to the top
      // frame.
      if (ui_has_focus()) return ordinary_key(r, out);
      run_shell();
      r.step = Step::Fetch;
      return false;
    case -1:
      // Result 0 with a code waiting makes act_on_result choose the queue step, so this code runs
      // before another event is fetched. The window keys below queue theirs in the same way.
      push_ui_command_short(kCodeEmptyKey);
      r.result = 0;
      r.step = Step::Result;
      return false;
    case kKeyCtrlF8:
    case kKeyShiftF5:
    case kKeyCtrlF4: {
      switch (window_key_guard(key)) {
        case Guard::Drop: r.step = Step::Fetch; return false;
        case Guard::LeaveFrames: push_ui_command_short(kCodeLeaveFrames); r.result = 0; r.step = Step::Result; return false;
        case Guard::Ordinary: return ordinary_key(r, out);
        case Guard::Pass: break;
      }
      // With no window on the desktop the key is used up without a message.
      if (window_on_desktop())
        push_menu_tag_message(key == kKeyCtrlF8 ? kMessageClose : key == kKeyShiftF5 ? kMessageMaximize : kMessageNext);
      r.step = Step::Fetch;
      return false;
    }
    case kKeyCtrlF5: {
      const Guard g = window_key_guard(key);
      if (g == Guard::Drop) {
        r.step = Step::Fetch;
        return false;
      }
      if (g == Guard::LeaveFrames) {
        push_ui_command_short(kCodeLeaveFrames);
        r.result = 0;
        r.step = Step::Result;
        return false;
      }
      FrameView top;
      // The guard answers Ordinary for a frame that is not level-owned, so this exception must be
      // tested before that answer sends the key to the frame.
      const bool program_dialog = top_frame(&top) && top.kind == 2 && !top.level_owned && top.window_kind == '$';
      // A desktop window can be sized only while at most one frame is open; a program dialog has
      // no such limit.
      if ((window_on_desktop() && link_frame_depth() <= 1) || program_dialog) {
        push_ui_command_short(kCodeSizeMove);
        r.result = 0;
        r.step = Step::Result;
        return false;
      }
      if (g == Guard::Ordinary) return ordinary_key(r, out);
      r.step = Step::Fetch;
      return false;
    }
    case kKeyAltE: {
      const Guard g = window_key_guard(key);
      if (g == Guard::LeaveFrames) {
        push_ui_command_short(kCodeLeaveFrames);
        r.result = 0;
        r.step = Step::Result;
        return false;
      }
      if (g == Guard::Ordinary || !ui_has_focus()) return ordinary_key(r, out);
      // The count shows whether the frame used the key. If nothing was queued and the event is
      // still a key, the frame let it pass: the focus is released and the key goes on as an
      // ordinary one. Otherwise the frame's result stands.
      const int before = ui_command_count();
      r.result = call_or(e.ops.frame_key, kEngineFetch);
      if (ui_command_count() == before && current_event().kind == sys::kEventKey) {
        ui_release_focus();
        return ordinary_key(r, out);
      }
      r.step = Step::Result;
      return false;
    }
    default:
      return ordinary_key(r, out);
  }
}

// The act step on the fetched event; true when the run returns *out.
bool act_on_event(Run& r, int* out) {
  const sys::EventRecord& ev = current_event();
  UiEngineState& e = ui_engine();
  if (ev.kind == sys::kEventKey) return act_on_key(r, out);
  switch (ev.kind) {
    // The run ends with -1 and the caller reads the kind from the current event, as next_ui_event
    // does.
    case sys::kEventAction:
    case sys::kEventModeChange:
      *out = -1;
      return true;
    case sys::kEventIdle:
      r.step = Step::Fetch;
      return false;
    case sys::kEventInternal:
      r.result = call_or(e.ops.dialog_translate_event, kEngineFetch);
      r.step = Step::Result;
      return false;
    case sys::kEventMouse:
      r.result = ui_mouse_event_filter(int16_t(ev.word[0]), int16_t(ev.word[1]), int16_t(ev.word[2]));
      r.step = Step::Result;
      return false;
    case sys::kEventMessage: {
      // Set before the hook runs; run_head_code offers codes to a WAIT trap only while this mark
      // is set.
      link_set_event_taken(true);
      const int m = call_or(e.ops.message_event_to_frame, kEngineFetch);
      // A restart is treated as a finished choice, so it takes the path of result 6.
      r.result = m == kEngineRestart ? kEngineChoiceDone : m;
      r.step = Step::Result;
      return false;
    }
    default:
      r.step = Step::Queue;
      return false;
  }
}

// The queue step: the trap offer, then the head code by its class.
void run_head_code(Run& r) {
  // Only a peek: the code is still at the head when link_dispatch_head_command comes to it.
  const int16_t code = peek_ui_command();
  // While the engine is held, no code is offered to a trap and each goes straight to its handler.
  if (!link_engine_hold() && ((code >= 124 && code <= 131) || code == 96)) {
    if (link_event_taken()) {
      // Codes 124 to 131 become traps 500 to 507, and 96 shares trap 502 with code 126.
      const int trap = code == 96 ? 502 : 500 + (code - 124);
      if (ui_engine().ops.wait_traps_dialog_code && ui_engine().ops.wait_traps_dialog_code(trap)) {
        r.step = Step::Fetch;
        return;
      }
    } else {
      // The mark was not set, so this code skips the offer and is dispatched; a later one can be
      // offered.
      link_set_event_taken(true);
    }
  }
  r.result = link_dispatch_head_command();
  r.step = Step::Result;
}

// Loops until a step has an answer: a key, a hit word, or -1 when the caller must look at the
// current event.
int engine_run() {
  Run r;
  int out = -1;
  for (;;) {
    switch (r.step) {
      case Step::Top: {
        UiLevels& l = ui_state().levels;
        if (ui_command_count() > 0 && l.pending) {
          // Only a level above the base may be dropped. Lowering the depth and clearing pending
          // belong together, or the level below would be taken as the pending one.
          if (level_kind_is_one_shot(top_ui_level().kind) && l.depth > l.base) {
            --l.depth;
            l.pending = 0;
            r.step = Step::Queue;
            break;
          }
          // Mouse codes, from 218 up, may wait beside a pending level; a lower code is reported.
          // Either way the level is still turned into codes below.
          if (peek_ui_command() < kFirstMouseCode) internal_error(kMsgPendingWithCodes);
        }
        if (l.pending) {
          ui_level_to_command();
          r.step = Step::Queue;
        } else {
          r.step = ui_command_count() > 0 ? Step::Queue : Step::Fetch;
        }
        break;
      }
      case Step::Queue:
        // A head of -1 counts as an empty queue, as in drop_queued_words.
        if (ui_command_count() == 0 || peek_ui_command() == -1) {
          // The codes that just ran may have given the focus to the UI. Then the waiting key is
          // not returned, and the next fetch forgets it.
          if (!ui_has_focus() && r.workspace_key) return r.key;
          // Back to the top, which fetches when no level is pending.
          r.step = ui_state().levels.pending ? Step::Top : Step::Fetch;
          break;
        }
        run_head_code(r);
        break;
      case Step::Result:
        if (act_on_result(r, &out)) return out;
        break;
      case Step::Fetch:
        if (desktop_loop().hooks.input_ended && desktop_loop().hooks.input_ended()) {
          // Headless and nothing can come: the caller sees an idle event.
          current_event().kind = sys::kEventNone;
          return -1;
        }
        r.key = link_fetch_event(ui_engine().ui_direct_input != 0);
        // Cleared with every fetch, so a workspace key from an earlier round cannot be returned in
        // place of the new event.
        r.workspace_key = false;
        r.result = 0;
        r.step = Step::Act;
        break;
      case Step::Act:
        if (act_on_event(r, &out)) return out;
        break;
    }
  }
}

// The ranges include both ends; -74, -76 and -78 fall in the gaps and are not scroll keys.
bool is_scroll_key(int key) {
  return key == -132 || (key >= -119 && key <= -115) || (key >= -81 && key <= -79) || key == -77 || key == -75 ||
         (key >= -73 && key <= -71);
}

}  // namespace

// The state is part of UiState and outlives a run, so nested runs share it.
UiEngineState& ui_engine() { return ui_state().run; }

int run_ui_engine() {
  UiEngineState& e = ui_engine();
  // A handler can start another run from inside this one, so this is a count and not a flag: the
  // inner run's end takes it back to 1, not to 0.
  ++e.nesting;
  const int r = engine_run();
  --e.nesting;
  return r;
}

// Repeats engine runs until something is left for the caller. Handled events and a window list
// choice answered with 1 are used up here, and while a script window is on top, so are some mouse
// events and keys.
int next_ui_event() {
  UiEngineState& e = ui_engine();
  // Set afresh at each call; a menu that is finished by a key or left with Esc or F10 raises it to
  // 1 during the run.
  e.ui_had_keys = ui_has_focus() ? 1 : 0;
  for (;;) {
    const int r = run_ui_engine();
    const sys::EventRecord& ev = current_event();
    if (r == -1 && ev.kind == sys::kEventAction) return -1;
    if (r == -1 && ev.kind == kEventHandled) continue;
    if (r == -1 && ev.kind == sys::kEventMessage && current_choice() == kChoiceWindowList) {
      // Without the hook the answer is 1, and the loop waits for another event. A 13 becomes -1,
      // so the caller looks at the event; other values are passed on.
      const int p = call_or(e.ops.pick_window_from_list, 1);
      if (p == 1) continue;
      return p == kEngineReturnEvent ? -1 : p;
    }
    if (top_window_kind() == sys::kKindScript) {
      if (r == -1 && ev.kind == sys::kEventMouse) {
        // A mouse event reaches the caller only when a WAIT has a window; otherwise it is
        // swallowed.
        if (call_or(e.ops.wait_has_window, 0)) return r;
        continue;
      }
      if (r != -1 || ev.kind == sys::kEventKey) {
        const int key = r;
        if (is_scroll_key(key)) {
          const bool scroll_lock = (sys::keyboard_state().shift_state & 0x10) != 0;
          // With Scroll Lock off, the key is the program's. With it on, the key scrolls the script
          // window and the caller never sees it.
          if (!scroll_lock) return key;
          if (e.ops.script_window_scroll_key) (void)e.ops.script_window_scroll_key(sys::top_window(), key);
          continue;
        }
        if (key == kKeyAltF10) return key;
        // These returns must come before reset_ui_levels: Alt-F10, and any key while a flagged
        // window lies below, leave the levels as they are.
        if (sys::flagged_window_below(sys::top_window()) >= 0) return key;
        reset_ui_levels();
        if (key == kKeyF10) {
          (void)return_to_main_menu();
          continue;
        }
        if (key == kKeyF1) {
          (void)ui_state().hooks.show_message(kHelpNotSupported);
          continue;
        }
        return key;
      }
    }
    return r;
  }
}

// An open dialog's level names the choice; failing that, the current message event does. With
// neither, the answer is 0.
int current_choice() {
  const UiLevels& l = ui_state().levels;
  FrameView top;
  if (l.depth >= l.base && top_frame(&top) && top.kind == 2) return top_ui_level().choice;
  const sys::EventRecord& ev = current_event();
  if (ev.kind != sys::kEventMessage) return 0;
  const std::string_view tag = sys::event_text(ev.text);
  // The first two bytes of the tag are a little-endian number: 0F 00 gives 15, the window list. A
  // tag shorter than two bytes gives 0.
  return tag.size() >= 2 ? int16_t(uint16_t(uint8_t(tag[0]) | uint8_t(tag[1]) << 8)) : 0;
}

int dialog_has_keys() {
  FrameView top;
  return ui_has_focus() && top_frame(&top) && top.kind == 2 ? 1 : 0;
}

int prompt_picklist_has_focus() { return call_or(ui_engine().ops.prompt_picklist_has_focus, 0); }

void set_current_event_kind10() { current_event().kind = kEventHandled; }

// Inside a dialog the event is fetched directly, past run_ui_engine, so queued codes and the
// desktop-wide keys are not served while a field is edited.
int field_editor_next_event() {
  if (!dialog_has_keys()) return next_ui_event();
  const int key = link_fetch_event(false);
  const UiEngineOps& o = ui_engine().ops;
  if (current_event().kind == sys::kEventKey && o.dialog_hot_key_leaves_field && o.dialog_hot_key_leaves_field(key)) {
    // The event record is rewritten along with the return value, so code that reads the event
    // afterwards also finds Tab and not the hot key.
    current_event().word[1] = uint16_t(kKeyTab);
    current_event().word[0] = uint16_t(0x0F00 | kKeyTab);
    return kKeyTab;
  }
  return key;
}

// Letter case is ignored. Mode 0 wants the whole entry equal; mode 1 wants the text followed by a
// space or a hyphen, so "ab" finds "AB-1" but neither "AB" nor "ABC". Mode -1 asks the list which
// of the two applies. The answer counts from 1, and 0 means none.
int find_text_in_pick_list(const char* text, int mode) {
  const UiEngineOps& o = ui_engine().ops;
  if (!prompt_picklist_has_focus() || !o.prompt_picklist_entry || !text) return 0;
  if (mode == -1) mode = call_or(o.prompt_picklist_mode, 1);
  if (mode != 0 && mode != 1) return 0;
  const size_t n = std::strlen(text);
  std::string entry;
  for (int i = 0; o.prompt_picklist_entry(i, &entry); ++i) {
    // Keeps the comparison below from reading past the end of a shorter entry.
    if (entry.size() < n) continue;
    bool same = true;
    for (size_t k = 0; k < n && same; ++k)
      same = std::toupper(uint8_t(entry[k])) == std::toupper(uint8_t(text[k]));
    if (!same) continue;
    if (mode == 0 && entry.size() == n) return i + 1;
    if (mode == 1 && entry.size() > n && (entry[n] == ' ' || entry[n] == '-')) return i + 1;
  }
  return 0;
}

int find_text_in_pick_list_default(const char* text) { return find_text_in_pick_list(text, -1); }

// The top frame's window kind picks one of three endings. Callers that need the depth or the top
// frame must read them first, as finish_program_choice does.
void script_menu_finish() {
  UiEngineState& e = ui_engine();
  FrameView top;
  const bool has_top = top_frame(&top);
  const UiServices& s = ui_services();
  if (has_top && top.window_kind == ',') {
    if (s.set_run_mode) s.set_run_mode(kRunStatements);
    link_bar_default_item();
    if (top.window >= 0) sys::hide_menu_window(top.window);
    select_system_menu_window();
  } else if (has_top && top.window_kind == '+') {
    // Statements are not resumed while the hold is set, a WAIT runs or lookup help is shown; the
    // menu is closed all the same.
    if (!e.program_menu_hold && !call_or(e.ops.wait_runs, 0) && !call_or(e.ops.lookup_help_shown, 0))
      queue_resume_statements();
    close_ui_frames_to(1);
    link_bar_default_item();
    link_draw_bar(false);
    ui_focus_workspace();
    use_system_menu_bar();
    e.ui_direct_input = 0;
    // top is a copy taken before the frames were closed, so its window number can still be used
    // here.
    if (top.window >= 0) sys::hide_menu_window(top.window);
  } else if (has_top) {
    if (!e.program_menu_hold && !call_or(e.ops.wait_runs, 0) && s.set_run_mode) s.set_run_mode(kRunStatements);
    // A frame of another kind is closed alone, and the frames below it stay open.
    link_close_frames_above(link_frame_depth() - 1, true);
  }
  // Cleared on every path, even without a frame, so one hold covers one finished menu.
  e.program_menu_hold = 0;
}

const char* const* ui_engine_later_seams(size_t* count) {
  static constexpr const char* kLater[] = {
      "finish_choice_event",      "window_menu_command",   "dialog_translate_event",  "message_event_to_frame",
      "frame_key",                "pick_window_from_list", "wait_traps_dialog_code",
      "wait_runs",                "wait_has_window",       "script_menu_store_choice", "script_window_scroll_key",
      "dialog_hot_key_leaves_field", "prompt_picklist_has_focus", "prompt_picklist_entry", "prompt_picklist_mode",
      "set_menu_default_item",    "lookup_help_shown",     "refresh_top_cursor",
  };
  // Compares only the number of entries, taking each as pointer-sized. A hook added without a name
  // stops the build; a wrong or misplaced name does not.
  static_assert(std::size(kLater) * sizeof(void*) == sizeof(UiEngineOps), "one name per entry of UiEngineOps");
  *count = std::size(kLater);
  return kLater;
}

}  // namespace ui
