// ui/focus.h: who has the keys (`ui_focus`): 0 the menu bar or a menu of the
// UI levels, 1 the workspace (the mode handler), 2 a dialog put up by a
// program, 3 a dialog or prompt of the UI levels, 4 a menu put up by a
// program, 5 a list choice.
#pragma once
#include <cstdint>

namespace ui {

enum UiFocus : int16_t { kFocusMenuOwned = 0, kFocusWorkspace = 1, kFocusDialog = 2, kFocusDialogOwned = 3,
                         kFocusMenu = 4, kFocusListChoice = 5 };

void set_ui_focus(int16_t value);
int16_t ui_focus();
void ui_focus_workspace();     // focus 1; the current menu frame shown inactive
void ui_focus_menu();          // focus 0; the frame shown active
int ui_has_focus();            // 1 when a menu, prompt or dialog has the keys
// The top frame takes the keys: a dialog 3 (level-owned) or 2, a menu 0
// (level-owned) or 4; with 0 the bar is shown active again. Nothing without
// a frame.
void ui_take_focus();
// Focus 1; the pending flag cleared when no level stands above the base;
// the bar shown inactive. Mode handlers call it when they start reading keys.
void ui_release_focus();
// ui_take_focus, then a menu frame's line drawn again or a dialog repainted
// with the top level's message; 7.
int refocus_top_frame(int flag);

}  // namespace ui
