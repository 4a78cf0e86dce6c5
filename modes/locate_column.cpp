// modes/locate_column.cpp: one value searched in the current column
// (modes/locate_column.h) by LOCATE's own search: the column becomes the
// table's current field and the typed text its stored value (a pattern is
// kept as text); a linked detail of the form shown searches only its own
// records.
#include "modes/locate_column.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "modes/image_removal.h"
#include "storage/locate_index.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "storage/value_match.h"
#include "views/image_desktop.h"
#include "views/validity.h"
#include "views/views_state.h"

namespace modes {

int locate_in_column(int direction, std::string_view value) {
  const views::ViewsState& v = views::views_state();
  const int image = v.current_image_index;
  FieldInfo info;
  if (image < 0 || image >= v.image_count || !image_current_field_info(image, &info)) return kLocateFailed;
  const int16_t t = v.images[size_t(image)].table_slot;
  storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return kLocateFailed;
  // A form says its field through the table it put on its record.
  if (v.form_view_flag) {
    position_table_on_image(kCurrentImage);
    info.field = e->current_field;
  }
  if (info.field < 1 || size_t(info.field) > e->fields.size()) {
    (void)views::view_msg(kMsgRecordNumberColumn);
    return kLocateNotFound;
  }
  const storage::FieldDescriptor& f = e->fields[size_t(info.field) - 1];
  const bool pattern = storage::is_pattern(value);
  std::vector<uint8_t> values;
  if (pattern) {
    values.assign(std::max<size_t>(value.size() + 1, f.width), 0);
    std::memcpy(values.data(), value.data(), std::min(value.size(), views::kLocateValueBytes - 1));
    if (values.size() > views::kLocateValueBytes) values.resize(views::kLocateValueBytes);
  } else if (!views::validity_stored_from_text(f, value, &values)) {
    return kLocateFailed;
  }
  e->current_field = uint8_t(info.field);
  if (direction != 0) {
    int32_t first = 1, last = 0;
    storage::table_record_range(t, &first, &last);
    const int32_t from = std::max(first, e->record_number + 1);
    if (from > last || storage::goto_record_number(t, from) != 0) return kLocateNotFound;
  }
  return views::locate_fields(t, direction == 0 ? views::kLocateFromFirst : views::kLocateOnward, pattern, 1,
                              values.data());
}

}  // namespace modes
