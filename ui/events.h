// ui/events.h: the event fetch as the desktop's callers reach it: next_event
// (the engine's own source), next_interactive_event (the user's keyboard and
// mouse whatever the run mode), and the engine's answers (ui/ui_engine.h).
#pragma once

namespace ui {

// A key code, or -1 with the event in current_event.
int next_event();
// The same with the run mode set to the user's own input for the call.
int next_interactive_event();

}  // namespace ui
