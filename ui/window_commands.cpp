// ui/window_commands.cpp: finished choices, the system menu's commands,
// message events for the top frame and a script's internal commands
// (ui/window_commands.h). The internal commands are a table, one row per
// command 0 to 37, of the codes queued (in running order) and the result.
#include "ui/window_commands.h"

#include <algorithm>
#include <vector>

#include "system/fatal_screen.h"
#include "system/hooks.h"
#include "system/menu_line.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_cursor.h"
#include "system/window_order.h"
#include "system/window_readers.h"
#include "ui/command_dispatch.h"
#include "ui/command_queue.h"
#include "ui/desktop_loop.h"
#include "ui/event_fetch.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/menu_keys.h"
#include "ui/menus.h"
#include "ui/mouse_commands.h"
#include "ui/ui_command_args.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "ui/window_select.h"

namespace ui {

namespace {

// Turns finished menu and dialog choices, message events and a script's internal commands into
// queued UI codes, a new current event, or both. A finished choice puts a key, message or dialog
// result into the current event, and later steps read the menu tag from the text that message
// names. System-menu choices and internal commands mostly close frames and queue codes, then
// return an engine result telling the loop how to go on. In window_menu_command -1 leaves the
// event to others. The frame stack, the UI levels, the menu-tag buffer and the current event are
// shared by all these steps.
constexpr int kMessageClose = 0, kMessageMaximize = 1, kMessageNext = 2, kMessageMenuSelect = 3,
              kMessageMenuKey = 4;
constexpr int kTagNext = 11, kTagMaximize = 12, kTagClose = 14;
constexpr size_t kTagLimit = 128;
constexpr uint8_t kKindMemoEditor = 'Y';
constexpr int kActionNextRequest = 39;
constexpr int16_t kCodeMenusLeft = 30, kCodeF10 = 26, kCodeClearDesktop = 45, kCodeMoveResize = 33,
                  kCodeEsc = 27, kCodeRefocus = 23, kCodeClose = 35, kCodeMaximize = 34;

sys::EventRecord& cur() { return sys::keyboard_state().current; }
const WindowCommandServices& svc() { return window_command_services(); }


int depth() { return ui_frame_depth(); }
UiFrame& top() { return ui_frame(depth()); }
bool desktop_has_window() {
  // The opposite of an empty desktop: the hook answers when it is filled, otherwise a top window
  // of 0 or more does.
  const DesktopHooks& h = desktop_loop().hooks;
  return h.desktop_is_empty ? h.desktop_is_empty() == 0 : sys::top_window() >= 0;
}

// The menu-tag buffer: the tag's code in its first two bytes, its text after.
int tag_code() {
  const std::string& t = ui_state().menu_tag_text;
  // The low byte comes first: bytes 0x0E 0x00 give 14. A buffer with fewer than two bytes reads as
  // 0.
  return t.size() >= 2 ? int16_t(uint16_t(uint8_t(t[0]) | uint8_t(t[1]) << 8)) : 0;
}

void copy_tag_of_top() {
  // The service fills the shared buffer for the top frame. The limit of 128 bytes includes the two
  // of the code.
  call_service(menu_key_services().copy_tag, depth());
  std::string& t = ui_state().menu_tag_text;
  if (t.size() > kTagLimit) t.resize(kTagLimit);
}

// current_event as a message naming the menu-tag buffer (the event text
// slot every menu message shares), with -1 and the deciding key.
void set_tag_message(int kind) {
  sys::KeyboardState& ks = sys::keyboard_state();
  // The message needs its text slot, so the keyboard state is set up first if it has no slots yet.
  if (ks.texts.empty()) sys::keyboard_init();
  ks.texts[sys::kMessageBufferText] = ui_state().menu_tag_text;
  sys::EventRecord e;
  e.kind = sys::kEventMessage;
  e.word[0] = uint16_t(kind);
  e.word[3] = uint16_t(-1);
  e.word[4] = uint16_t(ui_engine().menu_last_key);
  e.text = sys::kMessageBufferText;
  cur() = e;
}

// The level's chain depth and finishing key for a finished dialog or pop-up.
void finish_level() {
  UiLevels& l = ui_state().levels;
  // The depth is held within the level array, so a depth out of range still names an existing
  // level.
  UiLevel& level = l.levels[std::clamp<int>(l.depth, 0, kUiLevelCount - 1)];
  level.finish_key = ui_engine().menu_last_key;
  // The frame just under the mark shows where the level was opened from. Over a menu bar the chain
  // starts at 1, otherwise it is one more than the level below: 2 there gives 3 here.
  const int below_mark = frame_stack().mark - 1;
  if (below_mark >= 1 && ui_frame(below_mark).kind == kFrameMenuBar) level.chain_depth = 1;
  else level.chain_depth = int16_t(l.depth > 0 ? l.levels[l.depth - 1].chain_depth + 1 : 1);
}

}  // namespace

WindowCommandServices& window_command_services() { return ui_state().window_commands.services; }

int finish_choice_event() {
  const UiFrame& t = top();
  const int key = ui_engine().menu_last_key;
  if (t.kind == kFrameDialog) {
    finish_level();
    // For a dialog the choice is the frame's context code, not a menu tag, and the result event
    // itself carries no words.
    top_ui_level().choice = t.context_code;
    cur() = sys::EventRecord{};
    cur().kind = kEventDialogResult;
    return 0;
  }
  if (t.kind == kFrameMenuBar) {
    copy_tag_of_top();
    // These three tags push a message of their own first. The current event is still set below,
    // whichever tag it was.
    switch (tag_code()) {
      case kTagNext: push_menu_tag_message(kMessageNext); break;
      case kTagMaximize: push_menu_tag_message(kMessageMaximize); break;
      case kTagClose: push_menu_tag_message(kMessageClose); break;
      default: break;
    }
    // A hot key of the bar goes on as an ordinary key event, rebuilt from the finishing key and
    // the present shift state.
    if (call_service(svc().menu_hot_key, depth(), key)) {
      cur() = sys::event_key(sys::key_code_to_bios_word(key), int16_t(key), sys::keyboard_state().shift_state);
      return 0;
    }
    set_tag_message(kMessageMenuSelect);
    return 0;
  }
  if (t.kind == kFramePopUp) {
    finish_level();
    copy_tag_of_top();
    // In a pop-up a hot key changes only the kind of the message. The tag's code also becomes the
    // level's choice.
    set_tag_message(call_service(svc().menu_hot_key, depth(), key) ? kMessageMenuKey : kMessageMenuSelect);
    top_ui_level().choice = int16_t(tag_code());
  }
  return 0;
}

int window_menu_done() {
  // Without a window the keys stay with the user interface and code 26 is queued. With one the
  // window gets focus and cursor back and code 30 is queued.
  if (!desktop_has_window()) {
    ui_take_focus();
    push_ui_command_short(kCodeF10);
  } else {
    ui_release_focus();
    sys::refresh_top_cursor();
    push_ui_command_short(kCodeMenusLeft);
  }
  return kEngineContinue;
}

// The top frame reads a menu resource in use as a menu (its first word is
// not 0xFFFF); a dialog's choice codes are no system-menu commands.
bool top_menu_in_use() {
  if (top().kind != kFrameMenuBar && top().kind != kFramePopUp) return false;
  const std::vector<uint8_t>* res = menu_resource(menu_frame_menu(depth()));
  return res && res->size() >= 2 && ((*res)[0] | (*res)[1] << 8) != sys::kMenuNotABar;
}

int window_menu_command() {
  if (cur().kind != sys::kEventMessage || !top_menu_in_use()) return -1;
  // An item without a tag has no choice code; read as 0 it would repaint
  // the screen as the system menu's first command does.
  if (sys::event_text(cur().text).size() < 2) return -1;
  const int16_t code = int16_t(current_choice());
  // Drops the UI levels and leaves only the first frame. Choices that use close_ui_frames_to alone
  // keep their levels.
  const auto reset_and_close = [] {
    reset_ui_levels();
    close_ui_frames_to(1);
  };
  switch (code) {
    case 0:
      reset_and_close();
      sys::repaint_screen();
      return window_menu_done();
    case 1: reset_and_close(); return window_menu_done();
    case 2: reset_and_close(); return call_service(svc().window_tile_cascade);
    case 3: push_ui_command_short(kCodeClearDesktop); return kEngineContinue;
    case 4: close_ui_frames_to(1); return window_menu_done();
    case 5:
    // A count of 0 keeps the present number of lines, so these two choices only run the common
    // end.
    case 6: close_ui_frames_to(1); return call_service(svc().set_screen_lines, 0);
    case 7: close_ui_frames_to(1); return call_service(svc().set_screen_lines, 25);
    case 8: close_ui_frames_to(1); return call_service(svc().set_screen_lines, 50);
    case 9:
    case 10:
      // The service runs first and the depth is read after it, so frames it closes are taken into
      // account. If it answers 0 or one frame is left, a mode-change event replaces the message
      // and is passed on with -1.
      if (!call_service(svc().editor_new_or_open, int(code)) || depth() == 1) {
        cur() = sys::EventRecord{};
        cur().kind = sys::kEventModeChange;
        cur().word[0] = uint16_t(sys::system_state().startup.interface_mode);
        return -1;
      }
      // Refocusing is left out when the service has queued codes of its own.
      if (ui_command_count() == 0) (void)refocus_top_frame(0);
      return kEngineContinue;
    case 11:
    case 12: close_ui_frames_to(1); return kEngineFetch;
    case 13: close_ui_frames_to(1); push_ui_command_short(kCodeMoveResize); return kEngineContinue;
    case 14: close_ui_frames_to(1); ui_take_focus(); return kEngineFetch;
    case kSystemChoiceWindowList: return -1;
    case 16:
    // The frames are closed, yet -1 still leaves the choice itself to whoever asks next.
    case kChoiceMenu87Item0: close_ui_frames_to(1); return -1;
    case 17:
    case kChoiceMenu87Item1:
      close_ui_frames_to(1);
      sys::signon_box();
      return window_menu_done();
    case kChoiceHelpIndex:
      ui_take_focus();
      // The list is in running order: 27 first, then 23.
      push_ui_commands({kCodeEsc, kCodeRefocus});
      return kEngineContinue;
    case kChoiceMenu88Item0: return window_menu_done();
    default: return -1;
  }
}

int message_event_to_frame() {
  const int top_window = sys::top_window();
  const sys::WindowDescriptor* d = sys::window_descriptor(top_window);
  switch (int16_t(cur().word[0])) {
    case kMessageClose: {
      // A missing window, a kind that is no desktop window, or one that may not be closed ends the
      // request quietly.
      if (!d || !sys::kind_is_desktop(d->kind) || !d->a.canclose) return kEngineContinue;
      const int lookup = call_service(svc().lookup_close_action, top_window);
      // A result of 0 or more is an action code the program is given in place of the close, so
      // nothing is queued.
      if (lookup >= 0) {
        cur() = sys::event_action(uint8_t(lookup), 0, 0, 0);
        return kEngineReturnEvent;
      }
      // Queued before the memo test, so the close is still waiting when the action event is
      // returned first.
      push_ui_command_short(kCodeClose);
      if (d->kind == kKindMemoEditor && call_service(svc().scope_allows_windows)) {
        cur() = sys::event_action(kActionNextRequest, 0, 0, 0);
        return kEngineReturnEvent;
      }
      return kEngineContinue;
    }
    case kMessageMaximize:
      if (d && d->a.canmaximize) push_ui_command_short(kCodeMaximize);
      return kEngineContinue;
    case kMessageNext:
      // The next window of the desktop's order, not the one under the
      // pointer (code 32): a key or a menu choice points at no window.
      if (top_window >= 0) queue_next_window();
      return kEngineContinue;
    default:
      return kEngineContinue;
  }
}

namespace {

// --- A script's internal commands -------------------------------------------

int raise_proc_depth() {
  UiFrame& f = top();
  // Checked before the count goes up, so a refused call leaves it unchanged. Callers then return
  // without queueing, as no closing codes would bring the depth down.
  if (f.proc_depth >= kMaxProcDepth) {
    (void)sys::fatal_error(kFatalTooManyEmbedded);
    return -1;
  }
  ++f.proc_depth;
  return 0;
}

// Codes 215, 205, 156 close every embedded command: the procedure depth comes
// down, the focus comes back, the dialogs are set aside again.
void queue_embedded_tail(std::vector<int16_t>* codes) {
  // The closing codes are appended here and have to stay last, after the work the caller put in
  // the list.
  codes->insert(codes->end(), {215, 205, 156});
  push_ui_commands(codes->data(), int(codes->size()));
  top().saved_focus = int8_t(ui_focus());
}

int embedded_control_command(int number) {
  // Must come before top() is read, since bringing the dialog frames back can change which frame
  // is on top.
  call_service(svc().resume_dialog_frames);
  UiFrame& f = top();
  if (f.kind != kFrameDialog || f.first_control < 0 || number < 1) return kEngineContinue;
  // Script numbers start at 1: with first control 5, number 2 means control 6. Numbers beyond the
  // frame's last control do nothing.
  const int control = f.first_control + number - 1;
  if (control > f.last_control) return kEngineContinue;
  const int type = dialog_control(control).type();
  if (type < kControlArrayList || type > kControlLabel) return kEngineContinue;
  if (raise_proc_depth() < 0) return kEngineFetch;
  std::vector<int16_t> codes = {203, int16_t(control)};
  // A pick list in a frame with a code entry runs the codes 142 and 143. Other cases use 153 with
  // the control's index.
  if (control_is_pick_list(type) && f.code_entry >= 0) codes.insert(codes.end(), {142, 143});
  else codes.insert(codes.end(), {153, int16_t(control)});
  queue_embedded_tail(&codes);
  // The control's own sequences run before the rest.
  call_service(svc().queue_control_sequences, control);
  return kEngineContinue;
}

int embedded_dialog_call(bool code_block) {
  // An answer of 0 means no dialog is set aside, so there is nothing to call from. The depth is
  // raised only after this test.
  if (call_service(svc().dialog_frames_set_aside) == 0) return kEngineContinue;
  call_service(svc().resume_dialog_frames);
  if (raise_proc_depth() < 0) return kEngineFetch;
  std::vector<int16_t> codes;
  // A code block brings its own codes. A procedure has its data prepared for the top frame, and
  // only the closing codes are queued.
  if (code_block) codes = {142, 143};
  else call_service(svc().prepare_procedure_data, depth());
  queue_embedded_tail(&codes);
  return kEngineContinue;
}

int system_prompt_list_key(int key) {
  if (!prompt_picklist_has_focus()) return kEngineContinue;
  const UiFrame& f = top();
  std::vector<int16_t> codes;
  // The key is meant for the first control, so that one is selected first if another is current.
  // With first 4, current 6 and key 13 the list is 114 4 80 13 199 158 6, which ends on the old
  // control.
  if (f.current_control != f.first_control) codes.insert(codes.end(), {114, f.first_control});
  codes.insert(codes.end(), {80, int16_t(key), 199, 158, f.current_control});
  push_ui_commands(codes.data(), int(codes.size()));
  return kEngineContinue;
}

int saved_event_again() {
  sys::EventRecord e;
  if (!call_service(svc().saved_event, &e)) return kEngineFetch;
  cur() = e;
  // Menu messages and idle events become the current event but are not marked for a second
  // delivery.
  const bool menu_message =
      e.kind == sys::kEventMessage && (e.word[0] == kMessageMenuSelect || e.word[0] == kMessageMenuKey);
  if (menu_message || e.kind == sys::kEventIdle) return kEngineFetch;
  sys::keyboard_state().last_event = e;
  // Makes the fetch deliver the event stored in last_event just above, so the two belong together.
  fetch_state().redeliver_flag = 1;
  return ui_queue_has_engine_command() ? kEngineContinue : kEngineFetch;
}

int scroll_lock_key(int key) {
  // The old state is read while the list is built and queued behind 67 and 66. Setting the lock
  // first would lose it.
  push_ui_commands({67, 66, sys::scroll_lock_on()});
  sys::set_scroll_lock(true);
  cur() = sys::event_key(sys::key_code_to_bios_word(key), int16_t(key), sys::keyboard_state().shift_state);
  ui_engine().return_workspace_keys = 1;
  return kEngineTakeAgain;
}

int control_command(int code) {
  push_ui_commands({code});
  // Runs the code at once if it is the next one in the queue. Otherwise it stays queued for its
  // turn.
  if (ui_command_count() > 0 && peek_ui_command() == code) (void)run_ui_command();
  return kEngineFetch;
}

// One row per internal command: the codes in running order and the result,
// or a routine for the commands that do more.
struct CommandRow {
  std::vector<int16_t> codes;
  int result;
  // When this is set, codes and result are not used: the routine queues for itself and gives the
  // result.
  int (*run)(int arg);
};

const std::vector<CommandRow>& command_rows() {
  // The position in the table is the command number, so a row taken out or put in between would
  // shift the commands after it.
  static const std::vector<CommandRow> rows = {
      /*  0 */ {{}, kEngineFetch, nullptr},
      /*  1 */ {{38}, kEngineContinue, nullptr},
      /*  2 */ {{}, kEngineFetch, nullptr},
      /*  3 */ {{117}, kEngineContinue, nullptr},
      /*  4 */ {{118}, kEngineContinue, nullptr},
      /*  5 */ {{119}, kEngineContinue, nullptr},
      /*  6 */ {{120}, kEngineContinue, nullptr},
      /*  7 */ {{}, kEngineFetch, nullptr},
      /*  8 */ {{20}, kEngineContinue, nullptr},
      /*  9 */ {{}, kEngineFetch, nullptr},
      /* 10 */ {{39}, kEngineContinue, nullptr},
      /* 11 */ {{121}, kEngineContinue, nullptr},
      /* 12 */ {{}, kEngineContinue, nullptr},
      /* 13 */ {{}, kEngineFetch, nullptr},
      /* 14 */ {{122}, kEngineContinue, nullptr},
      /* 15 */ {{123}, kEngineContinue, nullptr},
      /* 16 */ {{}, kEngineContinue, nullptr},
      /* 17 */ {{}, kEngineContinue, nullptr},
      /* 18 */ {{}, 0, embedded_control_command},
      /* 19 */ {{}, 0, [](int) { return embedded_dialog_call(false); }},
      /* 20 */ {{}, 0, [](int) { return embedded_dialog_call(true); }},
      /* 21 */ {{41}, kEngineContinue, nullptr},
      /* 22 */ {{}, kEngineFetch, nullptr},
      /* 23 */ {{}, kEngineFetch, nullptr},
      /* 24 */ {{45}, kEngineContinue, nullptr},
      /* 25 */ {{46}, kEngineContinue, nullptr},
      /* 26 */ {{42}, kEngineContinue, nullptr},
      /* 27 */ {{43}, kEngineContinue, nullptr},
      /* 28 */ {{}, 0, [](int) { call_service(svc().resume_dialog_frames); push_ui_commands({156}); return int(kEngineContinue); }},
      /* 29 */ {{}, 0, [](int) { call_service(svc().resume_dialog_frames); push_ui_commands({156}); return int(kEngineContinue); }},
      /* 30 */ {{}, 0, system_prompt_list_key},
      /* 31 */ {{}, 0, [](int) { return saved_event_again(); }},
      /* 32 */ {{26, 24, 16}, kEngineContinue, nullptr},
      /* 33 */ {{}, kEngineContinue, nullptr},
      /* 34 */ {{}, 0, scroll_lock_key},
      /* 35 */ {{}, kEngineContinue, nullptr},
      /* 36 */ {{}, 0, control_command},
      /* 37 */ {{}, 0, [](int arg) {
                 // The argument decides whether 38 runs before 16: 1 queues 38 and 16, 0 queues 16
                 // alone.
                 if (arg != 0) push_ui_commands({38, 16});
                 else push_ui_commands({16});
                 return int(kEngineContinue);
               }},
  };
  return rows;
}

}  // namespace

int dialog_translate_event() {
  const int command = int16_t(cur().word[0]);
  const int arg = int16_t(cur().word[1]);
  const std::vector<CommandRow>& rows = command_rows();
  // A number outside the table, negative ones included, asks for the next event and queues
  // nothing.
  if (command < 0 || size_t(command) >= rows.size()) return kEngineFetch;
  const CommandRow& r = rows[size_t(command)];
  if (r.run) return r.run(arg);
  // Command 32, for example, queues 26, 24 and 16 and returns kEngineContinue. Rows without codes
  // come through here too, with a count of 0.
  push_ui_commands(r.codes.data(), int(r.codes.size()));
  return r.result;
}

}  // namespace ui
