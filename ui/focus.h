// ui/focus.h: who has the keys. The workspace (the desktop windows) has them
// when the focus is 1; 0 and 4 are a menu (owned by its level, or not), 2
// and 3 a dialog (not owned, owned).
#pragma once
#include <cstdint>

namespace ui {

enum UiFocus : int16_t { kFocusMenuOwned = 0, kFocusWorkspace = 1, kFocusDialog = 2, kFocusDialogOwned = 3,
                         kFocusMenu = 4 };

enum class TopFrameKind : uint8_t { None, Menu, Dialog };
struct TopFrame {
  TopFrameKind kind = TopFrameKind::None;
  bool level_owned = false;  // the frame belongs to the top UI level
};

void ui_focus_workspace();     // focus 1; the current menu frame shown inactive
void ui_focus_menu();          // focus 0; the menu frame shown active
int ui_has_focus();            // 1 when a menu, prompt or dialog has the keys
void ui_take_focus();          // the top frame takes the keys (nothing when there is none)
void set_ui_focus(int16_t value);
int16_t ui_focus();

}  // namespace ui
