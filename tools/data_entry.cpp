// tools/data_entry.cpp: DataEntry's entry image and DO-IT! (tools/data_entry.h).
#include "tools/data_entry.h"

#include <string>
#include <vector>

#include "storage/directories.h"
#include "storage/record.h"
#include "system/window_frame.h"
#include "system/window_groups.h"
#include "ui/desktop_loop.h"
#include "tools/tools_state.h"
#include "ui/ui_services.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace tools {

namespace {
constexpr int kModeMain = 128;
}  // namespace

int add_entry_table_image(int16_t t, std::string_view name) {
  (void)name;
  views::ViewsState& vs = views::views_state();
  if (vs.image_count >= int(vs.images.size())) {
    (void)views::view_msg(kMsgImageListFull);
    return -1;
  }
  if (storage::table_record_count(t) == 0) {
    const std::vector<uint8_t> blank(storage::table_record_size(t), 0);
    if (storage::append_record(t, blank.data()) != 0) return -1;
  }
  if (views::add_image(t) != views::kAddDone) return -1;
  views::ImageRecord& im = vs.images[size_t(vs.image_count - 1)];
  im.edit_state = kEntryImageEdited;
  const std::string title = "Data Entry: " + views::table_display_name(t);
  sys::set_window_title(im.window, title.c_str());
  views::update_image_view(vs.image_count - 1);
  return 0;
}

int data_entry_do_it() {
  views::release_view_locks();
  const ToolsModeHooks& h = tools_state().modes;
  if (ui::call_service(h.last_image_is_multitable_entry) == 1) return ui::call_service(h.post_multitable_entry);
  return ui::call_service(h.post_single_table_entry);
}

int cancel_data_entry() {
  (void)views::view_text("Cancelling data entry ...");
  views::release_view_locks();
  const ToolsModeHooks& h = tools_state().modes;
  views::ViewsState& vs = views::views_state();
  if (vs.image_count > 0) {
    const int image = vs.image_count - 1;
    (void)ui::call_service(h.discard_undo_log, vs.images[size_t(image)].table_slot);
    (void)ui::call_service(h.remove_image, image);
  }
  (void)ui::call_service(h.delete_table_by_name, std::string_view(storage::answer_table_path(0)));
  vs.form_view_flag = 0;
  sys::set_interface_mode(kModeMain);
  if (vs.image_count > 0) {
    vs.current_image_index = int16_t(vs.image_count - 1);
    views::update_current_view();
  }
  ui::show_mode_menu(kModeMain);
  return kDataEntryCancelled;
}

}  // namespace tools
