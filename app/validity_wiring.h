// app/validity_wiring.h: fills the validity checks' hooks (views/validity.h).
// The menus are the resource file's, run by the UI engine; the value and
// table prompts are the UI levels' type-in prompts, answered through the
// engine; the redraw is the table view's and the field rights the image
// helpers'. The field is picked with the Image menu's pick; the undo log,
// the carrying of a master key into detail tables, the lookup help's nested
// session and field entry's checks are the modes'.
#pragma once

namespace app {

void wire_validity();

}  // namespace app
