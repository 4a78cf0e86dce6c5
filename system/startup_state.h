// system/startup_state.h: what start-up and shutdown keep for the whole run.
#pragma once
#include <cstdint>
#include <string>

namespace sys {

constexpr size_t kDirRecordLimit = 143;  // a directory record holds at most this many characters
constexpr size_t kUserNameLimit = 39;

struct StartupState {
  std::string program_name;     // <PROGRAM>; set in start-up step 3
  uint8_t interface_mode = 0;   // set to 142 in step 3; the desktop chooses the real mode
  uint8_t run_mode = 0;         // the input source; 0 at start
  bool startup_done = false;    // set in step 10; start-up allocators refuse afterwards
  uint8_t shutdown_phase = 0;   // 0 running, 1 shutting down, 2 files closed
  bool arrays_ready = false;    // image, table and form arrays exist
};

}  // namespace sys
