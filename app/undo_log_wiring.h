// app/undo_log_wiring.h: fills what the undo log and its replay ask of the
// desktop: the image's last-logged-table word that an undone entry gives
// back, the multi-table form's undo through its chain of changes, and a
// master's key carried back into its details when its change is undone.
#pragma once

namespace app {

void wire_undo_log();

}  // namespace app
