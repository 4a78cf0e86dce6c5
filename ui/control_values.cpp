// ui/control_values.cpp: the per-type dispatchers of dialog controls, the
// control commands of push buttons and typed-value fields, storing and
// refreshing values, hot keys, lookup by tag and the values triggers read
// (ui/control_values.h). Control words: ui/frames.h.
#include "ui/control_values.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/paths.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window_write.h"
#include "ui/choice_controls.h"
#include "ui/command_queue.h"
#include "ui/dialog_manager.h"
#include "ui/frames.h"
#include "ui/pick_lists.h"
#include "ui/prompt_dialogs.h"
#include "ui/ui_command_args.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

constexpr int kContinue = kEngineContinueToo;
constexpr int16_t kCodeChosen = 211, kCodeCheckLeave = 158, kCodeFocusTo = 114, kCodeEnter = 199;
constexpr size_t kTextLimit = 255;
constexpr int kLevelPickPromptKind = kLevelPickPrompt;
constexpr int kMsgNoPatternHere = 381;       // a pattern typed where a name is asked
constexpr int16_t kCodeResumeLevel = 49;

sys::EventRecord& event() { return sys::keyboard_state().current; }
int16_t event_key() { return int16_t(event().word[1]); }

bool in_table(int control) { return control >= 0 && control < frame_stack().control_count; }

UiFrame& frame_of(int control) { return ui_frame(dialog_control(control)[kCwFrame]); }

// A level frame, or one whose window is no script dialog's: a prompt answers
// through its request, not through the script's codes.
bool answers_request(const UiFrame& f) { return f.level_owned || f.window_kind != '$'; }

// The body record of a kind built elsewhere, or null.
const ControlBodyOps* body_of(int type) {
  DialogState& d = dialog_state();
  if (control_is_pick_list(type)) return &d.pick_list;
  if (type == kControlRadio) return &d.radio;
  if (type == kControlCheckBoxes) return &d.check_boxes;
  if (type == kControlSlider) return &d.slider;
  return nullptr;
}

const char* body_hook_name(int type) {
  return control_is_pick_list(type) ? "dialogs.pick_list" : "dialogs.control_groups";
}

// A step of a kind served by its body record: internal error 848 for an
// unknown kind, the loud empty hook for a body not there yet.
void body_step(int type, void (*ControlBodyOps::*step)(int), int control) {
  const ControlBodyOps* b = body_of(type);
  if (!b) {
    (void)ui_internal_error(kInternalUnknownControlType);
    return;
  }
  if (b->*step) (b->*step)(control);
  else (void)sys::hook_unfilled(body_hook_name(type));
}

void copy_text(char* to, size_t size, std::string_view text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(to, text.data(), n);
  to[n] = 0;
}

bool same_letter(int a, int b) { return std::toupper(uint8_t(a)) == std::toupper(uint8_t(b)); }

// The frame lets the focus move to a hot key's control.
bool focus_may_move(const UiFrame& f) {
  if (f.level_owned || f.current_control < 0) return true;
  if (dialog_control(f.current_control).type() != kControlTypedField) return true;
  const TypedFieldOps& ops = dialog_state().field;
  return !ops.may_leave || ops.may_leave(f.current_control) != 0;
}

// The focus to control n as a hot key moves it: check and leave the
// current control, then 114.
void hot_key_focus(const UiFrame& f, int n) { push_ui_commands({kCodeCheckLeave, f.current_control, kCodeFocusTo, n}); }

// The list a prompt's type-in is followed by, or -1.
int file_list_after(int control) {
  const UiFrame& f = frame_of(control);
  if (!f.level_owned || control != f.first_control || control + 1 > f.last_control) return -1;
  return dialog_control(control + 1).type() == kControlPromptList ? control + 1 : -1;
}

