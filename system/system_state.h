// system/system_state.h: the system layer's one state record. Each topic
// keeps its part in a member record declared in the topic's header; tests
// reset the whole record between cases.
#pragma once
#include "system/cnf.h"
#include "system/startup_state.h"
#include "system/view_hooks.h"

namespace sys {

struct SystemState {
  CnfTables cnf;         // the resource file and its tables (system/cnf_*.cpp)
  StartupState startup;  // program name, phases, directory records (system/startup*.cpp)
  ViewHooks views;       // the views' answers about image windows; filled at start-up (system/view_hooks.h)
};

SystemState& system_state();
void system_reset_for_tests();

}  // namespace sys
