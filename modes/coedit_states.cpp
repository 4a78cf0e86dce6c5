// modes/coedit_states.cpp: the record states of CoEdit (modes/coedit_states.h).
#include "modes/coedit_states.h"

namespace modes {

int coedit_touch_record(int) { return 0; }
int coedit_open_insert() { return kStateRefused; }
int coedit_insert_blank_record() { return 'd'; }
int coedit_delete_current() { return kStateRefused; }
int coedit_offer_blank_record() { return kStateRefused; }
int coedit_undo() { return kStateRefused; }
int coedit_undo_master_key(const uint8_t*, const uint8_t*) { return kStateRefused; }
int coedit_record_lock_toggle() { return kStateRefused; }
int coedit_key_view_toggle() { return kStateRefused; }

}  // namespace modes
