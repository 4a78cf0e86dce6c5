// editor/editor_session.h: the editor's session slots, as far as the layers
// below need them now: the three arrays (the desktop's sessions, their saved
// copy and the IDE's script slots), the fields the exit clean-up closes, and
// the slot reset. The rest of a session belongs to the editor proper.
#pragma once
#include <cstdint>
#include <vector>

#include "editor/ide_mode.h"

namespace editor {

struct EditorSession {
  int16_t window = -1;          // the session's window; -1 free
  int16_t kind = -1;            // what the session edits; -1 none
  int16_t work_handle = -1;     // DOS handle of a work file opened directly; -1 none
  int16_t logical_file_a = -1;  // the session's two logical files; -1 none
  int16_t logical_file_b = -1;
};

struct EditorState {
  std::vector<EditorSession> sessions;      // editor_sessions: the desktop's slots
  std::vector<EditorSession> saved;         // editor_sessions_saved: kept while a script runs (IDE only)
  std::vector<EditorSession> script_slots;  // the IDE's script windows (IDE only)
  IdeModeState ide;                         // the IDE's desktop loop (editor/ide_mode.h)
};

EditorState& editor_state();
void editor_reset_for_tests();

// The storage set-up's allocation: count slots for the desktop and, in the
// integrated environment, as many saved slots and script slots; all cleared.
void editor_sessions_allocate(int count, bool integrated);
void editor_session_clear(EditorSession& s);
// Every slot of the three arrays in one numbering (sessions, saved, scripts),
// for the clean-up at exit. nullptr past the end.
int editor_session_slot_count();
EditorSession* editor_session_slot(int i);

}  // namespace editor
