// views/views_state.cpp: the one instance of the views' state.
#include "views/views_state.h"

namespace views {

ViewsState& views_state() {
  static ViewsState state;
  return state;
}

void views_reset_for_tests() { views_state() = ViewsState{}; }

}  // namespace views
