// ui/mouse_click.cpp: the double-click marker (rules in ui/mouse_click.h).
#include "ui/mouse_click.h"

#include "system/keyboard.h"
#include "system/mouse.h"
#include "ui/event_fetch.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

uint32_t now_hundredths() { return uint32_t(ui_clock_now()); }

// A press just after midnight follows one just before it: count across the
// wrap of the time of day instead of seeing a huge negative gap.
uint32_t elapsed_since(uint32_t then, uint32_t now) { return uint32_t(ui_clock_elapsed(int32_t(then), int32_t(now))); }

bool same_cell(const MouseEvent& a, const MouseEvent& b) { return a.column == b.column && a.row == b.row; }

// The oldest ring entry through the hook (the desktop wires the system's
// ring, tests a ring of their own); a bare engine reads the ring itself.
bool take_entry(MouseRingEntry* e) {
  const UiHooks& h = ui_state().hooks;
  return h.take_mouse_entry ? h.take_mouse_entry(e) : take_mouse_ring_entry(e);
}

void mark(MouseClickState& m, int16_t kind) {
  if (kind == kMouseDown) {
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
  } else if (kind == kMouseUp) {
    m.button_held = 0;
    m.current.clicks = m.last_press.clicks;
  }
}

}  // namespace

bool take_mouse_ring_entry(MouseRingEntry* e) {
  if (sys::take_mouse_ring_into_request() != -1) return false;
  const sys::EventRecord& r = sys::keyboard_state().current;
  *e = MouseRingEntry{int16_t(r.word[0]), int16_t(r.word[1]), int16_t(r.word[2]), int16_t(r.word[3]),
                      int16_t(r.word[4])};
  return true;
}

int mark_mouse_double_click() {
  MouseRingEntry e;
  if (!take_entry(&e)) return 0;
  MouseClickState& m = ui_state().mouse;
  m.current = MouseEvent{e.kind, e.column, e.row, e.code, e.repeat};
  mark(m, e.kind);
  sys::EventRecord& r = sys::keyboard_state().current;
  r.kind = sys::kEventMouse;
  r.word[0] = uint16_t(m.current.action);
  r.word[1] = uint16_t(m.current.column);
  r.word[2] = uint16_t(m.current.row);
  r.word[3] = uint16_t(m.current.buttons);
  r.word[4] = uint16_t(m.current.clicks);
  return -1;
}

void mark_current_mouse_event() {
  sys::EventRecord& r = sys::keyboard_state().current;
  if (r.kind != sys::kEventMouse) return;
  MouseClickState& m = ui_state().mouse;
  m.current = MouseEvent{int16_t(r.word[0]), int16_t(r.word[1]), int16_t(r.word[2]), int16_t(r.word[3]),
                         int16_t(r.word[4])};
  mark(m, m.current.action);
  r.word[4] = uint16_t(m.current.clicks);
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
