// app/image_action_wiring.cpp: the WAIT levels' hooks
// (app/image_action_wiring.h).
#include "app/image_action_wiring.h"
#include "app/kernel_wiring.h"

#include <string>

#include "modes/image_refresh.h"
#include "modes/image_removal.h"
#include "modes/record_commands.h"
#include "views/field_editor.h"
#include "views/image_helpers.h"
#include "views/table_view.h"
#include "views/views_state.h"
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
    "record_undo_trigger",        // the CoEdit record states
};
const int kImageActionSeamCount = int(sizeof kImageActionSeams / sizeof kImageActionSeams[0]);

const char* const kImageServiceSeams[] = {
    "editor_session_file_name",  // the editor's sessions (none has a file yet)
    "query_check_kind",          // the query forms' field marks
};
const int kImageServiceSeamCount = int(sizeof kImageServiceSeams / sizeof kImageServiceSeams[0]);

namespace {

constexpr int kUndoChange = 533;

void no_procedure(int) {}
int no_menu_request() { return 0; }
int no_lookup_help() { return 0; }
int undo_change() { return kUndoChange; }
std::string no_editor_session() { return ""; }
int no_query_marks(int, int) { return 0; }
// The characters a field takes as typed (32-126, 128-255).
int is_typing_key(int key) { return (key >= 32 && key <= 126) || (key >= 128 && key <= 255) ? 1 : 0; }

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
  h.delete_record_now = [] { (void)modes::delete_record_command(); };
  h.undo_now = [] { (void)modes::undo_key_command(); };
  h.record_undo_trigger = undo_change;
  h.is_typing_key = is_typing_key;
  h.lookup_help_command = [] { (void)modes::lookup_help_command(); };
  views::ImageServiceHooks& s = views::image_service_hooks();
  s.remove_image = modes::remove_image;
  s.editor_session_file_name = no_editor_session;
  s.query_check_kind = no_query_marks;
  s.resync_image_with_table = modes::resync_image_with_table;
}

}  // namespace app
