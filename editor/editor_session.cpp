// editor/editor_session.cpp: the editor's session slots (editor/editor_session.h).
#include "editor/editor_session.h"

#include <cstddef>

namespace editor {

EditorState& editor_state() {
  static EditorState state;
  return state;
}

void editor_reset_for_tests() { editor_state() = EditorState{}; }

void editor_session_clear(EditorSession& s) { s = EditorSession{}; }

void editor_sessions_allocate(int count, bool integrated) {
  EditorState& st = editor_state();
  std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
  st.sessions.assign(n, EditorSession{});
  st.saved.assign(integrated ? n : 0, EditorSession{});
  st.script_slots.assign(integrated ? n : 0, EditorSession{});
}

int editor_session_slot_count() {
  const EditorState& st = editor_state();
  return static_cast<int>(st.sessions.size() + st.saved.size() + st.script_slots.size());
}

EditorSession* editor_session_slot(int i) {
  EditorState& st = editor_state();
  if (i < 0) return nullptr;
  for (std::vector<EditorSession>* v : {&st.sessions, &st.saved, &st.script_slots}) {
    if (static_cast<std::size_t>(i) < v->size()) return &(*v)[static_cast<std::size_t>(i)];
    i -= static_cast<int>(v->size());
  }
  return nullptr;
}

}  // namespace editor
