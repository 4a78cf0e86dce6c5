// app/image_window_wiring.h: fills the image windows' hooks
// (views/image_windows.h): the record posting of CoEdit, the end of an edit
// session, Rotate, image removal and the query tables, the form view and
// the PassWord mode's menu. The routines of subsystems still to come are
// named seams (kImageWindowSeams), answering as their routine would with
// nothing to do.
#pragma once

namespace app {

void wire_image_windows();

extern const char* const kImageWindowSeams[];
extern const int kImageWindowSeamCount;

}  // namespace app
