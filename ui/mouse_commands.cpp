// ui/mouse_commands.cpp: presses on the menu bar, pull-downs, frames, scroll
// bars and mouse-area lines turned into UI commands and events
// (ui/mouse_commands.h).
#include "ui/mouse_commands.h"

#include <algorithm>
#include <initializer_list>

#include "platform/speaker.h"
#include "system/desktop_services.h"
#include "system/keyboard.h"
#include "system/menu_line.h"
#include "system/mouse.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_kinds.h"
#include "system/window_order.h"
#include "system/window_write.h"
#include "ui/desktop_loop.h"
#include "ui/events.h"
#include "ui/focus.h"
#include "ui/ui_command_args.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

// Turns mouse presses into queued UI commands, key events or window messages, according to the
// window that owns the cell. ui_mouse_command sorts presses between the menu bar, the line
// windows, the menu windows and the rest; window_frame_click does the same for the parts of one
// frame. Drags run loops of their own that pull events through the view's read_mouse_event until
// the button is released. Commands go in at the front of the queue, so of two pushes in a row the
// later one is taken first.
constexpr int kBarWindows[] = {3, 5};
constexpr int kLineWindows[] = {0, 1, 4, 6};
constexpr int kEnter = 13;
constexpr int kMaxDragEvents = 100000;  // a button never released ends the wait
constexpr int16_t kNoItem = -1;

const MouseEngineView& view() { return ui_state().engine; }

// An unset hook answers with none, so the caller picks the value that means "nothing there" for
// its question: 1 for frames_open (the bar alone), -1 for an item or a window.
template <typename F, typename... A>
int ask(F f, int none, A... a) {
  return f ? f(a...) : none;
}

template <typename F, typename... A>
void tell(F f, A... a) {
  if (f) f(a...);
}

bool among(int slot, std::initializer_list<int> list) {
  return std::find(list.begin(), list.end(), slot) != list.end();
}

// The bar window keeps one item number a column in its canvas attributes
// (255 for none).
int bar_item_at(int col) {
  if (view().bar_item_at) return view().bar_item_at(col);
  for (int w : kBarWindows) {
    const sys::WindowSlot* s = sys::window_slot(w);
    if (s && s->descriptor && col >= 0 && size_t(col) < s->canvas_attrs.size() && s->canvas_attrs[size_t(col)] != 255)
      return s->canvas_attrs[size_t(col)];
  }
  return kNoItem;
}

void push_window_message(int kind) { sys::push_event(sys::event_message(kind, {}, 0, 0)); }

// The cells of the line's area that covers col: from the first cell with
// the area's key up to the last continuing cell.
void area_span(int slot, int col, int* first, int* last) {
  const sys::WindowSlot* s = sys::window_slot(slot);
  const int width = s && s->descriptor ? s->descriptor->a.width : 0;
  *first = *last = -1;
  if (col < 0 || col >= width || sys::menu_line_key_at(slot, col) == -1) return;
  const int key = sys::menu_line_key_at(slot, col);
  // Widening by equal keys makes two touching areas with the same key count as one. With one key
  // in columns 4 to 8, a col of 6 gives first 4 and last 8.
  int a = col, b = col;
  while (a > 0 && sys::menu_line_key_at(slot, a - 1) == key) --a;
  while (b + 1 < width && sys::menu_line_key_at(slot, b + 1) == key) ++b;
  *first = a, *last = b;
}

// Reverses the attributes in place; callers take a highlight off by a second call with the same
// span. A negative first, as area_span gives where there is no area, does nothing.
void highlight_area(int slot, int first, int last) {
  sys::WindowSlot* s = sys::window_slot(slot);
  if (!s || !s->descriptor || first < 0) return;
  for (int c = first; c <= last; ++c) s->attrs[size_t(c)] = sys::reverse_attribute(s->attrs[size_t(c)]);
  sys::refresh_window_rect(slot, first, 0, last, 0);
}

constexpr int kKeyPgUp = -73, kKeyPgDn = -81, kKeyUp = -72, kKeyDown = -80, kKeyCtrlLeft = -115,
              kKeyCtrlRight = -116, kKeyLeft = -75, kKeyRight = -77;

