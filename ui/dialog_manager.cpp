// ui/dialog_manager.cpp: the dialog command procedure (UI codes 108 to 216),
// one row per code range in kDialogCodes (ui/dialog_manager.h). A handler
// gets its code with its argument words already taken (the word counts are
// ui/ui_command_args.h's) and answers an engine result (ui/ui_engine.h).
// The closing protocol, as codes in the order they run:
//   accepting: 196, 213, 194, 183 (result 6), 131 CLOSE
//   cancelling: 197, 195, 183 (result 17), 131
// close_action: 0 open; 1 accept and 2 cancel requested (212, only from 0);
// 3 accepting and 4 cancelling (121, once the dialog procedure answered);
// 197 and 213 set it back to 0. engine_hold is 1 from 196 until 213/197.
#include "ui/dialog_manager.h"

#include <algorithm>
#include <cstring>

#include "platform/paths.h"
#include "system/fatal_screen.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_cursor.h"
#include "system/window_frame.h"
#include "system/window_geometry.h"
#include "system/window_order.h"
#include "system/window_write.h"
#include "ui/command_queue.h"
#include "ui/control_values.h"
#include "ui/desktop_loop.h"
#include "ui/event_fetch.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/menu_bar.h"
#include "ui/pick_lists.h"
#include "ui/prompt_dialogs.h"
#include "ui/ui_command_args.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

constexpr int kContinue = kEngineContinueToo;  // 7
constexpr int16_t kCodeAppendedWhileHeld = 70;
constexpr int16_t kCodeEndPrompt = 54;
constexpr int16_t kRefreshNext = 171, kRepaintKeepFocus = 182, kOpenDone = 169, kRefreshAll = 170;
constexpr int16_t kRepaint = 154, kCodeBlock = 142, kCodeBlockDone = 143, kCloseAccept = 194, kCloseCancel = 195;
constexpr int16_t kBeginAccept = 196, kChooseAccept = 213, kStoreValue = 204, kResultToEngine = 183;
constexpr int16_t kChosen = 211, kCheckLeave = 158, kFocusTo = 114, kLeave = 115;

using Handler = int (*)(int code, const int16_t* args);

bool real_command_waits() { return !ui_queue_empty_for_engine(); }

uint8_t& engine_hold() { return fetch_state().engine_hold; }

UiFrame& top() { return ui_frame(ui_frame_depth()); }

bool valid_control(const UiFrame& f, int n) { return f.first_control >= 0 && n >= f.first_control && n <= f.last_control; }

// The frame's window made the output window again, as each step that ends
// a dialog's turn leaves it.
void give_output_back(UiFrame& f) {
  if (f.saved_output >= 0) sys::select_output_window(f.saved_output);
}

void frame_repaint(UiFrame& f) { paint_frame(int(&f - &ui_frame(0)), false, true); }

// Paints the frame with no control showing the focus.
void repaint_without_focus(UiFrame& f) {
  const int16_t keep = f.current_control;
  f.current_control = -1;
  frame_repaint(f);
  f.current_control = keep;
}

int control_type_of(int n) { return dialog_control(n).type(); }

// ---- commands that need no dialog on top ----


// The frame of a level prompt opened: dimmed below, linked, shown.
int show_level_frame(int n, int16_t focus) {
  if (n > 2) dim_menu_frame_line();
  set_ui_focus(focus);
  link_labels(n);
  open_frame_window();
  paint_frame(n, false, true);
  return kContinue;
}

// A builder that failed leaves no frame: the request ends as by Esc.
int drop_failed_frame(int n) {
  frame_free(n);
  frame_stack().depth = int16_t(n - 1);
  push_ui_commands({kUiCodeEscape});
  return kEngineContinue;
}

int cmd_list_choice(int, const int16_t*) {
  const int n = ui_frame_depth() + 1;
  if (n > kFrameDepthLimit) return ui_internal_error(kInternalFrameStackFull), kContinue;
  const UiLevel& req = top_ui_level();
  const int at = req.width_or_col == 0 ? -1 : -2;
  if (list_choice_dialog(n, at, at, req.count, req.texts, 0, req.list_flag) < 0) return drop_failed_frame(n);
  (void)show_level_frame(n, kFocusListChoice);
  frame_stack().list_choice_active = 1;
  return kContinue;
}

// A type-in of the current level (with its list or without) one frame up.
int open_type_in(int (*build)(int frame)) {
  const int n = ui_frame_depth() + 1;
  if (n > kFrameDepthLimit) return ui_internal_error(kInternalFrameStackFull), kContinue;
  if (build(n) < 0) return drop_failed_frame(n);
  (void)show_level_frame(n, kFocusDialogOwned);
  if (menu_style() == 2) sys::resize_window_plain(top().window, top().width, 1, false);
  return kContinue;
}

int cmd_pick_prompt(int, const int16_t*) { return open_type_in(prompt_with_picklist_dialog); }

