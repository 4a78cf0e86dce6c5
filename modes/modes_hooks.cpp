// modes/modes_hooks.cpp: the desktop modes' hook list (modes/modes_hooks.h).
#include "modes/modes_hooks.h"

#include <utility>

#include "modes/main_mode.h"
#include "modes/modes_state.h"

namespace modes {

sys::HookList modes_hook_list() {
  const TableCloseOps& c = modes_state().close_ops;
  sys::HookList list = {DUV_HOOK("modes", c, close_all_tables)};
  for (sys::HookSlot& h : main_mode_hook_list()) list.push_back(std::move(h));
  return list;
}

}  // namespace modes
