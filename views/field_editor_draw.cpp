// views/field_editor_draw.cpp: the field editor's layout and drawing: plain
// and wrapped areas, scroll marks of prompts, masking, the decoded example
// elements of query forms, the field-view highlight, the refusal flash and
// the hardware cursor with its shape (views/field_editor.h).
#include <algorithm>
#include <string>

#include "system/system_state.h"
#include "system/window.h"
#include "system/window_cursor.h"
#include "system/window_write.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "views/field_editor_internal.h"
#include "views/views_state.h"

namespace views {

namespace {

bool masked(int context) { return context == kEditMaskedPrompt || context == kEditMaskedTypeIn; }
bool has_marks(int context) {
  return context == kEditPrompt || context == kEditDialogTypeIn || context == kEditMaskedTypeIn;
}

uint8_t area_attribute(const FieldEditorState& e) {
  return e.refusal_flash ? sys::reverse_attribute(e.attribute) : e.attribute;
}

// One text character as the area shows it, with its attribute.
void put_text_cell(const FieldEditorState& e, int col, int row, uint8_t c, uint8_t attr) {
  if (masked(e.context)) c = kEditMaskChar;
  else if (e.context == kEditQueryField && is_example_char(c))
    c = drawing_char_to_letter(c), attr = sys::reverse_attribute(attr);
  sys::output_put_char(e.area_col + col, e.area_row + row, attr, c);
}

void draw_marks(const FieldEditorState& e) {
  if (!has_marks(e.context)) return;
  const uint8_t attr = uint8_t((e.attribute & 0xF0) | (e.frame_attribute & 0x0F));
  const bool beyond = e.length - e.first_shown > int(e.width) * e.lines;
  sys::output_put_char(e.area_col - 1, e.area_row, attr, e.first_shown > 0 ? kEditLeftMark : ' ');
  sys::output_put_char(e.area_col + e.width, e.area_row, attr, beyond ? kEditRightMark : ' ');
}

// The field-view highlight: the cell under the cursor reversed, except at
// the right end of a full line and in Main mode.
void draw_field_view_cell(const FieldEditorState& e) {
  if (!e.field_view || editor_interface_mode() == kModeMain) return;
  if (e.cursor_col >= e.width) return;
  const uint8_t c = e.cursor < e.length ? uint8_t(e.text[e.cursor]) : uint8_t(' ');
  const uint8_t attr = sys::reverse_attribute(area_attribute(e));
  if (e.context == kEditQueryField && is_example_char(c))
    sys::output_put_char(e.area_col + e.cursor_col, e.area_row + e.cursor_row, attr, drawing_char_to_letter(c));
  else
    put_text_cell(e, e.cursor_col, e.cursor_row, c, attr);
}

void draw_plain_area(const FieldEditorState& e) {
  const uint8_t attr = area_attribute(e);
  for (int r = 0; r < e.lines; ++r)
    for (int c = 0; c < e.width; ++c) {
      const int pos = e.first_shown + r * e.width + c;
      if (pos < e.length) put_text_cell(e, c, r, uint8_t(e.text[pos]), attr);
      else if (e.context != kEditScriptPrompt) sys::output_put_char(e.area_col + c, e.area_row + r, attr, ' ');
    }
}

// A form field is drawn through the form's window, whichever window output
// goes to; the previous output window is selected again afterwards.
struct OutputScope {
  int16_t saved = -1;
  OutputScope() {
    const int16_t w = edit_output_window();
    const int16_t now = sys::system_state().draw.output.slot;
    if (w >= 0 && w != now && sys::window_descriptor(w)) {
      saved = now;
      sys::select_output_window(w);
    }
  }
  ~OutputScope() {
    if (saved >= 0) sys::select_output_window(saved);
  }
  OutputScope(const OutputScope&) = delete;
  OutputScope& operator=(const OutputScope&) = delete;
};

}  // namespace

int16_t edit_output_window() {
  if (field_editor().context != kEditFormField) return -1;
  const ViewsState& v = views_state();
  const int i = v.current_image_index;
  if (i < 0 || i >= v.image_count || size_t(i) >= v.images.size()) return -1;
  return v.images[size_t(i)].form_window;
}

int editor_interface_mode() { return sys::system_state().startup.interface_mode; }

void editor_message(int n) {
  FieldEditorState& e = field_editor();
  e.message_showing = true;
  const ui::UiHooks& h = ui::ui_state().hooks;
  (void)(h.show_msg ? h.show_msg(n) : sys::show_msg(n));
}

void editor_beep() { ui::ui_beep(); }

// Main mode only views its tables; a query form is edited there too. The
// key rows test it for the classes they name.
bool editor_view_only() {
  return editor_interface_mode() == kModeMain && field_editor().context != kEditQueryField;
}

std::vector<EditLine> wrapped_lines(const FieldEditorState& e) {
  std::vector<EditLine> lines;
  int at = 0;
  while (at < e.length && e.width > 0) {
    const int taken = word_wrap_line(e.text + at, e.length - at, nullptr, e.width);
    lines.push_back({at, taken});
    at += taken;
  }
  return lines;
}

void recompute_wrapped() {
  FieldEditorState& e = field_editor();
  e.multi_line = e.lines > 1 ? 1 : 0;
  e.wrapped = e.multi_line && text_fits_wrapped({e.text, size_t(e.length)}, e.width, e.lines) ? 1 : 0;
  if (e.wrapped) e.first_shown = 0;
}

void layout_cursor() {
  FieldEditorState& e = field_editor();
  const int width = std::max<int>(e.width, 1);
  if (e.wrapped) {
    const std::vector<EditLine> lines = wrapped_lines(e);
    int row = 0, col = e.cursor;
    for (size_t k = 0; k < lines.size(); ++k) {
      const EditLine& l = lines[k];
      if (e.cursor < l.start + l.taken || k + 1 == lines.size()) {
        row = int(k), col = e.cursor - l.start;
        break;
      }
    }
    // After a full last line the cursor stands at the start of the next row.
    if (col >= width && row + 1 < e.lines) ++row, col = 0;
    e.cursor_row = int16_t(row), e.cursor_col = int16_t(std::min(col, width));
    return;
  }
  const int off = e.cursor - e.first_shown;
  int row = off / width, col = off % width;
  if (row >= e.lines) row = e.lines - 1, col = width;
  e.cursor_row = int16_t(row), e.cursor_col = int16_t(col);
}

// A query form's field grows with its text, as far as its window reaches.
void widen_query_area(FieldEditorState& e) {
  if (e.context != kEditQueryField || e.lines > 1 || e.length < e.width) return;
  const sys::WriteContext& out = sys::system_state().draw.output;
  const int room = out.width - (out.framed ? 2 : 0) - e.area_col;
  e.width = int8_t(std::clamp<int>(e.length + 1, e.width, std::min(room, 127)));
}

void scroll_to_cursor() {
  FieldEditorState& e = field_editor();
  widen_query_area(e);
  if (e.wrapped) {
    e.first_shown = 0;
  } else if (e.lines <= 1 && e.max_length > 0 && e.max_length <= e.width) {
    // The longest value the field takes fits the area: the whole value stays
    // in view, and after a full one the cursor stands past the area's end
    // (on the table view's record marker), as it does outside the editor.
    e.first_shown = 0;
  } else if (e.lines <= 1) {
    if (e.cursor < e.first_shown) e.first_shown = e.cursor;
    if (e.cursor - e.first_shown >= e.width) e.first_shown = int16_t(e.cursor - e.width + 1);
  } else {
    // Multi-line plain areas scroll by whole lines.
    const int width = std::max<int>(e.width, 1);
    const int cursor_line = e.cursor / width;
    int first_line = e.first_shown / width;
    if (cursor_line < first_line) first_line = cursor_line;
    if (cursor_line >= first_line + e.lines) first_line = cursor_line - e.lines + 1;
    e.first_shown = int16_t(first_line * width);
  }
  layout_cursor();
}

void draw_wrapped_area() {
  const FieldEditorState& e = field_editor();
  const uint8_t attr = area_attribute(e);
  const std::vector<EditLine> lines = wrapped_lines(e);
  for (int r = 0; r < e.lines; ++r) {
    const EditLine l = r < int(lines.size()) ? lines[size_t(r)] : EditLine{e.length, 0};
    for (int c = 0; c < e.width; ++c) {
      const int pos = l.start + c;
      if (c < l.taken) {
        const uint8_t ch = e.text[pos] == '\n' ? uint8_t(' ') : uint8_t(e.text[pos]);
        put_text_cell(e, c, r, ch, attr);
      } else if (e.context != kEditScriptPrompt) {
        sys::output_put_char(e.area_col + c, e.area_row + r, attr, ' ');
      }
    }
  }
}

void draw_edit_area() {
  const FieldEditorState& e = field_editor();
  if (e.width <= 0 || e.lines <= 0) return;
  OutputScope scope;
  if (e.wrapped) draw_wrapped_area();
  else draw_plain_area(e);
  draw_marks(e);
  draw_field_view_cell(e);
  place_edit_cursor();
}

void place_edit_cursor() {
  const FieldEditorState& e = field_editor();
  OutputScope scope;
  sys::set_output_cursor(e.area_col + e.cursor_col, e.area_row + e.cursor_row);
}

bool edit_area_cell(int screen_col, int screen_row, int* col, int* row) {
  const FieldEditorState& e = field_editor();
  OutputScope scope;
  const sys::WriteContext& out = sys::system_state().draw.output;
  const int frame = out.framed ? 1 : 0;
  *col = screen_col - out.col - frame - e.area_col;
  *row = screen_row - out.row - frame - e.area_row;
  return *col >= 0 && *row >= 0 && *col < e.width && *row < e.lines;
}

void show_cursor_shape() {
  const int shape = field_editor().insert_mode == kEditOverwrite ? kCursorShapeOverwrite : kCursorShapeInsert;
  sys::set_output_cursor_shape(shape);
  sys::set_window_cursor_shape(shape);
}

}  // namespace views