// The script pick menus: 118 a list of texts, 117 of files, 119 of tables,
// from the top script menu that its run time keeps. An empty list ends the
// menu at once with "None", without a window.
int cmd_script_pick_menu(int code, const int16_t*) {
  const DialogScriptOps& s = dialog_state().script;
  ScriptPickMenu menu;
  if (!s.pick_menu_request || !s.script_menu_result) {
    if (sys::hook_unfilled("dialogs.script.pick_menu_request")) push_ui_commands({kUiCodeEscape});
    return kEngineContinue;
  }
  if (!s.pick_menu_request(&menu)) return kContinue;
  const int n = ui_frame_depth() + 1;
  if (n > kFrameDepthLimit) return ui_internal_error(kInternalFrameStackFull), kContinue;
  const bool files = code == 117, tables = code == 119;
  const std::string ext = tables ? "db" : files ? std::string(platform::path_extension(menu.pattern)) : "";
  if (files || tables) {
    const std::string name = files ? std::string(platform::path_base_name(menu.pattern)) : "*";
    (void)list_directory(&menu.texts, menu.directory, name.empty() ? "*" : name, ext.empty() ? "*" : ext,
                         tables || (menu.option & 1), false, true, false, false);
    menu.tags.clear();
  }
  if (menu.texts.empty()) {
    s.script_menu_result(n - 1, "None", 0);
    ui_engine().zir_ui_active = 0;
    ui_focus_menu();
    return kContinue;
  }
  const uint8_t kind = files ? '!' : tables ? '"' : '#';
  const int type = files ? kControlPromptList : tables ? kControlFileList : kControlArrayList;
  if (picklist_ok_cancel_dialog(n, menu.col, menu.row, menu.height, kind, type, "", 0, menu.texts, menu.tags, ext,
                                menu.option, false, false, menu_style(), 0) < 0)
    return drop_failed_frame(n);
  UiFrame& f = ui_frame(n);
  f.flags &= uint16_t(~kFrameClosing);  // set while it was built
  set_ui_focus(kFocusDialog);
  open_frame_window();
  paint_frame(n, false, true);
  return kContinue;
}

int cmd_type_in(int, const int16_t*) { return open_type_in(prompt_dialog); }

int cmd_level_dialog(int, const int16_t*) {
  FrameStack& fs = frame_stack();
  if (fs.depth + 1 > kFrameDepthLimit) return ui_internal_error(kInternalFrameStackFull), kContinue;
  ++fs.depth;
  set_ui_focus(kFocusDialogOwned);
  open_frame_window();
  UiFrame& f = top();
  const UiLevel& req = top_ui_level();
  if (sys::WindowDescriptor* d = sys::window_descriptor(f.window)) {
    d->colours[25] = uint8_t(req.options & 0xFF);
    d->colours[3] = uint8_t(req.width_or_col & 0xFF);
    d->colours[4] = uint8_t(req.value_or_row & 0xFF);
  }
  paint_frame(fs.depth, false, true);
  return kContinue;
}

int cmd_suspend(int code, const int16_t*) {
  if (code == 156) suspend_dialog_frames();
  else resume_dialog_frames();
  return kContinue;
}

// ---- focus ----

int cmd_focus_step(int code, const int16_t*) {
  UiFrame& f = top();
  if (focus_step(f, code == 112 ? -1 : 1)) push_ui_commands({kDialogArrive, kRepaintKeepFocus});
  return kContinue;
}

int cmd_focus_to(int, const int16_t* a) {
  UiFrame& f = top();
  const int n = a[0];
  f.target_control = int16_t(n);
  if (n < 0 || n >= kDialogControlLimit || !control_takes_focus(control_type_of(n)) || f.first_control < 0)
    return kContinue;
  const int16_t to = int16_t(std::clamp<int>(n, f.first_control, f.last_control));
  if (to == f.current_control) return kContinue;
  f.current_control = to;
  repaint_without_focus(f);
  push_ui_commands({kDialogArrive, kRepaintKeepFocus});
  return kContinue;
}

int cmd_leave(int, const int16_t*) {
  UiFrame& f = top();
  leave_current_control(f);
  push_ui_commands({kDialogDepart, f.current_control});
  return kContinue;
}

int cmd_hot_key(int, const int16_t* a) {
  UiFrame& f = top();
  if (f.first_control < 0) return kContinue;
  // From the last control down, so a later control with the same letter wins.
  for (int i = f.last_control; i >= f.first_control; --i)
    if (control_has_hot_keys(control_type_of(i)) && offer_hot_key(i, a[0], false)) break;
  return kContinue;
}

// ---- opening and the dialog procedure ----

// The window keeps its own record of what the dialog does with it, beside
// the frame's flags: the window layer (choosing a window below a script
// window) sees only windows.
void mark_frame_window(const UiFrame& f, uint8_t mark, bool on) {
  sys::WindowDescriptor* w = sys::window_descriptor(f.window);
  if (!w) return;
  w->marks = on ? uint8_t(w->marks | mark) : uint8_t(w->marks & ~mark);
}

int cmd_open_script_dialog(int, const int16_t*) {
  UiFrame& f = top();
  set_ui_focus(kFocusDialog);
  link_labels(ui_frame_depth());
  const int first = first_focus_control(f);
  if (first < 0) return ui_internal_error(kInternalAllLabels), kContinue;
  f.current_control = int16_t(first);
  sys::clear_refresh_hold();
  f.flags |= kFrameClosedBox | kFrameClosing;
  push_ui_commands({168});
  return kContinue;
}

int cmd_show_opening(int, const int16_t*) {
  dim_menu_bar_line();
  open_frame_window();
  mark_frame_window(top(), sys::kMarkClosing, true);
  if (top().window >= 0) sys::draw_window_frame(top().window);
  push_ui_commands({kRefreshAll, kRepaint, kCodeBlock, kCodeBlockDone, kDialogOpen, kOpenDone});
  return kContinue;
}

int cmd_open_done(int, const int16_t*) {
  UiFrame& f = top();
  f.flags &= uint16_t(~(kFrameClosedBox | kFrameClosing));
  mark_frame_window(f, sys::kMarkClosing, false);
  if (f.window >= 0) sys::draw_window_frame(f.window);
  frame_repaint(f);
  return kContinue;
}

