// app/image_action_wiring.cpp: the WAIT levels' hooks
// (app/image_action_wiring.h).
#include "app/image_action_wiring.h"

#include "views/form_view.h"
#include "views/image_mouse.h"
#include "views/wait_levels.h"
#include "vm/value_cell.h"
#include "vm/variables.h"

namespace app {

const char* const kImageActionSeams[] = {
    "action_trapped_by_wait",     // the WAIT statement's trap test: the level's trap bits until then
    "call_wait_procedure",        // the WAIT statement's procedure call
    "pending_menu_request_kind",  // the menu handler's request to close a WAIT
    "lookup_help_available",      // the validity checks' lookup help
    "delete_record_now",          // the modes' record commands: Del
    "undo_now",                   // the undo log
    "record_undo_trigger",        // the CoEdit record states
};
const int kImageActionSeamCount = int(sizeof kImageActionSeams / sizeof kImageActionSeams[0]);

namespace {

constexpr int kUndoChange = 533;

void no_procedure(int) {}
int no_menu_request() { return 0; }
int no_lookup_help() { return 0; }
void nothing() {}
int undo_change() { return kUndoChange; }
// The characters a field takes as typed (32-126, 128-255).
int is_typing_key(int key) { return (key >= 32 && key <= 126) || (key >= 128 && key <= 255) ? 1 : 0; }
void set_retval_short(int value) {
  const int16_t v = int16_t(value);
  (void)vm::retval_set(vm::kTypeShort, &v, false);
}

}  // namespace

void wire_image_actions() {
  views::WaitHooks& h = views::wait_state().hooks;
  h.action_trapped_by_wait = views::action_in_trap_set;
  h.call_wait_procedure = no_procedure;
  h.set_retval_short = set_retval_short;
  h.pending_menu_request_kind = no_menu_request;
  h.form_place = views::form_current_place;
  h.mouse_actions = views::image_click_actions;
  h.lookup_help_available = no_lookup_help;
  h.delete_record_now = nothing;
  h.undo_now = nothing;
  h.record_undo_trigger = undo_change;
  h.is_typing_key = is_typing_key;
}

}  // namespace app
