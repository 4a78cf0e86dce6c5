// system/window_switch.h: whether the user may bring a window forward from
// the current interface mode: the 20 x 20 mode-pair table, the rules for
// the window being left, and the running script's WAIT (through a seam).
#pragma once
#include <cstdint>
#include "system/hooks.h"

namespace sys {

constexpr int kFirstMode = 128;
constexpr int kModeCount = 20;
constexpr int kMainMode = 128;

// What the switch rules lean on from the run modes, the script layer and the
// views above the kernel. The test seams stand in for the kernel's own
// interface mode and last table mode and for the views' answers
// (system/view_hooks.h), which the rules take when the seam is empty.
struct WindowSwitchOps {
  sys::TestSeam<int()> interface_mode = nullptr;
  sys::TestSeam<int()> last_table_mode = nullptr;
  sys::Hook<int(int slot)> wait_scope_permits{"window_switch.ops.wait_scope_permits"};   // the script layer's WAIT scope; 0 refuses for good
  sys::Hook<int()> wait_allowed_window{"window_switch.ops.wait_allowed_window"};          // -1 any window, 0 none named, else the window
  sys::Hook<int(int memo)> wait_memo_field_allowed{"window_switch.ops.wait_memo_field_allowed"};  // the memo's field is the one the WAIT allows
  sys::Hook<int()> ui_wait_flag{"window_switch.ops.ui_wait_flag"};                 // the script's UI wait state
  sys::Hook<int(int window, int memo)> memo_belongs_to_window{"window_switch.ops.memo_belongs_to_window"};
  sys::TestSeam<int(int form)> table_window_of_form = nullptr;  // in place of the views' answer
  sys::TestSeam<int(int slot, int activate)> activate_image_window = nullptr;  // -1 failure; as above
  sys::Hook<int(int slot)> activate_editor_window{"window_switch.ops.activate_editor_window"};               // -1 failure
  sys::TestSeam<int()> lookup_help_running = nullptr;  // in place of ViewHooks::in_lookup_help
  sys::Hook<void()> restore_image_index{"window_switch.ops.restore_image_index"};         // after leave_top_window_for_image
  sys::Hook<const char*(int mode)> mode_name{"window_switch.ops.mode_name"};    // the mode's 15-character name for the status line; null: none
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