// The event record kept in the procedure data from its fifth byte: the
// kind byte, then five little-endian words; the mouse-drag words follow.
constexpr size_t kProcEventAt = 4;  // then 11 bytes: the kind and five words

void event_from_proc_entry(UiFrame& f) {
  const uint8_t* p = frame_pool_entry(int(&f - &ui_frame(0)), f.proc_entry);
  if (!p) return;
  sys::EventRecord& e = sys::keyboard_state().current;
  e.kind = p[kProcEventAt];
  for (int i = 0; i < 5; ++i) e.word[i] = uint16_t(p[kProcEventAt + 1 + 2 * i] | (p[kProcEventAt + 2 + 2 * i] << 8));
}

// 1 when the head of the queue is an ARRIVE, OPEN or CLOSE, which a false
// answer skips.
bool head_is_notice() {
  const int16_t c = peek_ui_command();
  return c == kDialogArrive || c == kDialogOpen || c == kDialogClose;
}

// Queues a close code; with keep, the command waiting at the head stays in
// front of it, whole. false after the fatal error of a kept command with
// too many words (nothing queued).
bool queue_close_behind_waiting(int16_t close, bool keep) {
  if (!keep) {
    push_ui_commands({close});
    return true;
  }
  const int words = ui_command_arg_words(peek_ui_command());
  if (words >= kWrongTriggerWords) {
    (void)sys::fatal_error(kFatalWrongTrigger);
    return false;
  }
  int16_t kept[1 + kMaxUiCommandArgWords] = {};
  kept[0] = take_ui_command_with_args(kept + 1);
  push_ui_commands({close});
  push_ui_commands(kept, 1 + words);
  return true;
}

int cmd_after_procedure(int, const int16_t*) {
  UiFrame& f = top();
  DialogState& ds = dialog_state();
  const bool left = ds.procedure_left_command != 0;
  ds.procedure_left_command = 0;
  if (!left) event_from_proc_entry(f);
  (void)frame_restore_queued_commands(f, 0);
  int result;
  const sys::EventRecord& e = sys::keyboard_state().current;
  if (left) {
    result = kEngineContinue;
  } else if (f.proc_answer == 0) {
    if (f.command_word == 1) {
      result = kEngineContinue;
      if (head_is_notice()) (void)take_and_skip_ui_command();
    } else {
      result = kEngineFetch;
      drop_queued_words();
    }
  } else if (f.command_word == 1) {
    result = kEngineContinue;
  } else if (e.kind == sys::kEventMessage) {
    result = (e.word[0] == 3 || e.word[0] == 4) ? kEngineFetch : kEngineTakeAgain;
  } else if (e.kind != sys::kEventMouse || f.current_control < 0 ||
             control_type_of(f.current_control) != kControlTypedField) {
    result = kEngineTakeAgain;
  } else if (e.word[0] != 0) {
    result = kEngineFetch;
  } else {
    push_ui_commands({kCcProcKey});
    result = kEngineContinue;
  }
  if (f.pending_peek) {
    if (peek_ui_command() == kDialogDepart) drop_queued_words();
    f.pending_peek = 0;
  }
  if (f.proc_depth != 0) return result;
  if (f.close_action == 1) {
    if (f.proc_answer != 0 && f.command_word == 0 && !left) {
      push_ui_commands({kBeginAccept});
      f.close_action = 3;
      return kEngineTakeAgain;
    }
    engine_hold() = 1;
    if (!queue_close_behind_waiting(kBeginAccept, real_command_waits())) return kEngineFetch;
    f.close_action = 3;
    return kEngineContinue;
  }
  if (f.close_action == 2) {
    (void)queue_close_behind_waiting(197, left && real_command_waits());
    f.close_action = 4;
    return kEngineContinue;
  }
  return result;
}

// ---- closing ----

int cmd_request_close(int code, const int16_t*) {
  UiFrame& f = top();
  const bool accept = code == 123 || code == kDialogAccept;
  if (engine_hold() == 1 && real_command_waits()) {
    if (f.close_action == 3 || f.close_action == 4) return kContinue;
  } else if (engine_hold() == 1) {
    append_ui_command_short(kCodeAppendedWhileHeld);
    return kContinue;
  }
  if (accept) {
    f.flags |= kFrameClosedBox | kFrameClosing | kFrameClosingRepaint;
    mark_frame_window(f, sys::kMarkClosing, true);
  }
  push_ui_commands({accept ? kCloseAccept : kCloseCancel});
  return kContinue;
}

int cmd_update(int, const int16_t* a) {
  push_ui_commands({kStoreValue, a[0], kCodeBlock, kCodeBlockDone});
  return kContinue;
}

int cmd_depart(int, const int16_t*) {
  repaint_without_focus(top());
  return kContinue;
}

int cmd_nothing(int, const int16_t*) { return kContinue; }

int cmd_end_mark(int, const int16_t*) {
  dialog_state().dialog_trap_armed = 1;
  return kContinue;
}

int cmd_result(int, const int16_t*) { return int(dialog_state().dialog_result); }

// A script dialog's cancelling close: every bound variable gets back the
// value it had when the dialog was built, but a pressed button's (its press
// is what closes the dialog).
void give_back_saved_values(UiFrame& f) {
  if (!frame_is_script_dialog(f) || f.first_control < 0) return;
  for (int i = f.first_control; i <= f.last_control; ++i) {
    const DialogControl& c = dialog_control(i);
    if (c.type() == kControlLabel) continue;
    if (c.type() == kControlButton && c[kCwButtonPressed]) continue;
    if (dialog_state().script.restore_saved_value) dialog_state().script.restore_saved_value(i);
    else if (!sys::hook_unfilled("dialogs.script.restore_saved_value")) break;
  }
  f.chose_by_enter = 0;
}

