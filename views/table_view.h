// views/table_view.h: drawing a table image in its window: the heading and
// the column grid, the record rows with the record-number column, the
// scrolling that keeps the current record and column in sight, the
// current-record marker and the record position. The image and its columns
// are views/images.h; the screen geometry:
//   row 0 of the image's area (at its top origin) is the heading; rows 1 to
//   rows - 1 show records from the first shown one. A column's place is its
//   first offset minus the first shown column's, plus 3 when the first shown
//   column is not the record-number column, plus the left origin; 4 cells
//   (a separator and blanks) lie between two columns.
#pragma once
#include <cstdint>
#include <string>

namespace views {

// The result of formatting a field for display (never renumber: the marker
// keeps it).
enum FieldDisplayState : uint8_t {
  kShowFits = 0,
  kShowSpecial = 1,   // a special form, set by the form view's text
  kShowCut = 2,       // longer than the value width: cut
  kShowMinus = 3,     // a negative number with a minus sign
  kShowSigned = 4,    // a negative number in another sign style
  kShowMinusOver = 5, // as 3, the text overflowed
  kShowSignedOver = 6,  // as 4, the text overflowed
};

constexpr uint8_t kMarkerChar = 17;

// The one current-record marker of the desktop.
struct RecordMarker {
  uint8_t hidden = 1;        // 1: not shown
  int16_t col = 0, row = 0;  // its place in the window
  uint8_t attr = 0;          // its attribute
  uint8_t covered_attr = 0;  // the attribute of the marks it covers
  uint8_t state = kShowFits; // display state of the current field
  uint8_t pick_field = 0;    // 1 or 2 while the user picks a field for a menu command
  int16_t window = -1;       // the window it was drawn in
};

// The attributes and line characters a table view draws with.
struct TableViewLook {
  uint8_t fill = 0x17;      // beyond the grid
  uint8_t rows = 0x17;      // the values and the blanks beside them
  uint8_t grid = 0x17;      // row separators; reversed, the heading
  uint8_t heading = 0x71;
  uint8_t marker = 0x1F;
  uint8_t locked = 0xF1;    // the marker of a record locked in CoEdit: the marker reversed
  uint8_t negative = 0x14;
  uint8_t head_separator = 0xB3, head_close = 0xB3, head_fill = ' ', row_separator = 0xB3;
};
TableViewLook table_view_look(int image);

// A query form's check mark of a field: the two characters shown before
// its column for check kinds 0-4 and 10-14; false for any other kind.
bool query_check_marks(int kind, uint8_t marks[2]);

// The screen column of a column of the image (window-relative).
int column_place(int image, int column);

void draw_image_header(int image);
void draw_image_rows(int image, int32_t from_record, int from_column);
void redraw_image(int image);
void redraw_image_if_open(int image);
// Brings the display into line with the image's current record and column.
void update_image_view(int image);
// 1 when the first shown record changed.
int scroll_to_current_record(int image);

// A column's value of the table's current record (or, while the record is
// under edit, of the image's edit copy); width below 0 asks for the natural
// width. *attr is set to the negative-number attribute for a negative value.
FieldDisplayState format_image_field(int image, int column, int width, std::string* text, uint8_t* attr);

// The marker: bit 15 of col shows it again at its remembered place.
void show_record_marker(int col, int row, uint8_t attr);
void repaint_record_marker();
void hide_record_marker();

// The current field of the current image with its screen place (window
// cell of its first character) and the width of its column in the window:
// the text as shown (cut to the column, its display state) or whole (for
// editing, which scrolls it inside the column). false without a current
// image or on the record-number column.
struct CurrentFieldText {
  std::string text;
  int col = 0, row = 0, width = 0;
  FieldDisplayState state = kShowFits;
  uint8_t attr = 0;
};
bool current_field_display_text(CurrentFieldText* out);
bool current_field_full_text(CurrentFieldText* out);
// The whole text as the field editor takes it: without the blanks a number
// stands right-aligned in; false as above.
bool current_field_edit_text(std::string* out);
// Draws the current field again with its marks and places the cursor.
void redraw_current_field();
// After a memo editor returns: the table's current field becomes field and
// the image's current column the one showing it, brought into sight.
void goto_image_field(int16_t table, int field, int image);

// The current image's update; redraw_current_view draws it whole first.
void update_current_view();
void redraw_current_view();
// The field number of the current image's current column (0 none) and its
// format code (-1 without a current image).
int current_field_number();
int current_field_format();
// Makes the column showing field (from 1) the image's current column: 0, or
// -1 when no column shows it.
int set_current_column(int image, int field);
// The current image's record number, " of " and its record count (or "Table
// is empty") in its window's status area.
void show_record_position();

}  // namespace views
