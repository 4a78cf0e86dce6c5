// system/system_state.h: the system layer's one state record. Each topic
// keeps its part in a member record declared in the topic's header; tests
// reset the whole record between cases.
#pragma once
#include "system/cnf.h"
#include "system/startup_state.h"
#include "system/window_draw_state.h"
#include "system/window_state.h"

namespace sys {

struct SystemState {
  CnfTables cnf;         // the resource file and its tables (system/cnf_*.cpp)
  StartupState startup;  // program name, phases, directory records (system/startup*.cpp)
  WindowState windows;   // screen driver, window table, z-order, composition (system/window*, screen*, video*)
  WindowDrawState draw;  // write contexts, cursor, canvas state (system/window_write*, cursor, canvas, geometry)
};

SystemState& system_state();
void system_reset_for_tests();

}  // namespace sys
