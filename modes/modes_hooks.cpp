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

// Builds one flat list by hand: groups kept in the shared state get a slot per member, and four
// modes append lists they build themselves. Nothing walks the structs, so a hook added to
// MovementHooks or MapEntryHooks stays out of the list until it gets its own entry here.
sys::HookList modes_hook_list() {
  // These references outlive the call: modes_state() returns a static object, and
  // modes_reset_for_tests() assigns into it without moving it.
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
  // Each call returns a list that the loop keeps alive to its end, so its slots can be moved out
  // instead of copied.
  for (sys::HookSlot& h : main_mode_hook_list()) list.push_back(std::move(h));
  for (sys::HookSlot& h : main_menu_hook_list()) list.push_back(std::move(h));
  for (sys::HookSlot& h : edit_mode_hook_list()) list.push_back(std::move(h));
  for (sys::HookSlot& h : script_request_hook_list()) list.push_back(std::move(h));
  const MapEntryHooks& me = modes_state().map_entry.hooks;
  const char* me_p = "map_entry";
  // Elements of a braced list are const, so h is taken by value here, and that copy is what gets
  // moved.
  for (sys::HookSlot h :
       {DUV_HOOK(me_p, me, create_temp_like_table), DUV_HOOK(me_p, me, create_table_like),
        DUV_HOOK(me_p, me, add_entry_table_image), DUV_HOOK(me_p, me, map_target_table_path),
        DUV_HOOK(me_p, me, find_field_by_name), DUV_HOOK(me_p, me, record_field_text),
        DUV_HOOK(me_p, me, map_field_positions), DUV_HOOK(me_p, me, map_entry_record),
        DUV_HOOK(me_p, me, target_key_exists), DUV_HOOK(me_p, me, copy_mapped_memos),
        DUV_HOOK(me_p, me, write_target_record), DUV_HOOK(me_p, me, qbe_submit_forms),
        DUV_HOOK(me_p, me, map_tables_from_query_forms)})
    list.push_back(std::move(h));
  // The crosstab hooks sit inside the sort state, not directly in ModesState.
  const CrosstabHooks& x = modes_state().sort.crosstab;
  list.push_back(DUV_HOOK("crosstab", x, pick_field));
  list.push_back(DUV_HOOK("crosstab", x, build));
  return list;
}

}  // namespace modes
