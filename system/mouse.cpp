// system/mouse.cpp: the mouse driver calls, the user routine and the event
// ring (system/mouse.h). The driver stand-in delivers its events on the main
// line (platform/mouse.h), so the ring has one writer at a time and needs no
// hold-off guard; an input path that ran asynchronously would need one.
#include "system/mouse.h"

#include "platform/mouse.h"
#include "platform/platform_state.h"
#include "system/fatal_screen.h"
#include "system/keyboard.h"
#include "system/system_state.h"

namespace sys {

namespace {

// Shorthand for the one shared state; ring indices, driver flags and the pointer cell all live
// there.
MouseState& ms() { return mouse_state(); }
constexpr int kRoutineMask = 127;

// The repeat count is left out, so entries that differ only in clicks count as equal.
bool same_entry(const MouseEventEntry& a, const MouseEventEntry& b) {
  return a.kind == b.kind && a.code == b.code && a.col == b.col && a.row == b.row;
}

// Slot of the i-th waiting entry, counted from the oldest: with read_pos 8, i = 3 gives 11 % 10 =
// slot 1. Passing count gives the next free slot while the ring is not full.
int slot_at(int i) { return (ms().read_pos + i) % kMouseRingCapacity; }

// Ties one driver event bit to the button bit it concerns and the ring kind it produces.
struct MaskButton {
  int mask;
  int button;
  uint8_t kind;
};
constexpr MaskButton kMaskButtons[] = {
    {platform::kMouseLeftPress, platform::kMouseButtonLeft, kMousePress},
    {platform::kMouseLeftRelease, platform::kMouseButtonLeft, kMouseRelease},
    {platform::kMouseRightPress, platform::kMouseButtonRight, kMousePress},
    {platform::kMouseRightRelease, platform::kMouseButtonRight, kMouseRelease},
    {platform::kMouseMiddlePress, platform::kMouseButtonMiddle, kMousePress},
    {platform::kMouseMiddleRelease, platform::kMouseButtonMiddle, kMouseRelease},
};

}  // namespace

MouseState& mouse_state() { return system_state().mouse; }

// Takes cells and stores mouse units, so column 79 becomes 632; take_mouse_ring_into_request
// divides it back.
MouseEventEntry mouse_cell_entry(uint8_t kind, int code, int col, int row, int repeat) {
  MouseEventEntry e;
  e.code = int16_t(code);
  e.repeat = int16_t(repeat);
  e.col = int16_t(col * kCellWidthUnits);
  e.row = int16_t(row * kCellHeightUnits);
  e.kind = kind;
  return e;
}

int detect_mouse() { return platform::platform_state().mouse.present ? 1 : 0; }

int reset_mouse_driver() { return platform::mouse_driver_reset(); }

// Either pointer may be null. Without a mouse both outputs stay unwritten.
int read_mouse_state(int* col, int* row) {
  if (!ms().has_mouse) return 0;
  int x = 0, y = 0;
  int buttons = platform::mouse_driver_state(&x, &y);
  if (col) *col = x / kCellWidthUnits;
  if (row) *row = y / kCellHeightUnits;
  return buttons;
}

// The cell is recorded even without a mouse; only the driver call depends on one.
void set_mouse_position(int col, int row) {
  ms().pointer_col = col;
  ms().pointer_row = row;
  if (ms().has_mouse) platform::mouse_driver_set_position(col * kCellWidthUnits, row * kCellHeightUnits);
}

void hide_mouse() {
  if (ms().has_mouse && !ms().pointer_hide_suppressed) platform::mouse_driver_hide();
}

void show_mouse() {
  if (ms().has_mouse && !ms().pointer_hide_suppressed) platform::mouse_driver_show();
}

void install_mouse_routine() {
  if (ms().has_mouse) platform::mouse_driver_set_routine(user_mouse_handler, kRoutineMask);
}

// r and mask go in as the new pair and are read back as the pair to save for
// restore_mouse_routine. Another call overwrites that saved pair.
void exchange_mouse_routine(void (*routine)(int, int, int, int)) {
  if (!ms().has_mouse) return;
  platform::MouseUserRoutine r = routine;
  int mask = kRoutineMask;
  platform::mouse_driver_exchange_routine(&r, &mask);
  ms().saved_routine = r;
  ms().saved_mask = mask;
}

// Sets a zero mask but leaves the saved pair alone, so restore_mouse_routine still works
// afterwards.
void stop_mouse_events() {
  if (ms().has_mouse) platform::mouse_driver_set_routine(user_mouse_handler, 0);
}

void restore_mouse_routine() {
  if (ms().has_mouse) platform::mouse_driver_set_routine(ms().saved_routine, ms().saved_mask);
}

void mouse_startup() {
  // The reset runs only if a mouse is detected. has_mouse must be set first, because the calls
  // below test it.
  ms().has_mouse = detect_mouse() && reset_mouse_driver() != 0 ? 1 : 0;
  exchange_mouse_routine(user_mouse_handler);
  set_mouse_position(0, 0);
  show_mouse();
}

void user_mouse_handler(int mask, int buttons, int x, int y) {
  MouseState& m = ms();
  if (mask & platform::kMouseMoved) {
    m.moved = 1;
    // Rounds to the nearest cell, where read_mouse_state truncates: x = 12 gives column 2 here and
    // 1 there.
    m.pointer_col = (x + kCellWidthUnits / 2) / kCellWidthUnits;
    m.pointer_row = (y + kCellHeightUnits / 2) / kCellHeightUnits;
  }
  m.activity = 1;
  // One call can append several entries, in table order. Coordinates stay in mouse units, and a
  // move alone adds no entry.
  for (const MaskButton& b : kMaskButtons)
    if (mask & b.mask) append_mouse_event(buttons & b.button, x, y, b.kind);
}

void append_mouse_event(int code, int col, int row, int kind) {
  MouseState& m = ms();
  if (m.count < 0) m.count = 0;
  MouseEventEntry e;
  e.code = int16_t(code);
  e.col = int16_t(col);
  e.row = int16_t(row);
  e.kind = uint8_t(kind);
  // A full ring drops entries from the newest back, up to and including the first of the new kind.
  // If the newest two are a press then a release, a new press removes both; with no match the ring
  // empties.
  if (m.count >= kMouseRingCapacity) {
    while (m.count > 0) {
      bool same_kind = m.ring[slot_at(m.count - 1)].kind == e.kind;
      --m.count;
      if (same_kind) break;
    }
  }
  // The comparison is with the oldest entry; on a match that entry alone stays queued.
  if (m.count > 0 && same_entry(m.ring[m.read_pos], e) && !m.pointer_hide_suppressed) {
    m.count = 1;
    return;
  }
  e.repeat = 1;
  m.ring[slot_at(m.count)] = e;
  ++m.count;
}

// On an empty ring *out is left untouched.
int pop_mouse_ring(MouseEventEntry* out) {
  MouseState& m = ms();
  if (m.count <= 0) {
    (void)internal_error(815);
    return -1;
  }
  *out = m.ring[m.read_pos];
  m.read_pos = (m.read_pos + 1) % kMouseRingCapacity;
  --m.count;
  return 0;
}

int newest_mouse_event() { return ms().count <= 0 ? -1 : slot_at(ms().count - 1); }

// Unlike append_mouse_event, this refuses a full ring instead of dropping entries, and keeps the
// caller's repeat count.
int queue_mouse_entry(const MouseEventEntry& e, bool at_end) {
  MouseState& m = ms();
  if (m.count < 0) m.count = 0;
  if (m.count >= kMouseRingCapacity) {
    (void)internal_error(818);
    return -1;
  }
  if (at_end) {
    m.ring[slot_at(m.count)] = e;
  } else {
    // Steps back one slot so the entry is read next; adding the capacity keeps the index from
    // going negative, so 0 becomes 9.
    m.read_pos = (m.read_pos + kMouseRingCapacity - 1) % kMouseRingCapacity;
    m.ring[m.read_pos] = e;
  }
  ++m.count;
  return 0;
}

int queue_mouse_move(int button, int col, int row, bool at_end) {
  return queue_mouse_entry(mouse_cell_entry(kMouseMove, button, col, row, 1), at_end);
}
int queue_mouse_press(int button, int col, int row, bool at_end) {
  return queue_mouse_entry(mouse_cell_entry(kMousePress, button, col, row, 1), at_end);
}
int queue_mouse_release(int button, int col, int row, int clicks, bool at_end) {
  return queue_mouse_entry(mouse_cell_entry(kMouseRelease, button, col, row, clicks), at_end);
}
int queue_mouse_entry_kind7(bool at_end) {
  return queue_mouse_entry(mouse_cell_entry(kMouseEngine7, 0, 0, 0, 1), at_end);
}
// The value travels in the code field and reaches word[3] of the input record.
int queue_mouse_entry_kind6(int value, bool at_end) {
  return queue_mouse_entry(mouse_cell_entry(kMouseEngine6, value, 0, 0, 1), at_end);
}

int take_mouse_ring_into_request() {
  MouseState& m = ms();
  // Testing for an empty ring here lets callers poll without raising error 815.
  if (!m.has_mouse || m.count <= 0) return 0;
  MouseEventEntry e;
  if (pop_mouse_ring(&e) != 0) return 0;
  EventRecord& r = keyboard_state().current;
  // Clears the whole record first, so nothing from the previous event remains in fields not set
  // below.
  r = EventRecord{};
  r.kind = kEventMouse;
  r.word[0] = e.kind;
  r.word[1] = uint16_t(e.col / kCellWidthUnits);
  r.word[2] = uint16_t(e.row / kCellHeightUnits);
  r.word[3] = uint16_t(e.code);
  r.word[4] = uint16_t(e.repeat);
  m.last_taken = e;
  return -1;
}

}  // namespace sys
