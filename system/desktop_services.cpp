// system/desktop_services.cpp: desktop services (system/desktop_services.h).
#include "system/desktop_services.h"

#include <vector>

#include "system/mouse.h"
#include "system/system_state.h"

namespace sys {

namespace {

// A double click is the largest: two presses, two releases and the two markers make 6; a drag
// makes 5.
constexpr int kGroupRoom = 6;  // the largest simulated group

bool on_screen(int col, int row) {
  const WindowState& w = system_state().windows;
  // Cells count from 0: on an 80 by 25 screen column 79 passes and column 80 does not.
  return col >= 0 && row >= 0 && col < w.screen_cols && row < w.screen_rows;
}

// Makes room, then queues the group between its markers: appended to an
// empty ring, else in front of the waiting entries, in the group's order.
void queue_group(std::vector<MouseEventEntry> group) {
  // Waiting entries are given up in twos until the count is below capacity less 6, so the whole
  // group fits.
  MouseState& m = mouse_state();
  while (m.count >= kMouseRingCapacity - kGroupRoom) m.count -= 2;
  group.insert(group.begin(), mouse_cell_entry(kMouseEngine6, 0, 0, 0, 1));
  group.push_back(mouse_cell_entry(kMouseEngine7, 0, 0, 0, 1));
  if (m.count <= 0) {
    m.count = 0;
    for (const MouseEventEntry& e : group) (void)queue_mouse_entry(e, true);
    return;
  }
  // Each entry goes in at the front, so the closing marker must go first for the opening one to
  // end up ahead.
  for (auto it = group.rbegin(); it != group.rend(); ++it) (void)queue_mouse_entry(*it, false);
}

}  // namespace

void simulate_mouse_click(int button, int col, int row) { simulate_mouse_presses(button, col, row, false); }
void simulate_mouse_double_click(int button, int col, int row) { simulate_mouse_presses(button, col, row, true); }

void simulate_mouse_presses(int button, int col, int row, bool twice) {
  if (!on_screen(col, row)) return;
  set_mouse_position(col, row);
  if (button == 0) button = 1;
  std::vector<MouseEventEntry> group{mouse_cell_entry(kMousePress, button, col, row, 1),
                                     mouse_cell_entry(kMouseRelease, button, col, row, 1)};
  if (twice) {
    group.push_back(mouse_cell_entry(kMousePress, button, col, row, 1));
    // Only this last release carries 2; the second press still carries 1.
    group.push_back(mouse_cell_entry(kMouseRelease, button, col, row, 2));
  }
  queue_group(group);
}

void simulate_mouse_drag(int button, int col, int row, int to_col, int to_row) {
  // Both ends are checked first, so a drag half off the screen neither moves the mouse nor queues
  // a press.
  if (!on_screen(col, row) || !on_screen(to_col, to_row)) return;
  // The position is set to the start; the destination travels only in the move and release
  // entries.
  set_mouse_position(col, row);
  if (button == 0) button = 1;
  queue_group({mouse_cell_entry(kMousePress, button, col, row, 1), mouse_cell_entry(kMouseMove, button, to_col, to_row, 1),
               mouse_cell_entry(kMouseRelease, button, to_col, to_row, 1)});
}

}  // namespace sys
