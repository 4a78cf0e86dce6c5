// modes/main_menu.h: the menu commands of the mode bars, dispatched by their
// choice codes (menu number times 400 plus the item). The code table is
// atop modes/main_menu.cpp; the commands of later Parts go to
// MainModeHooks::menu_command.
#pragma once
#include <cstdint>

namespace modes {

// Choice codes this file serves itself.
constexpr int kChoiceView = 534, kChoiceAsk = 535, kChoiceNothing = 421, kChoicePasswordNothing = 513,
              kChoiceHelpReset = 531, kChoiceTitle = 532, kChoiceUnknownMenu = 18070;
constexpr int kFirstToolsChoice = 442, kLastToolsChoice = 523;
constexpr int kMsgUnknownCommand = 674, kMsgNotAvailable = 623, kMsgEnterTableName = 311;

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
