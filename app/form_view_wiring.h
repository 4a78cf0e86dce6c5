// app/form_view_wiring.h: fills the form view's hooks (views/form_view.h):
// the calculated fields' evaluator and the positioning of an image's table
// on its record. The routines of subsystems still to come are named seams
// (kFormViewSeams), answering as their routine would with nothing to do.
#pragma once

namespace app {

void wire_form_view();

extern const char* const kFormViewSeams[];
extern const int kFormViewSeamCount;

}  // namespace app