// The end of both closes: the output window back, the result for 183.
int end_close(UiFrame& f, uint16_t result) {
  give_output_back(f);
  push_ui_commands({kResultToEngine, kDialogClose});
  dialog_state().dialog_result = result;
  return kEngineContinue;
}

int cmd_finish_accept(int, const int16_t*) {
  UiFrame& f = top();
  if (real_command_waits() && f.close_action == 4) return kContinue;
  if (f.window >= 0) sys::draw_window_frame(f.window);
  frame_repaint(f);
  f.flags &= uint16_t(~kFrameClosingRepaint);
  if (frame_is_script_dialog(f)) {
    f.chose_by_enter = 1;
    const DialogScriptOps& s = dialog_state().script;
    if (s.release_saved_values) s.release_saved_values(ui_frame_depth());
    else (void)sys::hook_unfilled("dialogs.script.release_saved_values");
  }
  return end_close(f, kDialogResultAccepted);
}

int cmd_finish_cancel(int, const int16_t*) {
  UiFrame& f = top();
  if (real_command_waits() && f.close_action == 3) return kContinue;
  give_back_saved_values(f);
  f.flags |= kFrameClosedBox;
  if (f.window >= 0) sys::draw_window_frame(f.window);
  return end_close(f, kDialogResultCancelled);
}

int cmd_begin_accept(int, const int16_t*) {
  UiFrame& f = top();
  engine_hold() = 1;
  while (peek_ui_command() == kBeginAccept) (void)take_ui_command();
  push_ui_commands({kChooseAccept});
  if (f.current_control >= 0 && control_type_of(f.current_control) == kControlTypedField)
    push_ui_commands({kStoreValue, f.current_control});
  return kContinue;
}

// 197 and 213: the focus to the closing button of the role, the queued
// words dropped up to -1, the finishing code queued, the dialog open again.
int close_through_button(UiFrame& f, int role, bool last, int16_t finish) {
  const int b = find_button(f, role, last);
  if (b >= 0) f.current_control = int16_t(b);
  drop_queued_words();
  if (role == kRoleAccept) {
    const int d = find_default_button(f);
    f.target_control = int16_t(d >= 0 ? d : find_button(f, -1, false));
  }
  push_ui_commands({finish});
  engine_hold() = 0;
  f.close_action = 0;
  return kContinue;
}

int cmd_begin_cancel(int, const int16_t*) { return close_through_button(top(), kRoleCancel, true, kCloseCancel); }
int cmd_choose_accept(int, const int16_t*) { return close_through_button(top(), kRoleAccept, false, kCloseAccept); }

int cmd_set_close_action(int, const int16_t* a) {
  UiFrame& f = top();
  if (f.close_action == 0) f.close_action = uint8_t(a[0]);
  return kContinue;
}

int cmd_procedure_returned(int, const int16_t*) {
  UiFrame& f = top();
  if (f.proc_depth == 0) {
    (void)sys::fatal_error(kFatalWrongDepth);
    return kEngineFetch;
  }
  --f.proc_depth;
  return kContinue;
}

// ---- code blocks and control expressions ----

int run_code(int code, int control) {
  const DialogScriptOps& s = dialog_state().script;
  if (s.run_control_code) return s.run_control_code(code, control);
  (void)sys::hook_unfilled("dialogs.script.run_control_code");
  return 0;
}

int cmd_run_control_code(int code, const int16_t* a) {
  (void)run_code(code, a[0]);
  return kContinue;
}

int cmd_code_block(int, const int16_t*) {
  UiFrame& f = top();
  if (f.code_entry < 0) return kContinue;
  const sys::WindowDescriptor* d = sys::window_descriptor(f.window);
  f.code_focus_window = sys::focus_window_if_any();
  if (d) f.saved_colour = d->a.style;
  if (sys::WindowDescriptor* w = sys::window_descriptor(f.window)) {
    w->a.style = w->colours[5];
    // What the code writes into the window stands on a clean ground.
    sys::blank_cells_of_no_control(f.window, w->a.style);
  }
  // The code writes into the dialog's window; 143 gives the focus back.
  sys::select_focus_context(f.window);
  f.flags |= kFrameCodeRunning;
  mark_frame_window(f, sys::kMarkRunningCode, true);
  frame_stack().dialog_reopen_flag = 1;
  (void)run_code(kCodeBlock, -1);
  return kContinue;
}

int cmd_code_block_done(int, const int16_t*) {
  UiFrame& f = top();
  dialog_state().dialog_trap_armed = 1;
  f.flags &= uint16_t(~kFrameCodeRunning);
  mark_frame_window(f, sys::kMarkRunningCode, false);
  frame_repaint(f);
  if (f.code_entry < 0) return kContinue;
  if (sys::WindowDescriptor* w = sys::window_descriptor(f.window)) w->a.style = f.saved_colour;
  frame_stack().dialog_reopen_flag = 0;
  if (f.code_focus_window >= 0) {
    sys::select_focus_context(f.code_focus_window);
    // The code may have activated another window: the focus window takes
    // on the look of the window that was active last. Dialog windows take
    // no part in activation and keep their own.
    const int16_t last = sys::last_active_style();
    sys::WindowDescriptor* back = sys::window_descriptor(f.code_focus_window);
    if (back && back->kind != sys::kKindDialog && last >= 0 && back->a.style != uint8_t(last))
      back->a.style = uint8_t(last);
  }
  f.code_focus_window = -1;
  return kContinue;
}

