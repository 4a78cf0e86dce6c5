// modes/modes_hooks.cpp: the desktop modes' hook list (modes/modes_hooks.h).
#include "modes/modes_hooks.h"

#include <utility>

#include "modes/coedit_mode.h"
#include "modes/main_mode.h"
#include "modes/modes_state.h"

namespace modes {

sys::HookList modes_hook_list() {
  const TableCloseOps& c = modes_state().close_ops;
  const MovementHooks& m = modes_state().movement;
  sys::HookList list = {DUV_HOOK("modes", c, close_all_tables),
                        DUV_HOOK("movement", m, post_current),
                        DUV_HOOK("movement", m, record_changed),
                        DUV_HOOK("movement", m, insert_blank_record),
                        DUV_HOOK("movement", m, append_record_logged),
                        DUV_HOOK("movement", m, reposition_posted),
                        DUV_HOOK("movement", m, leave_record),
                        DUV_HOOK("movement", m, append_detail_record),
                        DUV_HOOK("movement", m, relink_detail_regions)};
  const CoeditHooks& k = coedit_mode_state().hooks;
  list.push_back(DUV_HOOK("coedit", k, prepare_images_for_edit));
  for (sys::HookSlot& h : main_mode_hook_list()) list.push_back(std::move(h));
  return list;
}

}  // namespace modes
