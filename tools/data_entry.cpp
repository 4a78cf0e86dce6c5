// tools/data_entry.cpp: DataEntry's entry image and DO-IT! (tools/data_entry.h).
#include "tools/data_entry.h"

#include <string>
#include <vector>

#include "modes/image_removal.h"
#include "modes/map_entry.h"
#include "modes/table_delete.h"
#include "modes/undo_log.h"
#include "storage/directories.h"
#include "storage/record.h"
#include "system/window_frame.h"
#include "system/window_groups.h"
#include "ui/desktop_loop.h"
#include "ui/ui_services.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace tools {

namespace {
// Shows an entry table on the desktop as an image and ends the entry, either by DO-IT! or by
// Cancel. The functions share the views state and rely on position: the entry image is appended
// last, and Cancel removes whichever image is last. Both endings release the view locks before
// they touch the image or its table.
constexpr int kModeMain = 128;
}  // namespace

int add_entry_table_image(int16_t t, std::string_view name) {
  (void)name;
  views::ViewsState& vs = views::views_state();
  if (vs.image_count >= int(vs.images.size())) {
    (void)views::view_msg(kMsgImageListFull);
    return -1;
  }
  // A failure here returns before an image exists; if add_image fails afterwards, the blank record
  // stays in the table.
  if (storage::table_record_count(t) == 0) {
    const std::vector<uint8_t> blank(storage::table_record_size(t), 0);
    if (storage::append_record(t, blank.data()) != 0) return -1;
  }
  if (views::add_image(t) != views::kAddDone) return -1;
  // The image just added is the last one, so its index is the count less one.
  views::ImageRecord& im = vs.images[size_t(vs.image_count - 1)];
  im.edit_state = kEntryImageEdited;
  const std::string title = "Data Entry: " + views::table_display_name(t);
  sys::set_window_title(im.window, title.c_str());
  views::update_image_view(vs.image_count - 1);
  return 0;
}

int post_single_table_entry() { return kEntryGoesOn; }

int data_entry_do_it() {
  views::release_view_locks();
  if (modes::last_image_is_multitable_entry() == 1) return modes::post_multitable_entry();
  return post_single_table_entry();
}

int cancel_data_entry() {
  (void)views::view_text("Cancelling data entry ...");
  views::release_view_locks();
  views::ViewsState& vs = views::views_state();
  if (vs.image_count > 0) {
    // The table slot is read from the image record, so the undo log must go before the image is
    // removed.
    const int image = vs.image_count - 1;
    (void)modes::undo_log_discard(vs.images[size_t(image)].table_slot);
    (void)modes::remove_image(image);
  }
  (void)modes::delete_table_by_name(storage::answer_table_path(0));
  vs.form_view_flag = 0;
  sys::set_interface_mode(kModeMain);
  // The count is read again after the removal: with 1 image before, it is now 0 and there is no
  // view to make current.
  if (vs.image_count > 0) {
    vs.current_image_index = int16_t(vs.image_count - 1);
    views::update_current_view();
  }
  ui::show_mode_menu(kModeMain);
  return kDataEntryCancelled;
}

}  // namespace tools
