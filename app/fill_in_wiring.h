// app/fill_in_wiring.h: what the special-table loop of Sort, Index and
// PassWord mode asks of the modes (the image movement commands, Zoom, the
// action dispatcher, the menus, the undo log), and the desktop handlers of
// Sort and Index mode.
#pragma once

namespace app {

void wire_fill_in();


}  // namespace app