// Accept on the type-in of a prompt with its file list: a pattern is
// refused (381), a directory is shown in the list and the focus goes there;
// any other name answers the prompt.
int file_prompt_accept(int control, int list) {
  const TypedFieldOps& ops = dialog_state().field;
  const std::string text = ops.text ? ops.text(control) : "";
  if (text.find_first_of("?*") != std::string::npos) {
    (void)ui_state().hooks.show_msg(kMsgNoPatternHere);
    push_ui_commands({kCodeResumeLevel});
    return kEngineContinue;
  }
  if (text.empty() || !platform::is_directory(text)) return -1;
  std::string dir = text;
  if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  char ext[5] = {};
  std::memcpy(ext, &dialog_control(list).word[kCwListExtension], 4);
  (void)prompt_list_refill(list, dir, ext, std::string_view(ext) == "*");
  if (ops.set_text) ops.set_text(control, dir);
  store_typed_field(control);
  redraw_frame(dialog_control(control)[kCwFrame]);
  push_ui_commands({kCodeCheckLeave, control, 113});
  return kEngineContinue;
}

int typed_field_store_and_finish(int control) {
  UiFrame& f = frame_of(control);
  DialogControl& c = dialog_control(control);
  frame_stack().mark = int16_t(ui_frame_depth());
  ui_engine().menu_last_key = event_key();
  if (const int list = file_list_after(control); list >= 0) {
    const int r = file_prompt_accept(control, list);
    if (r >= 0) return r;
  }
  store_typed_field(control);
  if (f.saved_output >= 0) sys::select_output_window(f.saved_output);
  c[kCwFieldState] = 1;
  const int first = first_focus_control(f);
  if (first >= 0) f.current_control = int16_t(first);
  return kEngineChoiceDone;
}

// The key a movement code stands for in a typed field.
int key_of_code(int code) {
  switch (code) {
    case kCcRight: return -77;
    case kCcLeft: return -75;
    case kCcPageDown: return -81;
    case kCcPageUp: return -73;
    case kCcBackspace: return 8;
    case kCcHome: return -71;
    case kCcEnd: return -79;
    case kCcCtrlLeft: return -115;
    case kCcCtrlRight: return -116;
    case kCcCtrlPgUp: return -132;
    case kCcCtrlPgDn: return -118;
    default: return event_key();
  }
}

}  // namespace

int control_type(int control) { return in_table(control) ? dialog_control(control).type() : 0; }

std::string control_tag(int control) {
  if (!in_table(control)) return "";
  const char* t = control_pool_string(control, dialog_control(control)[kCwTag]);
  return t ? t : "";
}

// ---- dispatchers ----

void paint_control(int control) {
  const int type = control_type(control);
  switch (type) {
    case kControlButton: paint_button(control); return;
    case kControlTypedField: paint_typed_field(control); return;
    case kControlLabel: paint_label(control); return;
    default: break;
  }
  body_step(type, &ControlBodyOps::paint, control);
}

int refresh_control(int control) {
  const int type = control_type(control);
  switch (type) {
    case kControlButton:
    case kControlLabel: return 0;
    case kControlTypedField: return refresh_typed_field(control);
    default: break;
  }
  const ControlBodyOps* b = body_of(type);
  if (!b) return ui_internal_error(kInternalUnknownControlType);
  if (b->refresh) return b->refresh(control);
  (void)sys::hook_unfilled(body_hook_name(type));
  return 0;
}

void apply_control(int control) {
  const int type = control_type(control);
  switch (type) {
    case kControlButton: store_button_value(control); return;
    case kControlLabel: return;
    case kControlTypedField:
      dialog_control(control)[kCwFieldRefresh] = 1;
      store_typed_field(control);
      return;
    default: break;
  }
  body_step(type, &ControlBodyOps::apply, control);
}

void store_control(int control) {
  const int type = control_type(control);
  switch (type) {
    case kControlButton: store_button_value(control); return;
    case kControlLabel: return;
    case kControlTypedField: store_typed_field(control); return;
    default: break;
  }
  body_step(type, &ControlBodyOps::store, control);
}

