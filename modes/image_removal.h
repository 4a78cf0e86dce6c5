// modes/image_removal.h: the small image routines every mode loop calls on
// each pass: putting an image's table on the image's current record and
// field, and the current field's description.
#pragma once
#include <cstdint>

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

}  // namespace modes
