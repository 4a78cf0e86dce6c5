// editor/editor_session.cpp: the editor's session slots (editor/editor_session.h).
#include "editor/editor_session.h"

#include <cstddef>
#include <cstring>

#include "system/messages.h"

namespace editor {

// Keeps one editor state for the whole process and manages the session slots in it. Allocation
// sizes the three arrays, selection stores a bare index, and lookups turn that index into a
// pointer into the active array. Allocate before selecting: allocation resets the selection to
// none and invalidates slot pointers handed out earlier.
EditorState& editor_state() {
  static EditorState state;
  return state;
}

void editor_reset_for_tests() { editor_state() = EditorState{}; }

void editor_session_clear(EditorSession& s) { s = EditorSession{}; }

int session_kind(const EditorSession& s) { return int((s.flags & kEdKindMask) >> kEdKindShift); }

int session_tab_interval(const EditorSession& s) {
  int n = int((s.flags & kEdTabMask) >> kEdTabShift);
  // A cleared slot has 0 in these bits, so it reads as 8.
  return n >= 1 && n <= 100 ? n : 8;
}

void session_set_tab_interval(EditorSession& s, int n) {
  // Checked before the shift: 300 would spill past the 8-bit field into bit 22, kEdViewSavedBar.
  if (n < 1 || n > 100) n = 8;
  s.flags = (s.flags & ~kEdTabMask) | (uint32_t(n) << kEdTabShift);
}

void editor_sessions_allocate(int count, bool integrated) {
  EditorState& st = editor_state();
  std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
  st.sessions.assign(n, EditorSession{});
  st.saved.assign(integrated ? n : 0, EditorSession{});
  st.script_slots.assign(integrated ? n : 0, EditorSession{});
  st.current = -1;
  st.scripts_active = false;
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
    // Rebases i onto the next array: with three slots in each, 7 becomes 4, then 1, giving
    // script_slots[1].
    i -= static_cast<int>(v->size());
  }
  return nullptr;
}

std::vector<EditorSession>& active_editor_sessions() {
  EditorState& st = editor_state();
  return st.scripts_active ? st.script_slots : st.sessions;
}

EditorSession* current_editor_session() {
  std::vector<EditorSession>& a = active_editor_sessions();
  int i = editor_state().current;
  // The range is checked here because selecting stores any index, and switching arrays can leave
  // it past the end.
  return i >= 0 && static_cast<std::size_t>(i) < a.size() ? &a[static_cast<std::size_t>(i)] : nullptr;
}

void editor_select_session(int index) { editor_state().current = index; }

EditorSession* editor_clipboard_session() {
  std::vector<EditorSession>& s = editor_state().sessions;
  return s.empty() ? nullptr : &s.back();
}

int editor_set_session_name(EditorSession& s, const std::string& path) {
  // The longest accepted path is 4095 bytes, leaving room for the NUL; a refused one leaves the
  // old name intact.
  if (path.size() >= static_cast<std::size_t>(kEditorNameSize)) {
    sys::show_msg(377);
    return 377;
  }
  std::memcpy(s.name, path.c_str(), path.size() + 1);
  return 0;
}

uint8_t editor_palette_attribute(int entry) {
  const EditorPalette& p = editor_state().palette;
  return entry == 7 ? p.block : p.text;
}

}  // namespace editor
