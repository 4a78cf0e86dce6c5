// ui/mouse_click.h: turning mouse-ring entries into the engine's current
// mouse event, marking double clicks: a press on the same cell as the last
// mouse event, sharing a button with the previous press, less than 120
// hundredths of a second after it, gets click count 2.
#pragma once
#include <cstdint>

namespace ui {

// Mouse actions in the event's first word.
enum MouseAction : int16_t { kMouseDown = 0, kMouseUp = 1, kMouseDrag = 2, kMouseAuto = 3, kMouseMove = 4 };
constexpr uint32_t kDoubleClickInterval = 120;      // hundredths of a second
constexpr uint32_t kHundredthsPerDay = 8'640'000;   // the clock starts again at midnight

// One entry of the mouse ring, as the mouse layer hands it over.
struct MouseRingEntry {
  int16_t kind = 0;     // the action
  int16_t column = 0;   // in cells
  int16_t row = 0;
  int16_t code = 0;     // buttons: 1 left, 2 right, 4 middle
  int16_t repeat = 1;   // the click count the ring gives
};

// The mouse part of the engine's current event (kind 0 of the event record).
struct MouseEvent {
  int16_t action = kMouseMove;
  int16_t column = -1;
  int16_t row = -1;
  int16_t buttons = 0;
  int16_t clicks = 1;
};

struct MouseClickState {
  MouseEvent current;            // the event the marker made last; read by the engine
  MouseEvent last_delivered;     // the last mouse event delivered; set by mouse_event_delivered
  MouseEvent last_press;         // the last press delivered; set by mouse_event_delivered
  uint32_t last_press_time = 0;  // hundredths since midnight when last_press was delivered
  uint8_t button_held = 0;       // 1 between a press and its release; set by the marker
  int16_t press_buttons = 0;     // buttons of the press a double click may follow; 0 none
};

// The system's mouse ring's oldest entry (through the current input
// record); false when the ring is empty. The desktop's take_mouse_entry.
bool take_mouse_ring_entry(MouseRingEntry* e);
// Takes the oldest ring entry (through the mouse hook) into the current
// event and marks it; -1 when a mouse event was taken, 0 when the ring was
// empty.
int mark_mouse_double_click();
// Marks the mouse event already in the current input record (taken from the
// ring by the keyboard reader): its click count, and the held button.
void mark_current_mouse_event();
// The event fetch tells the marker what it delivered: the last mouse event,
// and for a press its time.
void mouse_event_delivered(const MouseEvent& e);

}  // namespace ui