int cmd_take_value(int code, const int16_t* a) {
  const DialogScriptOps& s = dialog_state().script;
  if (s.take_control_value) s.take_control_value(code, a[0]);
  else (void)sys::hook_unfilled("dialogs.script.take_control_value");
  if (code == 145) store_button_value(a[0]);
  return kContinue;
}

// 160 to 163: the option expression of a typed field; the command it
// guards (its second and third words) runs only when there is one.
int cmd_guarded_expression(int code, const int16_t* a) {
  if (run_code(code, a[0])) push_ui_commands({a[1], a[2]});
  return kContinue;
}

int cmd_setup(int, const int16_t* a) {
  queue_control_setup(a[0]);
  return kContinue;
}

int cmd_repaint(int, const int16_t*) {
  frame_repaint(top());
  return kContinue;
}

// Codes served by the per-type bodies (pick lists, groups, sliders).
int cmd_body(int code, const int16_t* a) {
  const int n = a[0];
  const int type = control_type_of(n);
  const ControlBodyOps* ops = control_is_pick_list(type)        ? &dialog_state().pick_list
                              : type == kControlRadio           ? &dialog_state().radio
                              : type == kControlCheckBoxes      ? &dialog_state().check_boxes
                              : type == kControlSlider          ? &dialog_state().slider
                                                                : nullptr;
  if (!ops) return kContinue;
  const bool refresh = (code >= 172 && code <= 188);
  if (refresh ? ops->refresh != nullptr : ops->command != nullptr) {
    (void)(refresh ? ops->refresh(n) : ops->command(n, code));
  } else {
    (void)sys::hook_unfilled(control_is_pick_list(type) ? "dialogs.pick_list" : "dialogs.control_groups");
  }
  return kContinue;
}

int cmd_refresh_all(int, const int16_t*) {
  const UiFrame& f = top();
  if (f.first_control < 0) return kContinue;
  push_ui_commands({kRefreshNext, dialog_state().refresh_in_order ? f.last_control : f.first_control});
  return kContinue;
}

int cmd_refresh_next(int, const int16_t* a) {
  const UiFrame& f = top();
  const int n = a[0];
  queue_control_refresh(n);
  const int next = dialog_state().refresh_in_order ? n - 1 : n + 1;
  if (valid_control(f, next)) push_ui_commands({kRefreshNext, next});
  return kContinue;
}

int cmd_field_from_variable(int, const int16_t* a) {
  (void)refresh_typed_field(a[0]);
  return kContinue;
}

int cmd_cursor_to_control(int, const int16_t*) {
  const UiFrame& f = top();
  const sys::WindowDescriptor* d = sys::window_descriptor(f.window);
  if (d && f.current_control >= 0 &&
      sys::window_cell_control(f.window, d->out_cursor_col, d->out_cursor_row) == control_offset(f.current_control) + 1)
    sys::set_output_cursor(d->out_cursor_col, d->out_cursor_row);
  return kContinue;
}

int cmd_refocus(int, const int16_t*) { return refocus_top_frame(0); }

int cmd_repaint_control(int, const int16_t* a) {
  (void)refresh_control(a[0]);
  paint_control(a[0]);
  return kContinue;
}

int cmd_store(int, const int16_t* a) {
  store_control(a[0]);
  return kContinue;
}

int cmd_focus_back(int, const int16_t*) {
  set_ui_focus(top().saved_focus);
  return kContinue;
}

int cmd_focus_save(int, const int16_t*) {
  top().saved_focus = int8_t(ui_focus());
  return kContinue;
}

int cmd_press(int code, const int16_t* a) {
  if (control_type_of(a[0]) != kControlButton) return ui_internal_error(kInternalNotAButton), kContinue;
  if (code == 209) press_button(a[0]);
  else release_button(a[0]);
  return kContinue;
}

int cmd_chosen(int, const int16_t* a) {
  const int n = a[0];
  const int type = control_type_of(n);
  switch (type) {
    case kControlButton:
      press_button(n);
      push_ui_commands({135, n, 145, n, kDialogUpdate, n});
      return kContinue;
    case kControlRadio:
    case kControlTypedField:
      push_ui_commands({kDialogUpdate, n});
      return kContinue;
    case kControlSlider:
    case kControlCheckBoxes:
      apply_control(n);
      push_ui_commands({kDialogUpdate, n});
      return kContinue;
    default:
      if (control_is_pick_list(type)) {
        if (dialog_state().pick_list.mark_chosen) dialog_state().pick_list.mark_chosen(n);
        else (void)sys::hook_unfilled("dialogs.pick_list");
        push_ui_commands({kDialogUpdate, n});
        return kContinue;
      }
      return ui_internal_error(kInternalUnknownControlType), kContinue;
  }
}

int cmd_enter(int, const int16_t*);
int cmd_check_and_leave(int, const int16_t* a);

int cmd_refuse(int, const int16_t*) {
  (void)ui_internal_error(kInternalNoDialogHandler);
  ui_beep();
  ++dialog_state().beeps;
  return kContinue;
}

struct CodeRow {
  int16_t first, last;
  bool needs_dialog;  // false: runs with no dialog on top
  Handler run;
};