// The scroll parts of a frame, the scroll actions they start and the keys
// those stand for.
struct ScrollPart {
  int part, code, key;
};
constexpr ScrollPart kScrollParts[] = {
    {sys::kPartPageUp, kScrollPageUp, kKeyPgUp},          {sys::kPartPageDown, kScrollPageDown, kKeyPgDn},
    {sys::kPartArrowUp, kScrollUp, kKeyUp},               {sys::kPartArrowDown, kScrollDown, kKeyDown},
    {sys::kPartPageLeft, kScrollWordLeft, kKeyCtrlLeft},  {sys::kPartPageRight, kScrollWordRight, kKeyCtrlRight},
    {sys::kPartArrowLeft, kScrollLeft, kKeyLeft},         {sys::kPartArrowRight, kScrollRight, kKeyRight}};

// The line (or column) a place on a bar stands for, clamped to the bar:
// the inverse of the frame's mark formula.
int32_t bar_place(int pos, int bar_length, int32_t range) {
  if (range < 2 || bar_length <= 0) return 0;
  // Doubling before the division and halving after adding 1 rounds to the nearest place: pos 3 on
  // a bar of 8 with range 11 gives 60 / 8 = 7, then (7 + 1) / 2 = 4 for an exact 3.75. The product
  // is taken in 64 bits so that a long range cannot overflow it.
  const int32_t place = int32_t((int64_t(pos) * (range - 1) * 2 / bar_length + 1) / 2);
  return std::clamp<int32_t>(place, 0, range - 1);
}

}  // namespace

void ui_mouse_command(int code, int col, int row, int clicks) {
  (void)clicks;
  const int owner = sys::compose_owner(col, row);
  if (row == 0 && among(owner, {kBarWindows[0], kBarWindows[1]})) {
    if (code == kCodeCloseLevel) tell(view().close_level_and_leave);
    else menu_bar_click(col);
    return;
  }
  if (among(owner, {kLineWindows[0], kLineWindows[1], kLineWindows[2], kLineWindows[3]})) {
    tell(view().mark_line_overwritten);
    return;
  }
  const sys::WindowDescriptor* d = sys::window_descriptor(owner);
  if (d && d->kind >= '+' && d->kind <= '-') {
    menu_item_at_mouse(owner, col, row);
    return;
  }
  tell(view().dispatch_to_frame, code);
}

void menu_bar_click(int col) {
  tell(view().activate_frame, 1);
  const int item = bar_item_at(col);
  const int frames = ask(view().frames_open, 1);
  const int current = ask(view().bar_current_item, kNoItem);
  if (item < 0) {
    if (frames > 1) push_ui_commands({kCmdCloseFramesAbove, 1, kCmdLeaveBar});
    else push_ui_commands({kCmdLeaveBar});
    return;
  }
  if (frames > 1) {
    if (item == current && ask(view().pulldown_of_bar_item, 0)) {
      // Each push goes in front of the one before, so these are written last step first: with
      // three frames open, the frames above 2 close, then the item change is reported, then the
      // menu closes.
      push_ui_commands({kCmdCloseMenu});
      if (ask(view().pulldown_item_changed, 0)) push_ui_commands({kCmdCurrentItemChanged});
      if (frames > 2) push_ui_commands({kCmdCloseFramesAbove, 2});
    } else {
      push_ui_commands({kCmdCloseFramesAbove, 1, kCmdSelectBarItem, item, kCmdOpenPullDown});
    }
    return;
  }
  // The select command pushed next is taken before this one, so the pull-down opens for the newly
  // selected item. In menu mode 2 the press selects without opening.
  if (ui_state().menu_mode_word != 2) push_ui_commands({kCmdOpenPullDown});
  if (item != current) push_ui_commands({kCmdSelectBarItem, item});
}

void menu_item_at_mouse(int slot, int col, int row) {
  const int frame = ask(view().frame_of_window, -1, slot);
  if (frame < 0) return;
  tell(view().activate_frame, frame);
  const int item = ask(view().item_at, kNoItem, frame, col, row);
  if (item >= 0) push_ui_commands({kCmdSelectItem, item});
  else push_ui_commands({kCmdCloseMenu});
  // Pushed last and so taken first: deeper menus are closed before the item is selected or the
  // menu closed.
  if (frame < ask(view().frames_open, 1)) push_ui_commands({kCmdCloseFramesAbove, frame});
}

