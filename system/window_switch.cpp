// system/window_switch.cpp: the window switching rules (system/window_switch.h).
#include "system/window_switch.h"

#include <string_view>

#include "platform/speaker.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_attributes.h"
#include "system/window_groups.h"
#include "system/window_order.h"
#include "system/window_switch_internal.h"

namespace sys {

namespace {

// Rows: the current mode - 128; columns: the target window's mode - 128.
constexpr int8_t kModePairs[kModeCount][kModeCount] = {
    {-1, -1, -1, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0, -1, -1, -1, 0, -1, 0},                       // 128
    {-1, -1, -1, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0, -1, -1, -1, 0, -1, 0},                       // 129
    {-1, -1, -1, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0, -1, -1, -1, 0, -1, 0},                       // 130
    {0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -2, -1, 0, -1, 0},                           // 131
    {0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -2, -1, 0, -1, 0},                           // 132
    {0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, -1, -2, -1, 0, -1, 0},                           // 133
    {0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, -1, -2, -1, 0, -1, 0},                           // 134
    {-1, -1, -1, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0, -1, -1, -1, 0, -1, 0},                       // 135
    {-1, -1, -1, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0, -1, -1, -1, 0, -1, 0},                       // 136
    {0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, -1, -1, 0, -1, 0},                           // 137
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, -1, -2, -1, 0, -1, 0},                           // 138
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, -1, -1, -1, 0, -1, 0},                           // 139
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, -1, -1, -1, 0, -1, 0},                           // 140
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -2, -1, 0, -1, 0},                           // 141
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},            // 142
    {-1, -1, -1, -2, -2, -2, -2, -1, -1, -1, -2, -1, -1, -2, -1, -1, -1, -2, -1, -2},            // 143
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},            // 144
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -2, -1, -1, -1, 0},                           // 145
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},            // 146
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -2, -1, 0, -1, -1},                           // 147
};

}  // namespace

WindowSwitchState& sw() { return system_state().window_switch; }

// A filled seam wins over the mode held in the startup state.
int switch_current_mode() {
  return sw().ops.interface_mode ? sw().ops.interface_mode() : system_state().startup.interface_mode;
}
int switch_last_table_mode() {
  return sw().ops.last_table_mode ? sw().ops.last_table_mode() : sw().last_table_mode;
}

// 0 is also the background's kind letter, so a 0 here does not prove that the slot is empty.
uint8_t switch_kind_of(int slot) {
  const WindowDescriptor* d = window_descriptor(slot);
  return d ? d->kind : 0;
}

// Kind 0 matches no list, so placeholders and the background fail every test made through this.
bool switch_kind_among(int slot, std::string_view kinds) {
  uint8_t k = switch_kind_of(slot);
  return k != 0 && kinds.find(char(k)) != std::string_view::npos;
}

// Returns 0 so that a rule can beep, count and refuse in one return statement.
int switch_refuse() {
  ++sw().beeps;
  platform::beep_short();
  return 0;
}

namespace {

int current_mode() { return switch_current_mode(); }
int last_table_mode() { return switch_last_table_mode(); }
uint8_t kind_of(int slot) { return switch_kind_of(slot); }
bool kind_among(int slot, std::string_view kinds) { return switch_kind_among(slot, kinds); }
bool is_floating_script_or_dialog(int slot) { return is_floating_window(slot) != 0; }
int refuse() { return switch_refuse(); }

}  // namespace

// From 131 to 143 reads row 3, column 15, which is -2; from 128 to 131 reads row 0, column 3,
// which is 0. A mode outside the table also gives 0, which window_switch_allowed treats as a
// refusal.
int mode_pair_value(int from_mode, int to_mode) {
  int r = from_mode - kFirstMode, c = to_mode - kFirstMode;
  if (r < 0 || r >= kModeCount || c < 0 || c >= kModeCount) return 0;
  return kModePairs[r][c];
}

