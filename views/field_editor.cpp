// views/field_editor.cpp: run_field_editor, its key table, typing through
// the field's picture and the leave routine (views/field_editor.h).
//
// Each key row answers by the class of the context (prompt, image, other)
// and whether field view is on. A row's step is one of:
//   Next    ignore the key (after any beep or message) and read the next one
//   Commit  run the leave routine with the key; leave with it when it agrees
//   End     return the key at once
//   Zero    return 0 (F1 ran lookup help)
// Keys not in the table beep; printable characters (32-126, 128-255) are
// typed.
#include <algorithm>
#include <cstring>
#include <string>

#include "system/event_record.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "ui/desktop_loop.h"
#include "ui/frames.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "views/field_editor_internal.h"
#include "views/picture.h"
#include "views/views_state.h"
#include "vm/desktop_seam.h"
#include "vm/vm_state.h"

namespace views {

namespace {

// Key codes (negative: extended keys by scan code).
enum Key : int {
  // Positive codes are plain characters, so they share one number line with typed text; negative
  // codes are keys without a character. kEvent and kHelpRequest are negative too but stand for no
  // key: kEvent says that the keyboard state's current event has to be looked at.
  kCtrlA = 1, kCtrlD = 4, kCtrlE = 5, kCtrlF = 6, kCtrlG = 7, kBackspace = 8, kTab = 9, kCtrlL = 12,
  kEnter = 13, kCtrlR = 18, kCtrlU = 21, kCtrlV = 22, kCtrlZ = 26, kEsc = 27, kCtrlBackspace = 127,
  kEvent = -1, kHelpRequest = -2, kShiftTab = -15, kAltQ = -16, kAltW = -17, kAltE = -18, kAltR = -19,
  kAltA = -30, kAltS = -31, kAltD = -32, kAltK = -37, kAltL = -38, kAltZ = -44, kAltX = -45, kAltC = -46,
  kAltM = -50, kF1 = -59, kF2 = -60, kF3 = -61, kF4 = -62, kF5 = -63, kF6 = -64, kF7 = -65, kF8 = -66,
  kF9 = -67, kF10 = -68, kHome = -71, kUp = -72, kPgUp = -73, kLeft = -75, kRight = -77, kEnd = -79,
  kDown = -80, kPgDn = -81, kIns = -82, kDel = -83, kShiftF1 = -84, kShiftF4 = -87, kShiftF6 = -89,
  kShiftF7 = -90, kCtrlF3 = -96, kCtrlF4 = -97, kCtrlF6 = -99, kCtrlF7 = -100, kCtrlF8 = -101, kCtrlF9 = -102,
  kCtrlF10 = -103, kAltF1 = -104, kAltF2 = -105, kAltF3 = -106, kAltF4 = -107, kAltF5 = -108, kAltF6 = -109,
  kAltF7 = -110, kAltF8 = -111, kAltF9 = -112, kCtrlLeft = -115, kCtrlRight = -116, kCtrlEnd = -117,
  kCtrlPgDn = -118, kCtrlHome = -119, kCtrlPgUp = -132,
};

// Action codes of action events the editor knows.
constexpr int kActionClearField = 43;
// In field view this action ends in Step::Commit, the same road as a committing key.
constexpr int kActionCommitField = 41;
// Lets commit_key leave without the picture check or the commit routine, provided field view is
// off.
constexpr int kActionLeaveField = 32;
// The internal command a one-key run leaves for the script that typed the key.
constexpr int16_t kOneKeyDoneCommand = 35;

// A refused Commit goes on like Next: the loop in run_field_editor reads another key, or finishes
// if this is a one-key run.
enum class Step { Next, Commit, End, Zero };

// What one run knows of its field.
struct Run {
  // Derived from the editor's context at the start of a run; the rows branch on this class instead
  // of on single contexts, except where one context differs.
  FieldEditClass cls = FieldEditClass::Other;
  bool view_only = false;
  int key = 0;  // the key being handled; a row may change it (typing that ends as Right)
  bool matching_before = false;  // the matcher's switch as an outer edit left it
};

FieldEditorState& ed() { return field_editor(); }
FieldEditorHooks& hooks() { return field_editor_hooks(); }
bool fv() { return ed().field_view != 0; }
bool prompt(const Run& r) { return r.cls == FieldEditClass::Prompt; }
bool image(const Run& r) { return r.cls == FieldEditClass::Image; }
bool query_form() { return ed().context == kEditQueryField; }
int mode() { return editor_interface_mode(); }

// Returns Step::Next so that a row can refuse a key in a single return statement.
Step beep() {
  editor_beep();
  return Step::Next;
}
Step message(int n) {
  editor_message(n);
  return Step::Next;
}

// The frame at index depth is the topmost one; the test for d > 0 keeps an empty frame stack from
// being indexed.
bool system_dialog_on_top() {
  const int d = ui::ui_frame_depth();
  return d > 0 && ui::ui_frame(d).kind == ui::kFrameDialog;
}
bool message_over_dialog() { return ed().message_showing && system_dialog_on_top(); }

// The flag lives in two places that must agree: fv() reads the editor's copy, while on_event and
// commit_key also read the one in the VM state. Change it through this function so that both move
// together.
void set_field_view(bool on) {
  ed().field_view = on ? 1 : 0;
  vm::vm_state().format.field_view_active = on;
}

// The first change of an image field checks the image rights unless the
// editor already holds the field. The check is made in every recorder
// state: a recording session must not change what the user may not.
bool may_change(const Run& r) {
  // Prompts and other contexts have no image rights to check, so they pass straight through.
  if (r.cls != FieldEditClass::Image) return true;
  if (r.view_only) {
    editor_beep();
    return false;
  }
  FieldEditorState& e = ed();
  // Once a change has been granted, later keys of the same run skip the check; run_field_editor
  // clears changed at its start, so the next run asks again.
  if (e.editor_holds_field || e.changed) return true;
  FieldEditorHooks& h = hooks();
  // Without a hook, the result of hook_unfilled decides whether the change goes ahead.
  if (!h.check_image_change) {
    if (!sys::hook_unfilled("field_editor.check_image_change")) return false;
  } else if (h.check_image_change(1) == 0) {
    return false;
  }
  e.changed = true;
  return true;
}

// Replaces the whole text, cut to kEditTextLimit, and sets length and terminator to match. The
// text buffer therefore needs one byte more than the limit. The cursor is not touched, so callers
// must place it themselves.
void take_text(const std::string& t) {
  FieldEditorState& e = ed();
  const size_t n = std::min(t.size(), size_t(kEditTextLimit));
  std::memcpy(e.text, t.data(), n);
  e.text[n] = '\0';
  e.length = int16_t(n);
}

void leave_field_view_to_end() {
  FieldEditorState& e = ed();
  set_field_view(false);
  e.cursor = e.length;
  // A multi-line area shows its text from the beginning again; this comes before scroll_to_cursor,
  // which starts from the new first_shown.
  if (e.first_shown > 0 && e.lines > 1) e.first_shown = 0;
  scroll_to_cursor();
  draw_edit_area();
}

void start_field_view() {
  FieldEditorState& e = ed();
  // A form field entered with the cursor at its very start is shown from its first character, and
  // the cursor's cell is worked out again before drawing.
  if (e.context == kEditFormField && e.cursor == 0 && e.length > 0) {
    e.first_shown = 0;
    layout_cursor();
  }
  set_field_view(true);
  draw_edit_area();
}

// Up and down a line in field view: the column kept, clamped to the line.
Step field_view_line(int by) {
  FieldEditorState& e = ed();
  // A width of 0 would keep the loop below from advancing, hence at least 1.
  const int width = std::max<int>(e.width, 1);
  std::vector<EditLine> lines;
  // Wrapped text has lines of uneven length, so their starts come from wrapped_lines. Otherwise
  // the text is cut at the width: 25 characters at width 10 give lines starting at 0, 10 and 20
  // that take 10, 10 and 5. An empty text still gives one empty line.
  if (e.wrapped) lines = wrapped_lines(e);
  else
    for (int at = 0; at < e.length || at == 0; at += width) lines.push_back({at, std::min(width, e.length - at)});
  if (lines.empty()) lines.push_back({0, 0});
  // Finds the last line that starts at or before the cursor.
  size_t k = 0;
  while (k + 1 < lines.size() && e.cursor >= lines[k + 1].start) ++k;
  const int col = e.cursor - lines[k].start;
  if ((by < 0 && k == 0) || (by > 0 && k + 1 >= lines.size())) return beep();
  const EditLine& t = lines[k + size_t(by > 0 ? 1 : -1)];
  // The cursor stays on the target line. With 20 characters at width 10 and the cursor at 20, the
  // column is 10; going up, the first line allows at most 9, so the cursor lands on 9 and not on
  // the start of the next line.
  int last = t.start + std::max(0, t.taken - 1);
  // On the last line the cursor may also stand behind the final character. With 25 characters at
  // width 10, going down from 17 aims at 27 and ends at 25.
  if (t.start + t.taken >= e.length) last = e.length;
  e.cursor = int16_t(std::min(t.start + col, last));
  scroll_to_cursor();
  draw_edit_area();
  return Step::Next;
}

// ---- the rows --------------------------------------------------------------

Step on_event(Run& r) {
  // Handles the event behind kEvent. Outside field view, with a message showing, or for a mouse
  // event, the decision is left to commit_key. Otherwise field view holds on to the edit: actions
  // are carried out here and other event kinds are ignored.
  const sys::EventRecord& ev = sys::keyboard_state().current;
  if (!vm::vm_state().format.field_view_active || ed().message_showing || ev.kind == sys::kEventMouse)
    return Step::Commit;
  if (ev.kind != sys::kEventAction) return Step::Next;
  // Byte 1 of an action event carries its code; commit_key reads it from the same place.
  const int code = ev.action_bytes[1];
  if (code == kActionClearField) {
    if (may_change(r)) edit_clear_field();
    return Step::Next;
  }
  if (code == kActionCommitField) return Step::Commit;
  FieldEditorHooks& h = hooks();
  // Other actions run while the edit stays open; the loop then reads the next key.
  if (h.main_command_dispatch) h.main_command_dispatch(code);
  else (void)sys::hook_unfilled("field_editor.main_command_dispatch");
  return Step::Next;
}

Step on_tab(Run&) { return fv() ? beep() : Step::Commit; }

// Moves the cursor in prompts and in field view; elsewhere Right leaves the field through the
// leave routine. Typing that fills a field imitates this second case by setting the key to kRight.
Step on_right(Run& r) {
  if (prompt(r) || fv()) {
    edit_cursor_right();
    return Step::Next;
  }
  return Step::Commit;
}
Step on_left(Run& r) {
  if (prompt(r) || fv()) {
    edit_cursor_left();
    return Step::Next;
  }
  return Step::Commit;
}
// Outside prompts and field view this key beeps, unlike Ctrl-Right, which commits.
Step on_ctrl_left(Run& r) {
  if (prompt(r) || fv()) {
    edit_word_left();
    return Step::Next;
  }
  return beep();
}
Step on_ctrl_right(Run& r) {
  if (prompt(r) || fv()) {
    edit_word_right();
    return Step::Next;
  }
  return Step::Commit;
}
// In field view Ctrl-Home works like Home, but a prompt reacts to plain Home alone. Outside field
// view both keys commit an image field.
Step on_home(Run& r) {
  if ((prompt(r) && r.key == kHome) || fv()) {
    edit_cursor_home();
    return Step::Next;
  }
  return image(r) ? Step::Commit : Step::Next;
}
Step on_end(Run& r) {
  if ((prompt(r) && r.key == kEnd) || (image(r) && fv())) {
    edit_cursor_end();
    return Step::Next;
  }
  return image(r) ? Step::Commit : Step::Next;
}
// Prompts ignore these keys. An image field is left by them unless field view is on, where they
// move between lines and beep if the area has a single line.
Step on_up_down(Run& r) {
  if (!image(r)) return Step::Next;
  if (!fv()) return Step::Commit;
  if (ed().lines <= 1) return beep();
  return field_view_line(r.key == kUp ? -1 : 1);
}
Step on_page_keys(Run& r) {
  if (prompt(r)) return Step::Next;
  return fv() ? beep() : Step::Commit;
}
Step on_alt_e(Run&) { return fv() ? beep() : Step::Commit; }

Step on_ins(Run&) {
  // In Edit and CoEdit mode Ins on a table or form field leaves the field, so the switch between
  // inserting and overwriting is reached there through field view.
  const int c = ed().context;
  if ((c == kEditTableField || c == kEditFormField) && (mode() == kModeEdit || mode() == kModeCoEdit) && !fv())
    return Step::Commit;
  if (query_form()) return beep();
  FieldEditorState& e = ed();
  e.insert_mode = e.insert_mode == kEditInsert ? kEditOverwrite : kEditInsert;
  show_cursor_shape();
  place_edit_cursor();
  return Step::Next;
}

Step on_del(Run& r) {
  if (prompt(r)) {
    edit_delete_at_cursor();
    return Step::Next;
  }
  if (r.view_only) return beep();
  // End skips the leave routine: outside field view Del goes back to the caller at once, with the
  // field's text neither checked nor committed by this run.
  if (!fv()) return Step::End;
  if (may_change(r)) edit_delete_at_cursor();
  return Step::Next;
}

Step on_backspace(Run& r) {
  // The script prompt is tested by its context as well, so it takes this path whatever class it
  // belongs to.
  if (prompt(r) || ed().context == kEditScriptPrompt) {
    edit_delete_before_cursor();
    return Step::Next;
  }
  if (r.view_only) return beep();
  if (may_change(r)) edit_delete_before_cursor();
  return Step::Next;
}

Step on_ctrl_backspace(Run& r) {
  if (prompt(r) || ed().context == kEditScriptPrompt) {
    edit_clear_field();
    return Step::Next;
  }
  if (r.view_only) return beep();
  if (!may_change(r)) return Step::Next;
  // Field view ends before the text is cleared, so the emptied field is back in ordinary editing.
  set_field_view(false);
  edit_clear_field();
  if (query_form()) {
    const FieldEditorState& e = ed();
    // An example element goes on if the character left of the cursor is still an encoded one. With
    // the cursor at 0 there is no such character, and the element ends.
    ed().example_state = e.cursor > 0 && is_example_char(uint8_t(e.text[e.cursor - 1])) ? kExampleTyping : kExampleNone;
  }
  return Step::Next;
}

Step on_field_view_key(Run& r) {
  if (fv()) return message(kMsgNotInFieldView);
  if (image(r)) start_field_view();
  return Step::Next;
}

Step on_f1(Run& r) {
  if (!image(r) || fv()) return Step::Next;
  FieldEditorHooks& h = hooks();
  if (!h.lookup_help) return sys::hook_unfilled("field_editor.lookup_help"), Step::Next;
  // A nonzero answer ends the run with key 0 and without the leave routine; on 0 the edit goes on.
  return h.lookup_help() ? Step::Zero : Step::Next;
}

Step on_f2(Run&) {
  // The first F2 in field view merely returns to ordinary editing; another F2 is needed to commit.
  if (fv()) {
    leave_field_view_to_end();
    return Step::Next;
  }
  return message_over_dialog() ? Step::Next : Step::Commit;
}

Step on_function_keys(Run& r) {
  if (fv()) return message(kMsgNotInFieldView);
  return prompt(r) ? beep() : Step::Commit;
}

Step on_f5(Run&) {
  if (fv()) return beep();
  // Arms example entry: the next letter or digit typed starts an element, see example_encoded.
  if (query_form()) ed().example_state = kExampleArmed;
  return Step::Next;
}

void qbe_mark(int which) {
  FieldEditorHooks& h = hooks();
  if (h.qbe_check_mark) h.qbe_check_mark(which);
  else (void)sys::hook_unfilled("field_editor.qbe_check_mark");
}

Step on_f6(Run&) {
  if (fv()) return message(kMsgNotInFieldView);
  if (!query_form()) return message(kMsgNotHere);
  qbe_mark(0);
  return Step::Next;
}

Step on_f6_marks(Run& r) {
  if (fv()) return message(kMsgNotInFieldView);
  if (query_form()) {
    // The mark numbers continue those of plain F6, which passes 0: Shift-F6 gives 1, Ctrl-F6 gives
    // 2 and Alt-F6 gives 3.
    qbe_mark(r.key == kShiftF6 ? 1 : r.key == kCtrlF6 ? 2 : 3);
    return Step::Next;
  }
  return prompt(r) ? message(kMsgNotHere) : Step::Commit;
}

Step on_f8(Run& r) {
  if (fv()) return message(kMsgNotInFieldView);
  return prompt(r) ? beep() : Step::End;
}

// Outside field view F10 commits like other leaving keys. In field view a nonzero
// main_menu_allowed keeps the edit and shows a message; on 0 field view is switched off and the
// key returned without the leave routine.
Step on_f10(Run&) {
  if (!fv()) return Step::Commit;
  if (ui::main_menu_allowed() != 0) return message(kMsgNotInFieldView);
  set_field_view(false);
  return Step::End;
}

Step on_alt_f8(Run&) {
  if (message_over_dialog()) return Step::Next;
  return fv() ? message(kMsgNotInFieldView) : Step::Commit;
}

Step on_alt_f3(Run& r) {
  if (!image(r) || fv()) return Step::Next;
  return Step::Commit;
}

Step on_alt_f4(Run& r) {
  if (message_over_dialog()) return Step::Next;
  if (prompt(r)) {
    edit_clear_field();
    return Step::Next;
  }
  return on_alt_f3(r);
}

Step on_alt_f7(Run& r) {
  if (prompt(r)) return views_state().current_image_index < 0 ? message(kMsgNoCurrentImage) : Step::Next;
  if (!image(r)) return Step::Next;
  return fv() ? message(kMsgNotInFieldViewToo) : Step::Commit;
}

Step on_alt_x_group(Run& r) {
  if (prompt(r)) return beep();
  if (!image(r)) return Step::Next;
  return fv() ? beep() : Step::Commit;
}

Step on_ctrl_f8(Run& r) {
  // Prompts and view-only runs hand the key back at once; elsewhere it beeps and, in field view,
  // drops back to ordinary editing.
  if (prompt(r) || r.view_only) return Step::End;
  editor_beep();
  if (fv()) leave_field_view_to_end();
  return Step::Next;
}

Step on_ctrl_f4(Run& r) { return prompt(r) ? Step::End : Step::Next; }

Step on_esc(Run& r) {
  const int c = ed().context;
  // This context is tested first because it goes through the leave routine, while the script
  // prompt and the remaining prompts end at once. Image fields ignore Esc.
  if (c == kEditPrompt) return Step::Commit;
  if (c == kEditScriptPrompt || prompt(r)) return Step::End;
  return Step::Next;
}

Step on_ctrl_d(Run& r) {
  if (prompt(r)) return message(kMsgPromptNoDitto);
  if (!image(r)) return Step::Next;
  FieldEditorState& e = ed();
  // Copying needs an empty field. This is tested before may_change, so a filled field does not set
  // off the rights check.
  if (e.length > 0) return r.view_only ? beep() : message(kMsgDittoNeedsEmpty);
  if (!may_change(r)) return Step::Next;
  FieldEditorHooks& h = hooks();
  std::string value;
  if (!h.previous_record_value) {
    (void)sys::hook_unfilled("field_editor.previous_record_value");
    return Step::Next;
  }
  if (h.previous_record_value(&value) == 1) {
    // A max_length of 0 or less sets no limit of its own, leaving kEditTextLimit. The value is cut
    // to fit and not refused.
    const int limit = e.max_length > 0 ? std::min<int>(e.max_length, kEditTextLimit) : kEditTextLimit;
    take_text(value.substr(0, size_t(limit)));
    // The matcher keeps its own text, which has to follow when the field's text is replaced from
    // outside it.
    if (e.has_picture) picture_set_text({e.text, size_t(e.length)});
    e.cursor = e.length;
    if (e.lines > 1) recompute_wrapped();
    scroll_to_cursor();
    draw_edit_area();
  }
  return Step::Next;
}

Step on_ctrl_g(Run& r) {
  if (prompt(r)) return Step::End;
  return image(r) ? message(kMsgCtrlGHere) : Step::Next;
}
Step on_ctrl_l(Run& r) {
  if (fv()) return beep();
  return image(r) ? message(kMsgCtrlLHere) : Step::Next;
}
Step on_ctrl_r(Run& r) {
  if (fv()) return message(kMsgNotInFieldView);
  return image(r) ? beep() : Step::Next;
}
Step on_ctrl_u(Run& r) {
  if (fv() || query_form()) return beep();
  if (!image(r)) return Step::Next;
  // CoEdit sends Ctrl-U through the leave routine, where field_edit_callback_check lets it pass
  // before the commit routine is called. Other modes return it at once.
  return mode() == kModeCoEdit ? Step::Commit : Step::End;
}
Step on_ctrl_v_z(Run&) { return fv() ? beep() : Step::Next; }
Step on_ctrl_e(Run&) { return beep(); }
Step on_help(Run&) {
  if (fv()) return message(kMsgNotInFieldView);
  (void)ui::request_help();
  return Step::Next;
}
Step on_other_control(Run& r) { return image(r) ? beep() : Step::Next; }

// A row holds no state: its function looks up class, context and field view when it runs, so one
// function can serve several rows.
struct KeyRow {
  int first, last;  // a range of key codes
  Step (*run)(Run& r);
};

// One row per key or range; the order is the table's, first match wins.
constexpr KeyRow kKeys[] = {
    {kEvent, kEvent, on_event},
    {kTab, kTab, on_tab},
    {kShiftTab, kShiftTab, on_tab},
    {kRight, kRight, on_right},
    {kLeft, kLeft, on_left},
    {kCtrlLeft, kCtrlLeft, on_ctrl_left},
    {kCtrlRight, kCtrlRight, on_ctrl_right},
    {kHome, kHome, on_home},
    {kCtrlHome, kCtrlHome, on_home},
    {kEnd, kEnd, on_end},
    {kCtrlEnd, kCtrlEnd, on_end},
    {kUp, kUp, on_up_down},
    {kDown, kDown, on_up_down},
    {kPgUp, kPgUp, on_page_keys},
    {kPgDn, kPgDn, on_page_keys},
    {kCtrlPgUp, kCtrlPgUp, on_page_keys},
    {kCtrlPgDn, kCtrlPgDn, on_page_keys},
    {kAltR, kAltR, on_page_keys},
    {kAltS, kAltS, on_page_keys},
    {kAltK, kAltK, on_page_keys},
    {kAltL, kAltL, on_page_keys},
    {kAltZ, kAltZ, on_page_keys},
    {kAltE, kAltE, on_alt_e},
    {kIns, kIns, on_ins},
    {kDel, kDel, on_del},
    {kBackspace, kBackspace, on_backspace},
    {kCtrlBackspace, kCtrlBackspace, on_ctrl_backspace},
    {kCtrlF, kCtrlF, on_field_view_key},
    {kAltF5, kAltF5, on_field_view_key},
    {kF1, kF1, on_f1},
    {kF2, kF2, on_f2},
    {kF3, kF4, on_function_keys},
    {kF7, kF7, on_function_keys},
    {kF9, kF9, on_function_keys},
    {kAltF9, kAltF9, on_function_keys},
    {kF5, kF5, on_f5},
    {kF6, kF6, on_f6},
    {kShiftF6, kShiftF6, on_f6_marks},
    {kCtrlF6, kCtrlF6, on_f6_marks},
    {kAltF6, kAltF6, on_f6_marks},
    {kF8, kF8, on_f8},
    {kF10, kF10, on_f10},
    {kAltF8, kAltF8, on_alt_f8},
    {kAltF3, kAltF3, on_alt_f3},
    {kAltF4, kAltF4, on_alt_f4},
    {kAltF7, kAltF7, on_alt_f7},
    {kAltX, kAltX, on_alt_x_group},
    {kAltC, kAltC, on_alt_x_group},
    {kCtrlF7, kCtrlF7, on_alt_x_group},
    {kCtrlF10, kCtrlF10, on_alt_x_group},
    {kAltF2, kAltF2, on_alt_x_group},
    {kCtrlF8, kCtrlF8, on_ctrl_f8},
    {kCtrlF4, kCtrlF4, on_ctrl_f4},
    {kEsc, kEsc, on_esc},
    {kCtrlD, kCtrlD, on_ctrl_d},
    {kCtrlG, kCtrlG, on_ctrl_g},
    {kCtrlL, kCtrlL, on_ctrl_l},
    {kCtrlR, kCtrlR, on_ctrl_r},
    {kCtrlU, kCtrlU, on_ctrl_u},
    {kCtrlV, kCtrlV, on_ctrl_v_z},
    {kCtrlZ, kCtrlZ, on_ctrl_v_z},
    {kCtrlE, kCtrlE, on_ctrl_e},
    {kHelpRequest, kHelpRequest, on_help},
    {kCtrlA, 3, on_other_control},
    {10, 11, on_other_control},
    {14, 14, on_other_control},
    {16, 17, on_other_control},
    {19, 20, on_other_control},
    {23, 25, on_other_control},
    {28, 31, on_other_control},
    {kAltQ, kAltQ, on_other_control},
    {kAltW, kAltW, on_other_control},
    {kAltA, kAltA, on_other_control},
    {kAltD, kAltD, on_other_control},
    {kAltM, kAltM, on_other_control},
    {kShiftF4, kShiftF1, on_other_control},
    {kCtrlF3, kShiftF7, on_other_control},
    {kCtrlF9, kCtrlF9, on_other_control},
    {kAltF1, kAltF1, on_other_control},
};

// Enter and printable characters have no row because handle_key deals with them before asking
// here; a null result makes it beep.
const KeyRow* key_row(int key) {
  for (const KeyRow& row : kKeys)
    if (key >= row.first && key <= row.last) return &row;
  return nullptr;
}

// ---- typing ----------------------------------------------------------------

// After an accepted character: a full field with auto-advance ends as Right,
// or, when it refuses to advance, shows 207 and flashes until the next key.
Step after_accepted(Run& r) {
  FieldEditorState& e = ed();
  // A field without a max_length counts as full at kEditTextLimit.
  const int limit = e.max_length > 0 ? std::min<int>(e.max_length, kEditTextLimit) : kEditTextLimit;
  // Overwriting inside a full text is no filling of it.
  if (!e.auto_advance || e.length < limit || e.cursor < e.length) return Step::Next;
  if (e.refuse_when_full) {
    editor_message(kMsgFieldFull);
    e.refusal_flash = true;
    draw_edit_area();
    return Step::Next;
  }
  // The run then leaves as if the user had pressed Right, and kRight is what the caller gets back.
  r.key = kRight;
  return Step::Commit;
}

// The character goes to the picture matcher, which may add the picture's
// literals; the text and cursor follow what it accepted.
Step type_through_picture(Run& r, uint8_t c) {
  FieldEditorState& e = ed();
  // The matcher works on a copy, so a refused character leaves the field's text as it was.
  std::string t(e.text, size_t(e.length));
  const int result = picture_edit_key(&t, c);
  if (result != kPicAccepted && result != kPicComplete) return message(kMsgNoPictureMatch);
  const int limit = e.max_length > 0 ? std::min<int>(e.max_length, kEditTextLimit) : kEditTextLimit;
  // Literals added by the picture can overshoot: with a limit of 8 and 7 characters present, one
  // typed character plus one literal makes 9. The matcher has already taken them, so it is set
  // back to the old text before the beep.
  if (int(t.size()) > limit) {
    picture_set_text({e.text, size_t(e.length)});
    return beep();
  }
  take_text(t);
  e.cursor = e.length;
  if (e.lines > 1) recompute_wrapped();
  scroll_to_cursor();
  draw_edit_area();
  // A completed picture leaves the field as Right even if auto_advance is off.
  if (result == kPicComplete) {
    r.key = kRight;
    return Step::Commit;
  }
  return after_accepted(r);
}

// Query forms: after F5 a word character starts an example element, whose
// letters and digits are kept encoded; another character ends it.
uint8_t example_encoded(uint8_t c) {
  FieldEditorState& e = ed();
  if (e.context != kEditQueryField) return c;
  const bool letter = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  // An armed state survives other characters: they are typed plainly, and the element starts at
  // the first letter or digit. After "a" is encoded, a comma ends the element and is returned
  // unchanged.
  if (e.example_state == kExampleArmed && letter) e.example_state = kExampleTyping;
  if (e.example_state != kExampleTyping) return c;
  if (letter) return letter_to_drawing_char(c);
  e.example_state = kExampleNone;
  return c;
}

Step type_char(Run& r, uint8_t c) {
  FieldEditorState& e = ed();
  const int limit = e.max_length > 0 ? std::min<int>(e.max_length, kEditTextLimit) : kEditTextLimit;
  if (e.context == kEditScriptPrompt) {
    if (e.length >= limit) return Step::Next;
    // The script prompt types at its end, wherever the cursor was.
    e.cursor = e.length;
    if (e.has_picture) return type_through_picture(r, c);
    (void)edit_put_char(c);
    return after_accepted(r);
  }
  if (prompt(r)) {
    // Characters typed inside the text, or in field view, bypass the matcher; the whole text is
    // checked against the picture on leaving instead.
    if (e.has_picture && !fv() && e.cursor == e.length) return type_through_picture(r, c);
    if (!edit_put_char(c)) return Step::Next;  // a full prompt refuses without a beep
    return after_accepted(r);
  }
  if (!may_change(r)) return Step::Next;
  if (r.cls == FieldEditClass::Image && !fv() && e.cursor_col == 0 && e.cursor_row == 0 && e.length > 0)
    return message(kMsgAtFieldStart);
  // At the end of the text a character lengthens it even in overwrite mode, so it counts as
  // inserting. With a limit of 5 and a text of 5, overwriting at position 2 is still allowed,
  // while typing at position 5 beeps.
  const bool inserting = e.insert_mode == kEditInsert || e.cursor >= e.length;
  if (inserting && e.length >= limit) return beep();
  // Done after the limit check, so a character refused for lack of room does not change the
  // example state.
  c = example_encoded(c);
  if (e.has_picture && !fv()) return type_through_picture(r, c);
  (void)edit_put_char(c);
  return after_accepted(r);
}

// ---- leaving ---------------------------------------------------------------

sys::EventRecord& current_event() { return sys::keyboard_state().current; }

// The event names a field by image in bytes 2-3, record in 4-7 and field in 8-9, low byte first:
// bytes 0x34, 0x12 read as 0x1234. A place whose image is negative matches no event.
bool action_names_edit_place(const sys::EventRecord& ev) {
  const FieldEditPlace& p = ed().place;
  FieldEditPlace named;
  named.image = int16_t(ev.action_bytes[2] | (ev.action_bytes[3] << 8));
  named.record = int32_t(uint32_t(ev.action_bytes[4]) | (uint32_t(ev.action_bytes[5]) << 8) |
                         (uint32_t(ev.action_bytes[6]) << 16) | (uint32_t(ev.action_bytes[7]) << 24));
  named.field = int16_t(ev.action_bytes[8] | (ev.action_bytes[9] << 8));
  return p.image >= 0 && named == p;
}

// A press inside the edit area: the cell's place in the text, or -1.
int mouse_text_position(const sys::EventRecord& ev) {
  const FieldEditorState& e = ed();
  int col = 0, row = 0;
  if (!edit_area_cell(int16_t(ev.word[1]), int16_t(ev.word[2]), &col, &row)) return -1;
  // With first_shown 20 and width 10, a press at row 1, column 3 means position 33; if the text
  // has 30 characters, the cap gives 30, behind its end.
  return std::min<int>(e.first_shown + row * e.width + col, e.length);
}

// Returns 0, the leave routine's answer for staying, so callers can return its result directly.
// Dialog type-ins and the script prompt are refused without the flash.
int flash_refusal() {
  FieldEditorState& e = ed();
  if (e.context != kEditDialogTypeIn && e.context != kEditMaskedTypeIn && e.context != kEditScriptPrompt) {
    e.refusal_flash = true;
    draw_edit_area();
  }
  return 0;
}

int read_next_key(const Run& r) {
  if (r.cls == FieldEditClass::Image) {
    FieldEditorHooks& h = hooks();
    if (h.image_wait_loop) return h.image_wait_loop();
    (void)sys::hook_unfilled("field_editor.image_wait_loop");
  }
  return ui::field_editor_next_event();
}

// The leave routine with the key it may replace (Enter in Main mode's
// field view becomes the next key read).
int commit_key(Run& r, int* key) {
  // Returns 1 to leave the field and 0 to go on editing. Field view is wound up first, then events
  // and keys are told apart, and what remains is decided by field_edit_callback_check.
  FieldEditorState& e = ed();
  // With no image left there is no field to check or commit, so the run may end.
  if (r.cls == FieldEditClass::Image && views_state().image_count == 0) return 1;
  const sys::EventRecord& ev = current_event();
  if (fv()) {
    if (*key == kEvent && ev.kind == sys::kEventMessage) return message(kMsgNotInFieldView), 0;
    // Checked while field view is still on, so that a text that does not match keeps the user in
    // it.
    if (e.has_picture) {
      std::string t(e.text, size_t(e.length));
      if (!picture_check_text(&t)) return message(kMsgNoPictureMatch), 0;
    }
    // Read before the cursor moves and the view is redrawn, since Main mode below needs to know
    // whether the text had been scrolled.
    const bool scrolled = e.first_shown > 0;
    set_field_view(false);
    e.cursor = e.length;
    // In Main mode, query forms aside, ending field view ends the whole edit. Enter is used up by
    // that, so the next key is read here and handed on in its place.
    if (mode() == kModeMain && !query_form()) {
      if (*key == kEnter) *key = read_next_key(r);
      if (scrolled) e.first_shown = 0;
      scroll_to_cursor();
      draw_edit_area();
      return 1;
    }
    scroll_to_cursor();
    draw_edit_area();
    // In the other modes a key ends field view and the edit continues; events fall through to be
    // judged below.
    if (*key != kEvent) return 0;
  }
  if (*key == kEvent) {
    if (ev.kind == sys::kEventAction && !vm::vm_state().format.field_view_active) {
      const int code = ev.action_bytes[1];
      // These actions leave at once, without the commit routine. The place they are compared with
      // was recorded by run_field_editor.
      if (action_names_edit_place(ev) || code == kActionLeaveField || code == kActionClearField) return 1;
    }
    if (ev.kind == sys::kEventInternal) return 1;
    if (ev.kind == sys::kEventMouse) {
      // A press inside the edit area keeps the edit open and moves the cursor in prompts. A press
      // outside it goes on to the checks at the end, as leaving the field.
      const int at = mouse_text_position(ev);
      if (at >= 0) {
        if (prompt(r)) {
          e.cursor = int16_t(at);
          scroll_to_cursor();
          place_edit_cursor();
        }
        return 0;
      }
    }
  } else if (e.has_picture) {
    // The matcher may lag behind text typed past it, so it is loaded afresh before Enter is
    // offered to it as the end of the input.
    picture_set_text({e.text, size_t(e.length)});
    const int result = picture_match_char(kEnter);
    if (result != kPicAccepted && result != kPicComplete) return message(kMsgNoPictureMatch), 0;
    std::string t(e.text, size_t(e.length));
    if (picture_check_text(&t)) take_text(t);
    // The checked text may be shorter than before, and the cursor must not stand beyond its end.
    e.cursor = std::min(e.cursor, e.length);
  }
  return field_edit_callback_check(*key);
}

int run_commit(Run& r, int* key) {
  const int leave = commit_key(r, key);
  // A refused leave keeps the flag, because the message that explains the refusal may still be on
  // the screen.
  if (leave) ed().message_showing = false;
  return leave;
}

Step handle_key(Run& r) {
  FieldEditorState& e = ed();
  const int key = r.key;
  const bool typed = is_printable_char(key);
  // The script prompt takes typing, Enter, Esc and the two backspaces. Events are dropped here
  // without a beep, so they do not reach on_event.
  if (e.context == kEditScriptPrompt && !typed && key != kEnter && key != kEsc && key != kBackspace &&
      key != kCtrlBackspace) {
    if (key != kEvent) editor_beep();
    return Step::Next;
  }
  // Stops the keys that would alter the text before they reach their rows; Enter and the movement
  // keys still work in a read-only field.
  if (e.insert_mode == kEditReadOnly && (typed || key == kBackspace || key == kCtrlBackspace || key == kDel))
    return message(kMsgReadOnlyField);
  if (key == kEnter) return Step::Commit;
  if (typed) return type_char(r, uint8_t(key));
  if (const KeyRow* row = key_row(key)) return row->run(r);
  return beep();
}

bool input_used_up() {
  const ui::DesktopHooks& h = ui::desktop_loop().hooks;
  return current_event().kind == sys::kEventNone && h.input_ended && h.input_ended();
}

// A run nested in another (lookup help from a field) gives the outer one its
// matcher switch back.
void finish_run(const Run& r) {
  // Needed on each way out of run_field_editor: a flag left on would make on_event treat later
  // events as if field view were still open.
  set_field_view(false);
  views_state().picture.matching_on = r.matching_before;
}

}  // namespace

// Runs the leave routine outside the key loop, on the editor's present state, and returns 1 if the
// field may be left and 0 if not.
int field_edit_commit(int key) {
  Run r;
  r.cls = field_edit_class(ed().context);
  return run_commit(r, &key);
}

int field_edit_callback_check(int key) {
  FieldEditorState& e = ed();
  // Sort mode, or a field with neither picture nor commit routine, has nothing to check.
  if (mode() == kModeSort || (!e.has_picture && !e.commit)) return 1;
  if (e.has_picture) {
    std::string t(e.text, size_t(e.length));
    if (!picture_check_text(&t)) {
      editor_message(kMsgNoPictureMatch);
      return flash_refusal();
    }
  }
  if (!e.commit) return 1;
  // Ctrl-U in CoEdit has passed the picture check by now but does not call the commit routine.
  if (key == kCtrlU && mode() == kModeCoEdit) return 1;
  // The commit routine answers 0 for success, the opposite of this function, where 0 means stay.
  if (e.commit(key) == 0) return 1;
  return flash_refusal();
}

int run_field_editor(int key, int flags) {
  FieldEditorState& e = ed();
  Run r;
  r.cls = field_edit_class(e.context);
  r.view_only = editor_view_only();
  e.refusal_flash = false;
  e.example_state = kExampleNone;
  e.message_showing = false;
  e.changed = false;
  e.one_key = (flags & kEditOneKeyFlag) != 0;
  // Length is taken from the text itself, so whoever fills the buffer need not set it; at most
  // kEditTextLimit characters count.
  e.length = int16_t(strnlen(e.text, kEditTextLimit));
  e.text[e.length] = '\0';
  e.cursor = int16_t(std::clamp<int>(e.cursor, 0, e.length));
  // Saved before the picture switches the matcher on; finish_run restores it.
  r.matching_before = views_state().picture.matching_on;
  if (e.has_picture) {
    views_state().picture.matching_on = true;
    picture_set_text({e.text, size_t(e.length)});
  }
  if (e.lines > 1) recompute_wrapped();
  else e.multi_line = 0, e.wrapped = 0;
  // Opening with a field view key shows the end of the text: 250 characters in 5 lines of 20 start
  // at 150. Wrapped text starts at 0, since its lines do not fill the width evenly. The key itself
  // is then handled by the loop and starts field view.
  if (key == kCtrlF || key == kAltF5) {
    e.cursor = e.length;
    const int first = e.length - int(e.width) * e.lines;
    e.first_shown = int16_t(std::max(first, 0));
    if (e.wrapped) e.first_shown = 0;
  }
  layout_cursor();
  // Any flag besides the one-key bit asks for the area to be drawn at the start.
  if (flags & ~kEditOneKeyFlag) draw_edit_area();
  show_cursor_shape();
  place_edit_cursor();
  // The place is recorded for fields that use the image commit routine; action_names_edit_place
  // compares against it.
  if (r.cls == FieldEditClass::Image && e.commit && e.commit == hooks().edit_commit_callback) {
    if (hooks().current_field_place) hooks().current_field_place(&e.place);
    else (void)sys::hook_unfilled("field_editor.current_field_place");
  }

  r.key = key;
  // Tries to leave at once, as if Enter had been pressed. If that is refused, the run becomes an
  // ordinary edit, starting with a freshly read key.
  if (key == kEditFinishAtOnce) {
    int enter = kEnter;
    r.key = kEnter;
    if (run_commit(r, &enter)) return finish_run(r), enter;
    r.key = read_next_key(r);
  }
  for (;;) {
    const Step step = handle_key(r);
    if (step == Step::End) return finish_run(r), r.key;
    if (step == Step::Zero) return finish_run(r), 0;
    if (step == Step::Commit) {
      // A copy, because commit_key may replace the key; the replacement is returned when the field
      // is left.
      int leave_key = r.key;
      if (run_commit(r, &leave_key)) return finish_run(r), leave_key;
    }
    if (e.one_key) {
      // A one-key run commits the field after its key, and the answer is not waited for. Enter has
      // already been through the leave routine as a step of its own, and events carry no typing to
      // commit.
      if (r.key != kEvent && r.key != kEnter) {
        int enter = kEnter;
        (void)run_commit(r, &enter);
      }
      // The script that typed the key goes on through an internal command.
      vm::vm_state().request = vm::ScriptRequest{sys::kEventInternal, kOneKeyDoneCommand, -1, 0, 0};
      finish_run(r);
      return -1;
    }
    r.key = read_next_key(r);
    // Headless with the input used up nothing more can come: the edit ends
    // as for an event, without a commit that a refusing check could repeat
    // for ever.
    if (r.key == kEvent && input_used_up()) return finish_run(r), kEvent;
    // The flash lasts until a key arrives; the area is then redrawn in its normal look before that
    // key is handled.
    if (e.refusal_flash) {
      e.refusal_flash = false;
      draw_edit_area();
    }
  }
}

}  // namespace views
