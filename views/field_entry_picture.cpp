// views/field_entry_picture.cpp: the picture that governs typing for a value
// kind (views/field_entry_picture.h).
#include "views/field_entry_picture.h"

#include "storage/table_open.h"
#include "system/system_state.h"
#include "views/std_pictures.h"
#include "views/views_state.h"

namespace views {

namespace {

constexpr int kKindText = 1;
constexpr int kNameColumn = 1;

// The field the user is on in the current image's table, 0 when none.
int current_image_field() {
  const ViewsState& v = views_state();
  if (v.current_image_index < 0 || size_t(v.current_image_index) >= v.images.size()) return 0;
  const storage::OpenTableEntry* t = storage::open_table_entry(v.images[size_t(v.current_image_index)].table_slot);
  return t ? t->current_field : 0;
}

}  // namespace

const uint8_t* field_entry_picture(int kind) {
  if (kind == kKindText) return nullptr;
  const int mode = sys::system_state().startup.interface_mode;
  if (mode == kCreateMode || mode == kRestructureMode) {
    const int field = current_image_field();
    if (field > 0) return field == kNameColumn ? std_picture_name() : std_picture_field_type();
  }
  return std_picture_for_type(kind);
}

}  // namespace views