// Narrows `leaving` step by step to the window whose rules count: from a floating window to the
// top of the desktop stack, then from a script, dialog, editor or memo window to the flagged
// window below it. Running out of windows on the way means 1. ask_only and deactivate matter only
// to the form step.
int can_switch_from_window(int leaving, uint8_t target_kind, int target, int ask_only, int deactivate) {
  std::string_view editors("TU]");
  bool target_editor = editors.find(char(target_kind)) != std::string_view::npos && target_kind != 0;
  if (is_floating_script_or_dialog(leaving)) {
    if (target_kind == kKindScript || target_kind == kKindDialog) return 1;
    int16_t top = desktop_stack_top();
    // Nothing on the desktop stack is left when it is empty or the target is already its top.
    if (top < 0 || top == target) return 1;
    leaving = top;
  }
  if (kind_among(leaving, "UZ]TY")) {
    if (target_editor) return 1;
    leaving = flagged_window_below(leaving);
    if (leaving < 0) return 1;
  }
  if (kind_of(leaving) == kKindForm) return form_may_be_left(leaving, target_kind, target, ask_only, deactivate);
  // A view window may be left for an editor or script target (kinds T, U and ]), but for no other
  // kind.
  if (is_view_kind(leaving) && !target_editor) return 0;
  return 1;
}

// Works out a mode for each side, looks the pair up when a real change of window is involved, and
// asks the WAIT rules last. The early return for a missing, unordered or already topmost window
// leaves both outputs unwritten and does not beep.
int window_switch_allowed(int slot, int* from_mode, int* to_mode) {
  int16_t top = topmost_window();
  const WindowDescriptor* d = window_descriptor(slot);
  if (top < 0 || !d || !window_in_order(slot) || top == slot) return 0;
  int to = d->created_mode, from = current_mode();
  *from_mode = from;
  *to_mode = to;
  // A floating window changes no mode, so both outputs get the current one and the WAIT alone
  // decides.
  if (is_floating_script_or_dialog(slot)) {
    *to_mode = from;
    return wait_permits_window(slot);
  }
  // Negative creation modes belong to script and 'Z' windows, which have no interface mode of
  // their own. They borrow the current mode when a data window is on top, else that of the top
  // flagged window, or 128 when there is none.
  if (to < 0) {
    const WindowDescriptor* t = window_descriptor(top);
    if (t && (t->flags & kFlagDataWindow)) {
      to = from;
    } else {
      const WindowDescriptor* f = window_descriptor(int16_t(top_flagged_window()));
      to = f ? f->created_mode : kMainMode;
    }
  }
  if (is_table_view_mode(to)) to = last_table_mode();
  int leaving = top;
  bool decide = false;
  if (from != to) {
    // Equal modes can hide a change when a script, dialog, editor or memo window lies on top, so
    // the flagged window's mode is compared too. If that window was made in 131 and the target is
    // 128, the pair becomes 131 to 128, which the table refuses.
    decide = desktop_stack_top() != slot;
  } else if (kind_among(top, "UZ]TY") && desktop_stack_top() != slot) {
    const WindowDescriptor* f = window_descriptor(int16_t(top_flagged_window()));
    if (f && f->created_mode != to) {
      from = f->created_mode;
      leaving = int16_t(top_flagged_window());
      decide = true;
    }
  }
  *from_mode = from;
  *to_mode = to;
  if (decide) {
    // For -1 the window being left decides, asked with ask_only 1 and deactivate 0. For -2 one
    // side must be of kind 'T'. Any other value refuses.
    switch (mode_pair_value(from, to)) {
      case -1:
        if (!can_switch_from_window(leaving, d->kind, slot, 1, 0)) return refuse();
        break;
      case -2:
        if (kind_of(leaving) != kKindEditor && d->kind != kKindEditor) return refuse();
        break;
      default:
        return refuse();
    }
  }
  return wait_permits_window(slot);
}

}  // namespace sys