constexpr CodeRow kDialogCodes[] = {
    {108, 108, false, cmd_list_choice},           // list choice of the current level
    {109, 109, false, cmd_pick_prompt},           // type-in with its file or table list
    {110, 110, false, cmd_type_in},               // type-in of the current level
    {111, 111, false, cmd_level_dialog},          // dialog of the current level
    {112, 113, true, cmd_focus_step},             // previous, next control
    {114, 114, true, cmd_focus_to},               // control n
    {115, 115, true, cmd_leave},                  // leave the current control
    {116, 116, true, cmd_hot_key},                // hot key n
    {117, 119, false, cmd_script_pick_menu},      // script pick menus of texts, files, tables
    {120, 120, true, cmd_open_script_dialog},
    {121, 121, true, cmd_after_procedure},
    {122, 123, true, cmd_request_close},          // cancel, accept requested
    {124, 124, true, cmd_update},                 // UPDATE
    {125, 125, true, cmd_depart},                 // DEPART
    {127, 128, true, cmd_request_close},          // ACCEPT, CANCEL
    {129, 131, true, cmd_nothing},                // ARRIVE, OPEN, CLOSE
    {132, 132, true, cmd_body},                   // open the directory of a file list's item
    {134, 136, true, cmd_run_control_code},       // list code, button action, TYPE expression
    {138, 141, true, cmd_run_control_code},       // slider expressions
    {142, 142, true, cmd_code_block},
    {143, 143, true, cmd_code_block_done},
    {144, 150, true, cmd_take_value},
    {151, 152, true, cmd_setup},
    {153, 154, true, cmd_repaint},
    {155, 155, true, cmd_body},                   // refill a file list
    {156, 157, false, cmd_suspend},               // set aside, bring back the script dialogs
    {158, 158, true, cmd_check_and_leave},
    {159, 159, true, cmd_body},                   // refill a list from its array
    {160, 163, true, cmd_guarded_expression},     // MAX, MIN, PICTURE, lookup table
    {164, 167, true, cmd_take_value},
    {168, 168, true, cmd_show_opening},
    {169, 169, true, cmd_open_done},
    {170, 170, true, cmd_refresh_all},
    {171, 171, true, cmd_refresh_next},
    {172, 172, true, cmd_body},                   // check boxes from their variables
    {173, 173, true, cmd_end_mark},
    {174, 174, true, cmd_body},                   // radio buttons from their variable
    {175, 175, true, cmd_end_mark},
    {176, 176, true, cmd_body},                   // pick lists of types 1 to 3 refilled
    {177, 177, true, cmd_end_mark},
    {178, 178, true, cmd_body},
    {179, 179, true, cmd_end_mark},
    {180, 180, true, cmd_body},
    {181, 181, true, cmd_end_mark},
    {182, 182, true, cmd_repaint},
    {183, 183, true, cmd_result},
    {184, 184, true, cmd_field_from_variable},
    {185, 186, true, cmd_body},                   // radio buttons, check boxes repainted
    {188, 188, true, cmd_body},                   // slider from its variable
    {194, 194, true, cmd_finish_accept},
    {195, 195, true, cmd_finish_cancel},
    {196, 196, true, cmd_begin_accept},
    {197, 197, true, cmd_begin_cancel},
    {198, 198, true, cmd_cursor_to_control},
    {199, 199, true, cmd_enter},
    {200, 200, true, cmd_refocus},
    {202, 202, true, cmd_body},                   // refill a file list and repaint it
    {203, 203, true, cmd_repaint_control},
    {204, 204, true, cmd_store},
    {205, 205, true, cmd_focus_back},
    {206, 206, true, cmd_focus_save},
    {209, 210, true, cmd_press},
    {211, 211, true, cmd_chosen},
    {212, 212, true, cmd_set_close_action},
    {213, 213, true, cmd_choose_accept},
    {215, 215, true, cmd_procedure_returned},
    {216, 216, true, cmd_repaint},
};

consteval bool rows_in_order() {
  for (size_t i = 1; i < std::size(kDialogCodes); ++i)
    if (kDialogCodes[i].first <= kDialogCodes[i - 1].last || kDialogCodes[i].first > kDialogCodes[i].last) return false;
  return true;
}
static_assert(rows_in_order(), "rows ascend and do not overlap");

const CodeRow* row_of(int code) {
  for (const CodeRow& r : kDialogCodes)
    if (code >= r.first && code <= r.last) return &r;
  return nullptr;
}

// ---- Enter and focus checking ----

bool is_button(int n) { return n >= 0 && control_type_of(n) == kControlButton; }

// A type-in directly followed by its file list (the table and file prompts).
bool prompt_has_file_list(const UiFrame& f) {
  return f.level_owned && f.first_control >= 0 && f.first_control < f.last_control &&
         control_type_of(f.first_control) == kControlTypedField && control_type_of(f.first_control + 1) == kControlPromptList;
}

void queue_for_button(UiFrame& f, int b) {
  const int role = dialog_control(b)[kCwButtonRole];
  if (role == kRoleAccept) {
    if (f.close_action != 4) push_ui_commands({kChosen, b, kDialogAccept});
    else push_ui_commands({kChosen, b});
  } else if (role == kRolePlain) {
    push_ui_commands({kChosen, b});
  } else if (f.close_action != 3) {
    push_ui_commands({kChosen, b, kDialogCancel});
  } else {
    push_ui_commands({kChosen, b});
  }
}

