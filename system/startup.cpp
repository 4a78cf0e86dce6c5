// system/startup.cpp: the start-up sequence and shutdown.
#include "system/startup.h"

#include "platform/process.h"
#include "system/system_state.h"

namespace sys {

StartupHooks& startup_hooks() {
  static StartupHooks hooks{};
  return hooks;
}

void program_main(int argc, char** argv) {
  platform::save_arguments(argc, argv);
  if (startup_hooks().desktop_main_loop) startup_hooks().desktop_main_loop();
  shutdown(false, false, kExitNormal);
}

void shutdown(bool, bool, int exit_code) { platform::process_exit(exit_code); }

}  // namespace sys
