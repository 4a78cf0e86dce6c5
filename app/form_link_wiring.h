// app/form_link_wiring.h: fills the hooks of the detail-form links and the
// start of field edits (views/form_links.h): the sharing engine's lock
// entries, CoEdit's touch of a record, the undo log's store of a field, the
// memo editor's sessions, Ditto and the form's change handling. The routines
// of subsystems still to come are named seams (kFormLinkSeams), answering as
// their routine would with nothing to do.
#pragma once

namespace app {

void wire_form_links();

extern const char* const kFormLinkSeams[];
extern const int kFormLinkSeamCount;

}  // namespace app
