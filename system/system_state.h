// system/system_state.h: the system layer's one state record. Each topic
// keeps its part in a member record declared in the topic's header; tests
// reset the whole record between cases.
#pragma once
#include "system/cnf.h"
#include "system/desktop_services.h"
#include "system/dos_shell.h"
#include "system/event_record.h"
#include "system/fatal_screen.h"
#include "system/handlers.h"
#include "system/keyboard.h"
#include "system/memory.h"
#include "system/menu_line.h"
#include "system/message_box.h"
#include "system/messages.h"
#include "system/mouse.h"
#include "system/settings.h"
#include "system/startup_state.h"
#include "system/view_hooks.h"
#include "system/window_draw_state.h"
#include "system/window_state.h"
#include "system/window_switch.h"

namespace sys {

struct SystemState {
  CnfTables cnf;         // the resource file and its tables (system/cnf_*.cpp)
  StartupState startup;  // program name, phases, directory records (system/startup*.cpp)
  ViewHooks views;       // the views' answers about image windows; filled at start-up (system/view_hooks.h)
  SettingsState settings;    // SYSTEM/PRIVATE/USERNAME as gathered, the settings file read (system/settings*.cpp)
  MemoryState memory;        // the probe, the allocation counts, the cache sizes (system/memory.cpp)
  MessageState messages;     // dispatcher switches, the script error record, the pending text (system/messages.cpp)
  MessageBoxState box;       // the open box and its drawing path (system/message_box.cpp)
  FatalScreenState fatal;    // the fatal screen's nesting counter and its drawing path (system/fatal_screen.cpp)
  HandlerState handlers;     // which handlers are in, developer mode, event recording (system/handlers.cpp)
  WindowState windows;   // screen driver, window table, z-order, composition (system/window*, screen*, video*)
  KeyboardState keyboard;  // pushed events, disabled keys, event texts, the current input (system/keyboard*.cpp)
  MenuLineState menu_line;  // line buffers, kept line call, prompt line, sign-on box (system/menu_line.cpp, sign_on.cpp)
  MouseState mouse;        // the mouse ring, pointer and driver state (system/mouse*.cpp)
  WindowSwitchState window_switch;  // the switching rules' seams and beeps (system/window_switch.cpp)
  RecorderState recorder;  // the event recorder and play-back (system/event_record*.cpp, event_playback.cpp)
  DosShellState shell;     // the shell's seams and its last message (system/dos_shell.cpp)
  DesktopServicesState desktop;  // UDF table, system menu, the engine's seams (system/desktop_*.cpp)
  WindowDrawState draw;  // write contexts, cursor, canvas state (system/window_write*, cursor, canvas, geometry)
};

// The one instance, made on first use. Its accessor is inline, keeping the
// reference after the first call: the interpreter reads the stop request
// before every opcode.
SystemState& system_state_instance();
inline SystemState& system_state() {
  static SystemState& s = system_state_instance();
  return s;
}
void system_reset_for_tests();

}  // namespace sys
