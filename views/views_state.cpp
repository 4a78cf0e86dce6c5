// views/views_state.cpp: the one instance of the views' state.
#include "views/views_state.h"

namespace views {

ViewsState& views_state() {
  static ViewsState state;
  return state;
}

// The images own their form instances (the form view makes them with new).
void views_reset_for_tests() {
  for (ImageRecord& im : views_state().images) delete static_cast<FormInstance*>(im.form);
  views_state() = ViewsState{};
}

}  // namespace views
