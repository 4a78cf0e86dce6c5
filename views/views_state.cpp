// views/views_state.cpp: the one instance of the views' state.
#include "views/views_state.h"

namespace views {

ViewsState& views_state() {
  static ViewsState state;
  return state;
}

// The images own their master form instances (the form view makes them
// with new); a detail's hidden slot points into its master's details.
void views_reset_for_tests() {
  for (ImageRecord& im : views_state().images) {
    FormInstance* f = static_cast<FormInstance*>(im.form);
    if (f && image_base_kind(im) != kImageHiddenDetail && f->detail_number == 0) delete f;
  }
  views_state() = ViewsState{};
}

}  // namespace views
