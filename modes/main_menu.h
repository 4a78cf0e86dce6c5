// modes/main_menu.h: the menu commands of the mode bars, dispatched by their
// choice codes (menu number times 400 plus the item). The code table is
// atop modes/main_menu.cpp. Commands of other subsystems go to their
// MainMenuHooks; the modes' own commands are called directly.
#pragma once
#include <cstdint>

#include <string>

#include "system/hooks.h"

namespace modes {

// Choice codes this file serves itself.
constexpr int kChoiceView = 534, kChoiceAsk = 535, kChoiceNothing = 421, kChoicePasswordNothing = 513,
              kChoiceHelpReset = 531, kChoiceTitle = 532, kChoiceUnknownMenu = 18070;
constexpr int kFirstToolsChoice = 442, kLastToolsChoice = 523;
constexpr int kMsgUnknownCommand = 674, kMsgNotAvailable = 623, kMsgEnterTableName = 311;

constexpr int kChoiceUndoDataEntry = 3209, kChoiceRestructureDoIt = 3606;
constexpr int kInternalUndoMenu = 5563, kInternalRestructure = 5564;
constexpr int kStatusCancelled = 27;

// The commands of other subsystems (and of the desktop's later work) the
// rows run, each given the row's choice code; app/ fills them. The ones
// still to come are pending (system/hooks.cpp): their choice says it is not
// available. Each answers the command's result.
struct MainMenuHooks {
  // The table tools' dispatcher: the Tools menu (442 to 522 but the password
  // codes), Modify (413-416), Create, QuerySave, Borrow, Create's and
  // Restructure's DO-IT! and Cancel, DataEntry's Cancel, KeepEntry and DO-IT!,
  // CoEdit's tools commands.
  sys::Hook<int(int code)> tools_menu{"main_menu.tools_menu"};
  // Printer settings, reports and graphs (400-409, 422, 427, 431, 432).
  sys::Hook<int(int code)> output_command{"main_menu.output_command"};
  // Query by example: DO-IT! (523) and Ask (535, with the table chosen).
  sys::Hook<int(int code)> query_command{"main_menu.query_command"};
  // The text editor: a new script (524) or a script or file opened (525).
  sys::Hook<int(int code)> editor_command{"main_menu.editor_command"};
  // A script played (526).
  sys::Hook<int(int code)> script_command{"main_menu.script_command"};
  // The Image menu: Zoom, TableSize, ColumnSize, Format, Move, PickForm,
  // KeepSet (418-420, 433-438 and the Image items of the edit bars).
  sys::Hook<int(int code)> image_menu{"main_menu.image_menu"};
  // The view in the order of a secondary index (439, 2809).
  sys::Hook<int(int code)> view_order_command{"main_menu.view_order_command"};
  // The "Table:" prompt of Sort, Index and MultiEntry as a step of the table
  // tools' operation: 0 with the typed name in *out, 27 for Esc (also when
  // a headless run's input ended), -68 when F10, a menu or an ending key left it.
  sys::Hook<int(const char* hint, std::string* out)> table_step_prompt{"main_menu.table_step_prompt"};
};

MainMenuHooks& main_menu_hooks();
sys::HookList main_menu_hook_list();

// The current event's menu choice performed: 0 when the event is no menu
// choice; otherwise the command's result (a key for the calling loop).
int dispatch_main_menu();

// Asks for a table with the "Table:" prompt and its pick list, then opens
// it for the view (open_table_for_view): 0 with the table in
// main_mode().chosen_table, or the key that left the prompt (27 Esc, -68
// the menu key), or -1 when the table could not be taken. how: -1 View, -2 Ask.
int ask_table_for_modify(int how);

// The codes of the table, for the test that holds them against the menus.
struct MenuRow {
  uint16_t code;
  uint8_t flags;
  const char* routine;  // the routine the row runs
};
const MenuRow* main_menu_rows(int* count);

}  // namespace modes
