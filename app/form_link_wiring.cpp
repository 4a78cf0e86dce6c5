// app/form_link_wiring.cpp: the detail-form links' hooks (app/form_link_wiring.h).
#include "app/form_link_wiring.h"

#include <cstdint>

#include "modes/undo_log.h"
#include "views/form_links.h"

namespace app {

const char* const kFormLinkSeams[] = {
    "remove_lock_entry",      // the sharing engine: an image's form entry in the lock-control pages
    "refresh_memo_sessions",  // the memo editor: its sessions of a field
    "ditto_command",          // the record commands: Ditto
    "form_field_changed",     // the form view's editing actions: a field changed
};
const int kFormLinkSeamCount = int(sizeof kFormLinkSeams / sizeof kFormLinkSeams[0]);

namespace {

// No lock-control pages hold a form entry yet, no memo session or change
// handling is there to follow. (CoEdit's touch of a record: app/coedit_wiring.cpp.)
void no_lock_entry(int) {}
void nothing() {}
void store_field_with_undo(int16_t table, int32_t record, int field) {
  (void)modes::store_field_with_undo(table, record, field);
}
void no_memo_sessions(int16_t, int) {}
void no_change_handling(int) {}

}  // namespace

void wire_form_links() {
  views::FormLinkHooks& h = views::form_link_hooks();
  h.remove_lock_entry = no_lock_entry;
  h.store_field_with_undo = store_field_with_undo;
  h.refresh_memo_sessions = no_memo_sessions;
  h.ditto_command = nothing;
  h.form_field_changed = no_change_handling;
}

}  // namespace app
