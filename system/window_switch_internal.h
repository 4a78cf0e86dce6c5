// system/window_switch_internal.h: what the switching rules, the WAIT rules
// and the group raise share (system/window_switch*.cpp, window_wait.cpp).
#pragma once
#include <cstdint>
#include <string_view>

#include "system/window_switch.h"

namespace sys {

WindowSwitchState& sw();
int switch_current_mode();
int switch_last_table_mode();
uint8_t switch_kind_of(int slot);  // 0 for a placeholder or free slot
bool switch_kind_among(int slot, std::string_view kinds);
// A refused switch: a beep, counted; answers 0.
int switch_refuse();
// The form step of can_switch_from_window.
int form_may_be_left(int form, uint8_t target_kind, int target, int ask_only, int deactivate);
// A form's table window (the views' answer, else the form's link).
int table_window_of_form(int form);

}  // namespace sys
