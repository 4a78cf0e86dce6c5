// views/field_editor_internal.h: what the field editor's files share: the
// layout of the text in the edit area, the run's class and the mode tests.
#pragma once
#include <cstdint>
#include <vector>

#include "views/field_editor.h"

namespace views {

// Mode bytes the editor tests (the desktop's mode table, ui/desktop_loop.cpp).
constexpr int kModeMain = 128, kModeEdit = 129, kModeCoEdit = 130, kModeSort = 134;
int editor_interface_mode();

// One line of a wrapped area: its first character and how many it takes.
struct EditLine {
  int start = 0;
  int taken = 0;
};
std::vector<EditLine> wrapped_lines(const FieldEditorState& e);

// The cursor's column and row from cursor and first shown (wrapped areas
// from their lines); scroll_to_cursor first moves first shown so that the
// cursor's cell lies in the area.
void layout_cursor();
void scroll_to_cursor();
// A multi-line area is wrapped when its text fits the lines under word wrap.
void recompute_wrapped();

// The window a field is drawn in when it is not the output window (a form
// field's form window), or -1.
int16_t edit_output_window();
// The area's cell at a screen place, false outside the area.
bool edit_area_cell(int screen_col, int screen_row, int* col, int* row);

void show_cursor_shape();
void editor_message(int n);
void editor_beep();
bool editor_view_only();

}  // namespace views
