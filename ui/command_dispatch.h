// ui/command_dispatch.h: running the code at the head of the UI command
// queue by its class. Each class has one handler; the handler takes its code
// (and the operand words behind it) from the queue and answers an engine
// result (the UI engine's result table says what the engine does next).
// The mouse commands (class 217) are served here (ui/mouse_routing.h); the
// other four classes belong to the menu, menu-key, control and dialog code,
// and until those are built their handlers are the named seams of
// UiClassHandlers, which take their code and answer "fetch an event".
#pragma once
#include <cstdint>

namespace ui {

constexpr int kInternalBadClass = 827;

// Engine results the queue's handlers answer with.
constexpr int kResultContinue = 0;  // run the next code; with none, fetch
constexpr int kResultFetch = 1;     // fetch an event
constexpr int kResultReturnEvent = 13;  // return -1: the handler has set the current event
constexpr int kResultActAgain = 18;     // act on the last fetched event again

// One handler per class; each is a seam until its subsystem lands.
struct UiClassHandlers {
  int (*menu_command)();       // 1 to 14: the menu bar and pull-down menus
  int (*menu_key_handler)();   // 16 to 74: menu keys and engine requests
  int (*control_command)();    // 78 to 106: control commands
  int (*dialog_command)();     // 108 to 216: the dialog command procedure
  int (*mouse_command)();      // 218 to 266: run_mouse_command
};

struct UnservedCommands {
  int count = 0;         // codes a seam took since the reset
  int16_t last = 0;      // the last of them
};

// Part of UiState.
struct UiDispatchState {
  UiClassHandlers handlers{};  // null entries take the defaults (the seams, run_mouse_command)
  UnservedCommands unserved;   // counted by the seams
};

// The handlers in force (a null entry is its default).
UiClassHandlers& ui_class_handlers();

// Runs the code at the head: -1 with an empty queue (or -1 at the head);
// for a head code of no class internal error 828, then 827, and -1 (the code
// is taken so the engine cannot stall on it); else the handler's result.
int run_ui_command();

// The seams: each takes its code, counts it in ui_unserved_commands and
// answers kResultFetch.
int seam_menu_command();
int seam_menu_key_handler();
int seam_control_command();
int seam_dialog_command();
UnservedCommands& ui_unserved_commands();

}  // namespace ui
