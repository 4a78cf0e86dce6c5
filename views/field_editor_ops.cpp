// views/field_editor_ops.cpp: the field editor's cursor moves and text
// changes. Each keeps the cursor's cell inside the area (one-line areas
// scroll by one, plain multi-line areas by a line, wrapped areas are laid
// out again and fall back to plain rows when the text no longer fits) and
// redraws the area (views/field_editor.h).
#include <cstring>

#include "views/field_editor_internal.h"
#include "views/picture.h"

namespace views {

namespace {

// Word characters: letters and digits, and the accented letters and other
// characters from 128 on.
bool word_char(char ch) {
  const uint8_t c = uint8_t(ch);
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128;
}

void settle() {
  FieldEditorState& e = field_editor();
  if (e.lines > 1) recompute_wrapped();
  scroll_to_cursor();
  draw_edit_area();
}

}  // namespace

void edit_cursor_right() {
  FieldEditorState& e = field_editor();
  if (e.cursor < e.length) ++e.cursor;
  settle();
}

void edit_cursor_left() {
  FieldEditorState& e = field_editor();
  if (e.cursor > 0) --e.cursor;
  settle();
}

// From the character under the cursor (the end of the text is none): back
// over word characters, then over the rest, then over word characters; the
// cursor lands on the start of that word, or 0. From inside a word this
// reaches the word before it.
void edit_word_left() {
  FieldEditorState& e = field_editor();
  const auto word_at = [&e](int k) { return k < e.length && word_char(e.text[k]); };
  int i = e.cursor;
  while (i >= 0 && word_at(i)) --i;
  while (i >= 0 && !word_at(i)) --i;
  while (i >= 0 && word_at(i)) --i;
  e.cursor = int16_t(i + 1);
  settle();
}

void edit_word_right() {
  FieldEditorState& e = field_editor();
  int i = e.cursor;
  while (i < e.length && !word_char(e.text[i])) ++i;
  while (i < e.length && word_char(e.text[i])) ++i;
  e.cursor = int16_t(i);
  settle();
}

void edit_cursor_home() {
  FieldEditorState& e = field_editor();
  e.cursor = 0;
  e.first_shown = 0;
  settle();
}

void edit_cursor_end() {
  FieldEditorState& e = field_editor();
  e.cursor = e.length;
  settle();
}

void edit_delete_at_cursor() {
  FieldEditorState& e = field_editor();
  if (e.cursor >= e.length) return;
  std::memmove(e.text + e.cursor, e.text + e.cursor + 1, size_t(e.length - e.cursor));
  --e.length;
  settle();
}

void edit_delete_before_cursor() {
  FieldEditorState& e = field_editor();
  if (e.cursor <= 0) return;
  --e.cursor;
  edit_delete_at_cursor();
}

void edit_clear_field() {
  FieldEditorState& e = field_editor();
  if (e.has_picture) picture_match_reset();
  e.text[0] = '\0';
  e.length = e.cursor = e.first_shown = 0;
  e.cursor_col = e.cursor_row = 0;
  settle();
}

// In at the cursor when inserting or at the end of the text, else over the
// character under the cursor.
bool edit_put_char(uint8_t c) {
  FieldEditorState& e = field_editor();
  const int limit = e.max_length > 0 && e.max_length < kEditTextLimit ? e.max_length : kEditTextLimit;
  const bool insert = e.insert_mode == kEditInsert || e.cursor >= e.length;
  if (insert) {
    if (e.length >= limit) return false;
    std::memmove(e.text + e.cursor + 1, e.text + e.cursor, size_t(e.length - e.cursor) + 1);
    ++e.length;
  }
  e.text[e.cursor++] = char(c);
  e.text[e.length] = '\0';
  settle();
  return true;
}

}  // namespace views
