// platform/platform_state.h: the platform layer's one state record.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dir_listing.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/locks.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/speaker.h"

namespace platform {

struct PlatformState {
  std::string drive_roots[26];  // drive letter A..Z → directory; empty means "/". Set from <PROGRAM>DRIVES at start-up (set_drive_roots).
  char current_drive = 'C';     // the DOS current drive; changed by select_drive only
  int argc = 0;                 // the saved command line; set once by save_arguments
  char** argv = nullptr;
  bool console_quiet = false;   // tests silence console output through this
  SignalState signals;          // break flag and terminal reset for the signal handlers (platform/signals.cpp)
  SpeakerState speaker;         // tones asked for and whether they ring (platform/speaker.cpp)
  void (*console_sink)(const char* data, size_t size) = nullptr;  // null: standard output; tests capture it
  ScreenDevice screen;          // the text screen device and its back end (platform/screen*.cpp)
  std::vector<HeldLock> held_locks;  // byte ranges this process locked; lock_range, unlock_range and dos_close keep it
  ClockState clock;             // the settable clock of headless runs (platform/clock.cpp)
  KeyboardDevice keyboard;      // the BIOS keyboard stand-in and the input script (platform/keyboard*.cpp)
  MouseDevice mouse;            // the mouse driver stand-in (platform/mouse.cpp)
  DirListingCache dir_listings; // the resolver's directory listings (platform/dir_listing.cpp)
  uint64_t dir_listing_reads = 0;  // directories read by the listing cache; dir_listing counts them
  uint64_t path_searches = 0;   // names resolve_path looked for under another case; it counts them
};

PlatformState& platform_state();
void platform_reset_for_tests();

}  // namespace platform