std::string control_value(int control) {
  const int type = control_type(control);
  switch (type) {
    case kControlButton: {
      const char* v = control_pool_string(control, dialog_control(control)[kCwButtonValue]);
      return v ? v : "";
    }
    case kControlTypedField: return dialog_state().field.text ? dialog_state().field.text(control) : "";
    case kControlLabel: return "";
    default: break;
  }
  const ControlBodyOps* b = body_of(type);
  if (!b) {
    (void)ui_internal_error(kInternalUnknownControlType);
    return "";
  }
  if (b->value) return b->value(control);
  (void)sys::hook_unfilled(body_hook_name(type));
  return "";
}

// ---- control commands ----

int control_command() {
  const UiFrame* f = top_dialog_frame();
  if (!f || f->current_control < 0) {
    (void)take_and_skip_ui_command();
    return kContinue;
  }
  const int cur = f->current_control;
  const int type = control_type(cur);
  if (type == kControlButton) return button_command(cur);
  if (type == kControlTypedField) return typed_field_command(cur);
  const int16_t code = take_ui_command();
  const ControlBodyOps* b = body_of(type);
  if (!b) {
    skip_ui_command(code);
    return ui_internal_error(kInternalUnknownControlType), kContinue;
  }
  if (b->command) return b->command(cur, code);
  // The code is consumed with its words, so the queue stays in step.
  skip_ui_command(code);
  (void)sys::hook_unfilled(body_hook_name(type));
  return kContinue;
}

int button_command(int control) {
  int16_t args[kMaxUiCommandArgWords] = {};
  const int16_t code = take_ui_command_with_args(args);
  UiFrame& f = frame_of(control);
  switch (code) {
    case kCcTypedKey: return kContinue;
    case kCcCancelPress:
      if (answers_request(f)) {
        store_button_value(control);
        push_ui_commands({kUiCodeEscape});
      } else if (f.close_action != 3) {
        push_ui_commands({kCodeChosen, control, kDialogCancel});
      } else {
        push_ui_commands({kCodeChosen, control});
      }
      return kContinue;
    case kCcSpace:
      event().word[1] = 13;
      [[fallthrough]];
    case kCcAccept:
      ui_engine().menu_last_key = event_key();
      if (answers_request(f)) {
        store_button_value(control);
        return kEngineChoiceDone;
      }
      if (f.close_action != 4) push_ui_commands({kCodeChosen, control, kDialogAccept});
      else push_ui_commands({kCodeChosen, control});
      return kContinue;
    default: return kContinue;
  }
}

int typed_field_command(int control) {
  int16_t args[kMaxUiCommandArgWords] = {};
  const int16_t code = take_ui_command_with_args(args);
  DialogControl& c = dialog_control(control);
  const TypedFieldOps& ops = dialog_state().field;
  switch (code) {
    case kCcGoTo:
      if (ops.set_position) ops.set_position(control, args[0]);
      c[kCwFieldState] = 0;
      redraw_frame(c[kCwFrame]);
      return kContinue;
    case kCcAccept: return typed_field_store_and_finish(control);
    case kCcTypedKey: return typed_field_key(control, args[0]);
    case kCcRight:
    case kCcLeft:
    case kCcPageDown:
    case kCcPageUp:
    case kCcBackspace:
    case kCcHome:
    case kCcEnd:
    case kCcCtrlLeft:
    case kCcCtrlRight:
    case kCcCtrlPgUp:
    case kCcCtrlPgDn:
    case kCcProcKey: return typed_field_key(control, key_of_code(code));
    case kCcSpace: return event_key() == ' ' ? typed_field_key(control, ' ') : kContinue;
    default: return kContinue;
  }
}

