// ui/mouse_commands.h: what a mouse press means to the interactive engine:
// the menu bar, pull-down menus, window frames and scroll bars become UI
// commands queued at the front in the order they are to be taken, clicks on
// a line's mouse areas become key events, and the engine's menu-tag message
// events. The engine's frames are reached through MouseEngineView.
#pragma once
#include <cstdint>
#include <string>

namespace ui {

// UI command codes these routines queue.
enum MouseUiCommand : int16_t {
  kCmdSelectBarItem = 7,
  kCmdSelectItem = 8,
  kCmdCloseMenu = 12,
  kCmdCurrentItemChanged = 14,
  kCmdLeaveBar = 24,
  kCmdOpenPullDown = 25,
  kCmdCloseFramesAbove = 29,
  kCmdSelectWindowAt = 53,
  kCmdPromptClick = 57,
};

// Codes of the engine's scroll action for a press on a frame part.
constexpr int kScrollPageUp = 244, kScrollPageDown = 245, kScrollUp = 246, kScrollDown = 248;
constexpr int kScrollWordLeft = 250, kScrollWordRight = 251, kScrollLeft = 252, kScrollRight = 254;
constexpr int kCodeCloseLevel = 222;

// The engine's frames as the hit testing needs them; every entry may be
// null (no frames open, nothing current).
struct MouseEngineView {
  int (*frames_open)();                  // frames open, the bar being frame 1
  int (*bar_current_item)();             // -1 none
  int (*pulldown_of_bar_item)();         // 1 when frame 2 is the current bar item's pull-down
  int (*pulldown_item_changed)();        // the pull-down's current item changed since it opened
  int (*frame_of_window)(int slot);      // the menu frame shown in a window, -1 none
  int (*item_at)(int frame, int col, int row);  // the item under a cell, -1 on the border or none
  int (*bar_item_at)(int col);           // -1 none; null: the bar window's per-column items
  void (*activate_frame)(int frame);
  void (*close_level_and_leave)();
  void (*mark_line_overwritten)();
  void (*dispatch_to_frame)(int code);   // a press on another window
  void (*scroll_action)(int slot, int code);
  void (*begin_thumb_drag)(int slot, int part);
  void (*begin_resize)(int slot);
  void (*begin_move)(int slot);
  void (*scroll_to)(int slot, int line, bool vertical);
  int (*script_prompt_open)();           // a dialog frame above the bar holds a script prompt
  int (*active_image_may_be_left)();
  int (*read_mouse_event)(int16_t* action, int16_t* col, int16_t* row);  // 0 none left
  // The event filter's questions.
  int (*modal_dialog_window)();          // the window of a top '$' dialog that is no prompt; -1 none
  int (*lookup_help_keeps_window)();     // a lookup help runs and its window may not be left
  int (*may_take_focus)(int slot);
  int (*wait_dialog_window)();           // an interactive wait kept to a '#' dialog: its window; -1 none
  int (*window_click_focus)();           // the engine's focus rules for the press
};

// Hit testing of a press: the window under the pointer decides.
void ui_mouse_command(int code, int col, int row, int clicks);
void menu_bar_click(int col);
void menu_item_at_mouse(int slot, int col, int row);
// A press on a window's frame or inside it; 13 for a press inside.
int window_frame_click(int slot, int col, int row, int clicks);
// The area of a line's mouse areas under the pointer as a key event once
// the button is released over it; the line window's cells hold the keys.
// 0 when the release fell outside every area.
int frame_click_to_key_event(int slot, int col);
// A move or release over a scroll bar scrolls to the place it stands for.
void ui_mouse_vscroll_command(int slot, int action, int col, int row);
void ui_mouse_hscroll_command(int slot, int action, int col, int row);
// The key a scroll action stands for (244 PgUp, 246 Up, ...); 0 for none.
int scroll_action_key(int code);
// A scroll part's press on a script window: its canvas moves a line, a
// column or a page as the key would move it; other windows stay.
void scroll_script_window(int slot, int code);
// The thumb (sys::kPartVThumb or kPartHThumb) follows the pointer until
// the button is released.
void window_thumb_drag(int slot, int part);
// The next mouse event of a drag; 0 when the input ended first.
int read_drag_mouse_event(int16_t* action, int16_t* col, int16_t* row);

// 1 refuses the mouse event at the cell; otherwise the answer of the
// engine's focus rules for a press. Moves are refused.
int ui_mouse_event_filter(int action, int col, int row);

// Message events with the engine's menu-tag text, Enter as scan and key.
void push_menu_tag_message(int message_kind);

}  // namespace ui
