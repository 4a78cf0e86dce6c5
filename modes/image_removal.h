// modes/image_removal.h: removing images from the desktop (one, F8, or all,
// Alt-F8) with their locks, buffers, windows and forms; the small image
// routines every mode loop calls on each pass (an image's table put on the
// image's current record and field, the current field's description); and
// the memory the open tables and images hold.
#pragma once
#include <cstdint>
#include <string_view>

namespace modes {

// The current image for position_table_on_image.
constexpr int kCurrentImage = -1, kCurrentImageToo = -2;

// Positions image n's table (negative: the current image) on the image's
// current record and field; in form view the current image's table goes to
// the record and field of the form in use. In CoEdit (the image holds its record) the
// record must lie within the table; otherwise, unless a field is being
// picked, the image's record is first brought within 1..count.
void position_table_on_image(int n);

// The current field of an image: its number (the record-number column of a
// query image is field count + 1, of a table view 0), its type code, width
// and decimals. The table's current-field byte is set to it. False when the
// image shows no table.
struct FieldInfo {
  int field = 0;
  uint8_t type = 0;
  int width = 0;
  int decimals = 0;
};
bool image_current_field_info(int image, FieldInfo* out);

// Whether image i is a query image (they stand first), and one showing the
// query's own temporary table (its name holds ".@"), which goes with it.
bool image_is_query(int image);
bool image_shows_query_table(int image);

// Removes image n (negative: nothing): its memo editors, its locks with the
// sharing engine, its buffers, form and windows, its hold on its table; the
// later images move down a slot and the current image follows. Answers 0.
int remove_image(int n);
// F8: the current image cleared (a query image by deleting its query
// table). 1 when no image is left current, else 0.
int clear_image_command();
// Alt-F8: every image cleared, the desktop left empty. Answers 0.
int clear_all_images();

// For the memory report: the bytes the open tables and the images hold.
uint64_t open_tables_memory_total();

// A one-line message on the message line (the UI layer's show_message).
int show_message_forward(std::string_view text);

}  // namespace modes
