// modes/modes_hooks.cpp: the desktop modes' hook list (modes/modes_hooks.h).
#include "modes/modes_hooks.h"

#include "modes/modes_state.h"

namespace modes {

sys::HookList modes_hook_list() {
  const TableCloseOps& c = modes_state().close_ops;
  const MovementHooks& m = modes_state().movement;
  return {DUV_HOOK("modes", c, close_all_tables),
          DUV_HOOK("movement", m, post_current),
          DUV_HOOK("movement", m, record_changed),
          DUV_HOOK("movement", m, insert_blank_record),
          DUV_HOOK("movement", m, append_record_logged),
          DUV_HOOK("movement", m, reposition_posted),
          DUV_HOOK("movement", m, form_command),
          DUV_HOOK("movement", m, form_cycle_embedded),
          DUV_HOOK("movement", m, refresh_current_highlight)};
}

}  // namespace modes
