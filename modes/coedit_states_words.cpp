// modes/coedit_states_words.cpp: the editor words of the shared edit-mode
// state that the record states read and clear (modes/main_mode.h).
#include "modes/coedit_states_internal.h"
#include "modes/main_mode.h"

namespace modes::coedit_states_detail {

void release_editor_field() { main_mode().editor_holds_field = 0; }
bool editor_holds_field() { return main_mode().editor_holds_field != 0; }
bool field_view_active() { return main_mode().field_view_active != 0; }

}  // namespace modes::coedit_states_detail
