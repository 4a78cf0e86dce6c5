// tools/tools_menu.h: the Tools menu's dispatcher. Each leaf of the menu
// carries a choice code from 442 to 522 (menu number x 400 + item); one
// table maps the codes to their commands. The commands of later work join
// the table as they come; a code whose command is not there yet goes back to
// the view, as an unknown code does.
#pragma once
#include <cstdint>

namespace tools {

constexpr int kToolsFirstCode = 442, kToolsLastCode = 522;
constexpr int kChoiceCancelDataEntry = 3214, kChoiceDataEntryDoIt = 3217;

// What a code does.
enum class ToolsAction : uint8_t {
  Command,     // runs its command
  Nothing,     // 512 to 515: nothing at all
  BackToView,  // the UI levels reset and the current image's view shown again (or the main menu)
};
struct ToolsMenuRow {
  int first, last;      // the codes the row serves
  const char* command;  // the command's name
  int (*run)(int code); // null: the command comes with later work (the code goes back to the view)
  ToolsAction action;
};
// The row of a code, or null when no row names it.
const ToolsMenuRow* tools_menu_row(int code);

// The choice performed: the command's result, 0 for the others. The
// DataEntry bar's Cancel and DO-IT! come here too; the other codes of the
// main menu's tools hook that no row serves say they are not available.
int dispatch_tools_menu(int code);

}  // namespace tools