int cmd_enter(int, const int16_t*) {
  UiFrame& f = top();
  ui_engine().menu_last_key = 13;
  const int cur = f.current_control;
  if (f.level_owned) {
    if (is_button(cur)) {
      push_ui_commands({dialog_control(cur)[kCwButtonRole] == kRoleCancel ? kCcCancelPress : kCcAccept});
      return kContinue;
    }
    const int d = find_default_button(f);
    if (cur >= 0 && d >= 0 && !prompt_has_file_list(f))
      push_ui_commands({kChosen, cur, kCheckLeave, cur, kFocusTo, d, kCcAccept});
    else if (cur >= 0) push_ui_commands({kChosen, cur, kCcAccept});
    return kContinue;
  }
  if (f.window_kind != '$') {
    if (is_button(cur) && dialog_control(cur)[kCwButtonRole] == kRoleCancel) {
      push_ui_commands({kUiCodeEscape});
    } else {
      f.chose_by_enter = 1;
      push_ui_commands({kCodeEndPrompt});
    }
    give_output_back(f);
    return kContinue;
  }
  if (is_button(cur)) {
    queue_for_button(f, cur);
    return kContinue;
  }
  const int d = find_default_button(f);
  if (d < 0) {
    const sys::WindowDescriptor* w = sys::window_descriptor(f.window);
    if (w) sys::set_output_cursor(w->out_cursor_col, w->out_cursor_row);
    return kContinue;
  }
  f.target_control = int16_t(d);
  queue_for_button(f, d);
  push_ui_commands({kCheckLeave, cur, kFocusTo, d});
  return kContinue;
}

// Leaving the type-in of a prompt with its file list: the typed text is the
// answer; a directory (or nothing) is shown in the list, a path too long for
// the list is refused (377), one that cannot be read shows 470.
int check_file_type_in(UiFrame& f, int field) {
  const DialogState& ds = dialog_state();
  const std::string text = ds.field.text ? ds.field.text(field) : "";
  store_typed_field(field);
  const int list = field + 1;
  constexpr int kMsgPromptPathTooLong = 377;
  constexpr int16_t kResume = 49;
  if (text.size() > kAnswerEntrySize - 1) {
    (void)ui_state().hooks.show_msg(kMsgPromptPathTooLong);
    (void)picklist_set_items(list, {}, {}, 0);
    drop_queued_commands();
    push_ui_commands({kResume});
    return kContinue;
  }
  if (!text.empty() && !platform::is_directory(text)) {
    push_ui_commands({kLeave, field});
    return kContinue;
  }
  char ext[5] = {};
  std::memcpy(ext, &dialog_control(list).word[kCwListExtension], 4);
  if (prompt_list_refill(list, text, ext, std::string_view(ext) == "*" || (f.flags & kFrameOption)) < 0) {
    (void)ui_state().hooks.show_msg(kMsgDirectoryEmpty);
    drop_queued_commands();
    push_ui_commands({kResume});
    return kContinue;
  }
  paint_control(list);
  if (menu_style() == 2 && f.window >= 0) sys::resize_window_plain(f.window, f.width, 2, false);
  push_ui_commands({kLeave, field});
  return kContinue;
}

int cmd_check_and_leave(int, const int16_t*) {
  UiFrame& f = top();
  const int cur = f.current_control;
  f.checked_control = int16_t(cur);
  if (cur < 0) return kContinue;
  const DialogControl& c = dialog_control(cur);
  const bool file_prompt = prompt_has_file_list(f);
  if (c.type() == kControlTypedField && file_prompt && cur == f.first_control) return check_file_type_in(f, cur);
  if (c.type() == kControlTypedField) {
    push_ui_commands({kLeave, cur});
    if (c[kCwFieldKey] || c[kCwFieldRefresh]) push_ui_commands({kChosen, cur});
    return kContinue;
  }
  if (control_is_pick_list(c.type())) {
    dialog_control(cur).prefix_length = 0;
    push_ui_commands({kLeave, cur});
    const std::string item = picklist_text(cur, c[kCwListCurrent]);
    const int key = int16_t(sys::keyboard_state().current.word[1]);
    if (file_prompt && !item.empty() && (item.back() == '/' || item.back() == '\\') && key != 9 && key != -15) {
      drop_queued_commands();
      (void)picklist_open_directory(cur, item);
    }
    return kContinue;
  }
  push_ui_commands({kLeave, cur});
  return kContinue;
}

}  // namespace

DialogState& dialog_state() { return ui_state().dialogs; }

void cancel_top_dialog() {
  UiFrame* f = top_dialog_frame();
  if (!f) return;
  if (f->window_kind == '$') {
    give_back_saved_values(*f);
    return;
  }
  // A script's pick menu left by Esc answers "Esc".
  const DialogScriptOps& s = dialog_state().script;
  if (s.script_menu_result) s.script_menu_result(ui_frame_depth(), "Esc", 0);
  else (void)sys::hook_unfilled("dialogs.script.script_menu_result");
}

UiFrame* top_dialog_frame() {
  if (ui_frame_depth() < 2) return nullptr;
  UiFrame& f = top();
  return f.kind == kFrameDialog ? &f : nullptr;
}

bool frame_is_script_dialog(const UiFrame& f) { return f.window_kind == '$' && !f.level_owned; }

int first_focus_control(const UiFrame& f) {
  if (f.first_control < 0) return -1;
  for (int i = f.first_control; i <= f.last_control; ++i)
    if (control_takes_focus(control_type_of(i))) return i;
  return -1;
}

int focus_step(UiFrame& f, int direction) {
  if (f.first_control < 0) return 0;
  const int span = f.last_control - f.first_control + 1;
  const int from = std::clamp<int>(f.current_control, f.first_control, f.last_control);
  for (int k = 1; k <= span; ++k) {
    const int i = f.first_control + ((from - f.first_control + direction * k) % span + span) % span;
    if (!control_takes_focus(control_type_of(i))) continue;
    if (i == f.current_control) return 0;
    f.current_control = int16_t(i);
    repaint_without_focus(f);
    return 1;
  }
  return 0;
}

