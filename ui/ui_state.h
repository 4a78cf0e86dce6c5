// ui/ui_state.h: the UI engine's one state record, with its swap points:
// the hooks through which it reaches the mouse ring, the clock, the event
// source and the numbered messages, and the relayout hook of dialog windows.
#pragma once
#include <cstdint>
#include <string>

#include "system/message_box.h"
#include "system/messages.h"
#include "ui/choice_controls.h"
#include "ui/command_dispatch.h"
#include "ui/command_queue.h"
#include "ui/desktop_loop.h"
#include "ui/dialog_manager.h"
#include "ui/event_fetch.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/menu_bar.h"
#include "ui/menu_keys.h"
#include "ui/menus.h"
#include "ui/mouse_commands.h"
#include "ui/mouse_click.h"
#include "ui/script_dialogs.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "ui/window_commands.h"

namespace ui {

struct UiHooks {
  int (*show_msg)(int n) = &sys::show_msg;          // numbered messages; tests record them
  int (*show_msg1)(int n, std::string_view a) = &sys::show_msg1;
  int (*show_msg2)(int n, std::string_view a, std::string_view b) = &sys::show_msg2;
  int (*show_msg3)(int n, std::string_view a, std::string_view b, std::string_view c) = &sys::show_msg3;
  void (*internal_error)(int n) = &sys::report_internal_error;  // message 4 with n; the caller goes on
  int (*show_message)(std::string_view text) = &sys::show_message;  // a one-line message box
  bool (*take_mouse_entry)(MouseRingEntry* out) = nullptr;  // the oldest mouse-ring entry; false when empty
  int (*event_get_next)(int source) = nullptr;      // the engine's event fetch, when there is one
};

struct UiDrawHooks {  // may be null: nothing is drawn
  void (*repaint_dialog_window)(int slot, int flag) = nullptr;
};

struct UiState {
  UiCommandQueue queue;          // the command queue; ui/command_queue.cpp
  UiDispatchState dispatch;      // the class handlers and their seams; ui/command_dispatch.cpp
  FetchState fetch;              // the event fetch's timers and flags; ui/event_fetch.cpp
  FrameStack frames;             // the frame stack and the dialog controls; ui/frames.cpp
  UiServices services{};         // what the engine asks of higher subsystems; app/ui_wiring.cpp
  MouseClickState mouse;         // the double-click marker's memory; ui/mouse_click.cpp
  UiLevels levels;               // the UI level stack; ui/ui_levels.cpp
  UiEngineState run;             // the UI engine's words and seams; ui/ui_engine.cpp
  DesktopLoopState desk;         // the desktop loop's words and hooks; ui/desktop_loop.cpp
  DialogState dialogs;           // the dialog manager's words and hooks; ui/dialog_manager.cpp
  ChoiceState choices;           // radio, check-box and slider variable access; ui/choice_controls.cpp
  ScriptDialogState script_dialogs;  // drags, the set-aside stack, control areas; ui/script_dialogs.cpp
  int16_t focus = kFocusWorkspace;  // who has the keys; ui/focus.cpp
  MenuBarSource bar_source = MenuBarSource::System;  // the bar in frame 1; use_*_menu_bar
  int16_t menu_line_window = kSystemMenuLineWindow;  // current menu-line window; select_*_menu_window
  int mode_menu = 0;             // the mode whose menu bar show_mode_menu showed last
  bool accept_waiting = false;   // an ACCEPT prompt waits; set by the engine
  int16_t menu_mode_word = 0;    // 2: a bar press only selects; set by the engine
  std::string menu_tag_text;     // the menu-tag text buffer (at most 127 characters); set by the engine
  bool message_pushed = false;   // a menu-tag message waits; push_menu_tag_message
  int16_t window_to_select = -1; // the window a press outside the top window asked for
  int16_t click_col = -1, click_row = -1;  // where the last press inside a window fell
  MouseEngineView engine{};      // the frames the mouse hit testing asks about; ui/mouse_commands.cpp
  UiHooks hooks;                 // swap points; defaults reach the system layer
  UiDrawHooks draw;              // the dialog code's relayout; empty until it fills it
  MenuEngineState menus;         // the menu frames, a program's menus, the saved bars; ui/menu_engine.cpp
  MenuKeysState menu_keys;       // the menu keys' services; app/menu_key_wiring.cpp fills them
  WindowCommandsState window_commands;  // the window commands' services; app/menu_key_wiring.cpp
};

UiState& ui_state();
void ui_reset_for_tests();

}  // namespace ui
