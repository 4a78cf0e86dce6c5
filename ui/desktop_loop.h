// ui/desktop_loop.h: the desktop main loop. run_desktop builds the desktop's
// windows, runs a command-line build in the development environment, paints
// the sign-on box and then loops for ever over the one-byte interface mode:
// each turn prepares the mode's menu bar and levels and calls the mode's
// handler, which returns when it has changed the mode byte. The mode table
// (status names, bar menus, handlers) is atop ui/desktop_loop.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ui {

// What a headless run says when its scripted input is used up.
constexpr const char* kInputEndedText = "No more input: the run without a terminal ends here.";

constexpr int kFirstMode = 128, kLastMode = 148, kModeRows = 21;
constexpr int kIdeMode = 142, kFileEditorMode = 145;
constexpr int kStatusNameSize = 15;  // 0xB3, the name centred in 11, 0xB3, a blank, NUL

// UI modes (the UI mode byte) and their menu styles.
enum UiMode : uint8_t { kUiCompatible = 0, kUiStandard = 1, kUiFullScreen = 3 };

using ModeHandler = void (*)();

// The mode handlers and what the loop leans on above the UI layer; filled by
// app/desktop_wiring.cpp. A handler returns when the mode byte changed (or,
// headless, when the input ended).
struct DesktopHooks {
  ModeHandler main_mode_loop = nullptr;     // 128, 136
  ModeHandler edit_mode_enter = nullptr;    // 129, 135
  ModeHandler coedit_mode_loop = nullptr;   // 130
  ModeHandler data_entry_mode = nullptr;    // 131
  ModeHandler create_mode = nullptr;        // 132
  ModeHandler restructure_mode = nullptr;   // 133
  ModeHandler sort_mode = nullptr;          // 134
  ModeHandler reprotect_table = nullptr;    // 138
  ModeHandler ide_mode_loop = nullptr;      // 142
  ModeHandler editor_mode_loop = nullptr;   // 143, 144, 145
  ModeHandler index_mode = nullptr;         // 147
  // The development environment's command-line build: 0 when the command
  // line named none, 1 when the program ends with *exit_code (the
  // compiler's own), 2 when a build ran and the desktop starts after it.
  int (*command_line_build)(int* exit_code) = nullptr;
  int (*desktop_is_empty)() = nullptr;      // no image or editor window on the desktop
  int (*ide_desktop_in_use)() = nullptr;    // the IDE's desktop is in use
  void (*canvas_off)() = nullptr;           // the script canvas down, the desktop up to date
  // The orderly shutdown; never returns in the product (tests record it).
  void (*end_program)(int exit_code) = nullptr;
  // True once no input can come any more (a headless run whose script is used up).
  bool (*input_ended)() = nullptr;
};

// Part of UiState.
struct DesktopLoopState {
  int16_t bar_menu_number = 0;    // the bar now shown; set_mode_menu
  uint8_t ui_mode = kUiCompatible;  // the UI mode byte; set_ui_mode
  int16_t menu_style = 0;         // the menu and dialog style of the UI mode (0, 1, 2); set_ui_mode
  bool in_loop = false;           // run_desktop reached its loop
  DesktopHooks hooks;
};

DesktopLoopState& desktop_loop();

// Step 10 of the start-up: the keyboard's queue, the terminal's keys and
// mouse, the mouse driver, the event fetch's refresh interval from the
// settings, and the input script of DUVKEYS for a run without a terminal.
void desktop_input_startup();

// Never returns in the product; headless, it returns once the input has
// ended and the shutdown was asked for.
void run_desktop();

// One row of the mode table.
struct ModeRow {
  char status_name[kStatusNameSize];  // framed for the status line
  uint8_t bar_menu;
  ModeHandler DesktopHooks::*handler;  // null: none (the fallback to 142)
  const char* handler_name;
};
// The row of a mode, or null outside 128 to 148.
const ModeRow* mode_row(int mode);
// The framed status name of a mode; "" outside the table.
const char* mode_status_name(int mode);
// The menu number of a mode's bar; a mode above the table is clamped to its last row.
int mode_menu_number(int mode);
// One turn's dispatch: runs the handler of the mode byte, or sets 142.
void dispatch_mode(int mode);

void set_mode_menu(int mode);
void show_mode_menu(int mode);
int sync_mode_to_top_window();
int sync_mode_to_top_window_ex(int flag);
void set_last_table_mode(int mode);
void show_menu_line_text(uint8_t attribute, const char* text, int repaint);
// UI mode 0, 1 or 3 with its system menu; another value is fatal.
void set_ui_mode(int mode);
int menu_style();  // 0, 1 or 2 for UI modes 0, 1 and 3

// The seam of every mode whose handler comes with a later issue: shows the
// mode's status name, reads events through next_ui_event (so the menus
// work) and returns once the mode byte changed or the input ended.
void mode_handler_seam();

// The name of the first empty hook, "" when every one is filled.
const char* desktop_hooks_missing();

}  // namespace ui