void leave_current_control(UiFrame& f) {
  const int cur = f.current_control;
  if (cur < 0) return;
  DialogControl& c = dialog_control(cur);
  if (c.type() == kControlButton && c[kCwButtonPressed]) release_button(cur);
  if (c.type() == kControlTypedField) {
    c[kCwFieldState] = 0;
    if (dialog_state().field.hide_cursor) dialog_state().field.hide_cursor(cur);
  }
  const int16_t keep = f.current_control;
  f.current_control = -1;
  paint_control_labels(cur);
  f.current_control = keep;
}

int find_button(const UiFrame& f, int role, bool last) {
  if (f.first_control < 0) return -1;
  int found = -1;
  for (int i = f.first_control; i <= f.last_control; ++i) {
    const DialogControl& c = dialog_control(i);
    if (c.type() != kControlButton || (role >= 0 && c[kCwButtonRole] != role)) continue;
    found = i;
    if (!last) break;
  }
  return found;
}

int find_default_button(const UiFrame& f) {
  if (f.first_control < 0) return -1;
  for (int i = f.first_control; i <= f.last_control; ++i) {
    const DialogControl& c = dialog_control(i);
    if (c.type() == kControlButton && c[kCwButtonDefault]) return i;
  }
  return -1;
}

void queue_control_refresh(int control) {
  const int n = control;
  switch (control_type_of(n)) {
    case kControlArrayList: push_ui_commands({176, n, 177, n}); return;
    case kControlDynTagList: push_ui_commands({178, n, 179, n}); return;
    case kControlDynValueList: push_ui_commands({180, n, 181, n}); return;
    case kControlPromptList:
    case kControlFileList: push_ui_commands({134, n, 144, n, 202, n}); return;
    case kControlRadio: push_ui_commands({174, n, 175, n}); return;
    case kControlCheckBoxes: push_ui_commands({172, n, 173, n}); return;
    case kControlTypedField:
      // Each option expression guards the store of its value (160 to 163
      // carry the store as their second and third words).
      push_ui_commands({163, n, 167, n, 160, n, 164, n, 161, n, 165, n, 162, n, 166, n, 136, n, 146, n, 184, n});
      return;
    case kControlSlider:
      push_ui_commands({138, n, 147, n, 139, n, 148, n, 140, n, 149, n, 141, n, 150, n, 188, n});
      return;
    default: return;  // buttons and labels have nothing to refresh
  }
}

void queue_control_setup(int control) {
  const int n = control;
  switch (control_type_of(n)) {
    case kControlPromptList:
    case kControlFileList: push_ui_commands({202, n, 144, n, 134, n}); return;
    case kControlTypedField:
      push_ui_commands({163, n, 167, n, 160, n, 164, n, 161, n, 165, n, 162, n, 166, n, 136, n, 146, n});
      return;
    case kControlSlider:
      push_ui_commands({138, n, 147, n, 139, n, 148, n, 140, n, 149, n, 141, n, 150, n, 188, n});
      return;
    default: return;
  }
}

int dialog_command() {
  int16_t args[kMaxUiCommandArgWords] = {};
  const int16_t code = take_ui_command_with_args(args);
  const CodeRow* r = row_of(code);
  const bool dialog_on_top = top_dialog_frame() != nullptr;
  if (r && !r->needs_dialog) return r->run(code, args);
  if (!dialog_on_top) {
    if (code == kBeginAccept || code == 197) engine_hold() = 0;
    return kContinue;
  }
  if (!r) return cmd_refuse(code, args);
  return r->run(code, args);
}

sys::HookList dialog_hook_list() {
  const DialogState& d = dialog_state();
  return {
      DUV_HOOK("dialogs.field", d.field, create),        DUV_HOOK("dialogs.field", d.field, release),
      DUV_HOOK("dialogs.field", d.field, keeps_key),     DUV_HOOK("dialogs.field", d.field, edit_key),
      DUV_HOOK("dialogs.field", d.field, paint),         DUV_HOOK("dialogs.field", d.field, set_position),
      DUV_HOOK("dialogs.field", d.field, text),          DUV_HOOK("dialogs.field", d.field, may_leave),
      DUV_HOOK("dialogs.field", d.field, hide_cursor),   DUV_HOOK("dialogs.field", d.field, refresh_from_variable),
      DUV_HOOK("dialogs.field", d.field, set_text),      DUV_HOOK("dialogs.field", d.field, copy_block),
      DUV_HOOK("dialogs.script", d.script, pick_menu_request),
      DUV_HOOK("dialogs.script", d.script, run_control_code),   DUV_HOOK("dialogs.script", d.script, take_control_value),
      DUV_HOOK("dialogs.script", d.script, store_control_value), DUV_HOOK("dialogs.script", d.script, restore_saved_value),
      DUV_HOOK("dialogs.script", d.script, release_saved_values),
      DUV_HOOK("dialogs.script", d.script, script_menu_result),
      DUV_HOOK("dialogs.script", d.script, bound_value_text), DUV_HOOK("dialogs.script", d.script, fill_from_array),
      DUV_HOOK("dialogs.paths", d.paths, full_path),     DUV_HOOK("dialogs.paths", d.paths, working_directory),
      DUV_HOOK("dialogs.paths", d.paths, private_directory), DUV_HOOK("dialogs.paths", d.paths, is_temp_table),
      sys::HookSlot{"dialogs.pick_list", d.pick_list.paint != nullptr},
      sys::HookSlot{"dialogs.control_groups", d.radio.paint != nullptr},
  };
}

}  // namespace ui