int typed_field_key(int control, int key) {
  UiFrame& f = frame_of(control);
  DialogControl& c = dialog_control(control);
  const TypedFieldOps& ops = dialog_state().field;
  set_drawing_control(control);
  f.flags &= uint16_t(~kFrameTypedKey);
  if (!ops.keeps_key || !ops.edit_key) {
    (void)sys::hook_unfilled("dialogs.field.edit_key");
    return kEngineContinue;
  }
  const bool mouse = event().kind == sys::kEventMouse;
  if (!mouse && !ops.keeps_key(control, key)) return kEngineContinue;
  const int16_t head = peek_ui_command();
  const int close_pending = head == 196 || head == 197 ? 1 : 0;
  c[kCwFieldKey] = 1;
  c[kCwFieldBusy] = 1;
  const sys::EventRecord saved = event();
  const int looped = ops.edit_key(control, mouse ? -1 : key, c[kCwFieldState], close_pending);
  c[kCwFieldBusy] = 0;
  c[kCwFieldState] = 0;
  // A Tab that came as the code's word while the event holds another key
  // (a script's key for the field): the field took the Tab, and that other
  // key goes on as an ordinary key.
  if (!mouse && key == kKeyTab && saved.kind == sys::kEventKey && int16_t(saved.word[1]) != kKeyTab) {
    event() = saved;
    return kEngineOrdinaryKey;
  }
  // An editor that ran its own loop left the event that ended it: the
  // engine acts on that one. One key taken: the next event is fetched.
  return looped ? kEngineTakeAgain : kEngineFetch;
}

void store_typed_field(int control) {
  UiFrame& f = frame_of(control);
  const TypedFieldOps& ops = dialog_state().field;
  std::string text = ops.text ? ops.text(control) : "";
  if (text.size() > kTextLimit) text.resize(kTextLimit);
  if (!f.level_owned) {
    const DialogScriptOps& s = dialog_state().script;
    if (s.store_control_value) s.store_control_value(control);
    else (void)sys::hook_unfilled("dialogs.script.store_control_value");
    return;
  }
  UiLevel& req = top_ui_level();
  copy_text(req.message, sizeof req.message, text);
  const int frame = dialog_control(control)[kCwFrame];
  if (uint8_t* a = frame_pool_entry(frame, f.answer_entry))
    copy_text(reinterpret_cast<char*>(a), frame_pool_entry_size(frame, f.answer_entry), text);
  // A typed value is kept as typed; only a prompt that names a file takes
  // the private directory's full path of the name.
  if (req.kind == kLevelPickPromptKind && !text.empty()) {
    if (text.back() == '.' && text.size() > 1 && (text[text.size() - 2] == '/' || text[text.size() - 2] == '\\'))
      text.pop_back();
    const DialogPathOps& p = dialog_state().paths;
    if (p.full_path) text = p.full_path(text);
    else (void)sys::hook_unfilled("dialogs.paths.full_path");
  }
  copy_text(req.answer, sizeof req.answer, text);
}

int refresh_typed_field(int control) {
  DialogControl& c = dialog_control(control);
  UiFrame& f = frame_of(control);
  const TypedFieldOps& ops = dialog_state().field;
  if (ops.refresh_from_variable) ops.refresh_from_variable(control);
  c[kCwFieldState] = 2;
  if (f.proc_depth == 0) paint_typed_field(control);
  store_typed_field(control);
  return 0;
}

void store_button_value(int control) {
  UiFrame& f = frame_of(control);
  const DialogControl& c = dialog_control(control);
  if (f.level_owned) {
    const char* action = control_pool_string(control, c[kCwButtonResult]);
    copy_text(top_ui_level().button, sizeof top_ui_level().button, action ? action : "");
    return;
  }
  if (c[kCwBoundName] < 0) return;
  const DialogScriptOps& s = dialog_state().script;
  if (s.store_control_value) s.store_control_value(control);
  else (void)sys::hook_unfilled("dialogs.script.store_control_value");
}

// ---- hot keys ----