int window_frame_click(int slot, int col, int row, int clicks) {
  if (ask(view().script_prompt_open, 0)) {
    push_ui_commands({kCmdPromptClick});
    return 0;
  }
  const sys::WindowDescriptor* d = sys::window_descriptor(slot);
  if (!d) return 0;
  const int top = sys::topmost_window();
  if (slot != top) {
    const sys::WindowDescriptor* t = sys::window_descriptor(top);
    const bool both_data = t && t->kind == ']' && d->kind == ']';
    // Going from one ']' window to another first asks whether the active image may be left; a
    // refusal drops the press.
    if (both_data && !ask(view().active_image_may_be_left, 1)) return 0;
    ui_state().window_to_select = int16_t(slot);
    push_ui_commands({kCmdSelectWindowAt, col, row});
    return 0;
  }
  const int part = sys::window_frame_part_at(slot, col, row);
  for (const ScrollPart& p : kScrollParts)
    if (p.part == part) {
      // The scroll command stays queued while the button is held, and acts
      // again for each event over the same part (hit_scroll_command).
      push_ui_commands({int16_t(p.code), int16_t(slot), int16_t(p.key), 0});
      tell(view().scroll_action, slot, p.code);
      return 0;
    }
  switch (part) {
    case sys::kPartVThumb:
    case sys::kPartHThumb: tell(view().begin_thumb_drag, slot, part); break;
    case sys::kPartResize:
      if (d->a.canresize) tell(view().begin_resize, slot);
      break;
    case sys::kPartClose:
      if (!ui_state().accept_waiting) push_window_message(0);
      break;
    case sys::kPartMaximize: push_window_message(1); break;
    case sys::kPartTitle:
      // A double click on the title posts the same message as the maximize part; if the window
      // cannot be maximized, it starts a move like a single click.
      if (clicks == 2 && d->a.canmaximize) push_window_message(1);
      else if (d->a.canmove) tell(view().begin_move, slot);
      break;
    case sys::kPartInside:
      ui_state().click_col = int16_t(col);
      ui_state().click_row = int16_t(row);
      ui_focus_workspace();
      // Enter tells the caller that the press landed inside the window; a 'U' window also records
      // the position but reports 0.
      return d->kind == 'U' ? 0 : kEnter;
    default: break;
  }
  return 0;
}

// Follows the pointer from press to release, moving the highlight along with it. The key comes
// from the cell under the release, so sliding to another area before letting go chooses that one,
// and a release off the areas sends nothing.
int frame_click_to_key_event(int slot, int col) {
  const sys::WindowDescriptor* d = sys::window_descriptor(slot);
  if (!d) return 0;
  const int line_row = d->a.originrow;
  int first = -1, last = -1;
  area_span(slot, col - d->a.origincol, &first, &last);
  highlight_area(slot, first, last);
  for (int n = 0; n < kMaxDragEvents; ++n) {
    int16_t action = 0, c = 0, r = 0;
    if (!ask(view().read_mouse_event, 0, &action, &c, &r)) break;
    const bool on_line = r == line_row;
    int a = -1, b = -1;
    if (on_line) area_span(slot, c - d->a.origincol, &a, &b);
    if (action == kMouseUp) {
      highlight_area(slot, first, last);
      if (!on_line || a < 0) return 0;
      const int key = sys::menu_line_key_at(slot, c - d->a.origincol);
      sys::push_key_event(key);
      return key;
    }
    // A span's first column identifies its area, so moves within one area repaint nothing. Off the
    // line or between areas a is -1 and the old highlight is just removed.
    if (a != first) {
      highlight_area(slot, first, last);
      first = a, last = b;
      highlight_area(slot, first, last);
    }
  }
  highlight_area(slot, first, last);
  return 0;
}

void ui_mouse_vscroll_command(int slot, int action, int col, int row) {
  (void)col;
  const sys::WindowDescriptor* d = sys::window_descriptor(slot);
  if (!d || action == kMouseDown) return;
  const int h = d->a.height;
  const int32_t line = bar_place(row - d->a.originrow - 2, h - 5, d->vscroll_range);
  if (line != d->a.ScrollRow) tell(view().scroll_to, slot, int(line), true);
}

void ui_mouse_hscroll_command(int slot, int action, int col, int row) {
  (void)row;
  const sys::WindowDescriptor* d = sys::window_descriptor(slot);
  if (!d || action == kMouseDown) return;
  // The low four bits of the kind pick its table row, so ']' (0x5D) uses row 13. The start column
  // read there shifts and shortens the horizontal bar.
  const int start = sys::system_state().windows.kinds[d->kind & 15].b[sys::kKbHScrollStart];
  const int32_t place = bar_place(col - d->a.origincol - start - 1, d->a.width - start - 5, d->hscroll_range);
  if (place != d->a.ScrollCol) tell(view().scroll_to, slot, int(place), false);
}

