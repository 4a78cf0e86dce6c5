// app/validity_wiring.h: fills the validity checks' hooks (views/validity.h).
// The menus are the resource file's, run by the UI engine; the value and
// table prompts are the UI levels' type-in prompts, answered through the
// engine; the redraw is the table view's and the field rights the image
// helpers'. The field pick of the Image menu, the CoEdit record buffer, the
// undo log, the carrying of a master key into detail tables, the lookup
// help's nested session, field entry's checks and the change mark come with
// the image views and the modes; until then each is a named seam of
// app/validity_wiring.cpp (kValiditySeams), answering as its routine would
// with nothing to do.
#pragma once

namespace app {

void wire_validity();

extern const char* const kValiditySeams[];
extern const int kValiditySeamCount;

}  // namespace app
