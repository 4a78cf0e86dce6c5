// app/undo_log_wiring.h: fills what the undo log and its replay ask of the
// desktop: the image's last-logged-table word that an undone entry gives
// back, and the multi-table form's undo of a linked detail (a seam,
// kUndoLogSeams, until the form posting is built).
#pragma once

namespace app {

void wire_undo_log();

extern const char* const kUndoLogSeams[];
extern const int kUndoLogSeamCount;

}  // namespace app
