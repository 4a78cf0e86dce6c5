// ui/events.cpp: the event fetch's seam (see ui/events.h).
#include "ui/events.h"

#include "system/system_state.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

constexpr int kSourceEngine = 0;
constexpr int kSourceInteractive = 2;

int fetch(int source) {
  UiState& st = ui_state();
  if (!st.hooks.event_get_next) {
    st.event_kind = kEventKindNone;
    return -1;
  }
  return st.hooks.event_get_next(source);
}

}  // namespace

int next_event() { return fetch(kSourceEngine); }

int next_interactive_event() {
  uint8_t& run_mode = sys::system_state().startup.run_mode;
  const uint8_t saved = run_mode;
  run_mode = 0;
  const int r = fetch(kSourceInteractive);
  run_mode = saved;
  return r;
}

int next_ui_event() {
  UiState& st = ui_state();
  if (!st.hooks.run_ui_engine) {
    st.event_kind = kEventKindNone;
    return -1;
  }
  return st.hooks.run_ui_engine();
}

uint8_t current_event_kind() { return ui_state().event_kind; }
int16_t current_choice() { return ui_state().choice; }
int accept_in_progress() { return ui_state().accept_waiting ? 1 : 0; }

}  // namespace ui
