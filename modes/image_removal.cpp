// modes/image_removal.cpp: an image's table put on the image's record and
// field, and the current field's description (modes/image_removal.h). The
// image record: views/images.h.
#include "modes/image_removal.h"

#include <algorithm>

#include "modes/main_mode.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "views/form_view.h"
#include "views/views_state.h"

namespace modes {

namespace {

constexpr int kQueryFormNumber = 100;

views::ImageRecord* image_at(int n) {
  views::ViewsState& s = views::views_state();
  if (n < 0) n = s.current_image_index;
  if (n < 0 || size_t(n) >= s.images.size()) return nullptr;
  views::ImageRecord& im = s.images[size_t(n)];
  return im.table_slot >= 0 ? &im : nullptr;
}

// The field a column shows as the table's current field: the record-number
// column (the last entry's field number, n + 1) is 0.
int column_field(const views::ImageRecord& im, const storage::OpenTableEntry& e) {
  if (im.columns.empty()) return 0;
  const int col = std::clamp<int>(im.current_column, 0, int(im.columns.size()) - 1);
  const int field = im.columns[size_t(col)].field;
  return field >= 1 && field <= int(e.fields.size()) ? field : 0;
}

}  // namespace

// In form view the form in use says where its table stands.
void position_table_on_form(const views::FormInstance& f) {
  storage::OpenTableEntry* e = storage::open_table_entry(f.table);
  if (!e) return;
  const int32_t count = int32_t(storage::table_record_count(f.table));
  if (f.current_record < 1 || f.current_record > count) return;
  int field = 0;
  if (f.current_field >= 1 && f.current_field <= f.entries.size()) field = f.entries[f.current_field - 1].field;
  e->current_field = uint8_t(field >= 1 && field <= int(e->fields.size()) ? field : 0);
  (void)storage::goto_record_number(f.table, f.current_record);
}

void position_table_on_image(int n) {
  const views::ViewsState& s = views::views_state();
  if ((n < 0 || n == s.current_image_index) && s.form_view_flag) {
    if (const views::FormInstance* f = views::form_view_state().active_form) position_table_on_form(*f);
    return;
  }
  views::ImageRecord* im = image_at(n);
  if (!im) return;
  storage::OpenTableEntry* e = storage::open_table_entry(im->table_slot);
  if (!e) return;
  e->current_field = uint8_t(column_field(*im, *e));
  const int32_t count = int32_t(storage::table_record_count(im->table_slot));
  if (im->record_held) {
    // CoEdit holds the record in the image: a number outside the table is
    // a new record not yet posted, with no place to go to.
    if (im->current_record < 1 || im->current_record > count) return;
  } else if (!main_mode().pick_field) {
    im->current_record = std::min(im->current_record, count);
    if (im->current_record == 0 && count > 0) im->current_record = 1;
  }
  if (im->current_record >= 1) (void)storage::goto_record_number(im->table_slot, im->current_record);
}

bool image_current_field_info(int image, FieldInfo* out) {
  views::ImageRecord* im = image_at(image);
  if (!im) return false;
  storage::OpenTableEntry* e = storage::open_table_entry(im->table_slot);
  if (!e) return false;
  *out = FieldInfo{};
  const int field = column_field(*im, *e);
  if (field == 0) {
    // The record-number column: a query image's check-mark column counts
    // as the field after the last.
    out->field = im->form_number > kQueryFormNumber ? int(e->fields.size()) + 1 : 0;
    out->type = uint8_t(storage::FieldTypeCode::Alpha);
  } else {
    const storage::FieldDescriptor& f = e->fields[size_t(field - 1)];
    out->field = field;
    out->type = f.type;
    out->width = f.width;
    const views::ImageColumn& c = im->columns[size_t(im->current_column)];
    out->decimals = c.decimals;
  }
  e->current_field = uint8_t(field);
  return true;
}

}  // namespace modes

namespace modes {

int remove_image(int) { return -1; }
int clear_image_command() { return 1; }
int clear_all_images() { return -1; }
uint64_t open_tables_memory_total() { return 0; }

}  // namespace modes
