// modes/edit_do_it.cpp: Edit's DO-IT! and Cancel (modes/edit_do_it.h).
#include "modes/edit_do_it.h"

namespace modes {

int edit_do_it() { return kDoItFailed; }
void cancel_edit_session() {}
int cancel_table_changes(int16_t) { return -1; }
int trim_trailing_blank_records(int16_t) { return -1; }
int delete_blank_records(int16_t) { return -1; }

}  // namespace modes
