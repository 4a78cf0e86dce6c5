// system/window_switch.h: whether the user may bring a window forward from
// the current interface mode: the 20 x 20 mode-pair table, the rules for
// the window being left, and the running script's WAIT (through a seam).
#pragma once
#include <cstdint>

namespace sys {

constexpr int kFirstMode = 128;
constexpr int kModeCount = 20;
constexpr int kMainMode = 128;

// What the switch rules lean on from the run modes and the views above the
// kernel; null entries: the interface mode of start-up, last table mode
// Main, no WAIT, a form may always be left.
struct WindowSwitchOps {
  int (*interface_mode)();
  int (*last_table_mode)();
  int (*wait_permits_window)(int slot);  // 1 allowed
  int (*form_may_be_left)(int form, uint8_t target_kind, int target, int ask_only, int deactivate);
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

}  // namespace sys
