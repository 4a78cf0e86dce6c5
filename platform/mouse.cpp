// platform/mouse.cpp: the mouse driver stand-in (platform/mouse.h).
#include "platform/mouse.h"

#include <algorithm>

#include "platform/platform_state.h"
#include "platform/screen.h"

namespace platform {

namespace {

MouseDevice& md() { return platform_state().mouse; }

// The last unit inside the last column, so a clamped position always falls in a cell.
int mouse_max_x() { return kScreenCols * kMouseUnitsPerCell - 1; }

struct ButtonBits {
  int press, release, button;
};
constexpr ButtonBits kButtons[] = {
    {kMouseLeftPress, kMouseLeftRelease, kMouseButtonLeft},
    {kMouseRightPress, kMouseRightRelease, kMouseButtonRight},
    {kMouseMiddlePress, kMouseMiddleRelease, kMouseButtonMiddle},
};

}  // namespace

// The row range and the buttons held survive a reset.
int mouse_driver_reset() {
  MouseDevice& m = md();
  if (!m.present) return 0;
  m.shown = -1;
  m.x = mouse_max_x() / 2 & ~(kMouseUnitsPerCell - 1);
  // The mask rounds down to the start of a cell: with max_y 199, 199 / 2 is 99, which becomes 96,
  // the top of row 12.
  m.y = m.max_y / 2 & ~(kMouseUnitsPerCell - 1);
  m.routine = nullptr;
  m.routine_mask = 0;
  return -1;
}

// The counter stops at 0 but hides pile up below it, so two hides in a row need two shows.
void mouse_driver_show() {
  if (md().present && md().shown < 0) ++md().shown;
}

void mouse_driver_hide() {
  if (md().present) --md().shown;
}

int mouse_driver_state(int* x, int* y) {
  const MouseDevice& m = md();
  if (x) *x = m.x;
  if (y) *y = m.y;
  return m.buttons;
}

void mouse_driver_set_position(int x, int y) {
  MouseDevice& m = md();
  m.x = std::clamp(x, 0, mouse_max_x());
  m.y = std::clamp(y, m.min_y, m.max_y);
}

void mouse_driver_set_row_range(int min_y, int max_y) {
  MouseDevice& m = md();
  // A reversed range is put in order, since std::clamp needs its low bound first.
  m.min_y = std::min(min_y, max_y);
  m.max_y = std::max(min_y, max_y);
  m.y = std::clamp(m.y, m.min_y, m.max_y);
}

void mouse_driver_set_routine(MouseUserRoutine routine, int mask) {
  md().routine = routine;
  md().routine_mask = mask;
}

void mouse_driver_exchange_routine(MouseUserRoutine* routine, int* mask) {
  // The old pair is read before it is overwritten, and the arguments are written last, as they
  // carry the new pair in.
  MouseUserRoutine r = md().routine;
  int k = md().routine_mask;
  mouse_driver_set_routine(*routine, *mask);
  *routine = r;
  *mask = k;
}

void mouse_driver_deliver(int mask, int x, int y) {
  MouseDevice& m = md();
  if (!m.present) return;
  ++m.deliveries;
  mouse_driver_set_position(x, y);
  // A press and release of one button in the same event leave it up.
  for (const ButtonBits& b : kButtons) {
    if (mask & b.press) m.buttons |= b.button;
    if (mask & b.release) m.buttons &= ~b.button;
  }
  // Position and buttons are updated first, so the routine sees the clamped position and new
  // state. It gets only the bits it asked for: event mask 3 with routine mask 2 passes 2.
  if (m.routine && (mask & m.routine_mask)) m.routine(mask & m.routine_mask, m.buttons, m.x, m.y);
}

}  // namespace platform