int scroll_action_key(int code) {
  for (const ScrollPart& p : kScrollParts)
    if (p.code == code) return p.key;
  return 0;
}

void scroll_script_window(int slot, int code) {
  const sys::WindowDescriptor* d = sys::window_descriptor(slot);
  // scroll_action_key doubles as the check that the code is a scroll action, which lets the
  // switch's default stand for kScrollRight.
  if (!d || d->kind != sys::kKindScript || !scroll_action_key(code)) return;
  // A page keeps one old row or column in view: an inner height of 10 moves 9 rows. The minimum of
  // 1 keeps a one-row window moving.
  const int page_rows = std::max(1, d->inner_height - 1), page_cols = std::max(1, d->inner_width - 1);
  int col = d->a.ScrollCol, row = d->a.ScrollRow;
  switch (code) {
    case kScrollPageUp: row -= page_rows; break;
    case kScrollPageDown: row += page_rows; break;
    case kScrollUp: --row; break;
    case kScrollDown: ++row; break;
    case kScrollWordLeft: col -= page_cols; break;
    case kScrollWordRight: col += page_cols; break;
    case kScrollLeft: --col; break;
    default: ++col; break;
  }
  (void)sys::scroll_window_to(slot, std::max(col, 0), std::max(row, 0));
}

int read_drag_mouse_event(int16_t* action, int16_t* col, int16_t* row) {
  for (int n = 0; n < kMaxDragEvents; ++n) {
    (void)next_interactive_event();
    const sys::EventRecord& e = sys::keyboard_state().current;
    if (e.kind == sys::kEventMouse) {
      *action = int16_t(e.word[0]), *col = int16_t(e.word[1]), *row = int16_t(e.word[2]);
      return 1;
    }
    const DesktopHooks& h = desktop_loop().hooks;
    // Asked after the event has been looked at, so a mouse event that came with the end of input
    // still counts.
    if (h.input_ended && h.input_ended()) return 0;
  }
  return 0;
}

void window_thumb_drag(int slot, int part) {
  for (int n = 0; n < kMaxDragEvents; ++n) {
    int16_t action = 0, col = 0, row = 0;
    if (!ask(view().read_mouse_event, 0, &action, &col, &row)) return;
    if (part == sys::kPartVThumb) ui_mouse_vscroll_command(slot, action, col, row);
    else ui_mouse_hscroll_command(slot, action, col, row);
    // Tested after scrolling, so the place of the release itself takes effect.
    if (action == kMouseUp) return;
  }
}

int ui_mouse_event_filter(int action, int col, int row) {
  constexpr int kRefuse = 1;
  if (action == kMouseMove) return kRefuse;
  const int owner = sys::compose_owner(col, row);
  auto inside = [&](int slot) {
    const sys::WindowDescriptor* d = sys::window_descriptor(slot);
    return d && col >= d->a.origincol && col < d->a.origincol + d->a.width && row >= d->a.originrow &&
           row < d->a.originrow + d->a.height;
  };
  const sys::WindowDescriptor* od = sys::window_descriptor(owner);
  const bool status_line = od && (od->flags & sys::kFlagStatusLine);
  // The status line and windows 6 and 8 are exempt from the dialog and focus checks below.
  if (!status_line && !among(owner, {6, 8})) {
    const int modal = ask(view().modal_dialog_window, -1);
    if (modal >= 0 && !inside(modal)) return kRefuse;
    // A press on a window below the top one is refused with a beep when lookup help keeps its
    // window or the owner may not take the focus.
    if (action == kMouseDown && owner != sys::topmost_window()) {
      if (ask(view().lookup_help_keeps_window, 0) || !ask(view().may_take_focus, 1, owner)) {
        platform::beep_short();
        return kRefuse;
      }
    }
    const int waiting = ask(view().wait_dialog_window, -1);
    if (waiting >= 0 && !inside(waiting)) return kRefuse;
  }
  if (action != kMouseDown) return kRefuse;
  return ask(view().window_click_focus, 0);
}

void push_menu_tag_message(int message_kind) {
  sys::push_event(sys::event_message(message_kind, ui_state().menu_tag_text, kEnter, kEnter));
  if (ui_state().menu_mode_word != 2) ui_state().message_pushed = true;
}

}  // namespace ui
