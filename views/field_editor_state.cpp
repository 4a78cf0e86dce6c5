// views/field_editor_state.cpp: the field editor's state and hooks, the
// context classes and the text buffer's set-up (views/field_editor.h).
#include <algorithm>
#include <cstring>

#include "views/field_editor.h"
#include "views/views_state.h"

namespace views {

// Keeps one edit at a time in the shared views state, so callers reach the same text, cursor and
// limits through field_editor(). Clearing resets that state but leaves the hooks alone. max_length
// has to be set before field_editor_set_text, which cuts to it.
FieldEditorState& field_editor() { return views_state().editor; }
FieldEditorHooks& field_editor_hooks() { return views_state().editor_hooks; }

sys::HookList field_editor_hook_list() {
  const FieldEditorHooks& h = field_editor_hooks();
  return {DUV_HOOK("field_editor", h, check_image_change),    DUV_HOOK("field_editor", h, image_wait_loop),
          DUV_HOOK("field_editor", h, edit_commit_callback),  DUV_HOOK("field_editor", h, current_field_place),
          DUV_HOOK("field_editor", h, previous_record_value), DUV_HOOK("field_editor", h, lookup_help),
          DUV_HOOK("field_editor", h, main_command_dispatch), DUV_HOOK("field_editor", h, qbe_check_mark)};
}

FieldEditClass field_edit_class(int context) {
  // Relies on the prompt contexts being numbered in one unbroken run from kEditPrompt to
  // kEditMaskedTypeIn.
  if (context >= kEditPrompt && context <= kEditMaskedTypeIn) return FieldEditClass::Prompt;
  if (context == kEditTableField || context == kEditFormField || context == kEditQueryField)
    return FieldEditClass::Image;
  return FieldEditClass::Other;
}

void field_editor_clear() { field_editor() = FieldEditorState{}; }

void field_editor_set_text(std::string_view text) {
  FieldEditorState& e = field_editor();
  // A max_length of 0 or less leaves just the buffer's own limit; with 10, a text of 14 characters
  // keeps its first 10.
  const int limit = e.max_length > 0 ? std::min<int>(e.max_length, kEditTextLimit) : kEditTextLimit;
  const size_t n = std::min(text.size(), size_t(limit));
  std::memcpy(e.text, text.data(), n);
  e.text[n] = '\0';
  e.length = int16_t(n);
  e.cursor = int16_t(n);
}

void copy_edit_text(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  const FieldEditorState& e = field_editor();
  // One byte is held back for the terminator, so a buffer of 256 takes at most 255 characters.
  const size_t n = std::min(size - 1, size_t(e.length));
  std::memcpy(buffer, e.text, n);
  buffer[n] = '\0';
}

std::string edit_text() {
  const FieldEditorState& e = field_editor();
  return std::string(e.text, size_t(e.length));
}

}  // namespace views
