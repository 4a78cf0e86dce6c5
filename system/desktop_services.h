// system/desktop_services.h: services the interactive engine and the script
// commands call on the desktop. So far: simulated mouse input, queued into
// the mouse ring between the engine's kind-6 and kind-7 markers so that the
// group is taken before anything already waiting.
#pragma once

namespace sys {

void simulate_mouse_click(int button, int col, int row);
void simulate_mouse_double_click(int button, int col, int row);
void simulate_mouse_presses(int button, int col, int row, bool twice);
void simulate_mouse_drag(int button, int col, int row, int to_col, int to_row);

}  // namespace sys
