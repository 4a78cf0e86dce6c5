// ui/events.h: the event fetch as the rest of the system calls it. The fetch
// itself (input sources, auto-repeat, MOVE and IDLE events, the network
// refresh) belongs to the UI engine; until it is there these go to the event
// hooks of UiState, and without a hook there is no event (kind none).
#pragma once
#include <cstdint>

namespace ui {

constexpr uint8_t kEventKindNone = 255;
constexpr uint8_t kEventKindPromptAnswered = 6;
constexpr uint8_t kEventKindMenuChoice = 2;

// A key code, or -1 with the event in the engine's current event.
int next_event();
// The same with the run mode set to the user's own input for the call.
int next_interactive_event();
// Runs the engine until the caller has an event: -1 while the answer is a UI
// event (its kind in current_event_kind), else the caller's event.
int next_ui_event();
uint8_t current_event_kind();
// The 16-bit code of the user's last menu choice.
int16_t current_choice();
// Non-zero while an ACCEPT prompt waits.
int accept_in_progress();

}  // namespace ui
