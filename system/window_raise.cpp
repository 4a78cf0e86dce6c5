// system/window_raise.cpp: leaving a form, activating a window for a mode and
// bringing a window forward with its companions (system/window_switch.h).
#include <string_view>

#include "system/system_state.h"
#include "system/view_hooks.h"
#include "system/window.h"
#include "system/window_attributes.h"
#include "system/window_cursor.h"
#include "system/window_groups.h"
#include "system/window_order.h"
#include "system/window_switch.h"
#include "system/window_switch_internal.h"

namespace sys {

namespace {

constexpr int kDebugMode = 146;

// A slot without an entry answers false here, so callers test for a missing window separately.
bool is_placeholder(int slot) {
  const WindowSlot* s = window_slot(slot);
  return s && s->pseudo;
}

int link_of(int slot) {
  const WindowSlot* s = window_slot(slot);
  return s ? s->link : -1;
}

int z_of(int slot) {
  const WindowSlot* s = window_slot(slot);
  return s ? s->z_pos : -1;
}

// Without the hook, each memo counts as belonging to whichever window is asked about.
bool memo_belongs(int window, int memo) {
  return !sw().ops.memo_belongs_to_window || sw().ops.memo_belongs_to_window(window, memo);
}

// A table window brought forward in the last table mode, the mode put back
// afterwards, as leaving a form for its table asks.
void bring_forward_in_table_mode(int table, int deactivate) {
  // A reference into the shared state: the assignment below is what the activation check and the
  // raise run under, so the old value must go back before returning. The last table mode is
  // fetched before the overwrite.
  uint8_t& mode = system_state().startup.interface_mode;
  const uint8_t saved = mode;
  const int table_mode = switch_last_table_mode();
  mode = uint8_t(table_mode);
  (void)check_window_activation(table_mode, table);
  // The raise goes ahead whatever the activation check answered.
  raise_window(table, deactivate != 0);
  mode = saved;
}

// The views answer when they are there (0 for none); the kernel's own
// answer is the form's link.
int table_window_answered_by(int (*views_answer)(int), int form) {
  // The first source present wins: the operation's answer is returned unchanged, while a 0 from
  // the views becomes -1, the value callers test for with < 0.
  if (sw().ops.table_window_of_form) return sw().ops.table_window_of_form(form);
  if (views_answer) {
    const int table = views_answer(form);
    return table == 0 ? -1 : table;
  }
  // A window that is not a form stands for its own table, while a form without a link gives -1.
  return switch_kind_of(form) == kKindForm ? link_of(form) : form;
}

}  // namespace

int table_window_of_form(int form) { return table_window_answered_by(view_hooks().table_window_of_form, form); }

// Returns 0 in one case only: the target is a memo in the form's own group that does not belong to
// the form. The other paths return 1, and the last of them first brings the form's table forward.
int form_may_be_left(int form, uint8_t target_kind, int target, int ask_only, int deactivate) {
  const int table = table_window_of_form(form);
  // Targets of other kinds than Q, R, V and Y, and forms whose table is a placeholder, are let
  // through at once, without raising anything.
  if (is_placeholder(table) || std::string_view("QRVY").find(char(target_kind)) == std::string_view::npos ||
      target_kind == 0)
    return 1;
  if (target >= 0 && same_group(target, form) && window_group(target) != -1) {
    if (target_kind == kKindMemo && !memo_belongs(form, target)) return 0;
    // The group is already in front, so its table needs no raise.
    if (in_top_group(form)) return 1;
  }
  // The raise is the only side effect, so a caller that merely asks gets the same answer with the
  // window order untouched.
  if (ask_only) return 1;
  bring_forward_in_table_mode(table, deactivate);
  return 1;
}

int window_selectable_in_mode(int mode, int slot) {
  const uint8_t k = switch_kind_of(slot);
  if (k == 0) return 0;
  if (k == kKindScript || k == kKindDialog || kind_is_editor(k)) return 1;
  if (kind_is_data(k)) return table_window_of_form(slot) >= 0 ? 1 : 0;
  return mode == kDebugMode ? 1 : 0;
}

// Returns 1 for success and 0 for refusal. With activate 0 an image window is only checked, as the
// flag is passed on to its hook. Kinds that are neither script, dialog, editor nor data pass in
// debug mode alone.
int activate_window_for_mode(int mode, int slot, int activate) {
  const uint8_t k = switch_kind_of(slot);
  if (k == 0) return 0;
  if (k == kKindScript || k == kKindDialog) return 1;
  if (kind_is_editor(k))
    return !sw().ops.activate_editor_window || sw().ops.activate_editor_window(slot) != -1 ? 1 : 0;
  if (kind_is_data(k)) {
    if (table_window_of_form(slot) < 0) return 0;
    // The operation takes precedence over the view hook, -1 is the one answer that means failure,
    // and with neither present the window is accepted.
    if (sw().ops.activate_image_window) return sw().ops.activate_image_window(slot, activate) != -1 ? 1 : 0;
    if (view_hooks().activate_image_window) return view_hooks().activate_image_window(slot, activate) != -1 ? 1 : 0;
    return 1;
  }
  return mode == kDebugMode ? 1 : 0;
}

int activate_window(int mode, int slot) { return activate_window_for_mode(mode, slot, 1); }
int check_window_activation(int mode, int slot) { return activate_window_for_mode(mode, slot, 0); }

// Raises the companion table or owner first and the window itself last. A refused memo raises
// nothing, but the refresh at the end still runs.
void raise_window_group(int slot, int deactivate) {
  bool refused = false;
  const uint8_t k = switch_kind_of(slot);
  if (k == kKindForm) {
    // The one place a user's raise asks: the views' message belongs here.
    const int table = table_window_answered_by(view_hooks().table_window_of_raised_form, slot);
    if (table >= 0 && !is_placeholder(table) && !in_top_group(table)) bring_forward_in_table_mode(table, deactivate);
  } else if (k == kKindMemo) {
    // A memo's group number is used as the slot of the window that owns it.
    int owner = window_group(slot);
    const int companion = link_of(owner);
    // The owner's linked window takes its place when the owner is a placeholder or lies lower.
    // With owner 5 at position 51 and its link 7 at position 53, the memo is tested against 7: if
    // it belongs there, 7 is brought forward, otherwise the raise is refused.
    if (companion >= 0 && (is_placeholder(owner) || z_of(companion) > z_of(owner))) {
      if (memo_belongs(companion, slot)) owner = companion;
      else refused = true;
    }
    if (!refused && !is_placeholder(owner) && !in_top_group(owner)) bring_forward_in_table_mode(owner, deactivate);
  }
  // The order of the tests matters: a refused memo is never activated, and a script slot skips
  // activation altogether.
  if (!refused && (k == kKindScriptSlot || activate_window(switch_current_mode(), slot)))
    raise_window(slot, deactivate != 0);
  refresh_after_window_change();
}

void leave_top_window_for_image() {
  const int top = top_desktop_window();
  const bool lookup = sw().ops.lookup_help_running ? sw().ops.lookup_help_running() != 0
                                                  : view_hooks().in_lookup_help && view_hooks().in_lookup_help() != 0;
  if (top < 0 || lookup) return;
  (void)can_switch_from_window(top, kKindTable, -1, 0, 0);
  // The index is restored whatever the switch test answered, since its result is dropped.
  if (sw().ops.restore_image_index) sw().ops.restore_image_index();
}

}  // namespace sys