int offer_hot_key(int control, int letter, bool test) {
  UiFrame& f = frame_of(control);
  if (!focus_may_move(f)) return 0;
  const DialogControl& c = dialog_control(control);
  switch (c.type()) {
    case kControlButton: {
      const char* label = control_pool_string(control, c[kCwButtonLabel]);
      const int at = c[kCwButtonHotKey];
      if (!label || at < 0 || at >= int(std::strlen(label)) || !same_letter(label[at], letter)) return 0;
      if (test) return 1;
      push_ui_commands({kCodeEnter});
      if (f.current_control != control) hot_key_focus(f, control);
      return 1;
    }
    case kControlLabel: {
      const char* text = control_pool_string(control, c[kCwLabelText]);
      const int at = c[kCwLabelHotKey];
      // The text's first byte is the focus mark.
      if (!text || at < 0 || at + 1 >= int(std::strlen(text)) || !same_letter(text[at + 1], letter)) return 0;
      if (c[kCwLabelTarget] < 0) return 0;
      if (test) return 1;
      const int target = f.first_control + c[kCwLabelTarget];
      if (target != f.current_control) hot_key_focus(f, target);
      return 1;
    }
    case kControlRadio:
    case kControlCheckBoxes: {
      const ControlBodyOps* b = body_of(c.type());
      if (b->hot_key) return b->hot_key(control, letter, test ? 1 : 0);
      (void)sys::hook_unfilled(body_hook_name(c.type()));
      return 0;
    }
    default: return 0;
  }
}

// ---- lookup and trigger values ----

namespace {

// The frame of the script dialog the run time works on: the top script
// dialog frame on the stack (the set-aside dialogs are brought back for the
// look, DialogsBroughtBack).
int script_dialog_frame() {
  for (int i = ui_frame_depth(); i >= 2; --i)
    if (ui_frame(i).kind == kFrameDialog && frame_is_script_dialog(ui_frame(i))) return i;
  return -1;
}

bool equal_blind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_letter(a[i], b[i])) return false;
  return true;
}

// The control a pending focus step leads to from the current one.
int step_target(const UiFrame& f, int direction) {
  if (f.first_control < 0) return -1;
  const int span = f.last_control - f.first_control + 1;
  const int from = std::clamp<int>(f.current_control, f.first_control, f.last_control);
  for (int k = 1; k <= span; ++k) {
    const int i = f.first_control + ((from - f.first_control + direction * k) % span + span) % span;
    if (control_takes_focus(control_type(i))) return i;
  }
  return -1;
}

// The queued words from the head, without taking them.
int16_t queued_word(int i) {
  const UiCommandQueue& q = ui_state().queue;
  return i < q.count ? q.codes[(q.head + i) % kUiQueueSize] : int16_t(-1);
}

}  // namespace

std::string current_control_tag() {
  const UiFrame* f = top_dialog_frame();
  if (!f || f->current_control < 0 || control_type(f->current_control) == kControlLabel) return "";
  return control_tag(f->current_control);
}

int find_control_by_tag(std::string_view tag) {
  const DialogsBroughtBack back;
  const int frame = script_dialog_frame();
  if (frame < 0) return -2;
  const UiFrame& f = ui_frame(frame);
  if (f.first_control < 0) return -1;
  for (int i = f.first_control; i <= f.last_control; ++i) {
    if (control_type(i) == kControlLabel) continue;
    if (equal_blind(control_tag(i), tag)) return i;
  }
  return -1;
}

int control_number_by_name(std::string_view tag) {
  const int i = find_control_by_tag(tag);
  return i >= 0 ? i + 1 : 0;
}

std::string trigger_target_control() {
  const DialogsBroughtBack back;
  const int frame = script_dialog_frame();
  if (frame < 0) return "";
  const UiFrame& f = ui_frame(frame);
  int target = -1;
  switch (queued_word(0)) {
    case 112: target = step_target(f, -1); break;
    case 113: target = step_target(f, 1); break;
    case kCodeFocusTo: target = queued_word(1); break;
    default: return "";
  }
  return target >= 0 && in_table(target) ? control_tag(target) : "";
}

bool trigger_event_control_value(std::string* value) {
  const DialogsBroughtBack back;
  // A script that asks outside an UPDATE trigger is its own error, which
  // its run time reports (kWrongEventValueText); the program goes on.
  if (queued_word(0) != kDialogUpdate) return false;
  const int n = queued_word(1);
  if (!in_table(n)) return false;
  *value = control_value(n);
  return true;
}

