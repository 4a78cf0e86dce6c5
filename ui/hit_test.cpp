// ui/hit_test.cpp: routing a press to its frame, the hit codes of dialog
// windows, the press actions and the drag commands (ui/hit_test.h).
// Control words: ui/frames.h.
#include "ui/hit_test.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "system/keyboard.h"
#include "system/mouse.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_frame.h"
#include "system/window_geometry.h"
#include "system/window_order.h"
#include "system/window_write.h"
#include "ui/choice_controls.h"
#include "ui/command_queue.h"
#include "ui/control_values.h"
#include "ui/desktop_loop.h"
#include "ui/events.h"
#include "ui/dialog_manager.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/menu_bar.h"
#include "ui/mouse_click.h"
#include "ui/mouse_commands.h"
#include "ui/pick_lists.h"
#include "ui/prompt_dialogs.h"
#include "ui/script_dialogs.h"
#include "ui/ui_command_args.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "ui/window_arrange.h"

namespace ui {

namespace {

// A press answers kUsed once it has been acted on or turned into queued commands, and kNotUsed
// when nothing here took it. The drag commands answer with kEngine codes instead.
constexpr int kNotUsed = 1, kUsed = 0;
constexpr int16_t kCodeChoose = 102, kCodeGoTo = 80, kCodeGoToQuiet = 103, kCodeMovePrefix = 85;
constexpr int16_t kCodeFocusTo = 114, kCodeCheckLeave = 158, kCodePress = 209, kCodeChosen = 211;
constexpr int16_t kCodeCancelPress = 91, kCodeEnterKey = 199, kCodeCloseFramesAbove = 29, kCodeEscape = 27;
constexpr int16_t kCodeFocusBack = 112;
// Bounds the words taken with a command. The list drag carries three (control, hit code, item), so
// lowering this below 3 would leave its last words at the head of the queue to be read as
// commands.
constexpr int kMaxWords = 4;

// The current event, read afresh on each call, so a test such as released() sees the new event
// after the next one is fetched. Word 0 is the action, 1 the column, 2 the row; word 4 is 2 for a
// double click. The drag commands check is_mouse() before they read these words.
sys::EventRecord& ev() { return sys::keyboard_state().current; }
int16_t ev_action() { return int16_t(ev().word[0]); }
int16_t ev_col() { return int16_t(ev().word[1]); }
int16_t ev_row() { return int16_t(ev().word[2]); }
bool double_click() { return ev().word[4] == 2; }
bool is_mouse() { return ev().kind == sys::kEventMouse; }
bool released() { return ev_action() == kMouseUp; }

ScriptDialogState& drag() { return script_dialog_state(); }
void clear_drag() { drag().drag_active = 0, drag().drag_control = -1, drag().drag_code = 0; }

struct Words {
  int16_t w[kMaxWords] = {};
  int n = 0;
};

// Takes the command's words off the queue in order. From here on the command is gone unless keep()
// puts it back, so a drag command ends simply by returning without keep().
Words take_words(int code) {
  Words out;
  out.n = std::min(ui_command_arg_words(code), kMaxWords);
  for (int i = 0; i < out.n; ++i) out.w[i] = take_ui_command();
  return out;
}

// The command back at the head with its words: it runs on the next event.
int keep(int code, const Words& words) {
  // Pushing goes to the head of the queue, so the words go back last to first and the code after
  // them; the next read finds code, first word, second word.
  for (int i = words.n - 1; i >= 0; --i) push_ui_command(words.w[i]);
  push_ui_command(int16_t(code));
  return kEngineContinue;
}

// The event is no mouse event: the command waits, the engine acts on it.
int not_mouse(int code, const Words& words) {
  (void)keep(code, words);
  // Unlike keep(), this has the engine act on the waiting event at once, so a key pressed during a
  // drag is handled while the drag stays queued.
  return kEngineActAgain;
}

// Interior cell of a frame's window from a screen cell.
bool interior(const UiFrame& f, int col, int row, int* x, int* y) {
  // A frame takes one cell on each side: with the origin at column 10 and a frame, screen column
  // 13 is interior column 2. The result is not checked against the window's size, so border cells
  // give -1 or a value past the interior. Without a window, x and y keep the caller's values.
  const sys::WindowDescriptor* d = sys::window_descriptor(f.window);
  if (!d) return false;
  const int inset = d->a.hasframe ? 1 : 0;
  *x = col - d->a.origincol - inset;
  *y = row - d->a.originrow - inset;
  return true;
}

// The control's own hit at an interior cell: its code (the high byte the
// item), 0 none.
int control_hit(int control, int x, int y) {
  const DialogControl& c = dialog_control(control);
  const int type = c.type();
  if (control_is_pick_list(type)) {
    int item = 0;
    const int h = picklist_hit_test(control, x - c[kCwCol], y - c[kCwRow], &item);
    // The high byte holds the item's distance from the first one shown, not its number: item 43 in
    // a list scrolled to 40 gives 3. press_on_top adds the first item back, with the same clamp of
    // a negative first item to 0; the two must stay in step.
    if (h == kHitListItem) return h | ((item - std::max<int>(c[kCwListFirstShown], 0)) << 8);
    return h;
  }
  switch (type) {
    case kControlButton: {
      if (y != c[kCwRow]) return 0;
      const int off = x - c[kCwCol];
      // The two end cells of a button do not count: one 10 wide is hit at offsets 1 to 8.
      if (off < 1 || off > c[kCwButtonWidth] - 2) return 0;
      const int role = c[kCwButtonRole];
      return role == 1 ? kHitButtonAccept : role == 2 ? kHitButtonPlain : kHitButtonOther;
    }
    case kControlRadio:
    case kControlCheckBoxes: {
      const int item = group_item_at(control, x, y);
      if (item < 0) return 0;
      return (type == kControlRadio ? kHitRadio : kHitCheckBox) | (item << 8);
    }
    case kControlTypedField: {
      const int off = x - c[kCwCol];
      if (y != c[kCwRow] || off < 0 || off >= c[kCwFieldWidth]) return 0;
      // The high byte is a position in the field counted from 1. Offsets 0, 1 and 2 all give 1,
      // and offset 5 gives 4.
      return kHitTypedField | ((off == 0 ? 1 : std::max(off - 1, 1)) << 8);
    }
    case kControlSlider: {
      const int h = slider_hit_code(control, x, y);
      return h < 0 ? 0 : h;
    }
    case kControlLabel: {
      const char* text = control_pool_string(control, c[kCwLabelText]);
      // A label without text has length 0 and so can never be hit.
      const int len = text ? int(std::strlen(text)) : 0;
      return y == c[kCwLabelRow] && x >= c[kCwLabelCol] && x < c[kCwLabelCol] + len ? kHitLabel : 0;
    }
    default: return 0;
  }
}

// Relies on the hit codes from kHitListPageUp to kHitListThumb being consecutive, with no other
// part numbered between them.
bool is_scroll_part(int code) { return code >= kHitListPageUp && code <= kHitListThumb; }

int frame_part_hit(const UiFrame& f, int col, int row) {
  const sys::WindowDescriptor* d = sys::window_descriptor(f.window);
  if (!d) return -1;
  // Works in cells of the whole window, border included, unlike the interior cells of control_hit.
  // In a window 20 wide the close box is columns 2 to 4, the maximize box 15 to 17, and the resize
  // corner 18 and 19 of the bottom row.
  const int x = col - d->a.origincol, y = row - d->a.originrow, w = d->a.width, h = d->a.height;
  if (y == 0 && x >= 2 && x <= 4 && d->a.canclose) return kHitClose;
  if (y == 0 && x >= w - 5 && x <= w - 3 && d->a.canmaximize) return kHitMaximize;
  if (y == h - 1 && x >= w - 2 && x < w && d->a.canresize && d->kind != 'X') return kHitResize;
  // The title test comes last because the close and maximize boxes lie in the same row; tested
  // earlier, it would take their presses.
  if (y == 0 && x >= 0 && x < w && d->a.canmove) return kHitTitle;
  return -1;
}

// A press is refused only when it would leave a typed field whose may_leave hook answers 0. Frame
// parts and labels pass here; a label that moves the focus queues its own kCodeCheckLeave. Without
// a hook the field may be left.
bool current_may_be_left(const UiFrame& f, int hit_control) {
  if (hit_control < 0 || hit_control == f.current_control || f.current_control < 0) return true;
  if (dialog_control(hit_control).type() == kControlLabel) return true;
  if (dialog_control(f.current_control).type() != kControlTypedField) return true;
  const TypedFieldOps& ops = dialog_state().field;
  return !ops.may_leave || ops.may_leave(f.current_control) != 0;
}

// The focus to the hit control (dialog_control_select), taken before what
// the press queued.
void select_control(UiFrame& f, int control) {
  // press_on_top calls this after queuing its own commands. As the queue is filled at the head,
  // the leave check and focus change run first, and a kCodeGoTo then reaches the newly focused
  // control.
  if (control == f.current_control) return;
  push_ui_commands({kCodeCheckLeave, f.current_control, kCodeFocusTo, int16_t(control)});
}

// A list's step command for a scroll part.
int16_t list_step_code(int control, int hit) {
  // A list of one column steps by item, up or down; with more columns the same parts step left or
  // right.
  const bool one_column = dialog_control(control)[kCwListColumns] <= 1;
  switch (hit) {
    case kHitListPageUp: return kCcPageUp;
    case kHitListPageDown: return kCcPageDown;
    case kHitListStepBack: return one_column ? kCcUp : kCcLeft;
    case kHitListStepOn: return one_column ? kCcDown : kCcRight;
    default: return 0;
  }
}

// Records the drag in the shared script dialog state and queues the command that follows the
// pointer. Callers push the first step after this call, so it runs before the drag command.
void start_list_drag(int control, int code, int item) {
  drag().drag_active = 1;
  drag().drag_control = int16_t(control);
  drag().drag_code = int16_t(code);
  push_ui_commands({kCodeListDrag, int16_t(control), int16_t(code), int16_t(item)});
}

// The press on the top frame by its hit code.
int press_on_top(UiFrame& f, int window, int hit, int control) {
  // Low byte the part, high byte the item or position. For parts of the window's frame control is
  // -1, and those cases return directly, since there is no control to focus.
  const int code = hit & 0xFF, n = hit >> 8;
  const sys::WindowDescriptor* d = sys::window_descriptor(window);
  if (!current_may_be_left(f, control)) return kNotUsed;
  switch (code) {
    case kHitResize:
      if (d && d->a.canresize) window_resize_by_corner(window);
      return kUsed;
    case kHitMaximize: (void)sys::toggle_top_window_maximize(); return kUsed;
    case kHitTitle:
    case kHitTitleFrame:
      if (d && d->a.canmove) window_move_drag(window);
      return kUsed;
    case kHitListItem:
      // A double click goes to the item and chooses it without starting a drag, so no drag command
      // is left to act on the release.
      if (double_click()) {
        push_ui_commands({kCodeGoTo, int16_t(std::max<int>(dialog_control(control)[kCwListFirstShown], 0) + n),
                          kCodeChoose});
        break;
      }
      start_list_drag(control, code, n);
      push_ui_commands({kCodeGoTo, int16_t(std::max<int>(dialog_control(control)[kCwListFirstShown], 0) + n)});
      break;
    case kHitListPageUp:
    case kHitListPageDown:
    case kHitListStepBack:
    case kHitListStepOn:
      start_list_drag(control, code, n);
      push_ui_commands({list_step_code(control, code)});
      break;
    case kHitListThumb: start_list_drag(control, code, n); break;
    case kHitButtonAccept:
    case kHitButtonOther:
    case kHitButtonPlain:
      // The last word is the pointer's state: 0 while it is over the button, 1 once it has slid
      // off. hit_choice_command flips it to redraw the button only when that changes.
      push_ui_commands({kCodePress, int16_t(control), kCodeButtonDrag, int16_t(control), 0});
      break;
    case kHitRadio:
    case kHitCheckBox: {
      if (code == kHitCheckBox && double_click()) {
        push_ui_commands({kCodeChoose});
        break;
      }
      const int16_t drag_code = code == kHitRadio ? kCodeRadioDrag : kCodeCheckDrag;
      push_ui_commands({drag_code, int16_t(control), 0});
      // The drag command is pushed first, so the move to the pressed item runs before it. When the
      // item is already current no move is queued.
      if (n != group_current(control)) push_ui_commands({kCodeGoTo, int16_t(n), kCodeMovePrefix});
      break;
    }
    case kHitTypedField:
      // A click in the prompt field that already has the focus acts as Enter. The loop consumes
      // events until the button comes up, so the release is not left for other code. The count of
      // 10,000 and the input_ended hook keep it from waiting forever when no release arrives.
      if (f.level_owned && control == f.current_control) {
        // The release, then Enter: the field answers the prompt.
        for (int i = 0; i < 10000 && !released(); ++i) {
          (void)next_interactive_event();
          if (!is_mouse() && desktop_loop().hooks.input_ended && desktop_loop().hooks.input_ended()) break;
        }
        sys::push_key_event(13);
        return kUsed;
      }
      push_ui_commands({kCodeGoTo, int16_t(n)});
      break;
    case kHitFramePart: push_ui_commands({kCodeHoldDrag}); return kUsed;
    case kHitSliderBefore:
    case kHitSliderAfter:
    case kHitSliderFirst:
    case kHitSliderLast:
      // The first step is taken directly, without the queue; the drag command then repeats it
      // while the button is held.
      start_list_drag(control, code, 0);
      slider_press_part(control, code);
      break;
    case kHitSliderThumb: start_list_drag(control, code, 0); break;
    case kHitLabel: {
      const int target = dialog_control(control)[kCwLabelTarget];
      if (target >= 0) {
        // The label stores its target relative to the frame's first control: with first_control 7,
        // a target of 2 means control 9. A negative target leaves the focus where it is.
        const int to = f.first_control + target;
        f.target_control = int16_t(to);
        if (to != f.current_control) push_ui_commands({kCodeCheckLeave, f.current_control, kCodeFocusTo, int16_t(to)});
      }
      if (!f.level_owned) push_ui_commands({kCodeHoldDrag});
      return kUsed;
    }
    case kHitFramePartOutside: push_ui_commands({kCodeHoldDrag}); return kUsed;
    default: return kNotUsed;
  }
  select_control(f, control);
  return kUsed;
}

int frame_of_dialog_window(int slot) {
  const int frame = frame_of_window(slot);
  // Frame 1 is the menu bar and pop-ups have another kind, so both answer -1 here and their
  // presses take other paths.
  return frame >= 2 && ui_frame(frame).kind == kFrameDialog ? frame : -1;
}

// The item of a group under the pointer while dragging: the column from
// the column table and the row, both clamped to the group.
int group_item_clamped(int control, int x, int y) {
  const DialogControl& c = dialog_control(control);
  const int rows = std::max<int>(c[kCwGroupRows], 1), count = std::max<int>(c[kCwGroupItems], 1);
  const int columns = std::max(group_columns(control), 1);
  const int off = x - c[kCwCol];
  int column = 0;
  // Keeps the last column that starts at or before the pointer; left of the first column it stays
  // 0.
  for (int k = 0; k < columns; ++k)
    if (off >= group_column_offset(control, k)) column = k;
  const int row = std::clamp(y - c[kCwRow], 0, rows - 1);
  // Items run down each column. With 3 rows and 5 items, column 1 row 1 is item 4; the empty cell
  // at column 1 row 2 gives 5, which wraps to item 0, so the result is always a valid item.
  int item = column * rows + row;
  if (item >= count) item %= count;
  return item;
}

// Over a list held on an item: the pointer clamped to it, the item under
// it the target, a step when it is above or below.
void list_follow_items(int control, int x, int y) {
  const DialogControl& c = dialog_control(control);
  const int rows = std::max<int>(c[kCwListRows], 1);
  // Above or below the list there is no item to aim at, so each run of the drag command queues one
  // step, which lets the list scroll past its shown part.
  const int ry = y - c[kCwRow];
  if (ry < 0) {
    push_ui_commands({kCcUp});
    return;
  }
  if (ry >= rows) {
    push_ui_commands({kCcDown});
    return;
  }
  int item = 0;
  // The column is clamped into the list, so a pointer that drifts sideways still picks the item in
  // its row.
  const int rx = std::clamp(x - c[kCwCol], 0, std::max<int>(c[kCwListWidth] - 1, 0));
  if (picklist_hit_test(control, rx, ry, &item) == kHitListItem && item != c[kCwListCurrent])
    push_ui_commands({kCodeGoTo, int16_t(item)});
}

// The part of the window's frame a scroll command works on.
int scroll_part_of(int code) {
  struct Pair {
    int code, part;
  };
  static constexpr Pair kParts[] = {
      {kScrollPageUp, sys::kPartPageUp},     {kScrollPageDown, sys::kPartPageDown},
      {kScrollUp, sys::kPartArrowUp},        {kScrollDown, sys::kPartArrowDown},
      {kScrollWordLeft, sys::kPartPageLeft}, {kScrollWordRight, sys::kPartPageRight},
      {kScrollLeft, sys::kPartArrowLeft},    {kScrollRight, sys::kPartArrowRight}};
  for (const Pair& p : kParts)
    if (p.code == code) return p.part;
  return -1;
}

// A level frame's button released over it.
int level_button_release(UiFrame& f, int control) {
  // Role 0 answers a prompt as Escape does and stores nothing.
  if (dialog_control(control)[kCwButtonRole] == 0) {
    push_ui_commands({kCodeEscape});
    return kEngineContinue;
  }
  if (f.current_control >= 0 && f.current_control != control)
    push_ui_commands({kCodeCheckLeave, f.current_control, kCodeFocusBack});
  // The answer is stored at once and the last key set to 13, so the choice ends as if Enter had
  // been pressed; the queued leave check runs later.
  store_button_value(control);
  ui_engine().menu_last_key = 13;
  return kEngineChoiceDone;
}

int button_released(UiFrame& f, int control) {
  DialogControl& c = dialog_control(control);
  // The button may already be drawn released, so its pressed word is tested before it is redrawn.
  if (c[kCwButtonPressed]) release_button(control);
  if (f.level_owned) return level_button_release(f, control);
  if (f.window_kind != '$') {
    push_ui_commands({kCodeEnterKey});
    return kEngineContinue;
  }
  const int role = c[kCwButtonRole];
  // Role 1 reports the button as chosen and then accepts the dialog; role 2 reports it and leaves
  // the dialog open as far as these commands go; other roles take the cancel path.
  if (role == 1) push_ui_commands({kCodeChosen, int16_t(control), kDialogAccept});
  else if (role == 2) push_ui_commands({kCodeChosen, int16_t(control)});
  else push_ui_commands({kCodeCancelPress});
  return kEngineContinue;
}

}  // namespace

int dialog_hit_test(int frame, int col, int row, int* control) {
  *control = -1;
  const UiFrame& f = ui_frame(frame);
  int x = 0, y = 0;
  if (!interior(f, col, row, &x, &y)) return -1;
  int found = 0;
  if (f.first_control >= 0)
    for (int i = f.last_control; i >= f.first_control; --i) {
      // Goes from the last control to the first, so among overlapping controls the later one wins.
      // The search goes on after a hit, because a list's scroll part beats anything found before
      // it, such as a label lying over it.
      const int h = control_hit(i, x, y);
      if (h == 0) continue;
      if (control_is_pick_list(dialog_control(i).type()) && is_scroll_part(h & 0xFF)) {
        *control = i;
        return h;
      }
      if (found == 0) {
        found = h;
        *control = i;
      }
    }
  if (found) return found;
  // Frame parts are tried only when no control was hit; control is then still -1.
  return frame_part_hit(f, col, row);
}

int dialog_mouse_press(int window) {
  const int frame = frame_of_dialog_window(window);
  if (frame < 0) {
    const sys::WindowDescriptor* d = sys::window_descriptor(window);
    // A window marked as a dialog must have a frame on the stack; one without is reported as an
    // internal error.
    if (d && d->marker == '$' && frame_of_window(window) < 0) (void)ui_internal_error(kInternalFrameNotOnStack);
    return kNotUsed;
  }
  UiFrame& f = ui_frame(frame);
  if (frame != ui_frame_depth()) {
    // A press on a covered frame does not reach its controls. If the frame serves a level request,
    // the press closes the frames above it; otherwise it is left unused.
    if (!f.level_owned) return kNotUsed;
    push_ui_commands({kCodeCloseFramesAbove, 1});
    return kUsed;
  }
  int control = -1;
  const int hit = dialog_hit_test(frame, ev_col(), ev_row(), &control);
  if (hit < 0) return kNotUsed;
  return press_on_top(f, window, hit, control);
}

void dispatch_mouse_to_frame(int code) {
  const int col = ev_col(), row = ev_row();
  // The window is found from what is composed on the screen at that cell, so the topmost visible
  // one gets the press.
  const int owner = sys::compose_owner(col, row);
  if (frame_of_dialog_window(owner) >= 0) {
    (void)dialog_mouse_press(owner);
    return;
  }
  const sys::WindowDescriptor* d = sys::window_descriptor(owner);
  if (d && sys::kind_is_menu(d->kind)) {
    menu_item_at_mouse(owner, col, row);
    return;
  }
  // A desktop window or the message window takes the keys back from menus.
  if (d && d->kind >= 'Q' && d->kind <= 'Z' && ui_has_focus()) ui_focus_workspace();
  (void)code;
}

int mouse_press_focus() {
  const int col = ev_col(), row = ev_row();
  const int owner = sys::compose_owner(col, row);
  const sys::WindowDescriptor* d = sys::window_descriptor(owner);
  // A dialog's window is excluded even if its kind lies in the desktop range, so its presses go
  // through the mouse command and not to the window frame code.
  const bool desktop = d && d->kind >= 'Q' && d->kind <= 'Z' && frame_of_dialog_window(owner) < 0;
  if (!desktop) {
    ui_mouse_command(218, col, row, int16_t(ev().word[4]));
    return kEngineContinue;
  }
  if (ui_has_focus()) ui_focus_workspace();
  return window_frame_click(owner, col, row, int16_t(ev().word[4]));
}

// ---- drag commands ----

int hit_choice_command(int code, int frame) {
  const Words w = take_words(code);
  if (!is_mouse()) return not_mouse(code, w);
  UiFrame& f = ui_frame(frame);
  const int control = w.w[0];
  // An index at or past control_count names no live control. Returning without keep() drops the
  // drag.
  if (control < 0 || control >= frame_stack().control_count) return kEngineContinue;
  int x = 0, y = 0;
  (void)interior(f, ev_col(), ev_row(), &x, &y);
  if (code == kCodeButtonDrag) {
    const int over = control_hit(control, x, y) != 0;
    // Only a release over the button chooses it; sliding off first cancels the press.
    if (released()) return over ? button_released(f, control) : (release_button(control), kEngineContinue);
    Words again = w;
    if (over && w.w[1] == 1) press_button(control), again.w[1] = 0;
    if (!over && w.w[1] == 0) release_button(control), again.w[1] = 1;
    return keep(code, again);
  }
  if (released()) {
    push_ui_commands({kCodeChosen, int16_t(control)});
    clear_drag();
    return kEngineContinue;
  }
  // The focus change may not have happened yet, or may have been refused, so the drag waits and
  // moves nothing in another control.
  if (control != f.current_control) return keep(code, w);
  const int item = group_item_clamped(control, x, y);
  (void)keep(code, w);
  if (item != group_current(control)) {
    // The command is already back in the queue, so this move goes in front of it and is done
    // before the next look at the pointer. A nonzero second word makes a radio group use the quiet
    // form.
    const int16_t go = code == kCodeRadioDrag && w.w[1] ? kCodeGoToQuiet : kCodeGoTo;
    push_ui_commands({go, int16_t(item), kCodeMovePrefix});
  }
  return kEngineContinue;
}

int hit_list_command(int code, int frame) {
  const Words w = take_words(code);
  if (!is_mouse()) return not_mouse(code, w);
  const int control = w.w[0], hit = w.w[1];
  // Tested before the control index, so the shared drag state is cleared even when the control is
  // gone.
  if (released()) {
    clear_drag();
    if (menu_style() == 2) push_ui_commands({kCodeChoose});
    return kEngineContinue;
  }
  if (control < 0 || control >= frame_stack().control_count) return kEngineContinue;
  int x = 0, y = 0;
  (void)interior(ui_frame(frame), ev_col(), ev_row(), &x, &y);
  const DialogControl& c = dialog_control(control);
  (void)keep(code, w);
  if (c.type() == kControlSlider) {
    // The thumb follows the pointer along the slider's axis. Any other part repeats its step only
    // while the pointer is still on the part first pressed; elsewhere the drag just waits.
    if (hit == kHitSliderThumb) {
      slider_drag_thumb(control, c[kCwSliderVertical] ? y - c[kCwRow] : x - c[kCwCol]);
    } else if (slider_hit_code(control, x, y) == hit) {
      slider_press_part(control, hit);
    }
    return kEngineContinue;
  }
  if (hit == kHitListItem) {
    list_follow_items(control, x, y);
  } else if (hit == kHitListThumb) {
    const int item = picklist_thumb_item(control, y - c[kCwRow]);
    // Queues a move only when the thumb's row stands for another item, so a still pointer causes
    // no work.
    if (item != c[kCwListCurrent]) push_ui_commands({kCodeGoTo, int16_t(item)});
  } else {
    int item = 0;
    // A step repeats while the pointer is on the part first pressed; sliding off pauses it and
    // coming back resumes it.
    if (picklist_hit_test(control, x - c[kCwCol], y - c[kCwRow], &item) == hit)
      push_ui_commands({list_step_code(control, hit)});
  }
  return kEngineContinue;
}

int hit_hold_command(int code, int) {
  const Words w = take_words(code);
  if (!is_mouse()) return not_mouse(code, w);
  // Does nothing but stay queued until the button comes up, which keeps the held mouse from
  // starting anything else.
  return released() ? kEngineContinue : keep(code, w);
}

int hit_resize_command(int code, int) {
  const Words w = take_words(code);
  if (!is_mouse()) return not_mouse(code, w);
  const int window = w.w[0];
  const sys::WindowDescriptor* d = sys::window_descriptor(window);
  if (!d) return kEngineContinue;
  if (released()) {
    sys::draw_window_frame(window);
    sys::repaint_window_edges(window);
    return kEngineContinue;
  }
  // Words 1 and 2 are the distances from the pointer to the right and bottom edges. With the
  // origin at column 10, the pointer at 28 and a distance of 1, the width is 1 + 28 - 10 + 1 = 20.
  // The minimum size, at least 1, is the floor.
  const int width = std::max<int>(w.w[1] + ev_col() - d->a.origincol + 1, std::max<int>(d->min_width, 1));
  const int height = std::max<int>(w.w[2] + ev_row() - d->a.originrow + 1, std::max<int>(d->min_height, 1));
  sys::set_window_size_clamped(window, width, height, true);
  return keep(code, w);
}

int hit_scroll_command(int code, int) {
  const Words w = take_words(code);
  if (!is_mouse()) return not_mouse(code, w);
  if (released()) return kEngineContinue;
  const int window = w.w[0];
  const sys::WindowDescriptor* d = sys::window_descriptor(window);
  // Scrolls only while the pointer is on the part that matches the command; off it, the command
  // waits for the pointer to return or the button to come up.
  if (d && sys::window_frame_part_at(window, ev_col(), ev_row()) == scroll_part_of(code) &&
      frame_of_dialog_window(window) < 0) {
    const MouseEngineView& v = ui_state().engine;
    if (v.scroll_action) v.scroll_action(window, code);
  }
  return keep(code, w);
}

int hit_canvas_command(int code, int) {
  const Words w = take_words(code);
  if (!is_mouse()) return not_mouse(code, w);
  const sys::WindowDescriptor* d = sys::window_descriptor(w.w[0]);
  // Ends on release, and also when the window has gone or its slot now holds a window of another
  // kind.
  if (released() || !d || d->kind != 'U') return kEngineContinue;
  return keep(code, w);
}

}  // namespace ui
