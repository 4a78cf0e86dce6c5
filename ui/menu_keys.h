// ui/menu_keys.h: the menu keys and engine requests, UI codes 16 to 74:
// opening and closing menus (the keys Esc and F10 and the closers that the
// engine, dialogs and scripts queue), requests on windows and the desktop,
// and requests that set the engine's own words or make the event that goes
// back to the mode handler. Each code is taken with exactly its argument
// words (ui/ui_command_args.h) and answers an engine result (ui/ui_engine.h).
//
// What the requests ask of the menu engine, the window commands, the views,
// the script run time and the table tools goes through MenuKeyServices,
// filled by app/: the routines of subsystems not built yet are named seams
// there (app::kMenuKeySeams).
#pragma once
#include <cstdint>

namespace ui {

constexpr int kInternalBadSavedMessage = 854;  // code 41: a saved message of a kind above 4
constexpr int kFirstMenuKeyCode = 16, kLastMenuKeyCode = 74;
// Action codes that menu keys hand the mode handler in a kind-4 event.
constexpr int kActionRefused = 21, kActionMenuLeft = 30, kActionClose = 35, kActionFieldViewLeave = 41;
constexpr int kActionReset = 43;

struct MenuKeyServices {
  // The menu engine. Each opener pushes its frame and answers its index (-1
  // refused); the frame is given as the index it is to take.
  int (*open_level_menu)(int frame);          // at the top level's place
  int (*open_level_menu_default)(int frame);  // at its menu's default place
  int (*open_program_menu)(int frame);        // a program's top pull-down at its remembered place
  int (*open_submenu)(int frame);             // the current item's submenu of frame - 1
  void (*show_program_menu_bar)();
  void (*select_default_item)(int frame);     // highlight back to the default item, drawn
  void (*select_help_item)(int frame);        // the bar's highlight on its help item
  int (*current_has_submenu)(int frame);      // 1 when the current item has an available submenu
  int (*current_unavailable)(int frame);      // 1 when the current item is unavailable
  void (*copy_tag)(int frame);                // the current item's tag into the menu-tag buffer
  int (*is_submenu)(int frame);               // 1 when opened from an item (no level of its own)
  void (*set_bar_open_after_move)(int on);
  void (*skip_next_open_after_move)();        // code 69's one-time request
  // Window commands and the window kernel's desktop.
  int (*pointer_window_select)(int* window);  // the window under the pointer; 1 when it differs
  int (*select_window)();                     // an engine result
  int (*go_to_window)();                      // an engine result
  int (*go_to_window_checked)();              // an engine result; RETVAL set
  void (*interactive_move_resize)(int window);
  void (*clear_desktop)();
  void (*reset_desktop_keep_windows)();
  // The views: may the current image be left (1 yes); the one-byte flag the
  // view code reads and clears; the image command on the top window (0 done).
  int (*image_may_be_left)();
  void (*set_view_flag)();
  int (*image_command)(int a, int b);
  // The script run time: the CLOSE and NEXT requests (an engine result); the
  // saved event of the event request into current_event (0 none pending, 1
  // a step pending, 2 a step pending and the WAIT's event used); the
  // cancelling close of the top dialog; statements resume by run mode.
  int (*close_request)();
  int (*next_request)();
  int (*redeliver_saved_event)();
  void (*cancel_top_dialog)();
  void (*set_run_mode_resume)(int mode);
  void (*set_retval)(int value);
  // The table tools: every table written out.
  void (*flush_all_tables)();
};

// Part of UiState.
struct MenuKeysState {
  MenuKeyServices services{};
};

MenuKeyServices& menu_key_services();

// The class handler of codes 16 to 74 (UiClassHandlers::menu_key_handler).
int menu_key_handler();
// Runs one code with its argument words already taken; the engine result.
int run_menu_key(int code, const int16_t* args);

}  // namespace ui