std::string dialog_control_value_text(int n) {
  const DialogsBroughtBack back;
  if (!in_table(n)) return "";
  const DialogControl& c = dialog_control(n);
  if (c.type() != kControlButton) return control_value(n);
  const char* action = control_pool_string(n, c[kCwButtonResult]);
  return std::to_string(c.type()) + " " + std::to_string(c[kCwButtonResultLength]) + " " + (action ? action : "");
}

std::string current_checkbox_item() {
  const DialogsBroughtBack back;
  const UiFrame* f = top_dialog_frame();
  if (!f || !in_table(f->current_control)) return "";
  if (dialog_control(f->current_control).type() != kControlCheckBoxes) return "";
  return group_item_text(f->current_control, group_current(f->current_control));
}

// ---- script dialogs while their procedure runs ----

int top_script_dialog_window() {
  const UiFrame* f = top_dialog_frame();
  return f && frame_is_script_dialog(*f) ? f->window : 0;
}

bool script_dialog_proc_data(sys::EventRecord* out) {
  const DialogsBroughtBack back;
  const int frame = script_dialog_frame();
  if (frame < 0) return false;
  const UiFrame& f = ui_frame(frame);
  const uint8_t* p = frame_pool_entry(frame, f.proc_entry);
  if (!p) return false;
  out->kind = p[4];
  for (int i = 0; i < 5; ++i) out->word[i] = uint16_t(p[5 + 2 * i] | (p[6 + 2 * i] << 8));
  return true;
}

void focus_script_control(int n) {
  const DialogsBroughtBack back;
  const int frame = script_dialog_frame();
  if (frame < 0 || n <= 0 || !in_table(n - 1)) return;
  UiFrame& f = ui_frame(frame);
  const int to = n - 1;
  if (f.current_control >= 0 && control_type(f.current_control) == kControlButton &&
      dialog_control(f.current_control)[kCwButtonPressed])
    release_button(f.current_control);
  f.current_control = int16_t(to);
  (void)frame_restore_queued_commands(f, 0);
  if (queued_word(0) == kDialogDepart) {
    drop_queued_words();
  } else {
    // The pending focus moves give way to the script's choice: each becomes
    // codes of no words in the same places, so the queue stays in step.
    UiCommandQueue& q = ui_state().queue;
    for (int i = 0; i < q.count;) {
      int16_t& code = q.codes[(q.head + i) % kUiQueueSize];
      if (code == -1) break;
      if (code == 112 || code == 113) {
        code = 216;
        ++i;
      } else if (code == kCodeFocusTo && i + 1 < q.count) {
        code = 72;
        q.codes[(q.head + i + 1) % kUiQueueSize] = 216;
        i += 2;
      } else {
        i += 1 + ui_command_arg_words(code);
      }
    }
  }
  (void)frame_save_queued_commands(f, 0);
  if (control_type(to) == kControlTypedField) dialog_control(to)[kCwFieldState] = 1;
}

// ---- refresh ----

namespace {

void refresh_top_script_dialog(int mode) {
  const UiFrame* f = top_dialog_frame();
  if (f && frame_is_script_dialog(*f) && f->first_control >= 0) {
    for (int i = f->last_control; i >= f->first_control; --i) {
      const DialogControl& c = dialog_control(i);
      const int type = c.type();
      if (type == kControlLabel) continue;
      if (mode == 1 && type == kControlButton) continue;
      if (mode == 1 && type != kControlCheckBoxes && c[kCwBoundName] < 0) continue;
      (void)refresh_control(i);
      paint_control(i);
    }
  }
}

}  // namespace

void refresh_dialog_controls(bool resume, int mode) {
  if (!resume) return refresh_top_script_dialog(mode);
  const DialogsBroughtBack back;
  refresh_top_script_dialog(mode);
}

void refresh_whole_dialog() { refresh_dialog_controls(true, 0); }

void refresh_dialog_control(int n) {
  if (n <= 0 || !in_table(n - 1)) return;
  const DialogsBroughtBack back;
  (void)refresh_control(n - 1);
  paint_control(n - 1);
}

}  // namespace ui
