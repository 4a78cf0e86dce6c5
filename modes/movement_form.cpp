// modes/movement_form.cpp: F3 and F4 while the current image is shown
// through its form: the active form cycles through the master and the
// embedded (detail) forms of the current page (modes/movement.h).
#include <algorithm>
#include <vector>

#include "modes/modes_state.h"
#include "modes/movement.h"
#include "modes/movement_internal.h"
#include "system/hooks.h"
#include "views/form_instances.h"
#include "views/form_view.h"
#include "views/views_state.h"

namespace modes::move {

namespace {

constexpr int kRefused = 100;

MovementHooks& hooks() { return modes_state().movement; }

int call_image_hook(int (*f)(int), const char* name, int image) {
  if (f) return f(image);
  (void)sys::hook_unfilled(name);
  return kRefused;
}

// The master's embedded forms on its current page, in their order.
std::vector<views::FormInstance*> details_on_page(views::FormInstance& master) {
  std::vector<views::FormInstance*> out;
  for (views::FormInstance& d : master.details)
    if (d.detail_page == master.current_page) out.push_back(&d);
  return out;
}

bool linked_detail(const views::FormInstance& f) {
  return f.detail_number != 0 && f.link_count != 0 && f.link_kind != views::kLinkNone;
}

bool without_records(const views::FormInstance& f) {
  return f.current_record == 0 || (linked_detail(f) && f.group_count == 0);
}

// An edit mode's new record for a form without records: CoEdit a blank one,
// Edit and DataEntry one with the master's link values (logged); 0 done.
int new_record_for(const views::FormInstance& f) {
  const int mode = interface_mode();
  if (mode == kModeCoEdit)
    return call_image_hook(hooks().insert_blank_record, "movement.insert_blank_record", f.image);
  return call_image_hook(hooks().append_detail_record, "movement.append_detail_record", f.image);
}

}  // namespace

int cycle_embedded_forms(int step) {
  views::FormViewState& fv = views::form_view_state();
  views::FormInstance* master = views::current_form();
  if (!master || master->detail_number != 0) return 0;
  const std::vector<views::FormInstance*> details = details_on_page(*master);
  if (details.empty()) return 0;
  const int choices = int(details.size()) + 1;  // the master is choice 0
  const int before = std::min<int>(master->active_detail, choices - 1);
  auto form_of = [&](int n) { return n == 0 ? master : details[size_t(n - 1)]; };
  const bool coedit = interface_mode() == kModeCoEdit;
  // CoEdit: the form being left gives up its record first; a refusal keeps it.
  views::FormInstance* leaving = form_of(before);
  if (coedit && leaving->image >= 0 &&
      call_image_hook(hooks().leave_record, "movement.leave_record", leaving->image) != 0)
    return 1;
  const int chosen = ((before + step) % choices + choices) % choices;
  master->active_detail = uint8_t(chosen);
  views::FormInstance& now = *form_of(chosen);
  fv.active_form = &now;
  // An empty form made active in CoEdit, or an empty linked detail in an
  // edit mode, gets a new record.
  const bool wants_record = without_records(now) && now.image >= 0 &&
                            (coedit || (views::views_state().edit_session && linked_detail(now)));
  if (wants_record && new_record_for(now) != 0) {
    // No record could be made: the choice before stands.
    master->active_detail = uint8_t(before);
    fv.active_form = leaving;
    beep();
    return 1;
  }
  views::redraw_form_values(now, 0);
  (void)views::update_form_view(now, 0);
  return 1;
}

}  // namespace modes::move
