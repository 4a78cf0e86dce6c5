// ui/mouse_click.cpp: the double-click marker (rules in ui/mouse_click.h).
#include "ui/mouse_click.h"

#include "ui/ui_state.h"

namespace ui {

namespace {

uint32_t now_hundredths() {
  const UiHooks& h = ui_state().hooks;
  return h.clock_hundredths ? h.clock_hundredths() : 0;
}

// A press just after midnight follows one just before it: count across the
// wrap of the time of day instead of seeing a huge negative gap.
uint32_t elapsed_since(uint32_t then, uint32_t now) {
  return now >= then ? now - then : now + kHundredthsPerDay - then;
}

bool same_cell(const MouseEvent& a, const MouseEvent& b) { return a.column == b.column && a.row == b.row; }

}  // namespace

int mark_mouse_double_click() {
  UiState& st = ui_state();
  MouseRingEntry e;
  if (!st.hooks.take_mouse_entry || !st.hooks.take_mouse_entry(&e)) return 0;
  MouseClickState& m = st.mouse;
  m.current = MouseEvent{e.kind, e.column, e.row, e.code, e.repeat};
  if (e.kind == kMouseDown) {
    m.button_held = 1;
    const uint32_t now = now_hundredths();
    if (m.last_delivered.action == kMouseDrag || m.last_delivered.action == kMouseMove) m.press_buttons = 0;
    if (m.press_buttons != 0 && same_cell(m.current, m.last_delivered) && (m.current.buttons & m.press_buttons) != 0 &&
        elapsed_since(m.last_press_time, now) < kDoubleClickInterval) {
      m.current.clicks = 2;
      m.press_buttons = 0;
    } else {
      m.press_buttons = m.current.buttons;
    }
  } else if (e.kind == kMouseUp) {
    m.button_held = 0;
    m.current.clicks = m.last_press.clicks;
  }
  return -1;
}

void mouse_event_delivered(const MouseEvent& e) {
  MouseClickState& m = ui_state().mouse;
  m.last_delivered = e;
  if (e.action == kMouseDown) {
    m.last_press = e;
    m.last_press_time = now_hundredths();
  }
}

}  // namespace ui
