// ui/mouse_routing.h: the mouse commands of the UI command queue (codes 218
// to 266). Each command fetches the event that goes with it (the real
// pointer for the drag and menu commands, whatever the run mode) and is
// served by the generic mouse command, the frame-click and scroll-bar
// commands, or the hit tests of frames and controls.
#pragma once
#include <cstdint>

namespace ui {

constexpr int kMouseCommandFirst = 218;
constexpr int kMouseCommandLast = 266;

// Peeks the code, fetches its event and dispatches: an engine result.
int run_mouse_command();
// The event for a code: from next_interactive_event for 220, 224, 229-231,
// 233, 241, 243-254 and 256-261; for 221-223 when the menu bar is not level
// owned and ui_direct_input is set; else from next_event.
int pointer_command_fetch(int code);
// Serves the code on the fetched event (see ui/mouse_routing.cpp).
int pointer_command_dispatch(int event_result, int code);
// ui_direct_input: 1 while a program's menu waits for the user's own input
// (the engine's word, UiEngineState::ui_direct_input).
void set_ui_direct_input(int on);
int ui_direct_input();

}  // namespace ui
