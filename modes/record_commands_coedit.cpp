// modes/record_commands_coedit.cpp: the record commands' CoEdit side that
// works on the record in hand (modes/record_commands_internal.h).
#include <cstring>

#include "modes/coedit_states.h"
#include "modes/record_commands.h"
#include "modes/record_commands_internal.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "ui/ui_services.h"
#include "views/views_state.h"

namespace modes {

namespace {
constexpr int kRefused = 100;
constexpr int kKeyCtrlD = 4;
}  // namespace

int ditto_in_record_in_hand(int image, int16_t t, int field) {
  views::ImageRecord& im = views::views_state().images[size_t(image)];
  // The first key on a record locks it and takes it in hand.
  if (!im.record_held && coedit_touch_record(kKeyCtrlD) == 0) return kRefused;
  std::vector<uint8_t> value;
  if (!ditto_previous_value(t, im.current_record, field, &value))
    return ui::ui_internal_error(kInternalRecordUnreadable), kRefused;
  (void)storage::goto_record_number(t, im.current_record);
  const storage::FieldDescriptor& f = storage::open_table_entry(t)->fields[size_t(field) - 1];
  if (im.edit_buffer.size() < size_t(f.offset) + f.width)
    return ui::ui_internal_error(kInternalRecordUnreadable), kRefused;
  std::memcpy(im.edit_buffer.data() + f.offset, value.data(), f.width);
  im.record_changed = 1;
  return 0;
}

}  // namespace modes
