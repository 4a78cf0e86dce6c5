// modes/housekeeping.h: what the desktop modes do at the end of the run, and
// the kinds of request a running script hands to the desktop.
#pragma once
#include <cstdint>

namespace modes {

// At shutdown: closes the open tables and removes their temporary memo
// files. Answers 0; a failed close ends the program with exit code 1 through
// shutdown (which goes on from its next step: it is already running).
int kaHouseKeeping();

// The kinds of a script request (never renumber: compiled code stores them).
enum class ScriptRequestKind : uint8_t {
  Key = 1,              // a key, as if typed
  InternalAction = 4,   // an action with its arguments (store a value, next record, ...)
  InternalCommand = 5,  // an internal command (pick-list choice, close extra desktop items)
  ModeChange = 8,       // a change of the desktop mode
};

}  // namespace modes
