// modes/main_mode_commands.cpp: the script action requests Main mode
// performs (main_command_dispatch) and the image action codes it performs
// under a WAIT (perform_image_action); modes/main_mode.h.
//
// Action requests: the code byte of the current event's first word. "status"
// rows leave the handler's result in table_status, "refresh" rows redraw the
// current highlight afterwards. Code 29 is the odd one: its status is 1 when
// the release succeeded (scripts test RETVAL, which says the same).
#include <iterator>

#include "modes/main_mode.h"
#include "modes/movement.h"
#include "modes/record_commands.h"
#include "modes/view_table.h"
#include "modes/zoom.h"
#include "system/keyboard.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_canvas.h"
#include "system/window_types.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/image_mouse.h"
#include "views/image_windows.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "views/wait_levels.h"
#include "vm/script_end.h"
#include "vm/value_fetch.h"
#include "vm/vm_state.h"

namespace modes {

namespace {

using namespace main_keys;

MainModeHooks& hk() { return main_mode().hooks; }

constexpr uint8_t kStatus = 1, kRefresh = 2;
constexpr int kActionEndFieldView = 529;

// Codes 9 and 29: the record lock a script takes and gives back. The error
// state of an earlier statement must not colour this one's result.
int lock_for_script(int) {
  vm::error_state_clear();
  const int status = ui::call_service(hk().script_record_lock);
  (void)vm::set_retval_logical(status == 0);
  if (status == kStatusRefused) sys::system_state().messages.error_code = kScriptErrorRecordLocked;
  return status;
}
int unlock_for_script(int) {
  vm::error_state_clear();
  const bool released = ui::call_service(hk().script_record_unlock) == 1;
  (void)vm::set_retval_logical(released);
  main_mode().table_status = released ? 1 : 0;
  return main_mode().table_status;
}
int nothing(int) { return 0; }
int view_table(int) { return view_table_action(); }
int scroll_rows(int) {
  const vm::ScriptRequest& r = vm::vm_state().request;
  views::scroll_image_rows(int(r.image), r.record);
  return 0;
}
int scroll_columns(int) {
  const vm::ScriptRequest& r = vm::vm_state().request;
  views::scroll_image_columns(int(r.image), r.record);
  return 0;
}
int end_field_view(int) {
  (void)views::push_action_if_waiting(kActionEndFieldView);
  return 0;
}
int later_action(int code) { return ui::call_service(hk().script_action, code); }

struct ActionRow {
  uint8_t code;
  uint8_t flags;
  int (*run)(int code);
};
constexpr ActionRow kActions[] = {
    {0, kStatus, later_action},            // assign_field_action
    {1, kStatus, later_action},            // append_records_action
    {2, kStatus, later_action},            // copy_values_to_record_action
    {3, kStatus, later_action},            // index_statement
    {4, kStatus | kRefresh, later_action}, // locate_request_action
    {5, kStatus | kRefresh, later_action}, // moveto_request_perform
    {6, kStatus | kRefresh, later_action}, // pick_form_action
    {7, kStatus, later_action},            // record_post_action
    {8, kStatus, later_action},            // lock_statement (its error state cleared there)
    {9, kStatus, lock_for_script},
    {10, kStatus, later_action},           // unlock_statement
    {11, kStatus, later_action},           // assign_fields_action
    {13, kStatus, later_action},           // clear_all_action
    {14, kStatus | kRefresh, later_action},// move_in_detail_action
    {15, kStatus, later_action},           // skip_records_action
    {16, kRefresh, nothing},
    {19, 0, later_action},                 // form_change_log_action
    {21, 0, nothing},
    {22, kStatus | kRefresh, view_table},
    {23, kStatus | kRefresh, later_action},// edit_table_action (Edit)
    {24, kStatus | kRefresh, later_action},// edit_table_action (CoEdit)
    {25, 0, later_action},                 // the text editor's request
    {27, 0, later_action},                 // next_record_action
    {28, 0, later_action},                 // first_record_action
    {29, 0, unlock_for_script},            // table_status set by the handler: 1 is success
    {32, 0, later_action},                 // leave_memo_editor_mode
    {33, kRefresh, scroll_rows},
    {34, kRefresh, scroll_columns},
    {35, 0, nothing},
    {36, kStatus, later_action},           // copy_values_to_record_action
    {39, 0, end_field_view},
    {42, 0, later_action},                 // leave_memo_editor_mode
    {43, 0, later_action},                 // cancel_mode_action
};
static_assert(std::size(kActions) == 33, "33 action request codes");

// Image actions performed here. Every listed code not in the switch below
// is accepted and does nothing (380 to 382, 508 to 544).
bool listed_image_action(int code) {
  return (code >= 301 && code <= 318) || (code >= 321 && code <= 342) || (code >= 345 && code <= 383) ||
         (code >= 386 && code <= 388) || (code >= 390 && code <= 393) || (code >= 508 && code <= 544);
}

void message(const char* t) { (void)views::view_text(t); }

int scroll_from_stack(bool rows) {
  const int window = views::image_pop_action();
  const int32_t position = views::pop_action_long();
  (rows ? views::scroll_image_rows : views::scroll_image_columns)(window, position);
  return 0;
}

int image_mouse() {
  views::hide_record_marker();
  return views::image_mouse_event();
}

}  // namespace

int main_command_dispatch() {
  MainModeState& m = main_mode();
  // What a script drew on its canvas is on the screen before the desktop acts.
  sys::sync_canvas_display();
  const int code = sys::keyboard_state().current.word[0] & 0xFF;
  for (const ActionRow& r : kActions) {
    if (r.code != code) continue;
    const int result = r.run(code);
    if (r.flags & kStatus) m.table_status = int16_t(result);
    if (r.flags & kRefresh) (void)ui::call_service(hk().refresh_current_highlight);
    break;
  }
  return m.table_status;
}

int perform_image_action(int code) {
  if (code < 301 || code > 544 || !listed_image_action(code)) return code;
  switch (code) {
    case views::kActDeliverKey: {
      const views::WaitLevel* l = views::current_wait_level();
      return l ? l->pending_key : 0;
    }
    case 348: message("Insufficient password rights to modify field"); return 0;
    case 349: message("Insufficient password rights to insert a record"); return 0;
    case 350: message("Insufficient password rights to delete a record"); return 0;
    case 351: message("A value must be provided in this field; press F1 for help"); return 0;
    case views::kActMsgReadOnly: message("This table is write protected"); return 0;
    case views::kActMsgImageRights: message("Field can't be modified"); return 0;
    case views::kActMouse: return image_mouse();
    case views::kActSelectWindowCell: views::select_window_at_cell(); return 0;
    case views::kActWindowKey: views::select_window_by_key(); return 0;
    case views::kActModeIns: (void)insert_record_command(); return 0;
    case views::kActModeDel: (void)ui::call_service(hk().delete_record_command); return 0;
    case views::kActScrollRows: (void)scroll_from_stack(true); return 0;
    case views::kActScrollColumns: (void)scroll_from_stack(false); return 0;
    case views::kActProgramScrollLock: views::wait_state().scroll_lock_state = 0; return 0;
    case views::kActLookupHelp: (void)lookup_help_command(); return 0;
    case views::kActDoubleClick:
    {
      // The mouse handler tells a trap's click from the user's by this mark.
      main_mode().mouse_from_trap = 1;
      const int key = image_mouse();
      main_mode().mouse_from_trap = 0;
      return key;
    }
    case views::kActBeep: ui::ui_beep(); return 0;
    case views::kActDeliverUnlessRights: {
      const views::ViewsState& s = views::views_state();
      const int i = s.current_image_index;
      if (i >= 0 && i < s.image_count && s.images[size_t(i)].image_rights != 2)
        (void)views::push_action_sequence({views::kActKeyMarker, views::kActDeliverKey});
      else
        message("Field can't be modified");
      return 0;
    }
    case views::kActZoom: (void)zoom_command(); return 0;
    case views::kActZoomNext: (void)zoom_next_command(); return 0;
    default: break;
  }
  if ((code >= views::kCmdLeft && code <= views::kCmdCtrlEnd) || code == views::kCmdCtrlPgUp ||
      code == views::kCmdCtrlPgDn) {
    (void)movement_image_command(code);
    return 0;
  }
  if ((code >= 380 && code <= 382) || code >= 508 || code == views::kActFinishField || code == 386) return 0;
  // The view's own handlers: 301-318, 321-328, 345, 346, 357-360, 362-367,
  // 369, 372, 373, 376, 377, 393.
  (void)views::image_action_handler(code);
  return 0;
}

}  // namespace modes
