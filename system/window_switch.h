// system/window_switch.h: whether the user may bring a window forward from
// the current interface mode: the 20 x 20 mode-pair table, the rules for
// the window being left, and the running script's WAIT (through a seam).
#pragma once
#include <cstdint>

namespace sys {

constexpr int kFirstMode = 128;
constexpr int kModeCount = 20;
constexpr int kMainMode = 128;

// What the switch rules lean on from the run modes, the script layer and the
// views above the kernel. Null entries: the interface mode of start-up, the
// kernel's own last table mode, no WAIT running, every memo field belongs
// and is allowed, a form's table window is its link, activations succeed.
struct WindowSwitchOps {
  int (*interface_mode)();
  int (*last_table_mode)();
  int (*wait_scope_permits)(int slot);   // the script layer's WAIT scope; 0 refuses for good
  int (*wait_allowed_window)();          // -1 any window, 0 none named, else the window
  int (*wait_memo_field_allowed)(int memo);  // the memo's field is the one the WAIT allows
  int (*ui_wait_flag)();                 // the script's UI wait state
  int (*memo_belongs_to_window)(int window, int memo);
  int (*table_window_of_form)(int form);
  int (*activate_image_window)(int slot, int activate);  // -1 failure
  int (*activate_editor_window)(int slot);               // -1 failure
  int (*lookup_help_running)();
  void (*restore_image_index)();         // after leave_top_window_for_image
  const char* (*mode_name)(int mode);    // the mode's 15-character name for the status line; null: none
};

// Part of SystemState.
struct WindowSwitchState {
  WindowSwitchOps ops{};
  int beeps = 0;  // refusals that beeped (tests read it)
  int last_table_mode = kMainMode;  // the table-view mode set_interface_mode returns to
  char mode_name[16] = {};          // of the mode set last, for the status line
};

// -1 allowed if the window being left may be left, -2 only with an editor
// window on either side, 0 refused; 0 for modes outside 128..147.
int mode_pair_value(int from_mode, int to_mode);
int window_switch_allowed(int slot, int* from_mode, int* to_mode);
int can_switch_from_window(int leaving, uint8_t target_kind, int target, int ask_only, int deactivate);

// The running script's WAIT: the script layer first, then the class of the
// window (0, 2, 4 allow; 1 allows below the floating stack or over an
// editor; 3 refuses; 5 and above only over an editor). 1 allowed.
int wait_permits_window(int slot);
int wait_window_class(int* wait_window, int slot);
// 0 when a WAIT names a window and this one is neither a script window nor
// an editor or memo window; else 1.
int wait_window_check(int slot);

// Script, 'Z' and editor windows always; data windows with a table window;
// others only in the Debug mode (146).
int window_selectable_in_mode(int mode, int slot);
// The same test, activating editors and data windows (with activate 1 the
// table is also put on the image); 0 refused.
int activate_window_for_mode(int mode, int slot, int activate);
int activate_window(int mode, int slot);
int check_window_activation(int mode, int slot);
// Brings a window forward with its companions (a form's table window, a
// memo's table or form window).
void raise_window_group(int slot, int deactivate);
// Before a new table, structure, query or form window: the top desktop
// window is left as for a table window.
void leave_top_window_for_image();

}  // namespace sys
