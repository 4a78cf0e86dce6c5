// app/coedit_wiring.h: fills CoEdit's hooks (modes/coedit_mode.h) and makes
// CoEdit the desktop's handler of mode 130, the field editor's commit in
// CoEdit and the cursor keys' posting.
#pragma once

namespace app {

void wire_coedit();

}  // namespace app
