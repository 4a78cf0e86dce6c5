// ui/ui_state.cpp: the one instance of the UI engine's state.
#include "ui/ui_state.h"

namespace ui {

UiState& ui_state() {
  static UiState state;
  return state;
}

void ui_reset_for_tests() { ui_state() = UiState{}; }

}  // namespace ui
