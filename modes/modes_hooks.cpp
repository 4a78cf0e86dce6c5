// modes/modes_hooks.cpp: the desktop modes' hook list (modes/modes_hooks.h).
#include "modes/modes_hooks.h"

#include <utility>

#include "modes/coedit_mode.h"
#include "modes/edit_mode.h"
#include "modes/main_menu.h"
#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "modes/script_requests.h"
#include "modes/record_commands.h"

namespace modes {

sys::HookList modes_hook_list() {
  const TableCloseOps& c = modes_state().close_ops;
  const MovementHooks& m = modes_state().movement;
  const UndoLogState& u = modes_state().undo_log;
  sys::HookList list = {DUV_HOOK("modes", c, close_all_tables),
                        DUV_HOOK("movement", m, post_current),
                        DUV_HOOK("movement", m, record_changed),
                        DUV_HOOK("movement", m, insert_blank_record),
                        DUV_HOOK("movement", m, append_record_logged),
                        DUV_HOOK("movement", m, leave_record),
                        DUV_HOOK("movement", m, append_detail_record),
                        DUV_HOOK("movement", m, relink_detail_regions),
                        DUV_HOOK("undo_log", u, undo_last_change)};
  const CoeditHooks& k = coedit_mode_state().hooks;
  list.push_back(DUV_HOOK("coedit", k, prepare_images_for_edit));
  for (sys::HookSlot& h : main_mode_hook_list()) list.push_back(std::move(h));
  for (sys::HookSlot& h : main_menu_hook_list()) list.push_back(std::move(h));
  for (sys::HookSlot& h : record_command_hook_list()) list.push_back(std::move(h));
  for (sys::HookSlot& h : edit_mode_hook_list()) list.push_back(std::move(h));
  for (sys::HookSlot& h : script_request_hook_list()) list.push_back(std::move(h));
  return list;
}

}  // namespace modes
