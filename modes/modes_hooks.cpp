// modes/modes_hooks.cpp: the desktop modes' hook list (modes/modes_hooks.h).
#include "modes/modes_hooks.h"

#include "modes/modes_state.h"

namespace modes {

sys::HookList modes_hook_list() {
  const TableCloseOps& c = modes_state().close_ops;
  return {DUV_HOOK("modes", c, close_all_tables)};
}

}  // namespace modes
