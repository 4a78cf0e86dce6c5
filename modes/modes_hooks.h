// modes/modes_hooks.h: the desktop modes' hooks as one hook list
// (system/hooks.h) for the wiring test.
#pragma once
#include "system/hooks.h"

namespace modes {

sys::HookList modes_hook_list();

}  // namespace modes
