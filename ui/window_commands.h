// ui/window_commands.h: what the UI engine does with the answer of a menu or
// dialog and with the events that reach the menus: the finished choice made
// into the event the mode handler reads, the commands of the system menu
// (the first item of every mode bar), message events for the top frame,
// and the internal commands that a running script sends while a dialog is
// up, translated into UI codes. The engine reaches these through its
// UiEngineOps entries, which app/ fills with them.
//
// What they ask of the menu engine, the window layout commands, the editor,
// the views and the script run time goes through WindowCommandServices,
// filled by app/ (the routines of subsystems not built yet are named seams
// there, app::kWindowCommandSeams).
#pragma once
#include <cstdint>

#include "system/keyboard.h"

namespace ui {

constexpr const char* kFatalTooManyEmbedded = "Too many embeded dialog commands, pelik";
constexpr int kMaxProcDepth = 255;

// Choice codes of the system menus (menu 0, and menus 87 and 88 at item 0).
constexpr int kSystemChoiceWindowList = 15;
constexpr int kChoiceHelpIndex = 531;
constexpr int16_t kChoiceMenu87Item0 = int16_t(0x87F0), kChoiceMenu87Item1 = int16_t(0x87F1);
constexpr int16_t kChoiceMenu88Item0 = int16_t(0x8980);

struct WindowCommandServices {
  int (*menu_hot_key)(int frame, int key);   // 1 when key is in the hot-key list of the frame's menu
  int (*window_tile_cascade)();              // an engine result
  int (*set_screen_lines)(int lines);        // 0 keeps the display; an engine result
  int (*editor_new_or_open)(int choice);     // 1 when the editor did something
  int (*lookup_close_action)(int window);    // the lookup help's close action for its window; -1 none
  int (*scope_allows_windows)();             // 1 when the WAIT scopes allow window commands
  int (*dialog_frames_set_aside)();          // script dialog frames set aside (0 none)
  void (*resume_dialog_frames)();
  int (*saved_event)(sys::EventRecord* out); // the script's saved event; 0 when there is none
  void (*queue_control_sequences)(int control);  // its refresh and setup codes, to run first
  void (*prepare_procedure_data)(int frame); // the dialog procedure's data for an event
};

// Part of UiState.
struct WindowCommandsState {
  WindowCommandServices services{};
};

WindowCommandServices& window_command_services();

// The engine's entries (UiEngineOps).
int finish_choice_event();
int window_menu_command();     // -1 when the choice is not a system-menu command
int message_event_to_frame();
int dialog_translate_event();
// After a window command: back to the bar with an empty desktop, else the
// workspace takes the keys and the menus are left (30). An engine result.
int window_menu_done();

}  // namespace ui
