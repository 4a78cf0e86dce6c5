// app/menu_choice_codes.cpp: the choice codes the program's dispatchers act
// on (app/menu_choice_codes.h).
#include "app/menu_choice_codes.h"

#include "modes/main_menu.h"
#include "storage/table_convert.h"
#include "ui/window_commands.h"
#include "views/validity.h"

namespace app {

namespace {

constexpr int16_t kWindowMenu = 0, kMainBar = 1, kFullScreenWindowMenu = 87, kCompatibleWindowMenu = 88;
constexpr int16_t kConvertConsent = 83;
constexpr const char* kWindowMenuCommand = "window_menu_command (ui/window_commands.cpp)";

std::vector<DispatchedChoice> collect() {
  std::vector<DispatchedChoice> rows;
  // The window menu's commands 0 to 17: every case of window_menu_command.
  // 6 is served with 5 (the number of lines switched); the COMPATIBLE
  // interface's window menu carries it.
  for (int code = 0; code <= 17; ++code)
    rows.push_back({uint16_t(code), code == 6 ? kCompatibleWindowMenu : kWindowMenu, kWindowMenuCommand});
  rows.push_back({uint16_t(ui::kSystemChoiceWindowList), kWindowMenu, "next_ui_event's window list (ui/ui_engine.cpp)"});
  rows.push_back({uint16_t(ui::kChoiceHelpIndex), kMainBar, kWindowMenuCommand});
  rows.push_back({uint16_t(ui::kChoiceMenu87Item0), kFullScreenWindowMenu, kWindowMenuCommand});
  rows.push_back({uint16_t(ui::kChoiceMenu87Item1), kFullScreenWindowMenu, kWindowMenuCommand});
  rows.push_back({uint16_t(ui::kChoiceMenu88Item0), kCompatibleWindowMenu, kWindowMenuCommand});
  rows.push_back({uint16_t(storage::kChoiceConvert), kConvertConsent, "convert_consent_result (storage/table_convert.cpp)"});
  rows.push_back({uint16_t(storage::kChoiceKeep), kConvertConsent, "convert_consent_result (storage/table_convert.cpp)"});
  for (const views::ValCheckChoice& c : views::valcheck_menu_choices())
    rows.push_back({uint16_t(c.code), int16_t(c.menu), "valcheck_run_choice (views/validity_define.cpp)"});
  // The mode bars' commands: a code is its menu's number times 400 plus
  // the item.
  int count = 0;
  const modes::MenuRow* menu_rows = modes::main_menu_rows(&count);
  for (int i = 0; i < count; ++i)
    rows.push_back({menu_rows[i].code, int16_t(menu_rows[i].code / 400), "dispatch_main_menu (modes/main_menu.cpp)"});
  return rows;
}

}  // namespace

const std::vector<DispatchedChoice>& dispatched_choice_codes() {
  static const std::vector<DispatchedChoice> rows = collect();
  return rows;
}

}  // namespace app
