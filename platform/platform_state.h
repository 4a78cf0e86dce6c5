// platform/platform_state.h: the platform layer's one state record.
#pragma once
#include <string>
#include <vector>

#include "platform/locks.h"

namespace platform {

struct PlatformState {
  std::string drive_roots[26];  // drive letter A..Z → directory; empty means "/". Set from settings at start-up.
  char current_drive = 'C';     // the DOS current drive; changed by select_drive only
  int argc = 0;                 // the saved command line; set once by save_arguments
  char** argv = nullptr;
  bool console_quiet = false;   // tests silence console output through this
  std::vector<HeldLock> held_locks;  // byte ranges this process locked; lock_range, unlock_range and dos_close keep it
};

PlatformState& platform_state();
void platform_reset_for_tests();

}  // namespace platform
