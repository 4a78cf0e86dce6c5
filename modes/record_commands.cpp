// modes/record_commands.cpp: the shared record commands (modes/record_commands.h).
#include "modes/record_commands.h"

#include <algorithm>
#include <string>

#include "modes/main_mode.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "ui/ui_services.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/images.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "vm/vm_state.h"

namespace modes {

namespace {

views::ViewsState& vs() { return views::views_state(); }
int interface_mode() { return sys::system_state().startup.interface_mode; }

bool field_view_on() { return main_mode().field_view_active || vm::vm_state().format.field_view_active; }

// Form numbers above 100 name a query form.
bool query_image(const views::ImageRecord& im) { return im.form_number > 100; }

// A multi-table form may not be left while its master holds a changed record
// or one of its linked details holds a record: that record must be posted
// through the form first.
bool form_holds_linked_record(const views::ImageRecord& im, const views::FormInstance& master) {
  if (master.details.empty()) return false;
  if (im.record_held && im.record_changed) return true;
  return std::any_of(master.details.begin(), master.details.end(), [](const views::FormInstance& d) {
    return d.link_kind != views::kLinkNone && d.image >= 0 && size_t(d.image) < vs().images.size() &&
           vs().images[size_t(d.image)].record_held;
  });
}

int back_to_table(int image) {
  views::ImageRecord& im = vs().images[size_t(image)];
  views::FormInstance* master = static_cast<views::FormInstance*>(im.form);
  if (master && form_holds_linked_record(im, *master)) {
    (void)views::view_msg(kMsgPostMultiTableFirst);
    return 0;
  }
  // The table view comes back on the form's record and field, read through
  // the image's own index again (a linked detail's group had replaced it).
  if (master) (void)views::form_field_column(image, master->current_field);
  if (storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot)) e->active_index = im.view_index;
  views::leave_form_view();
  views::update_current_view();
  return 0;
}

}  // namespace

int form_toggle_command() {
  if (!desktop_free()) {
    ui::ui_beep();
    return 0;
  }
  if (field_view_on()) {
    (void)views::view_text(std::string("Press ") + char(0x11) + char(0xD9) + " or click the field to end field view");
    return 0;
  }
  const int image = vs().current_image_index;
  if (image < 0 || image >= vs().image_count || query_image(vs().images[size_t(image)]) ||
      views::image_record_count(image) == 0) {
    (void)views::view_text(kTextFormToggleNotHere);
    return 0;
  }
  if (interface_mode() == kEditMode) views::relink_detail_forms();
  if (vs().form_view_flag) return back_to_table(image);
  const int status = views::enter_form_view(image);
  if (status != views::kFormEntered) {
    (void)views::view_text(kTextFormToggleCantUse);
    return status;
  }
  return 0;
}

}  // namespace modes
